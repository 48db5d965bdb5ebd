// The reader of the exported files: small valid files of every kind read to
// the values they hold, the game's tolerated variants, a table of damaged
// files each rejected with its place and rule, and the checks between files
// of one base name.
#include "reader/MeteorNames.h"
#include "reader/MeteorReader.h"
#include "reader/ReadSupport.h"

#include "reader/SampleFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace irr::reader;
using halvex_test::TempDir;
using namespace halvex_test;

namespace
{

// Each test gets its own fixture and so its own TempDir, so file names may repeat across tests
// without clashing.
class ReaderTest : public ::testing::Test
{
protected:
	std::string put(const std::string& name, const std::string& bytes)
	{
		const std::string path = (Dir.path() / name).string();
		halvex_test::writeFile(path, bytes);
		return path;
	}

	// EXPECT rather than ASSERT: a failed read is recorded with the reader's message and the file
	// is still returned, so the calling test carries on to its own checks.
	SModelFile read(const std::string& name, const std::string& bytes)
	{
		SModelFile file;
		SReadMessage error;
		EXPECT_TRUE(readModelFile(put(name, bytes), file, error)) << error.text();
		return file;
	}

	TempDir Dir;
};

TEST_F(ReaderTest, SkinReadsMaterialsVerticesWeightsAndTriangles)
{
	const SModelFile file = read("hero.skc", skinText());
	ASSERT_EQ(file.Kind, EFK_SKIN);
	const SSkin& skin = file.Skin;
	EXPECT_EQ(skin.Name, "Skin01");
	ASSERT_EQ(skin.Materials.size(), 1u);
	EXPECT_EQ(skin.Materials[0].Texture, "hero skin.jpg");
	EXPECT_EQ(skin.Materials[0].ColorKey[3], 3.f);
	EXPECT_EQ(skin.Materials[0].Emissive[2], 0.3f);
	EXPECT_EQ(skin.Materials[0].Opacity, 0.5f);
	ASSERT_EQ(skin.Vertices.size(), 3u);
	EXPECT_EQ(skin.Vertices[1].Pos[0], -1.5f);
	EXPECT_EQ(skin.Vertices[1].UV[0], 1.f);
	ASSERT_EQ(skin.Vertices[1].WeightCount, 2u);
	// Weights are kept in one flat list; a vertex points at its first with FirstWeight and owns
	// WeightCount of them. Vertex 1's are (17, 0.75) then (25, 0.25), so + 1 picks the second.
	const SBoneWeight& second = skin.Weights[skin.Vertices[1].FirstWeight + 1];
	EXPECT_EQ(second.Bone, 25);
	EXPECT_EQ(second.Weight, 0.25f);
	ASSERT_EQ(skin.Triangles.size(), 1u);
	EXPECT_EQ(skin.Triangles[0].Material, 0);
	EXPECT_EQ(skin.Triangles[0].Indices[0], 2u);
	EXPECT_EQ(skin.Triangles[0].Indices[2], 0u);
	EXPECT_TRUE(file.Warnings.empty());
}

TEST_F(ReaderTest, SkeletonResolvesNamesAndParentCodes)
{
	const SModelFile file = read("hero.bnc", skeletonText(false));
	const SSkeleton& s = file.Skeleton;
	EXPECT_EQ(s.DeclaredBones, 30);
	EXPECT_EQ(s.DeclaredDummies, 6);
	ASSERT_EQ(s.Bones.size(), 6u);
	// bau_Head resolves to Meteor index 13, which is also why "b13" below reaches bone 1.
	EXPECT_EQ(s.Bones[1].MeteorIndex, 13);
	EXPECT_EQ(s.Bones[1].Rotation[1], 1.f);
	EXPECT_EQ(s.Bones[0].Children, 1);
	// Bones[4] is d_base, a dummy block without a "children" line, read as -1.
	EXPECT_EQ(s.Bones[4].Children, -1);
	EXPECT_TRUE(s.Bones[5].Dummy);
	EXPECT_EQ(parentOf(s, 0), -1);  // empty parent: a root
	EXPECT_EQ(parentOf(s, 1), 0);   // by name
	EXPECT_EQ(parentOf(s, 4), -1);  // "NULL"
	EXPECT_EQ(parentOf(s, 5), 1);   // "b13", the bone of Meteor index 13
	// The skeleton lacks most Meteor bones: a warning, not an error.
	ASSERT_EQ(file.Warnings.size(), 1u);
	// Four bone blocks and two dummy blocks against the header's 30 and 6.
	EXPECT_NE(file.Warnings[0].Rule.find("declares 30 bones and 6 dummies, the file holds 4 and 2"), std::string::npos);
}

TEST_F(ReaderTest, AnimationReadsEveryRecord)
{
	const SModelFile file = read("hero.amb", animationBytes(3));
	const SAnimation& a = file.Animation;
	EXPECT_EQ(a.RecordSize, 698u);
	ASSERT_EQ(a.Frames.size(), 3u);
	EXPECT_EQ(a.Frames[2].Number, 2);
	// Record 2 begins at 21 + 2 * 698 = 1417.
	EXPECT_EQ(a.Frames[2].Offset, 21u + 2 * 698u);
	EXPECT_EQ(a.Frames[2].RootPos[2], 2.f);
	// Bone 29's rotation starts at 4 * 29 = 116; its first component is k = 29 and its last 0.5.
	EXPECT_EQ(a.Frames[1].Rotations[4 * 29], 29.f);
	EXPECT_EQ(a.Frames[1].Rotations[4 * 29 + 3], 0.5f);
	// The test expects DummyParentNames[5] to be "b25".
	EXPECT_EQ(a.Frames[0].Dummies[5].Parent, "b25");
	// Dummy 5's floats run 5 to 11; Rotation[3] is the seventh float, 5 + 6 = 11.
	EXPECT_EQ(a.Frames[0].Dummies[5].Rotation[3], 11.f);
	EXPECT_TRUE(file.Warnings.empty());
}

TEST_F(ReaderTest, TextAndBinaryGeometryHoldTheSameValues)
{
	const SModelFile text = read("hero.gmc", geometryText());
	const SModelFile binary = read("hero.gmb", binaryGeometryBytes());
	ASSERT_EQ(text.Kind, EFK_TEXT_GEOMETRY);
	ASSERT_EQ(binary.Kind, EFK_BINARY_GEOMETRY);
	for (const SModelFile* f : { &text, &binary })
	{
		const SGeometry& g = f->Geometry;
		ASSERT_EQ(g.Textures.size(), 1u);
		EXPECT_EQ(g.Textures[0], "null.jpg");
		ASSERT_EQ(g.Shaders.size(), 1u);
		EXPECT_EQ(g.Shaders[0].Kind, "NORMAL");
		EXPECT_EQ(g.Shaders[0].Blend, "DISABLE 1 0");
		EXPECT_EQ(g.Shaders[0].Opacity, 0.5f);
		ASSERT_EQ(g.Objects.size(), 1u);
		const SGeometryObject& o = g.Objects[0];
		EXPECT_EQ(o.Name, "mBody");
		ASSERT_EQ(o.Vertices.size(), 3u);
		EXPECT_EQ(o.Vertices[2].Pos[1], 21.f);
		EXPECT_EQ(o.Vertices[2].Normal[2], 25.f);
		const std::uint8_t colour[4] = { 124, 110, 120, 255 };
		// Color is four raw bytes, so memcmp compares them at once; the path tells which of the
		// two files failed.
		EXPECT_EQ(std::memcmp(o.Vertices[1].Color, colour, 4), 0) << f->Path;
		EXPECT_EQ(o.Vertices[1].UV[1], 0.75f);
		ASSERT_EQ(o.Faces.size(), 1u);
		EXPECT_EQ(o.Faces[0].Indices[0], 2u);
		EXPECT_TRUE(f->Warnings.empty()) << f->Path;
	}
	// A binary file under the text extension is still binary.
	EXPECT_EQ(read("other.gmc", binaryGeometryBytes()).Kind, EFK_BINARY_GEOMETRY);
}

TEST_F(ReaderTest, SceneDescriptionReadsTheObject)
{
	const SModelFile file = read("hero.des", descriptionText());
	const SSceneDescription& d = file.Description;
	EXPECT_EQ(d.SceneObjects, 1);
	ASSERT_EQ(d.Objects.size(), 1u);
	EXPECT_EQ(d.Objects[0].Name, "mBody");
	EXPECT_EQ(d.Objects[0].Quaternion[0], -1.f);
	EXPECT_TRUE(d.Objects[0].Custom.empty());
}

// What the game's own files hold besides what our writers write.
struct STolerated
{
	const char* Name;
	const char* File;
	std::string Text;
};

// Each STolerated runs once, named by its Name field.
class TolerantReadTest : public ReaderTest, public ::testing::WithParamInterface<STolerated> {};

TEST_P(TolerantReadTest, Reads)
{
	SModelFile file;
	SReadMessage error;
	EXPECT_TRUE(readModelFile(put(GetParam().File, GetParam().Text), file, error)) << error.text();
}

// Order matters: SecondObjectAndDummyOfAGeometryAreKept reads Tolerated[2] and Tolerated[3] by
// index. The first entry swaps only the first vertex's "vt" for "t" and puts a comment and a blank
// line before "Triangles:"; the third raises the counts to 2 objects, 1 dummy and 4 vertices to
// match the added "wing" object and "d_fire" dummy.
const STolerated Tolerated[] =
{
	{ "SkinWithTAndCommentsAndLfEnds", "a.skc",
		replaced(replaced(skinText(), " vt 0.250000", " t 0.250000"), "Triangles:", "# a comment\r\n\r\nTriangles:") },
	{ "GeometryWithVtAndOtherKinds", "a.gmc",
		replaced(replaced(replaced(geometryText(), " t 0.250000", " vt 0.250000"), "0 NORMAL", "0 ALPHATEST"),
			"DISABLE 1 0", "SRCALPHA INVSRCALPHA") },
	{ "GeometryWithTwoObjectsAndADummy", "a.gmc",
		replaced(replaced(replaced(geometryText(), "SceneObjects 1 DummeyObjects 0\r\nVertices 3  Faces: 1",
			"SceneObjects 2 DummeyObjects 1\r\nVertices 4  Faces: 1"), "}\r\n", "}\r\n"),
			"    f 0 2 1 0 0.000000 0.000000 0.000000\r\n}\r\n",
			"    f 0 2 1 0 0.000000 0.000000 0.000000\r\n}\r\nObject  wing\r\n{\r\n    Vertices 1  Faces: 0\r\n"
			"    v 0 0 0 n 0 0 1 c 1 2 3 4 t 0 0\r\n}\r\nDummey d_fire\r\n{\r\n    Position: 1 2 3\r\n}\r\n") },
	{ "DescriptionWithCustomLinesAndTextureAnimation", "a.des",
		replaced(replaced(descriptionText(), "TextureAnimation: 0 0.000 0.000", "TextureAnimation: 1 0.500 -0.250"),
			"    {\r\n    }\r\n", "    {\r\n        blend add\r\n        glow 0.5\r\n    }\r\n") },
	{ "SkeletonWithExtraBoneOutsideTheTable", "a.bnc", skeletonText(true) },
};

INSTANTIATE_TEST_SUITE_P(GameFiles, TolerantReadTest, ::testing::ValuesIn(Tolerated),
	[](const ::testing::TestParamInfo<STolerated>& info) { return std::string(info.param.Name); });

TEST_F(ReaderTest, SecondObjectAndDummyOfAGeometryAreKept)
{
	// The wing's only vertex has colour 1 2 3 4; the dummy's "Position: 1 2 3" line is kept as
	// text.
	const SModelFile file = read("a.gmc", Tolerated[2].Text);
	ASSERT_EQ(file.Geometry.Objects.size(), 2u);
	EXPECT_EQ(file.Geometry.Objects[1].Name, "wing");
	EXPECT_EQ(file.Geometry.Objects[1].Vertices[0].Color[3], 4);
	ASSERT_EQ(file.Geometry.Dummies.size(), 1u);
	EXPECT_EQ(file.Geometry.Dummies[0].Name, "d_fire");
	ASSERT_EQ(file.Geometry.Dummies[0].Lines.size(), 1u);
	EXPECT_EQ(file.Geometry.Dummies[0].Lines[0], "Position: 1 2 3");
	const SModelFile des = read("a.des", Tolerated[3].Text);
	EXPECT_EQ(des.Description.Objects[0].TextureAnimation, 1);
	EXPECT_EQ(des.Description.Objects[0].TextureSpeed[1], -0.25f);
	// Custom lines come back without their indent.
	EXPECT_EQ(des.Description.Objects[0].Custom, (std::vector<std::string>{ "blend add", "glow 0.5" }));
}

// The game's own weapon and level files: header lines without colons,
// dummies counted in the geometry but placed by the description only.
TEST_F(ReaderTest, GameWeaponFilesReadWithHitBoxAndTrail)
{
	const SModelFile gmc = read("w7_15.gmc", weaponGeometryText());
	ASSERT_EQ(gmc.Geometry.Objects.size(), 2u);
	EXPECT_EQ(gmc.Geometry.Objects[1].Name, "hgat");
	EXPECT_EQ(gmc.Geometry.DeclaredDummies, 2u);
	EXPECT_TRUE(gmc.Geometry.Dummies.empty());
	// countsOf reports the two declared dummies although the geometry holds no dummy block.
	EXPECT_EQ(countsOf(gmc).Dummies, 2);

	const SModelFile des = read("w7_15.des", weaponDescriptionText());
	ASSERT_EQ(des.Description.Objects.size(), 4u);
	const bool dummies[] = { false, false, true, true };
	for (std::size_t i = 0; i < 4; ++i)
		EXPECT_EQ(des.Description.Objects[i].Dummy, dummies[i]) << i;
	EXPECT_EQ(des.Description.Objects[3].Position[2], 60.f);
	// d_wpnRS and d_wpnRE give the right trail; no names for a left trail are present, and hgat
	// counts as a hit box through its "visible=0" line.
	const SWeaponParts parts = weaponParts(des.Description);
	EXPECT_EQ(parts.HitBoxes, std::vector<std::string>{ "hgat" });
	EXPECT_TRUE(parts.RightTrail);
	EXPECT_FALSE(parts.LeftTrail);

	std::vector<SReadMessage> errors, warnings;
	crossCheck({ &gmc, &des }, errors, warnings);
	// gtest evaluates the streamed message only when the expectation fails, so front() is called
	// only on a non-empty vector.
	EXPECT_TRUE(errors.empty()) << errors.front().text();
}

TEST_F(ReaderTest, GameLevelFilesReadWithoutDummyRecords)
{
	const SModelFile gmb = read("Stove01.gmb", levelGeometryBytes());
	ASSERT_EQ(gmb.Geometry.Objects.size(), 3u);
	EXPECT_EQ(gmb.Geometry.Objects[2].Name, "Stove01_b");
	EXPECT_EQ(gmb.Geometry.DeclaredDummies, 1u);
	const SModelFile des = read("Stove01.des", levelDescriptionText());
	EXPECT_EQ(des.Description.Objects[3].Name, "d_fire");
	EXPECT_TRUE(des.Description.Objects[3].Dummy);
	EXPECT_EQ(des.Description.Objects[2].Custom, std::vector<std::string>{ "blockplayer=no" });
	EXPECT_TRUE(weaponParts(des.Description).HitBoxes.empty());
	std::vector<SReadMessage> errors, warnings;
	crossCheck({ &gmb, &des }, errors, warnings);
	EXPECT_TRUE(errors.empty()) << errors.front().text();
}

TEST(HitBox, HiddenByCustomLineOrNamedBox)
{
	// The cases show the rules: "visible=0" hides an object, with spaces allowed around '=', among
	// other lines, but "visible=1" and "invisible=0" do not; a name ending in "Box" is a hit box
	// on its own, and the case of that ending matters ("Swordbox").
	const struct { const char* Name; std::vector<std::string> Custom; bool HitBox; } cases[] = {
		{ "hgat", { "visible=0" }, true },
		{ "hgat", { "visible = 0" }, true },
		{ "hgat", { "blockplayer=no", "visible=0" }, true },
		{ "hgat", { "visible=1" }, false },
		{ "hgat", { "invisible=0" }, false },
		{ "hgat", {}, false },
		{ "SwordBox", {}, true },
		{ "Swordbox", {}, false },
		{ "Box", {}, true },
	};
	for (const auto& c : cases)
		EXPECT_EQ(isHitBox(c.Name, c.Custom), c.HitBox) << c.Name;
}

// Damaged files: each is rejected at its place with its rule.
struct SDamaged
{
	const char* Name;
	const char* File;
	std::string Bytes;
	const char* Place;
	const char* Rule;  // a part of the message
};

class DamagedFileTest : public ReaderTest, public ::testing::WithParamInterface<SDamaged> {};

TEST_P(DamagedFileTest, IsRejectedWithPlaceAndRule)
{
	SModelFile file;
	SReadMessage error;
	const std::string path = put(GetParam().File, GetParam().Bytes);
	// ASSERT, since a successful read leaves no error to compare.
	ASSERT_FALSE(readModelFile(path, file, error));
	EXPECT_EQ(error.File, path);
	EXPECT_EQ(error.Place, GetParam().Place) << error.text();
	EXPECT_NE(error.Rule.find(GetParam().Rule), std::string::npos) << error.text();
}

// Overwrites one four-byte word with another of the same size, so every later offset stays where
// it was.
std::string withS32At(std::string bytes, std::size_t offset, std::int32_t value)
{
	std::string word;
	putS32(word, value);
	bytes.replace(offset, 4, word);
	return bytes;
}

std::string withF32At(std::string bytes, std::size_t offset, float value)
{
	std::string word;
	putF32(word, value);
	bytes.replace(offset, 4, word);
	return bytes;
}

const std::string Vertex1 = "Bones 2 17 0.750000 25 0.250000 ";
// Two records: 21 + 2 * 698 = 1419 bytes; Gmb is 233 bytes long.
const std::string Amb = animationBytes(2);
const std::string Gmb = binaryGeometryBytes();
// Offset of the last face's first vertex index in the binary geometry.
const std::size_t GmbFaceIndex = Gmb.size() - 24;

const SDamaged Damaged[] =
{
	{ "SkinMissingBonesPiece", "a.skc", replaced(skinText(), Vertex1, ""), "line 19", "no 'Bones' piece" },
	{ "SkinWrongVertexCount", "a.skc", replaced(skinText(), "Vertices: 3", "Vertices: 4"), "line 21",
		"'Vertices: 4' at line 17 disagrees with what follows: 3 'v' lines" },
	{ "SkinTooFewVerticesDeclared", "a.skc", replaced(skinText(), "Vertices: 3", "Vertices: 2"), "line 20",
		"disagrees with what follows: more 'v' lines" },
	{ "SkinReferencePastTheSkeleton", "a.skc", replaced(skinText(), "25 0.250000", "36 0.250000"), "line 19",
		"bone reference 36 outside the skeleton" },
	{ "SkinWeightsNotSummingToOne", "a.skc", replaced(skinText(), "25 0.250000", "25 0.200000"), "line 19",
		"weights sum to 0.95, not 1" },
	{ "SkinBonesZero", "a.skc", replaced(skinText(), Vertex1, "Bones 0 "), "line 19", "'Bones 0'" },
	{ "SkinMissingToken", "a.skc", replaced(skinText(), "Bones 1 0 1.000000 ", "Bones 1 0 "), "line 20",
		"missing token: expected weight" },
	{ "SkinNonFiniteNumber", "a.skc", replaced(skinText(), "v -1.500000", "v nan"), "line 19",
		"non-finite number 'nan' for position" },
	{ "SkinTriangleIndexPastVertices", "a.skc", replaced(skinText(), "f 3 0 2 1 0", "f 3 0 2 3 0"), "line 22",
		"vertex index 3 past the 3 vertices" },
	{ "SkinMissingClosingBrace", "a.skc", replaced(skinText(), "}\r\n", ""), "line 23", "file ends before the closing '}'" },
	{ "SkeletonMoreDummiesThanDeclared", "a.bnc", replaced(skeletonText(false), "Dummey: 6", "Dummey: 1"), "line 37",
		"'Dummey: 1' at line 2 disagrees with what follows: more dummies" },
	{ "SkeletonBlockWithoutQuaternion", "a.bnc",
		replaced(skeletonText(false), "    quaternion 0.000000 1.000000 0.000000 0.000000\r\n", ""), "line 10",
		"lacks its 'quaternion' line" },
	{ "SkeletonParentCycle", "a.bnc", replaced(skeletonText(false), "parent \r\n", "parent bau_Head\r\n"), "line 3",
		"form a cycle" },
	{ "AnimationTruncatedRecord", "a.amb", Amb.substr(0, Amb.size() - 10), "offset 21",
		"record length other than the header's" },
	{ "AnimationFrameCountTooHigh", "a.amb", withS32At(Amb, 13, 3), "offset 13",
		"frame count 3 disagrees with what follows: 2 records of 698 bytes" },
	{ "AnimationRecordsOfAnotherLength", "a.amb", Amb.substr(0, 21) + std::string(2 * 682, '\0'), "offset 21",
		"1364 bytes of records are no whole number of 698-byte records" },
	{ "AnimationRecordWithoutMarker", "a.amb", withS32At(Amb, 21 + 698, 0), "offset 719",
		"record 1 does not begin with the marker -1" },
	{ "AnimationBadMagic", "a.amb", "BANIX" + Amb.substr(5), "offset 0", "not \"BANIM\"" },
	{ "AnimationNonFiniteRotation", "a.amb", withF32At(Amb, 41, std::numeric_limits<float>::infinity()), "offset 41",
		"non-finite number (bits 7F800000) for a bone rotation" },
	{ "AnimationShortHeader", "a.amb", Amb.substr(0, 15), "offset 13", "file ends inside the frame count" },
	{ "BinaryGeometryTruncated", "a.gmb", Gmb.substr(0, Gmb.size() - 1), "offset 89",
		"disagrees with what follows" },
	{ "BinaryGeometryFaceIndexPastVertices", "a.gmb", withS32At(Gmb, GmbFaceIndex, 3), "offset 209",
		"vertex index 3 past the 3 vertices" },
	{ "BinaryGeometryWrongTextureCount", "a.gmb", withS32At(Gmb, 10, 1000), "offset 10",
		"texture count 1000 disagrees with what follows" },
	{ "BinaryGeometryTrailingBytes", "a.gmb", Gmb + "xx", "offset 233", "2 bytes after the last object" },
	{ "BinaryGeometryWrongTotals", "a.gmb", withS32At(Gmb, 72, 4), "offset 72",
		"scene totals of 4 vertices and 1 faces disagree with the objects' 3 and 1" },
	{ "TextGeometryWrongFaceCount", "a.gmc", replaced(geometryText(), "    Vertices 3  Faces: 1", "    Vertices 3  Faces: 2"),
		"line 23", "'Faces: 2' at line 18 disagrees with what follows: 1" },
	{ "TextGeometryColourOutOfRange", "a.gmc", replaced(geometryText(), "c 124 110 120 255 t 0.250000",
		"c 124 110 120 256 t 0.250000"), "line 20", "colour component 256 outside 0 to 255" },
	{ "TextGeometryMissingUv", "a.gmc", replaced(geometryText(), " t 0.500000  0.500000", " t 0.500000"), "line 21",
		"missing token: expected texture v" },
	{ "TextGeometryWrongTextureCount", "a.gmc", replaced(geometryText(), "Textures 1", "Textures 2"), "line 2",
		"'Textures 2' at line 2 disagrees with what follows: 1" },
	{ "DescriptionUnknownLine", "a.des", replaced(descriptionText(), "    Quaternion:", "    Rotation:"), "line 7",
		"unknown object line 'Rotation:'" },
	{ "DescriptionMissingObject", "a.des", replaced(descriptionText(), "SceneObjects 1", "SceneObjects 2"), "line 3",
		"disagrees with what follows: 1 objects" },
	{ "UnknownKind", "a.txt", "hello", "", "unknown file kind" },
	{ "GameGeometryHeaderWithWrongKeyword", "w7_15.gmc", replaced(weaponGeometryText(), "Vertices 6 Faces 2",
		"Vertices 6 Facez 2"), "line 15", "expected 'Faces:', found 'Facez'" },
	{ "DescriptionWithAnObjectBeyondObjectsAndDummies", "a.des", replaced(levelDescriptionText(),
		"SceneObjects 3 DummeyObjects 1", "SceneObjects 2 DummeyObjects 1"), "line 32",
		"'SceneObjects 2' at line 2 disagrees with what follows: more objects" },
	{ "BinaryGeometryWithAStubOfDummyRecords", "a.gmb", levelGeometryBytes() + std::string(5, '\0'), "offset 69",
		"dummy object count 1 disagrees with what follows" },
};

INSTANTIATE_TEST_SUITE_P(Layouts, DamagedFileTest, ::testing::ValuesIn(Damaged),
	[](const ::testing::TestParamInfo<SDamaged>& info) { return std::string(info.param.Name); });

// A skeleton of one long parent chain reads in time linear in its bones,
// whichever way round its blocks stand; a chain closed into a cycle is
// refused as fast. (The sanitizer build is given ten times the time.)
struct SChain
{
	const char* Name;
	bool RootLast;
	bool Closed;
};

class LongChainTest : public ReaderTest, public ::testing::WithParamInterface<SChain> {};

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build gets ten times the limit.
const double ChainSeconds = 10.0;
#else
const double ChainSeconds = 1.0;
#endif

TEST_P(LongChainTest, TenThousandBonesReadInUnderASecond)
{
	const int count = 10000;
	const std::string path = put("chain.bnc", skeletonChain(count, GetParam().RootLast, GetParam().Closed));
	SModelFile file;
	SReadMessage error;
	// Only the read is timed; writing the file happens before.
	const auto start = std::chrono::steady_clock::now();
	const bool read = readModelFile(path, file, error);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(seconds, ChainSeconds);
	if (GetParam().Closed)
	{
		ASSERT_FALSE(read);
		// Named at the first block of the file: its parents never reach a root.
		EXPECT_EQ(error.Place, "line 2") << error.text();
		EXPECT_NE(error.Rule.find("form a cycle"), std::string::npos) << error.text();
		return;
	}
	ASSERT_TRUE(read) << error.text();
	const SSkeleton& s = file.Skeleton;
	ASSERT_EQ(s.Bones.size(), static_cast<std::size_t>(count));
	// Every bone's parent is the bone one up the chain.
	for (std::size_t i = 0; i < s.Bones.size(); ++i)
	{
		const std::int32_t parent = parentOf(s, i);
		if (s.Bones[i].Name == "c0")
		{
			EXPECT_EQ(parent, -1);
			continue;
		}
		ASSERT_GE(parent, 0) << s.Bones[i].Name;
		// The number after "c" minus one gives the expected parent's name: "c7" must have the
		// parent "c6".
		EXPECT_EQ("c" + std::to_string(std::stoi(s.Bones[i].Name.substr(1)) - 1), s.Bones[static_cast<std::size_t>(parent)].Name);
	}
}

// Every combination of block order and closed chain runs once.
const SChain Chains[] =
{
	{ "RootFirst", false, false },
	{ "RootLast", true, false },
	{ "ClosedRootFirst", false, true },
	{ "ClosedRootLast", true, true },
};

INSTANTIATE_TEST_SUITE_P(Chains, LongChainTest, ::testing::ValuesIn(Chains),
	[](const ::testing::TestParamInfo<SChain>& info) { return std::string(info.param.Name); });

TEST_F(ReaderTest, MissingFileIsAnError)
{
	SModelFile file;
	SReadMessage error;
	EXPECT_FALSE(readModelFile((Dir.path() / "none.skc").string(), file, error));
	// The text after the colon is the system's message for a missing file.
	EXPECT_EQ(error.Rule, "cannot open the file: No such file or directory");
}

TEST_F(ReaderTest, NumbersReadWithAPointUnderADecimalCommaLocale)
{
	// A null locale only queries; the result is copied because a later setlocale call may
	// overwrite the returned string.
	const char* previous = std::setlocale(LC_ALL, 0);
	const std::string saved = previous ? previous : "C";
	// Tries two decimal-comma locales and skips the test when neither is installed.
	if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8"))
		GTEST_SKIP() << "no decimal-comma locale installed";
	SModelFile file;
	SReadMessage error;
	const bool ok = readModelFile(put("hero.skc", skinText()), file, error);
	// 0.75 + 0.20 = 0.95 must be parsed and printed with a point; if the read unexpectedly
	// succeeds the message stays empty and the find below fails.
	const std::string badMessage = readModelFile(put("bad.skc", replaced(skinText(), "25 0.250000", "25 0.200000")),
		file, error) ? std::string() : error.Rule;
	// The saved locale is restored before the expectations, so later tests run under it whatever
	// the outcome.
	std::setlocale(LC_ALL, saved.c_str());
	EXPECT_TRUE(ok);
	EXPECT_NE(badMessage.find("sum to 0.95,"), std::string::npos) << badMessage;
}

// ------------------------------------------------------------ cross-checks

struct SCrossCase
{
	const char* Name;
	std::vector<std::pair<std::string, std::string> > Files;
	const char* Rule;  // empty: the files agree
};

class CrossCheckTest : public ReaderTest, public ::testing::WithParamInterface<SCrossCase> {};

TEST_P(CrossCheckTest, ComparesFilesOfOneBaseName)
{
	// Sized up front so the pointers taken below stay valid; growing the vector would move its
	// elements.
	std::vector<SModelFile> files(GetParam().Files.size());
	std::vector<const SModelFile*> pointers;
	for (std::size_t i = 0; i < files.size(); ++i)
	{
		files[i] = read(GetParam().Files[i].first, GetParam().Files[i].second);
		pointers.push_back(&files[i]);
	}
	std::vector<SReadMessage> errors, warnings;
	crossCheck(pointers, errors, warnings);
	// An empty Rule means the files must agree.
	if (!*GetParam().Rule)
	{
		EXPECT_TRUE(errors.empty()) << errors.front().text();
		return;
	}
	ASSERT_EQ(errors.size(), 1u);
	EXPECT_NE(errors[0].Rule.find(GetParam().Rule), std::string::npos) << errors[0].text();
}

std::string otherDummyParents()
{
	std::string amb = animationBytes(1);
	// Dummy 1 (d_top) of the only record names another parent.
	const std::size_t at = 21 + 8 + 12 + 30 * 16 + 33;
	// The explicit length 5 keeps the two zero bytes, so the field stays five bytes and
	// zero-padded.
	amb.replace(at, 5, std::string("b12\0\0", 5));
	return amb;
}

// SkinAndSkeletonAgree turns references 17 and 25 into 13 and 0, so that every reference is one
// the skeleton holds; DescribedObjectsInAnotherOrder swaps the two object names through the
// placeholder "swap"; DescriptionCountsOtherDummies cuts the description before d_fire and sets
// its dummy count to 0 against the geometry's 1.
const SCrossCase CrossCases[] =
{
	{ "SkinAndSkeletonAgree", { { "hero.skc", replaced(skinText(), "17 0.750000 25", "13 0.750000 0") },
		{ "hero.bnc", skeletonText(false) } }, "" },
	{ "SkinReferenceNotInSkeleton", { { "hero.skc", replaced(skinText(), "17 0.750000", "12 0.750000") }, { "hero.bnc", skeletonText(false) } },
		"bone reference 12 (bau_Neck) is not in the skeleton" },
	{ "OtherBaseNamesAreNotCompared", { { "hero.skc", skinText() }, { "villain.bnc", skeletonText(false) } }, "" },
	{ "AnimationAndSkeletonAgree", { { "hero.amb", animationBytes(1) }, { "hero.bnc", skeletonText(true) } }, "" },
	{ "DummyParentDiffers", { { "hero.amb", otherDummyParents() }, { "hero.bnc", skeletonText(false) } },
		"dummy 'd_top' has the parent 'b13', the animation 'b12'" },
	{ "DescriptionAndGeometryAgree", { { "hero.gmb", binaryGeometryBytes() }, { "hero.des", descriptionText() } }, "" },
	{ "GameWeaponFilesAgree", { { "w7_15.gmc", weaponGeometryText() }, { "w7_15.des", weaponDescriptionText() } }, "" },
	{ "DescribedObjectsInAnotherOrder", { { "w7_15.gmc", weaponGeometryText() }, { "w7_15.des",
		replaced(replaced(replaced(weaponDescriptionText(), "Object w7_15", "Object swap"), "Object hgat", "Object w7_15"),
			"Object swap", "Object hgat") } }, "the game names objects by position" },
	{ "DescriptionCountsOtherDummies", { { "Stove01.gmb", levelGeometryBytes() }, { "Stove01.des",
		replaced(levelDescriptionText().substr(0, levelDescriptionText().find("Object d_fire")), "DummeyObjects 1",
			"DummeyObjects 0") } },
		"describes 0 dummies" },
	{ "DescribedObjectNotInGeometry", { { "hero.gmc", geometryText() },
		{ "hero.des", replaced(descriptionText(), "Object mBody", "Object mHead") } }, "object 'mHead' is not in" },
};

INSTANTIATE_TEST_SUITE_P(Files, CrossCheckTest, ::testing::ValuesIn(CrossCases),
	[](const ::testing::TestParamInfo<SCrossCase>& info) { return std::string(info.param.Name); });

} // namespace

