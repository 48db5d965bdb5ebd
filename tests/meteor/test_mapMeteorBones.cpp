// Mapping of the scene's bones onto the 36-slot Meteor skeleton.
#include "MeteorTestSupport.h"

#include "meteor/MeteorSkeleton.h"

#include <chrono>
#include <string>
#include <vector>

using namespace irr;
using namespace halvex_test;

namespace
{

// The mapping's first log line; this character has 37 bones, and removing three of them gives the
// 34 seen further down.
const char* const Summary = "Vertex: 5          Face: 3          Bone: 37\r\n";

class CMapMeteorBonesTest : public CMeteorTest
{
protected:
	// Searches from the last bone back, so a later bone with the same name wins; on a miss it
	// records a failure and returns Bones[0], which needs a non-empty list.
	const COstrel::SBone& bone(const char* name) const
	{
		for (s32 i = static_cast<s32>(Obj.Model.Bones.size()) - 1; i >= 0; --i)
			if (Obj.Model.Bones[i].Name == name)
				return Obj.Model.Bones[i];
		ADD_FAILURE() << "no bone " << name;
		return Obj.Model.Bones[0];
	}

	// Copies the vertex's bone references into a std::vector so EXPECT_EQ can compare and print
	// them.
	std::vector<s32> refs(u32 vertex) const
	{
		const auto& ids = Obj.Model.Verts[vertex].BoneIDs;
		return std::vector<s32>(ids.const_pointer(), ids.const_pointer() + ids.size());
	}

