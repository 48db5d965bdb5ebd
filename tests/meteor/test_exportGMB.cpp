// Binary geometry (.gmb) and the scene description of the binary form.
#include "MeteorTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace irr;
using namespace halvex_test;

namespace
{

// A little-endian 32-bit length followed by the bytes: str("mBody") is 4 + 5 = 9 bytes.
std::string str(const std::string& text)
{
	return le32(static_cast<u32>(text.size())) + text;
}

class CExportGMBTest : public CMeteorTest {};

TEST_F(CExportGMBTest, CharacterMatchesGolden)
{
	buildCharacter(Obj, 1);
	Obj.CoordType = 4;
	Obj.mapMeteorBones();
	ASSERT_TRUE(Obj.exportGMB());
	// 51 + 38 * 3 + (8 + 8 + 0) + 36 * 5 + 28 * 3
	EXPECT_EQ(readFile(path("hero.gmb")).size(), 445u);
	expectMatchesGolden(path("hero.gmb"), "character.gmb");
	expectMatchesGolden(path("hero.des"), "character_binary.des");
	// The binary export writes .gmb and .des but no .gmc.
	EXPECT_FALSE(fileExists(path("hero.gmc")));
}

// The smallest textured model: every field once, so the whole file can be
// spelled out here field by field.
TEST_F(CExportGMBTest, OneTriangleGivesTwoHundredThirtyThreeBytes)
{
	COstrel::SMaterial m;
	m.TextureName = L"null.jpg";
	m.Opacity = 0.75f;
	Obj.Model.Materials.push_back(m);
	for (int i = 0; i < 3; ++i)
	{
		COstrel::SVert v;
		v.Pos.set(static_cast<f32>(i), 1.5f, -2.f);
		v.Normal.set(0.f, 0.f, 1.f);
		v.Color = video::SColorf(1.f + i, 2.f, 3.f, 255.f);
		v.TCoords.set(0.25f * i, 1.f);
		Obj.Model.Verts.push_back(v);
	}
	COstrel::SFace f;
	f.Indices[0] = 2;
	f.Indices[1] = 1;
	f.Indices[2] = 0;
	f.MaterialID = 0;
	Obj.Model.Faces.push_back(f);
	ASSERT_TRUE(Obj.exportGMB());

	std::string expected = "GMDL V1.00";
	expected += le32(1) + str("null.jpg");
	// Material block: two ints, "NORMAL", a flag byte, "DISABLE 1 0" and the opacity: 10 + 1 + 15
	// + 4 + 8 = 38 bytes.
	expected += le32(1) + le32(0) + str("NORMAL") + '\x01' + str("DISABLE 1 0") + le32f(0.75f);
	expected += le32(1) + le32(0) + le32(3) + le32(1);
	expected += str("mBody") + le32(3) + le32(1);
	for (int i = 0; i < 3; ++i)
	{
		expected += le32f(static_cast<f32>(i)) + le32f(1.5f) + le32f(-2.f);
		expected += le32f(0.f) + le32f(0.f) + le32f(1.f);
		expected += std::string(1, static_cast<char>(1 + i)) + '\x02' + '\x03' + '\xff';
		expected += le32f(0.25f * i) + le32f(1.f);
	}
	// A face is 28 bytes: material, the three indices in the order given (2, 1, 0), then 12 zero
	// bytes. Total 10 + 16 + 38 + 16 + 17 + 108 + 28 = 233.
	expected += le32(0) + le32(2) + le32(1) + le32(0) + le32(0) + le32(0) + le32(0);
	ASSERT_EQ(expected.size(), 233u);
	EXPECT_EQ(readFile(path("hero.gmb")), expected);
}

TEST_F(CExportGMBTest, EmptySceneGivesFiftyOneBytes)
{
	ASSERT_TRUE(Obj.exportGMB());
	// 10 magic bytes, six zero-or-one ints, mBody (9 bytes) and two counts: 10 + 24 + 9 + 8 = 51.
	const std::string expected = "GMDL V1.00" + le32(0) + le32(0) + le32(1) + le32(0) + le32(0) + le32(0)
		+ str("mBody") + le32(0) + le32(0);
	ASSERT_EQ(expected.size(), 51u);
	EXPECT_EQ(readFile(path("hero.gmb")), expected);
}

TEST_F(CExportGMBTest, FacesAreStoredLastFirstWithSignedMaterial)
{
	for (u32 i = 0; i < 3; ++i)
	{
		COstrel::SFace f;
		f.Indices[0] = i;
		f.Indices[1] = i + 10;
		f.Indices[2] = 0xFFFFFFFFu - i;
		f.MaterialID = i == 0 ? -5 : static_cast<s32>(i);
		Obj.Model.Faces.push_back(f);
	}
	ASSERT_TRUE(Obj.exportGMB());
	const std::string file = readFile(path("hero.gmb"));
	// 51 bytes of scene frame plus three 28-byte faces.
	ASSERT_EQ(file.size(), 51u + 3 * 28);
	for (u32 n = 0; n < 3; ++n)
	{
		const size_t at = 51 + 28 * n;
		// The n-th stored face is face 2 - n: the last pushed comes first.
		const u32 i = 2 - n;
		// Face 0's material -5 is stored as a signed int, not clamped.
		EXPECT_EQ(le32(file, at), i == 0 ? -5 : static_cast<s32>(i));
		EXPECT_EQ(static_cast<u32>(le32(file, at + 4)), i);
		EXPECT_EQ(static_cast<u32>(le32(file, at + 8)), i + 10);
		EXPECT_EQ(static_cast<u32>(le32(file, at + 12)), 0xFFFFFFFFu - i);
		EXPECT_EQ(file.substr(at + 16, 12), std::string(12, '\0'));
	}
}

struct SColorCase
{
	const char* Name;
	f32 Value;
	u8 Byte;
};

class CColorByteTest : public CExportGMBTest, public ::testing::WithParamInterface<SColorCase> {};

// Both geometry forms store a component rounded to nearest and clamped to
// 0..255, red, green, blue, alpha: the binary bytes and the text numbers
// agree.
TEST_P(CColorByteTest, ComponentIsRoundedAndClampedInBothForms)
{
	const SColorCase c = GetParam();
	COstrel::SVert v;
	v.Color = video::SColorf(c.Value, 7.f, c.Value, 9.f);
	Obj.Model.Verts.push_back(v);
	// The vertex count is kept apart from the array, so both are set.
	Obj.Model.VertCount = 1;
	ASSERT_TRUE(Obj.exportGMB());
	ASSERT_TRUE(Obj.exportGMC());
	const std::string file = readFile(path("hero.gmb"));
	ASSERT_EQ(file.size(), 51u + 36);
	// red, green, blue, alpha after position and normal
	const std::string colour = file.substr(51 + 24, 4);
	EXPECT_EQ(static_cast<u8>(colour[0]), c.Byte);
	EXPECT_EQ(static_cast<u8>(colour[1]), 7);
	EXPECT_EQ(static_cast<u8>(colour[2]), c.Byte);
	EXPECT_EQ(static_cast<u8>(colour[3]), 9);
	char text[32];
	// The text form prints each component as a width-3 integer after c, with t following, so the
	// same rounded values must appear there.
	std::snprintf(text, sizeof(text), " c %3d   7 %3d   9 t ", c.Byte, c.Byte);
	EXPECT_NE(readFile(path("hero.gmc")).find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Values, CColorByteTest, ::testing::Values(
	SColorCase{ "Full", 255.f, 0xFF },
	SColorCase{ "AlmostNextClamps", 255.9f, 0xFF },
	SColorCase{ "AboveRangeClamps", 256.f, 0xFF },
	SColorCase{ "RoundsUp", 128.7f, 0x81 },
	SColorCase{ "HalfRoundsUp", 128.5f, 0x81 },
	SColorCase{ "RoundsDown", 128.49f, 0x80 },
	// 0.43137 * 255 from a colour file: 110, where truncation gave 109.
	SColorCase{ "JustBelowAnInteger", 109.99935f, 110 },
	SColorCase{ "BelowOne", 0.99f, 0x01 },
	SColorCase{ "BelowHalf", 0.49f, 0x00 },
	SColorCase{ "MinusOneClamps", -1.f, 0x00 },
	SColorCase{ "Huge", 1e10f, 0xFF },
	SColorCase{ "HugeNegative", -1e10f, 0x00 },
	SColorCase{ "Infinity", std::numeric_limits<f32>::infinity(), 0xFF },
	SColorCase{ "MinusInfinity", -std::numeric_limits<f32>::infinity(), 0x00 },
	SColorCase{ "NaN", std::numeric_limits<f32>::quiet_NaN(), 0x00 }),
	[](const ::testing::TestParamInfo<SColorCase>& info) { return std::string(info.param.Name); });

TEST_F(CExportGMBTest, TextureNameCountIsTheNumberOfCharacters)
{
	COstrel::SMaterial m;
	m.TextureName = L"\u00e9t\u4e2d.tga";
	Obj.Model.Materials.push_back(m);
	ASSERT_TRUE(Obj.exportGMB());
	const std::string file = readFile(path("hero.gmb"));
	// The count 7 is characters, not encoded bytes, and each character is written as one byte, its
	// low byte: U+00E9 gives 0xE9, U+4E2D gives 0x2D.
	EXPECT_EQ(file.substr(10, 4 + 4 + 7), le32(1) + le32(7) + "\xe9t\x2d.tga");
	EXPECT_EQ(file.size(), 51u + 38 + 7);
}

TEST_F(CExportGMBTest, TextAndBinaryExportsOfOneNameLiveSideBySide)
{
	buildCharacter(Obj, 1);
	Obj.CoordType = 4;
	Obj.mapMeteorBones();
	ASSERT_TRUE(Obj.exportGMC());
	ASSERT_TRUE(Obj.exportGMB());
	expectMatchesGolden(path("hero.gmc"), "character.gmc");
	expectMatchesGolden(path("hero.gmb"), "character.gmb");
	expectMatchesGolden(path("hero.des"), "character_binary.des");
	// A second text export leaves hero.gmb as it was, while hero.des switches to the text form's
	// description.
	ASSERT_TRUE(Obj.exportGMC());
	expectMatchesGolden(path("hero.gmb"), "character.gmb");
	expectMatchesGolden(path("hero.des"), "character_text.des");
}

} // namespace
