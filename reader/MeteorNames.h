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

// Fixed parents of the dummies by dummy number (Meteor index 30 + n), as the
// game names them: "bN" is the bone of Meteor index N, "dN" dummy number N.
extern const char* const DummyParentNames[MeteorDummyCount];

// Meteor index of a bone or dummy name, -1 when the name is not in the table.
// Names compare exactly, byte for byte.
int meteorIndexOf(const char* name);

} // namespace irr