namespace
{

struct SNumberCase
{
	const char* Name;
	const char* Token;
	bool Valid;
	float Value;
};

class NumberTest : public ::testing::TestWithParam<SNumberCase> {};

TEST_P(NumberTest, ParsesAWholeFiniteToken)
{
	// The sentinel -99 shows whether a valid token wrote the value.
	float value = -99.f;
	EXPECT_EQ(irr::reader::parseReal(GetParam().Token, value), GetParam().Valid);
	if (GetParam().Valid)
	{
		// == on floats treats -0.f and 0.f as equal, so NegativeZero does not check the sign.
		EXPECT_EQ(value, GetParam().Value);
	}
}

// A token counts only when it is read whole and the result is finite and within float range:
// "1.5x" fails on its trailing letter, "1e39" lies above the largest float, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(Tokens, NumberTest, ::testing::Values(
	SNumberCase{ "SixDecimals", "1.500000", true, 1.5f },
	SNumberCase{ "Negative", "-0.250000", true, -0.25f },
	SNumberCase{ "NegativeZero", "-0.000000", true, -0.f },
	SNumberCase{ "Integer", "255", true, 255.f },
	SNumberCase{ "PlusSign", "+2.5", true, 2.5f },
	SNumberCase{ "NoLeadingDigit", ".5", true, 0.5f },
	SNumberCase{ "Exponent", "1e3", true, 1000.f },
	SNumberCase{ "SixteenDigits", "1234567890.123456", true, 1234567890.123456f },
	SNumberCase{ "SignAlone", "-", false, 0.f },
	SNumberCase{ "TwoPoints", "1.2.3", false, 0.f },
	SNumberCase{ "TrailingLetter", "1.5x", false, 0.f },
	SNumberCase{ "NaN", "nan", false, 0.f },
	SNumberCase{ "Infinity", "-inf", false, 0.f },
	SNumberCase{ "OutOfFloatRange", "1e39", false, 0.f }),
	[](const ::testing::TestParamInfo<SNumberCase>& info) { return std::string(info.param.Name); });

