/*
 * Holds the 36-slot Meteor skeleton table, the fixed parent codes of its six dummies and the
 * lookup from name to slot. Compile-time checks tie every table entry to its EMeteorSlot
 * enumerator, so reordering either one without the other stops the build.
 */
#include "reader/MeteorNames.h"

#include <cstring>

namespace irr
{

// Slot order is the Meteor index. The static_asserts below pin each entry to its EMeteorSlot name.
constexpr const char* const MeteorBoneNames[MeteorSkeletonSize] =
{
	"b", "bad_Pelvis", "bau_Spine", "bad_L_Thigh", "bad_L_Calf", "bad_L_Foot",
	"bbd_L_Toe0", "bad_R_Thigh", "bad_R_Calf", "bad_R_Foot", "bbd_R_Toe0",
	"bau_Spine1", "bau_Neck", "bau_Head", "bau_L_Clavicle", "bau_L_UpperArm",
	"bau_L_Forearm", "bau_L_Hand", "bbu_L_Finger0", "bbu_L_Finger01",
	"bbu_L_Finger1", "bbu_L_Finger11", "bau_R_Clavicle", "bau_R_UpperArm",
	"bau_R_Forearm", "bau_R_Hand", "bbu_R_Finger0", "bbu_R_Finger01",
	"bbu_R_Finger1", "bbu_R_Finger11",
	"d_base", "d_top", "d_wpnL", "d_wpnLP", "d_wpnR", "d_wpnRP"
};

namespace
{

// A constexpr string comparison, because std::strcmp cannot run inside a static_assert. It stops
// at the first differing byte or at the end of a. For "b" against "bad_Pelvis" the loop passes
// 'b', then compares the terminator with 'a' and returns false.
constexpr bool sameName(const char* a, const char* b)
{
	while (*a && *a == *b)
	{
		++a;
		++b;
	}
	return *a == *b;
}

// EMeteorSlot names the table's slots, in the table's order.
static_assert(int(EMS_COUNT) == int(MeteorSkeletonSize) && int(EMS_D_BASE) == int(MeteorBoneCount),
	"36 slots, 30 of them bones");
// Fails the build if any slot of EMeteorSlot names a different string than the table holds at that
// position.
static_assert(sameName(MeteorBoneNames[EMS_ROOT], "b")
	&& sameName(MeteorBoneNames[EMS_PELVIS], "bad_Pelvis")
	&& sameName(MeteorBoneNames[EMS_SPINE], "bau_Spine")
	&& sameName(MeteorBoneNames[EMS_L_THIGH], "bad_L_Thigh")
	&& sameName(MeteorBoneNames[EMS_L_CALF], "bad_L_Calf")
	&& sameName(MeteorBoneNames[EMS_L_FOOT], "bad_L_Foot")
	&& sameName(MeteorBoneNames[EMS_L_TOE0], "bbd_L_Toe0")
	&& sameName(MeteorBoneNames[EMS_R_THIGH], "bad_R_Thigh")
	&& sameName(MeteorBoneNames[EMS_R_CALF], "bad_R_Calf")
	&& sameName(MeteorBoneNames[EMS_R_FOOT], "bad_R_Foot")
	&& sameName(MeteorBoneNames[EMS_R_TOE0], "bbd_R_Toe0")
	&& sameName(MeteorBoneNames[EMS_SPINE1], "bau_Spine1")
	&& sameName(MeteorBoneNames[EMS_NECK], "bau_Neck")
	&& sameName(MeteorBoneNames[EMS_HEAD], "bau_Head")
	&& sameName(MeteorBoneNames[EMS_L_CLAVICLE], "bau_L_Clavicle")
	&& sameName(MeteorBoneNames[EMS_L_UPPERARM], "bau_L_UpperArm")
	&& sameName(MeteorBoneNames[EMS_L_FOREARM], "bau_L_Forearm")
	&& sameName(MeteorBoneNames[EMS_L_HAND], "bau_L_Hand")
	&& sameName(MeteorBoneNames[EMS_L_FINGER0], "bbu_L_Finger0")
	&& sameName(MeteorBoneNames[EMS_L_FINGER01], "bbu_L_Finger01")
	&& sameName(MeteorBoneNames[EMS_L_FINGER1], "bbu_L_Finger1")
	&& sameName(MeteorBoneNames[EMS_L_FINGER11], "bbu_L_Finger11")
	&& sameName(MeteorBoneNames[EMS_R_CLAVICLE], "bau_R_Clavicle")
	&& sameName(MeteorBoneNames[EMS_R_UPPERARM], "bau_R_UpperArm")
	&& sameName(MeteorBoneNames[EMS_R_FOREARM], "bau_R_Forearm")
	&& sameName(MeteorBoneNames[EMS_R_HAND], "bau_R_Hand")
	&& sameName(MeteorBoneNames[EMS_R_FINGER0], "bbu_R_Finger0")
	&& sameName(MeteorBoneNames[EMS_R_FINGER01], "bbu_R_Finger01")
	&& sameName(MeteorBoneNames[EMS_R_FINGER1], "bbu_R_Finger1")
	&& sameName(MeteorBoneNames[EMS_R_FINGER11], "bbu_R_Finger11")
	&& sameName(MeteorBoneNames[EMS_D_BASE], "d_base")
	&& sameName(MeteorBoneNames[EMS_D_TOP], "d_top")
	&& sameName(MeteorBoneNames[EMS_D_WPNL], "d_wpnL")
	&& sameName(MeteorBoneNames[EMS_D_WPNLP], "d_wpnLP")
	&& sameName(MeteorBoneNames[EMS_D_WPNR], "d_wpnR")
	&& sameName(MeteorBoneNames[EMS_D_WPNRP], "d_wpnRP"),
	"EMeteorSlot and MeteorBoneNames disagree");

} // namespace

// Indexed by dummy number, which is the Meteor index minus 30. Traced through the table: dummy 1
// (d_top) hangs on "b13", bau_Head; dummy 2 (d_wpnL) on "d3", d_wpnLP; dummy 3 (d_wpnLP) on "b17",
// bau_L_Hand.
const char* const DummyParentNames[MeteorDummyCount] =
{
	"NULL", "b13", "d3", "b17", "d5", "b25"
};

// Linear scan of all 36 entries. The table's names are distinct, so a hit is the only one. Case
// counts: "bad_pelvis" gives -1.
int meteorIndexOf(const char* name)
{
	for (int k = 0; k < MeteorSkeletonSize; ++k)
		if (std::strcmp(name, MeteorBoneNames[k]) == 0)
			return k;
	return -1;
}

} // namespace irr
