// Skin (.skc) and skeleton (.bnc) of a Meteor character.
#include "MeteorTestSupport.h"

#include <limits>
#include <utility>
#include <vector>

using namespace irr;
using namespace halvex_test;

namespace
{

size_t countOf(const std::string& text, const std::string& piece)
{
	size_t n = 0;
	for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
		++n;
	return n;
}

class CExportSKCTest : public CMeteorTest
{
protected:
	bool exportCharacter(s32 coordType)
	{
		Obj.CoordType = coordType;
		Obj.MergeAction = false;
		Obj.mapMeteorBones();
		return Obj.exportSKC();
	}
};

struct SSkeletonCase
{
	const char* Name;
	s32 CoordType;
	const char* SkeletonGolden;
};

class CSkeletonGoldenTest : public CExportSKCTest, public ::testing::WithParamInterface<SSkeletonCase> {};

TEST_P(CSkeletonGoldenTest, CharacterMatchesGolden)
{
	buildCharacter(Obj, 2);
	ASSERT_TRUE(exportCharacter(GetParam().CoordType));

	expectMatchesGolden(path("hero.skc"), "character.skc");
	expectMatchesGolden(path("hero.bnc"), GetParam().SkeletonGolden);
	expectMatchesGolden(path("hero.amb"), "character.amb");

	const std::string skin = readFile(path("hero.skc"));
	// A vertex without skin is bound to the root, and so is one bound only
	// to a node that is no bone.
	EXPECT_NE(skin.find("\r\n    v 4.000000 5.000000 6.000000 vt 0.000000  0.000000 Bones 1 0 1.000000 \r\n"),
		std::string::npos);
	EXPECT_NE(skin.find("\r\n    v -4.000000 -5.000000 -6.000000 vt 0.000000  0.000000 Bones 1 0 1.000000 \r\n"),
		std::string::npos);
	// Triangles from the last face to the first; an unmatched material id as it was.
	EXPECT_NE(skin.find("Triangles: 3\r\n    f 3 7 1 3 4\r\n    f 3 1 2 3 0\r\n    f 3 0 0 1 2\r\n}\r\n"),
		std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Systems, CSkeletonGoldenTest, ::testing::Values(
	SSkeletonCase{ "Meteor", 4, "character_meteor.bnc" },
	SSkeletonCase{ "Zenthra", 3, "character_zenthra.bnc" }),
	[](const ::testing::TestParamInfo<SSkeletonCase>& info) { return std::string(info.param.Name); });

// How a vertex's references are written: every vertex has a bone, the
// weights sum to 1, heaviest first, none is 0.
struct SReferenceCase
{
	const char* Name;
	std::vector<std::pair<s32, f32> > Refs;  // Meteor index (or a node id >= 200), weight
	const char* Missing;                     // a bone of the skeleton left out, or null
	const char* Piece;                       // the vertex line's "Bones" piece
	s32 Unbound;                             // the vertices counted in the log
	s32 Trimmed = 0;                         // vertices cut down to four bones
};

class CReferenceTest : public CExportSKCTest, public ::testing::WithParamInterface<SReferenceCase> {};

TEST_P(CReferenceTest, WrittenBonesPiece)
{
	buildCharacter(Obj, 1);
	if (GetParam().Missing)
		removeBone(Obj, GetParam().Missing);
	COstrel::SVert v;
	for (const std::pair<s32, f32>& r : GetParam().Refs)
	{
		v.BoneIDs.push_back(r.first >= 200 ? r.first : characterNodeId(r.first));
		v.Weights.push_back(r.second);
	}
	Obj.Model.Verts.clear();
	Obj.Model.Verts.push_back(v);
	Obj.Model.Faces.clear();
	Obj.Model.VertCount = 1;
	Obj.Model.FaceCount = 0;
	ASSERT_TRUE(exportCharacter(4));
	const std::string skin = readFile(path("hero.skc"));
	const std::string line = std::string("vt 0.000000  0.000000 ") + GetParam().Piece + "\r\n";
	EXPECT_NE(skin.find(line), std::string::npos) << skin.substr(skin.find("Vertices:"));
	const std::string log = closeLog();
	if (GetParam().Unbound)
		EXPECT_NE(log.find("Skin: " + std::to_string(GetParam().Unbound)
			+ " vertices without bones bound to bone "), std::string::npos) << log;
	else
		EXPECT_EQ(log.find("vertices without bones"), std::string::npos) << log;
	const std::string trimmed = std::to_string(GetParam().Trimmed)
		+ " vertices were weighted to more than 4 bones: each keeps its 4 heaviest, renormalised";
	EXPECT_EQ(log.find(trimmed) != std::string::npos, GetParam().Trimmed > 0) << log;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Vertices, CReferenceTest, ::testing::Values(
	SReferenceCase{ "OneBone", { { 13, 1.f } }, nullptr, "Bones 1 13 1.000000 ", 0 },
	SReferenceCase{ "NoneBoundToTheRoot", {}, nullptr, "Bones 1 0 1.000000 ", 1 },
	SReferenceCase{ "HeaviestFirst", { { 17, 0.25f }, { 25, 0.75f } }, nullptr, "Bones 2 25 0.750000 17 0.250000 ", 0 },
	SReferenceCase{ "EqualWeightsKeepTheirOrder", { { 17, 0.5f }, { 3, 0.5f } }, nullptr,
		"Bones 2 17 0.500000 3 0.500000 ", 0 },
	SReferenceCase{ "Renormalised", { { 17, 0.2f }, { 25, 0.6f } }, nullptr, "Bones 2 25 0.750000 17 0.250000 ", 0 },
	SReferenceCase{ "ZeroWeightLeftOut", { { 17, 1.f }, { 25, 0.f } }, nullptr, "Bones 1 17 1.000000 ", 0 },
	SReferenceCase{ "NegativeAndNaNLeftOut", { { 17, -0.5f }, { 25, NaN }, { 2, 2.f } }, nullptr,
		"Bones 1 2 1.000000 ", 0 },
	SReferenceCase{ "OnlyZeroWeightsBoundToTheRoot", { { 17, 0.f } }, nullptr, "Bones 1 0 1.000000 ", 1 },
	SReferenceCase{ "BoneOutsideTheTableKept", { { FootstepsNodeId, 0.5f }, { 5, 1.5f } }, nullptr,
		"Bones 2 5 0.750000 -1 0.250000 ", 0 },
	SReferenceCase{ "NodeThatIsNoBoneLeftOut", { { 999, 0.5f }, { 5, 0.5f } }, nullptr, "Bones 1 5 1.000000 ", 0 },
	SReferenceCase{ "WithoutRootTheFirstBone", {}, "b", "Bones 1 1 1.000000 ", 1 },
	SReferenceCase{ "FourBonesKeptAsTheyAre", { { 5, 0.4f }, { 3, 0.3f }, { 2, 0.2f }, { 6, 0.1f } }, nullptr,
		"Bones 4 5 0.400000 3 0.300000 2 0.200000 6 0.100000 ", 0, 0 },
	// The game skins with four bones at most and drops a vertex with more.
	SReferenceCase{ "EightBonesKeepTheFourHeaviest", { { 1, 0.05f }, { 2, 0.1f }, { 3, 0.2f }, { 4, 0.05f },
		{ 5, 0.3f }, { 6, 0.1f }, { 7, 0.1f }, { 8, 0.1f } }, nullptr,
		"Bones 4 5 0.428571 3 0.285714 2 0.142857 6 0.142857 ", 0, 1 }),
	[](const ::testing::TestParamInfo<SReferenceCase>& info) { return std::string(info.param.Name); });

TEST_F(CExportSKCTest, NothingIsWrittenWhenTheAnimationFails)
{
	buildCharacter(Obj, 2);
	EXPECT_FALSE(exportCharacter(1));
	EXPECT_FALSE(fileExists(path("hero.amb")));
	EXPECT_FALSE(fileExists(path("hero.skc")));
	EXPECT_FALSE(fileExists(path("hero.bnc")));
}

TEST_F(CExportSKCTest, MeteorSkeletonWithoutNeckStillDeclaresThirtyBones)
{
	buildCharacter(Obj, 1);
	removeBone(Obj, "bau_Neck");
	ASSERT_TRUE(exportCharacter(4));

	const std::string skeleton = readFile(path("hero.bnc"));
	EXPECT_NE(skeleton.find("\r\nBones: 30   Dummey: 6\r\nbone b\r\n{\r\n"), std::string::npos);
	EXPECT_EQ(countOf(skeleton, "\r\nbone "), 29u);
	EXPECT_EQ(countOf(skeleton, "\r\nDummey "), 6u);
	EXPECT_EQ(skeleton.find("bone bau_Neck"), std::string::npos);
	// The head's parent is still named, although no block describes it.
	EXPECT_NE(skeleton.find("bone bau_Head\r\n{\r\n    parent bau_Neck\r\n"), std::string::npos);
	EXPECT_NE(skeleton.find("}\r\nbone bau_Head"), std::string::npos);
}

TEST_F(CExportSKCTest, ZenthraHeaderCountsEveryBone)
{
	buildCharacter(Obj, 1);
	addBone(Obj, "Bip01_Extra", "b", 400, 1, 60);
	ASSERT_TRUE(exportCharacter(3));

	const std::string skeleton = readFile(path("hero.bnc"));
	EXPECT_NE(skeleton.find("\r\nBones: 38   Dummey: 0\r\n"), std::string::npos);
	EXPECT_EQ(countOf(skeleton, "\r\nbone "), 36u);
	EXPECT_EQ(skeleton.find("Bip01"), std::string::npos);
	EXPECT_EQ(skeleton.find("children"), std::string::npos);
}

TEST_F(CExportSKCTest, NoMaterialsGoesStraightToTheVertices)
{
	buildCharacter(Obj, 1);
	Obj.Model.Materials.clear();
	ASSERT_TRUE(exportCharacter(4));
	EXPECT_NE(readFile(path("hero.skc")).find("{\r\nMaterials: 0\r\nVertices: 5\r\n"), std::string::npos);
}

TEST_F(CExportSKCTest, FolderInPlaceOfTheSkeletonKeepsTheWholeEarlierSet)
{
	// The folder is found before any file of the set is renamed, so the
	// animation and skin of an earlier export stay with their skeleton.
	writeFile(path("hero.amb"), "earlier animation");
	writeFile(path("hero.skc"), "earlier skin");
	buildCharacter(Obj, 1);
	ASSERT_TRUE(std::filesystem::create_directory(path("hero.bnc")));
	EXPECT_FALSE(exportCharacter(4));
	EXPECT_EQ(readFile(path("hero.amb")), "earlier animation");
	EXPECT_EQ(readFile(path("hero.skc")), "earlier skin");
	EXPECT_EQ(Obj.WriterReport.Outcome, COstrel::EOO_COMMIT_FAILED);
	EXPECT_STREQ(Obj.WriterReport.Reason.c_str(), "Is a directory");
	EXPECT_STREQ(Obj.WriterReport.FailedPath.c_str(), path("hero.bnc").c_str());
}

} // namespace