	std::vector<s32> faceMaterials() const
	{
		std::vector<s32> ids;
		for (u32 i = 0; i < Obj.Model.Faces.size(); ++i)
			ids.push_back(Obj.Model.Faces[i].MaterialID);
		return ids;
	}
};

TEST_F(CMapMeteorBonesTest, MeteorModeIndexesBonesAndHangsDummiesUnderFixedParents)
{
	buildCharacter(Obj, 1);
	Obj.CoordType = 4;
	Obj.mapMeteorBones();

	// In Meteor mode, the first 36 scene bones take slots 0 to 35 in order.
	for (s32 k = 0; k < MeteorSkeletonSize; ++k)
		EXPECT_EQ(Obj.Model.Bones[k].MeteorIndex, k) << MeteorBoneNames[k];
	EXPECT_EQ(bone("Bip01_Footsteps").MeteorIndex, -1);

	const char* const dummies[] = { "d_base", "d_top", "d_wpnL", "d_wpnLP", "d_wpnR", "d_wpnRP" };
	// Meteor mode replaces the dummies' scene parents with fixed names, "NULL" for d_base.
	const char* const parents[] = { "NULL", "b13", "d3", "b17", "d5", "b25" };
	for (int n = 0; n < 6; ++n)
		EXPECT_STREQ(bone(dummies[n]).ParentName.c_str(), parents[n]) << dummies[n];

	// Scene children less the dummies taken away: the left hand had two
	// fingers and "d_wpnL", "d_wpnLP".
	EXPECT_EQ(bone("bau_L_Hand").ChildCount, 2);
	EXPECT_EQ(bone("bau_R_Hand").ChildCount, 2);
	EXPECT_EQ(bone("bau_Head").ChildCount, 0);
	EXPECT_EQ(bone("b").ChildCount, 1);
	EXPECT_EQ(bone("bau_Spine1").ChildCount, 3);
	EXPECT_EQ(bone("bad_Pelvis").ChildCount, 3);
	EXPECT_EQ(bone("bbu_L_Finger11").ChildCount, 0);

	EXPECT_EQ(refs(0), std::vector<s32>({ 13 }));
	EXPECT_EQ(refs(1), std::vector<s32>({ 17, 25 }));
	// The extra bone has no Meteor slot; an unknown node id stays as it is.
	EXPECT_EQ(refs(2), std::vector<s32>({ -1, 0 }));
	EXPECT_EQ(refs(3), std::vector<s32>());
	EXPECT_EQ(refs(4), std::vector<s32>({ 999 }));
	// Face ids become material positions; 7 matches no material and stays as it is.
	EXPECT_EQ(faceMaterials(), std::vector<s32>({ 0, 1, 7 }));

	EXPECT_EQ(closeLog(), Summary);
}

TEST_F(CMapMeteorBonesTest, ZenthraModeIndexesBonesButKeepsSceneParents)
{
	buildCharacter(Obj, 1);
	Obj.CoordType = 3;
	Obj.mapMeteorBones();

	for (s32 k = 0; k < MeteorSkeletonSize; ++k)
		EXPECT_EQ(Obj.Model.Bones[k].MeteorIndex, k) << MeteorBoneNames[k];
	// Zenthra mode keeps scene parents, so the left hand keeps all four children: two fingers and
	// two dummies.
	EXPECT_STREQ(bone("d_wpnL").ParentName.c_str(), "bau_L_Hand");
	EXPECT_STREQ(bone("d_base").ParentName.c_str(), "b");
	EXPECT_EQ(bone("bau_L_Hand").ChildCount, 4);
	EXPECT_EQ(bone("b").ChildCount, 2);
	EXPECT_EQ(refs(2), std::vector<s32>({ -1, 0 }));
	EXPECT_EQ(closeLog(), Summary);
}

class CMapOtherSystemsTest : public CMapMeteorBonesTest, public ::testing::WithParamInterface<s32> {};

TEST_P(CMapOtherSystemsTest, LeaveIndicesUnsetAndReferToPositionsInBones)
{
	buildCharacter(Obj, 1);
	Obj.CoordType = GetParam();
	Obj.mapMeteorBones();

	for (u32 i = 0; i < Obj.Model.Bones.size(); ++i)
		EXPECT_EQ(Obj.Model.Bones[i].MeteorIndex, -1) << Obj.Model.Bones[i].Name.c_str();
	EXPECT_STREQ(bone("d_wpnL").ParentName.c_str(), "bau_L_Hand");
	EXPECT_EQ(bone("bau_L_Hand").ChildCount, 4);
	EXPECT_EQ(refs(0), std::vector<s32>({ 13 }));
	EXPECT_EQ(refs(1), std::vector<s32>({ 17, 25 }));
	// Outside modes 3 and 4, references become positions in Bones, so the extra bone's reference
	// becomes 36, its position.
	EXPECT_EQ(refs(2), std::vector<s32>({ 36, 0 }));
	EXPECT_EQ(refs(4), std::vector<s32>({ 999 }));
	EXPECT_EQ(faceMaterials(), std::vector<s32>({ 0, 1, 7 }));
	// No "not found" lines, even with names missing.
	EXPECT_EQ(closeLog(), Summary);
}

// Every other mode value, negative included, follows the same path.
INSTANTIATE_TEST_SUITE_P(CoordTypes, CMapOtherSystemsTest, ::testing::Values(0, 1, 2, 5, -1));

TEST_F(CMapMeteorBonesTest, MissingDummiesStillAdvanceTheDummyNumber)
{
	buildCharacter(Obj, 1);
	removeBone(Obj, "d_base");
	removeBone(Obj, "d_top");
	removeBone(Obj, "bau_Neck");
	Obj.CoordType = 4;
	Obj.mapMeteorBones();

	EXPECT_STREQ(bone("d_wpnL").ParentName.c_str(), "d3");
	EXPECT_STREQ(bone("d_wpnLP").ParentName.c_str(), "b17");
	EXPECT_STREQ(bone("d_wpnRP").ParentName.c_str(), "b25");
	// Dummy slots follow their fixed order rather than how many dummies were found, so d_wpnL
	// keeps slot 32 even with d_base and d_top missing.
	EXPECT_EQ(bone("d_wpnL").MeteorIndex, 32);
	EXPECT_EQ(bone("bau_Head").MeteorIndex, 13);
	EXPECT_EQ(closeLog(),
		"Vertex: 5          Face: 3          Bone: 34\r\n"
		"Bone: bau_Neck ---> not found.\r\n"
		"Bone: d_base ---> not found.\r\n"
		"Bone: d_top ---> not found.\r\n");
}

TEST_F(CMapMeteorBonesTest, LaterBoneOfTheSameNameTakesTheSlot)
{
	buildCharacter(Obj, 1);
	// A second "bau_Head" with node id 300 lands at position 37; vertex 3 is bound to it.
	addBone(Obj, "bau_Head", "bau_Neck", 300, 1, 50);
	Obj.Model.Verts[3].BoneIDs.push_back(300);
	Obj.Model.Verts[3].Weights.push_back(1.f);
	Obj.CoordType = 4;
	Obj.mapMeteorBones();

	EXPECT_EQ(Obj.Model.Bones[13].MeteorIndex, -1);
	// The slot moves to the later bone, and the earlier one is left at -1.
	EXPECT_EQ(Obj.Model.Bones[37].MeteorIndex, 13);
	// A vertex bound to the earlier one refers to no slot.
	EXPECT_EQ(refs(0), std::vector<s32>({ -1 }));
	EXPECT_EQ(refs(3), std::vector<s32>({ 13 }));
	// Both count "d_top" as a child; only the last one found gives it up.
	EXPECT_EQ(Obj.Model.Bones[13].ChildCount, 1);
	EXPECT_EQ(Obj.Model.Bones[37].ChildCount, 0);
	EXPECT_EQ(bone("bau_Neck").ChildCount, 2);
}

TEST_F(CMapMeteorBonesTest, LastRecordWinsForSharedNodeAndMaterialIds)
{
	buildCharacter(Obj, 1);
	// "Extra" shares bone 13's node id and sits at position 37, and a second material record with
	// ID 5 is appended at position 3; in both cases the last record decides the lookup.
	addBone(Obj, "Extra", "", characterNodeId(13), 1, 51);
	COstrel::SMaterial again;
	again.ID = 5;
	Obj.Model.Materials.push_back(again);
	Obj.CoordType = 0;
	Obj.mapMeteorBones();

	EXPECT_EQ(refs(0), std::vector<s32>({ 37 }));
	// The second face now refers to position 3, the appended record.
	EXPECT_EQ(faceMaterials(), std::vector<s32>({ 0, 3, 7 }));
}

// Children are counted by name in time linear in the bones: a hundred
// thousand helpers under one root, and a chain of as many below it. (The
// sanitizer build is given ten times the time.)
TEST_F(CMapMeteorBonesTest, ChildCountsOfManyBonesInLinearTime)
{
	// 200,001 bones in all; a pairwise scan would take about 4e10 comparisons and could not meet
	// the limit.
	const s32 count = 100000;
	addBone(Obj, "root", "", 1, 0, 0);
	for (s32 i = 0; i < count; ++i)
		addBone(Obj, ("leaf" + std::to_string(i)).c_str(), "root", 2 + i, 0, 0);
	for (s32 i = 0; i < count; ++i)
		addBone(Obj, ("link" + std::to_string(i)).c_str(), i ? ("link" + std::to_string(i - 1)).c_str() : "root",
			2 + count + i, 0, 0);
	Obj.CoordType = 0;
	const auto start = std::chrono::steady_clock::now();
	Obj.mapMeteorBones();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
	EXPECT_LT(seconds, 10.0);
#else
	EXPECT_LT(seconds, 1.0);
#endif
	// The root has count leaves plus link0; link0, at position 1 + count, has link1; the last
	// link, at 2 * count, has none.
	EXPECT_EQ(Obj.Model.Bones[0].ChildCount, count + 1);
	EXPECT_EQ(Obj.Model.Bones[1].ChildCount, 0);
	EXPECT_EQ(Obj.Model.Bones[1 + count].ChildCount, 1);
	EXPECT_EQ(Obj.Model.Bones[2 * count].ChildCount, 0);
}

TEST_F(CMapMeteorBonesTest, SceneWithoutBonesWritesOnlyTheSummary)
{
	buildCharacter(Obj, 1);
	// With no bones, the node ids in vertex references stay as they are, while face material ids
	// are still mapped.
	Obj.Model.Bones.clear();
	Obj.CoordType = 4;
	Obj.mapMeteorBones();

	EXPECT_EQ(refs(0), std::vector<s32>({ characterNodeId(13) }));
	EXPECT_EQ(faceMaterials(), std::vector<s32>({ 0, 1, 7 }));
	EXPECT_EQ(closeLog(), "Vertex: 5          Face: 3          Bone: 0\r\n");
}

} // namespace