// The plain "%f" form is read to the same float the C library's reading
// gives, over a spread of magnitudes and all six decimals.
TEST(NumberTest, PlainDecimalsReadAsFromChars)
{
	// A fixed seed makes every run test the same 200000 numbers.
	std::uint32_t state = 12345;
	for (int i = 0; i < 200000; ++i)
	{
		// The unsigned arithmetic wraps modulo 2^32.
		state = state * 1664525u + 1013904223u;
		// state % 9 - 3 runs from -3 to 5, so the magnitude is 0.001 to 100000.
		const double magnitude = std::pow(10.0, static_cast<int>(state % 9) - 3);
		// state >> 8 keeps 24 bits; dividing by 2^24 gives [0, 1), and subtracting 0.5 gives
		// values in [-0.5, 0.5) times the magnitude.
		const double v = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * magnitude;
		char text[64];
		// "%f" always writes six decimals, so 0.0004 prints as "0.000400".
		std::snprintf(text, sizeof(text), "%f", v);
		float fast = 0.f, reference = 0.f;
		ASSERT_TRUE(irr::reader::parseReal(text, fast)) << text;
		// from_chars reads without regard to the locale and gives the reference float.
		std::from_chars(text, text + std::strlen(text), reference);
		ASSERT_EQ(fast, reference) << text;
	}
}

} // namespace
