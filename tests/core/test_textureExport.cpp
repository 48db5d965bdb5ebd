// Finding, reading, converting and naming the images an export's files name.
#include "core/TextureExport.h"
#include "io/Utf8.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

using namespace irr;
using namespace halvex_test;
namespace fs = std::filesystem;

namespace
{

// A 2 x 2 picture, red, green, blue and half-transparent white.
const unsigned char Pixels[16] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128 };

// A write callback for stb. It appends each chunk stb hands over to the std::string passed as
// context.
void appendTo(void* context, void* data, int size)
{
	static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string png()
{
	std::string out;
	// The stride is 8 bytes: 2 pixels of 4 channels each.
	stbi_write_png_to_func(appendTo, &out, 2, 2, 4, Pixels, 8);
	return out;
}

std::string bmp()
{
	std::string out;
	stbi_write_bmp_to_func(appendTo, &out, 2, 2, 4, Pixels);
	return out;
}

// The decoded RGBA pixels of an image; empty when it does not decode.
std::vector<unsigned char> pixels(const std::vector<u8>& bytes)
{
	// Forcing 4 channels makes every decoded image RGBA, so its size is always w * h * 4, whatever
	// the source format held.
	int w = 0, h = 0, n = 0;
	unsigned char* p = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
	if (!p)
		return {};
	std::vector<unsigned char> out(p, p + w * h * 4);
	stbi_image_free(p);
	return out;
}

// Each test gets a fresh temporary folder with a scene file path in it. The context's SceneFile
// and BaseName are set to match, so images are looked up beside the scene, and derived names start
// with "hero_".
class TextureExport : public ::testing::Test
{
protected:
	void SetUp() override
	{
		Scene = Temp.path() / "scenes" / "hero.gltf";
		// Only the scene's folder is created; the scene file itself is never written, because the
		// lookup needs only its folder.
		fs::create_directories(Scene.parent_path());
		Context.SceneFile = Scene.string();
		Context.BaseName = L"hero";
	}

	// A material as extraction leaves it: the bitmap's path and file name.
	void addMaterial(const wchar_t* name, const std::wstring& path, const wchar_t* fileName)
	{
		// Assigning TextureName last copies what extraction would leave; planTextures may replace
		// it with the name the files should use.
		SExportModel::SMaterial m;
		m.Name = name;
		m.TexturePath = path.c_str();
		m.TextureName = fileName;
		Model.Materials.push_back(m);
	}

	void put(const fs::path& file, const std::string& bytes)
	{
		fs::create_directories(file.parent_path());
		writeFile(file, bytes);
	}

	// Reads back the name planTextures left on a material, which is what the exported files will
	// refer to.
	std::wstring name(u32 material) const { return Model.Materials[material].TextureName.c_str(); }

	// Joins all warnings one per line, so an expectation of "" prints every unexpected warning
	// when it fails.
	std::string warnings() const
	{
		std::string all;
		for (const std::string& w : Plan.Warnings)
			all += w + "\n";
		return all;
	}

	TempDir Temp;
	fs::path Scene;
	STextureContext Context;
	SExportModel Model;
	STexturePlan Plan;
};

TEST_F(TextureExport, FindsImagesBesideTheSceneAtTheirPathAndByNameInTheScenesFolder)
{
	// The first image is found by its path relative to the scene's folder. The second is found by
	// its absolute path. The third has an absolute path that does not exist, so it is found by its
	// file name in the scene's folder.
	put(Scene.parent_path() / "maps" / "cloth.png", png());
	put(Temp.path() / "elsewhere" / "skin.bmp", bmp());
	put(Scene.parent_path() / "wood.png", png());
	addMaterial(L"cloth", L"maps/cloth.png", L"cloth.png");
	addMaterial(L"skin", (Temp.path() / "elsewhere" / "skin.bmp").wstring(), L"skin.bmp");
	addMaterial(L"wood", L"C:\\Users\\artist\\wood.png", L"wood.png");
	planTextures(Model, Context, Plan);

	EXPECT_EQ(warnings(), "");
	ASSERT_EQ(Plan.Files.size(), 3u);
	EXPECT_EQ(name(0), L"cloth.png");
	EXPECT_EQ(name(1), L"skin.bmp");
	EXPECT_EQ(name(2), L"wood.png");
	// Images the game loads are written as they are.
	EXPECT_EQ(std::string(Plan.Files[0].Bytes.begin(), Plan.Files[0].Bytes.end()), png());
	EXPECT_EQ(std::string(Plan.Files[1].Bytes.begin(), Plan.Files[1].Bytes.end()), bmp());
	// Source records the resolved, canonical path of the file that was found.
	EXPECT_EQ(Plan.Files[2].Source, fs::weakly_canonical(Scene.parent_path() / "wood.png").string());
}

struct SNameCase
{
	const char* Label;
	const wchar_t* SourceName;    // the file's name as the scene gives it
	const wchar_t* Material;
	const wchar_t* Expected;
};

// Makes gtest print each case by its label rather than by its raw fields.
void PrintTo(const SNameCase& c, std::ostream* os) { *os << c.Label; }

class TextureNames : public TextureExport, public ::testing::WithParamInterface<SNameCase> {};

TEST_P(TextureNames, AreAsciiWithoutBlanksKeptWhereTheyQualify)
{
	const std::wstring source = GetParam().SourceName;
	// The name goes through toUtf8 before joining, so the file on disk carries the same characters
	// as the non-ASCII source names.
	put(Scene.parent_path() / toUtf8(source), png());
	addMaterial(GetParam().Material, source, source.c_str());
	planTextures(Model, Context, Plan);

	EXPECT_EQ(warnings(), "");
	ASSERT_EQ(Plan.Files.size(), 1u);
	EXPECT_EQ(name(0), GetParam().Expected);
	EXPECT_EQ(Plan.Files[0].Name, core::stringw(GetParam().Expected));
	// Every name the plan keeps or derives must pass the same check the game's names do.
	EXPECT_TRUE(isGameTextureName(Plan.Files[0].Name));
}

// A name that qualifies is kept as it is. Otherwise the name becomes the base name, '_', the
// cleaned material name and the old extension. In cleaning, "Material #2 (剑)" becomes
// "Material_2": runs of unusable characters turn into one '_' and a trailing one is dropped. A
// material name with nothing usable falls back to "material" plus the material's index, here 0.
INSTANTIATE_TEST_SUITE_P(Cases, TextureNames, ::testing::Values(
	SNameCase{ "Plain", L"walker.png", L"Cloth", L"walker.png" },
	SNameCase{ "Blank", L"walker skin.png", L"Cloth", L"hero_Cloth.png" },
	SNameCase{ "NonAscii", L"\u5251w\u00e4lker.png", L"Cloth", L"hero_Cloth.png" },
	SNameCase{ "EmbeddedReference", L"*0.png", L"Texture", L"hero_Texture.png" },
	SNameCase{ "MaterialNameCleaned", L"a b.png", L"Material #2 (\u5251)", L"hero_Material_2.png" },
	SNameCase{ "MaterialWithoutUsableName", L"a b.png", L"\u5251", L"hero_material0.png" },
	SNameCase{ "PreviewNameIsTaken", L"hero.preview.png", L"Cloth", L"hero_Cloth.png" }),
	[](const ::testing::TestParamInfo<SNameCase>& info) { return std::string(info.param.Label); });

TEST_F(TextureExport, NamesAreUniqueAndOneImageIsWrittenOnce)
{
	put(Scene.parent_path() / "a" / "skin.png", png());
	put(Scene.parent_path() / "b" / "SKIN.png", bmp());
	addMaterial(L"arm", L"a/skin.png", L"skin.png");
	// This file name differs from the first only by case, so it is treated as a clash and the
	// material gets a derived name.
	addMaterial(L"leg", L"b/SKIN.png", L"SKIN.png");   // another image, the same name but for case
	addMaterial(L"arm2", L"a/skin.png", L"skin.png");  // the first image again
	// This path resolves to the same file as the second material, so it reuses that entry and its
	// name, and no third file is written.
	addMaterial(L"leg", L"b/../b/SKIN.png", L"SKIN.png");
	planTextures(Model, Context, Plan);

	ASSERT_EQ(Plan.Files.size(), 2u);
	EXPECT_EQ(name(0), L"skin.png");
	EXPECT_EQ(name(1), L"hero_leg.png");
	EXPECT_EQ(name(2), L"skin.png");
	EXPECT_EQ(name(3), L"hero_leg.png");
}

TEST_F(TextureExport, DerivedNamesThatCollideGetANumber)
{
	put(Scene.parent_path() / "x y.png", png());
	// The second file's bytes differ too, so the two cannot count as one image, and both derive
	// "hero_cloth.png".
	put(Scene.parent_path() / "x z.png", png() + "other");
	addMaterial(L"cloth", L"x y.png", L"x y.png");
	addMaterial(L"cloth", L"x z.png", L"x z.png");
	planTextures(Model, Context, Plan);

	EXPECT_EQ(name(0), L"hero_cloth.png");
	// A clashing derived name gets "_2" before the extension.
	EXPECT_EQ(name(1), L"hero_cloth_2.png");
}

TEST_F(TextureExport, MissingImageIsAWarningNamingMaterialAndPathAndTheFilesStillNameIt)
{
	addMaterial(L"Cloth", L"walker.png", L"walker.png");
	addMaterial(L"Hair", L"hair strand.png", L"hair strand.png");
	addMaterial(L"Cloth again", L"walker.png", L"walker.png");
	// Neither file exists, so nothing is written. Names are still settled: a name that qualifies
	// is kept, and the one with a blank is derived.
	planTextures(Model, Context, Plan);

	EXPECT_TRUE(Plan.Files.empty());
	EXPECT_EQ(name(0), L"walker.png");
	EXPECT_EQ(name(1), L"hero_Hair.png");
	EXPECT_EQ(name(2), L"walker.png");
	// The third material repeats the first missing path and adds no third warning.
	ASSERT_EQ(Plan.Warnings.size(), 2u) << warnings();
	EXPECT_NE(Plan.Warnings[0].find("material \"Cloth\": texture \"walker.png\" not found (looked for "
		+ (Scene.parent_path() / "walker.png").string()), std::string::npos) << Plan.Warnings[0];
	EXPECT_NE(Plan.Warnings[1].find("the files name it hero_Hair.png"), std::string::npos) << Plan.Warnings[1];
}

TEST_F(TextureExport, AFolderInPlaceOfTheImageIsReported)
{
	// A directory sits where the image should be, so the path exists but cannot be read as a file.
	fs::create_directories(Scene.parent_path() / "cloth.png");
	addMaterial(L"Cloth", L"cloth.png", L"cloth.png");
	planTextures(Model, Context, Plan);

	EXPECT_TRUE(Plan.Files.empty());
	ASSERT_EQ(Plan.Warnings.size(), 1u);
	EXPECT_NE(Plan.Warnings[0].find("cannot be read"), std::string::npos) << Plan.Warnings[0];
}

// A format stb can decode but the game does not load is re-encoded as PNG, and its name takes the
// .png extension.
TEST_F(TextureExport, OtherFormatsStbReadsBecomePngWithTheSamePixels)
{
	// A binary PNM (P6) of the picture's colours.
	std::string pnm = "P6\n2 2\n255\n";
	for (int i = 0; i < 4; ++i)
		pnm.append(reinterpret_cast<const char*>(Pixels + 4 * i), 3);
	put(Scene.parent_path() / "cloth.ppm", pnm);
	addMaterial(L"Cloth", L"cloth.ppm", L"cloth.ppm");
	planTextures(Model, Context, Plan);

	EXPECT_EQ(warnings(), "");
	ASSERT_EQ(Plan.Files.size(), 1u);
	EXPECT_EQ(name(0), L"cloth.png");
	const std::vector<u8>& written = Plan.Files[0].Bytes;
	ASSERT_GT(written.size(), 8u);
	EXPECT_EQ(std::string(written.begin(), written.begin() + 4), "\x89PNG");
	const std::vector<unsigned char> decoded = pixels(written);
	ASSERT_EQ(decoded.size(), 16u);
	// Only the colour channels are compared, because the PNM carries no alpha.
	for (int i = 0; i < 4; ++i)
		for (int c = 0; c < 3; ++c)
			EXPECT_EQ(decoded[static_cast<size_t>(4 * i + c)], Pixels[4 * i + c]) << "pixel " << i;
}

TEST_F(TextureExport, FormatsNeitherLoadedNorConvertedAreRefusedClearly)
{
	// Neither file can be loaded or converted; each draws a warning naming its format.
	put(Scene.parent_path() / "cloth.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(16, '\0'));
	put(Scene.parent_path() / "hair.ktx2", std::string("\xABKTX 20\xBB\r\n\x1A\n", 12) + std::string(64, '\0'));
	// A .png extension does not make a file acceptable: its bytes are checked, and here they
	// decode as nothing.
	put(Scene.parent_path() / "junk.png", "not an image at all");
	addMaterial(L"Cloth", L"cloth.webp", L"cloth.webp");
	addMaterial(L"Hair", L"hair.ktx2", L"hair.ktx2");
	addMaterial(L"Junk", L"junk.png", L"junk.png");
	planTextures(Model, Context, Plan);

	EXPECT_TRUE(Plan.Files.empty());
	// Warnings follow the order of the materials, which the index checks below rely on.
	ASSERT_EQ(Plan.Warnings.size(), 3u) << warnings();
	EXPECT_NE(Plan.Warnings[0].find("is a WebP image, which the game cannot load"), std::string::npos) << warnings();
	EXPECT_NE(Plan.Warnings[1].find("is a KTX2 image"), std::string::npos) << warnings();
	EXPECT_NE(Plan.Warnings[2].find("neither one the game loads"), std::string::npos) << warnings();
	// The files name what a PNG of it would be called.
	EXPECT_EQ(name(0), L"cloth.png");
	EXPECT_EQ(name(1), L"hair.png");
}

// The uppercase extension is still recognised, and both the file and its name are kept unchanged.
TEST_F(TextureExport, TgaIsKnownByItsExtensionAndKeptAsItIs)
{
	std::string tga(18, '\0');
	tga[2] = 2;
	tga[12] = 1;
	tga[14] = 1;
	tga[16] = 24;
	tga += std::string("\x10\x20\x30", 3);
	put(Scene.parent_path() / "stone.TGA", tga);
	addMaterial(L"Stone", L"stone.TGA", L"stone.TGA");
	planTextures(Model, Context, Plan);

	ASSERT_EQ(Plan.Files.size(), 1u);
	EXPECT_EQ(name(0), L"stone.TGA");
	EXPECT_EQ(std::string(Plan.Files[0].Bytes.begin(), Plan.Files[0].Bytes.end()), tga);
}

// A material with no texture path is left alone: it gets no lookup, no warning, no file and no
// renaming, even when it carries a TextureName.
TEST_F(TextureExport, MaterialsWithoutBitmapKeepTheirNames)
{
	SExportModel::SMaterial none;
	none.TextureName = L"null.jpg";
	Model.Materials.push_back(none);
	addMaterial(L"procedural", L"", L"");
	planTextures(Model, Context, Plan);

	EXPECT_TRUE(Plan.Files.empty());
	EXPECT_TRUE(Plan.Warnings.empty());
	EXPECT_EQ(name(0), L"null.jpg");
	EXPECT_EQ(name(1), L"");
}

TEST_F(TextureExport, SkinTexturesWithTheLetterBAreWorthAWarning)
{
	put(Scene.parent_path() / "body01.png", png());
	put(Scene.parent_path() / "Head.png", png());
	addMaterial(L"Body", L"body01.png", L"body01.png");
	addMaterial(L"Head", L"Head.png", L"Head.png");
	// The Skin flag enables an extra name check that runs only for skinned exports.
	Context.Skin = true;
	planTextures(Model, Context, Plan);

	ASSERT_EQ(Plan.Files.size(), 2u);
	EXPECT_EQ(name(0), L"body01.png");
	// Head.png draws no warning; only body01.png does, and its file is still written under its own
	// name.
	ASSERT_EQ(Plan.Warnings.size(), 1u) << warnings();
	EXPECT_NE(Plan.Warnings[0].find("texture body01.png: "), std::string::npos) << Plan.Warnings[0];
}

} // namespace
