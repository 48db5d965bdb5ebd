#include "reader/MeteorNames.h"

#include <cstring>

namespace irr
{

const char* const MeteorBoneNames[MeteorSkeletonSize] =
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

const char* const DummyParentNames[MeteorDummyCount] =
{
	"NULL", "b13", "d3", "b17", "d5", "b25"
};

int meteorIndexOf(const char* name)
{
	for (int k = 0; k < MeteorSkeletonSize; ++k)
		if (std::strcmp(name, MeteorBoneNames[k]) == 0)
			return k;
	return -1;
}

} // namespace irr
