// The 36-slot skeleton of a Meteor character: bone and dummy names by Meteor
// index and the fixed parents of the dummies. Shared by the writers and the
// reader of the files.
#pragma once

namespace irr
{

enum
{
	MeteorBoneCount = 30,
	MeteorDummyCount = 6,
	MeteorSkeletonSize = MeteorBoneCount + MeteorDummyCount
};

// Bone and dummy names by Meteor index. Slots 0 to 29 are bones (0, "b", is
// the root of the action), 30 to 35 the dummies.
extern const char* const MeteorBoneNames[MeteorSkeletonSize];

// The same slots by name (MeteorBoneNames[EMS_SPINE] is "bau_Spine").
enum EMeteorSlot
{
	EMS_ROOT = 0,
	EMS_PELVIS,
	EMS_SPINE,
	EMS_L_THIGH,
	EMS_L_CALF,
	EMS_L_FOOT,
	EMS_L_TOE0,
	EMS_R_THIGH,
	EMS_R_CALF,
	EMS_R_FOOT,
	EMS_R_TOE0,
	EMS_SPINE1,
	EMS_NECK,
	EMS_HEAD,
	EMS_L_CLAVICLE,
	EMS_L_UPPERARM,
	EMS_L_FOREARM,
	EMS_L_HAND,
	EMS_L_FINGER0,
	EMS_L_FINGER01,
	EMS_L_FINGER1,
	EMS_L_FINGER11,
	EMS_R_CLAVICLE,
	EMS_R_UPPERARM,
	EMS_R_FOREARM,
	EMS_R_HAND,
	EMS_R_FINGER0,
	EMS_R_FINGER01,
	EMS_R_FINGER1,
	EMS_R_FINGER11,
	EMS_D_BASE,
	EMS_D_TOP,
	EMS_D_WPNL,
	EMS_D_WPNLP,
	EMS_D_WPNR,
	EMS_D_WPNRP,
	EMS_COUNT
};

// Fixed parents of the dummies by dummy number (Meteor index 30 + n), as the
// game names them: "bN" is the bone of Meteor index N, "dN" dummy number N.
extern const char* const DummyParentNames[MeteorDummyCount];

// Meteor index of a bone or dummy name, -1 when the name is not in the table.
// Names compare exactly, byte for byte.
int meteorIndexOf(const char* name);

} // namespace irr
