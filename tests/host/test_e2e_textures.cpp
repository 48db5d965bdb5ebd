// halvex-max end to end with textures: the images the files name are
// written beside them under names the game can load, and materials carry
// their sides and transparency into the files.
#include "host/E2eSupport.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <set>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

using namespace halvex_test;

namespace
{

// Folder of Assimp's sample models that the embedded-texture and Collada cases read from, so those
// tests need the models installed there.
const std::string Models = "/usr/share/assimp/models/";
// The example glTF scene whose material names walker.png, the image the renamed-scene tests copy
// or rename.
const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

// A decoded image, always at four bytes per pixel, so two images are equal only when their sizes
// and every RGBA byte match, whatever file format held them.
struct SImage
{
	int Width = 0, Height = 0;
	std::vector<unsigned char> Rgba;
	bool operator==(const SImage& o) const { return Width == o.Width && Height == o.Height && Rgba == o.Rgba; }
};

// Asking stb for 4 channels makes it convert any source to RGBA, so n, the file's own channel
// count, is not used. When stb cannot decode the bytes, Rgba stays empty and nothing is freed.
SImage decode(const std::string& bytes)
{
	SImage image;
	int n = 0;
	unsigned char* p = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
		static_cast<int>(bytes.size()), &image.Width, &image.Height, &n, 4);
	if (p)
	{
		// A 3 by 2 image gives 3 * 2 * 4 = 24 bytes. Copying them out lets stb's buffer be freed
		// at once.
		image.Rgba.assign(p, p + image.Width * image.Height * 4);
		stbi_image_free(p);
	}
	return image;
}

// A name the game can load is not empty and holds only bytes 0x21 to 0x7E. "walker skin.png" fails
// on its space, and a UTF-8 name fails on its bytes of 0x80 and above.
bool gameName(const std::string& name)
{
	for (unsigned char c : name)
		if (c <= 0x20 || c >= 0x7F)
			return false;
	return !name.empty();
}

// Standard base64 with '=' padding, used to inline the glTF buffer as a data URI. Each group of 3
// input bytes gives 4 characters, a last group of 1 byte ends in two '=' and one of 2 bytes in one
// '=', so 60 bytes give 80 characters.
std::string base64(const std::string& bytes)
{
	static const char* const Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	for (size_t i = 0; i < bytes.size(); i += 3)
	{
		// Bytes past the end stay zero in v, and the padding checks below print '=' in place of
		// their digits.
		unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
		if (i + 1 < bytes.size())
			v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
		if (i + 2 < bytes.size())
			v |= static_cast<unsigned char>(bytes[i + 2]);
		out += Digits[(v >> 18) & 63];
		out += Digits[(v >> 12) & 63];
		out += i + 1 < bytes.size() ? Digits[(v >> 6) & 63] : '=';
		out += i + 2 < bytes.size() ? Digits[v & 63] : '=';
	}
	return out;
}

// Output callback for stb_image_write: each chunk of the encoded PNG is appended to the
// std::string passed as context.
void appendTo(void* context, void* data, int size)
{
	static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

class CE2eTexturesTest : public CE2eTest
{
protected:
	// An unattended export of `scene` to OUT/hero.EXT in `format`.
	SHostRun exportTo(const std::string& scene, const std::string& format, std::vector<std::string> extra = {})
	{
		// The format picks the extension: skin gives .skc, gmb gives .gmb and anything else .gmc.
		// Only the skin export also gets --coord meteor.
		const char* ext = format == "skin" ? ".skc" : format == "gmb" ? ".gmb" : ".gmc";
		std::vector<std::string> args = { "--press", "export", "--format", format };
		if (format == "skin")
			args.insert(args.end(), { "--coord", "meteor" });
		// Extra flags go before the scene and the output, which stay the last two arguments.
		args.insert(args.end(), extra.begin(), extra.end());
		args.push_back(scene);
		args.push_back((Out / (std::string("hero") + ext)).string());
		return runHost(args, true, true);
	}

	// The texture names of the geometry text or the skin.
	std::vector<std::string> textureNames(const std::string& file)
	{
		std::vector<std::string> names;
		const std::vector<std::string> all = lines(readFile(Out / file));
		const bool skin = fs::path(file).extension() == ".skc";
		bool inTextures = false;
		// A .skc has each name on a line after "    Texture " (12 characters). The other forms
		// list names as the four-space-indented lines between a line opening with "Textures " and
		// the next "}".
		for (const std::string& line : all)
		{
			if (skin && line.compare(0, 12, "    Texture ") == 0)
				names.push_back(line.substr(12));
			else if (line.compare(0, 9, "Textures ") == 0)
				inTextures = true;
			else if (inTextures && line == "}")
				inTextures = false;
			else if (inTextures && line.compare(0, 4, "    ") == 0)
				names.push_back(line.substr(4));
		}
		return names;
	}

	// Every texture a file names is beside it, decodes and has a name the
	// game can load; stdout and the JSON report list it.
	void expectTexturesBeside(const SHostRun& run, const std::vector<std::string>& names)
	{
		// The ASSERT stops at the first missing texture, so an absent file is never decoded.
		// Stdout must also hold each texture's full path.
		for (const std::string& name : names)
		{
			EXPECT_TRUE(gameName(name)) << name;
			ASSERT_TRUE(fs::is_regular_file(Out / name)) << name << "\n" << run.Err;
			EXPECT_GT(decode(readFile(Out / name)).Width, 0) << name;
			EXPECT_NE(run.Out.find((Out / name).string()), std::string::npos) << run.Out;
		}
	}

	SImage imageAt(const std::string& path) { return decode(readFile(path)); }
};

// The example exports as a skin. Its texture keeps its name and is copied byte for byte, with
// null.jpg as the second name. Stdout gives the copy's path followed by " (", and the log names it
// on a CRLF-ended line.
TEST_F(CE2eTexturesTest, TheExamplesTextureIsCopiedAndListed)
{
	const SHostRun run = exportTo(Example, "skin");
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(textureNames("hero.skc"), (std::vector<std::string>{ "walker.png", "null.jpg" }));
	EXPECT_EQ(readFile(Out / "walker.png"), readFile(HALVEX_SOURCE_DIR "/examples/walker.png"));
	EXPECT_NE(run.Out.find((Out / "walker.png").string() + " ("), std::string::npos) << run.Out;
	EXPECT_NE(readFile(Out / "hero.log").find("Texture file: walker.png\r\n"), std::string::npos);
	// The placeholder of the scene's multi-material is gone: two materials,
	// the faces' indices below two.
	EXPECT_NE(readFile(Out / "hero.skc").find("Materials: 2\r\n"), std::string::npos);
}

struct SEmbeddedCase
{
	// Printed by PrintTo and used as the test name suffix.
	const char* Label;
	std::string Scene;
	std::string Reference;     // an image file with the embedded image's pixels; empty: Assimp's bytes
};

// Lets GoogleTest print a case by its label instead of dumping the struct's bytes.
void PrintTo(const SEmbeddedCase& c, std::ostream* os) { *os << c.Label; }

class CE2eEmbeddedTest : public CE2eTexturesTest, public ::testing::WithParamInterface<SEmbeddedCase> {};

TEST_P(CE2eEmbeddedTest, EmbeddedImagesAreWrittenWithTheirOwnPixels)
{
	// With --json, stdout holds the report that is searched below for the texture's path and an
	// empty warnings list.
	const SHostRun run = exportTo(GetParam().Scene, "gmb", { "--json" });
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::string gmb = readFile(Out / "hero.gmb");
	// The first texture name of the binary geometry.
	ASSERT_GT(gmb.size(), 18u);
	// The first texture name's length is stored at offset 14 and the name starts at 18, so the
	// file must be longer than 18 bytes. binaryShaders walks the same layout from its count at
	// offset 10.
	const size_t length = static_cast<size_t>(le32(gmb, 14));
	const std::string name = gmb.substr(18, length);
	EXPECT_TRUE(gameName(name)) << name;
	// The name must not be Assimp's "*N" reference to an embedded texture; the image has to be
	// written under a real file name.
	EXPECT_EQ(name.find('*'), std::string::npos) << name;
	ASSERT_TRUE(fs::is_regular_file(Out / name)) << name << "\n" << run.Err;
	EXPECT_NE(run.Out.find("{\"path\": \"" + (Out / name).string() + "\""), std::string::npos) << run.Out;
	EXPECT_NE(run.Out.find("\"warnings\": []"), std::string::npos) << run.Out;

	const SImage written = imageAt((Out / name).string());
	ASSERT_GT(written.Width, 0);
	// With a reference image, decoded pixels are compared. Without one, the written bytes must
	// equal Assimp's own data for the texture.
	if (!GetParam().Reference.empty())
		EXPECT_TRUE(written == imageAt(GetParam().Reference));
	else
	{
		Assimp::Importer importer;
		const aiScene* scene = importer.ReadFile(GetParam().Scene, 0);
		ASSERT_TRUE(scene && scene->mNumTextures > 0);
		const aiTexture& tex = *scene->mTextures[0];
		// mHeight 0 marks a compressed texture whose pcData holds mWidth raw file bytes, so the
		// file on disk must be exactly those bytes.
		ASSERT_EQ(tex.mHeight, 0u);
		EXPECT_EQ(readFile(Out / name), std::string(reinterpret_cast<const char*>(tex.pcData), tex.mWidth));
	}
}

// Binary glTF, data-URI glTF and ASCII FBX with embedded media. Both glTF cases are checked
// against CesiumLogoFlat.png from the separate-file glTF.
INSTANTIATE_TEST_SUITE_P(Scenes, CE2eEmbeddedTest, ::testing::Values(
	SEmbeddedCase{ "BinaryGltf", Models + "glTF2/BoxTextured-glTF-Binary/BoxTextured.glb",
		Models + "glTF2/BoxTextured-glTF/CesiumLogoFlat.png" },
	SEmbeddedCase{ "DataUriGltf", Models + "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf",
		Models + "glTF2/BoxTextured-glTF/CesiumLogoFlat.png" },
	SEmbeddedCase{ "FbxEmbeddedMedia", Models + "FBX/embedded_ascii/box.FBX", "" }),
	[](const ::testing::TestParamInfo<SEmbeddedCase>& info) { return std::string(info.param.Label); });

// The example under other image names.
class CE2eRenamedTest : public CE2eTexturesTest
{
protected:
	// Copies the example into Temp/scene with its image named `image`. The first quoted
	// "walker.png" (12 characters with its quotes) is replaced, and walker.bin is copied beside
	// it. copyImage false leaves the image out to build a missing texture. copy_file fails on an
	// existing target, so callers clear the folder between calls.
	std::string exampleWithImage(const std::string& image, bool copyImage = true)
	{
		const fs::path dir = Temp.path() / "scene";
		fs::create_directories(dir);
		std::string gltf = readFile(Example);
		const size_t at = gltf.find("\"walker.png\"");
		EXPECT_NE(at, std::string::npos);
		gltf.replace(at, 12, "\"" + image + "\"");
		writeFile(dir / "walker.gltf", gltf);
		fs::copy_file(HALVEX_SOURCE_DIR "/examples/walker.bin", dir / "walker.bin");
		if (copyImage)
			fs::copy_file(HALVEX_SOURCE_DIR "/examples/walker.png", dir / image);
		return (dir / "walker.gltf").string();
	}
};

TEST_F(CE2eRenamedTest, NamesWithBlanksOrBeyondAsciiAreDerivedFromTheExportAndTheMaterial)
{
	// One name with a blank and one with UTF-8 bytes. Each round clears the output and scene
	// folders because exampleWithImage copies into a fixed folder.
	for (const std::string image : { "walker skin.png", "\xE5\x89\x91w\xC3\xA4lker.png" })
	{
		fs::remove_all(Out);
		fs::create_directories(Out);
		fs::remove_all(Temp.path() / "scene");
		const SHostRun run = exportTo(exampleWithImage(image), "gmc");
		ASSERT_EQ(run.Status, 0) << run.Err;
		// Neither name is loadable by the game, so the copy is named from the export's base name
		// and the material: hero and Cloth give hero_Cloth.png.
		EXPECT_EQ(textureNames("hero.gmc"), (std::vector<std::string>{ "hero_Cloth.png", "null.jpg" })) << image;
		EXPECT_EQ(readFile(Out / "hero_Cloth.png"), readFile(HALVEX_SOURCE_DIR "/examples/walker.png"));
		expectTexturesBeside(run, { "hero_Cloth.png" });
	}
}

TEST_F(CE2eRenamedTest, AMissingTextureIsAWarningAndTheOtherFilesAreWritten)
{
	// The scene names walker.png but no image was copied, and the export must still succeed.
	const SHostRun run = exportTo(exampleWithImage("walker.png", false), "skin", { "--json" });
	ASSERT_EQ(run.Status, 0) << run.Err;
	// The warning names the material, the texture and the full path it looked for. The JSON on
	// stdout carries the same text with escaped quotes.
	EXPECT_NE(run.Err.find("halvex-max: warning: material \"Cloth\": texture \"walker.png\" not found (looked for "
		+ (Temp.path() / "scene" / "walker.png").string()), std::string::npos) << run.Err;
	EXPECT_NE(run.Out.find("material \\\"Cloth\\\": texture \\\"walker.png\\\" not found"), std::string::npos) << run.Out;
	// The skin keeps the scene's name for the missing texture, yet no file of that name appears.
	EXPECT_EQ(textureNames("hero.skc"), (std::vector<std::string>{ "walker.png", "null.jpg" }));
	// All the character's other files are written despite the warning.
	for (const char* file : { "hero.skc", "hero.bnc", "hero.amb", "hero.log" })
		EXPECT_TRUE(fs::is_regular_file(Out / file)) << file;
	EXPECT_FALSE(fs::exists(Out / "walker.png"));
}

TEST_F(CE2eRenamedTest, TexturesNoneKeepsTheScenesNamesAndWritesNoImage)
{
	// With --textures none, the name with a blank goes into the file unchanged. The folder then
	// holds only the geometry, the description and the log.
	const SHostRun run = exportTo(exampleWithImage("walker skin.png"), "gmc", { "--textures", "none" });
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(textureNames("hero.gmc"), (std::vector<std::string>{ "walker skin.png", "null.jpg" }));
	std::set<std::string> files;
	for (const auto& entry : fs::directory_iterator(Out))
		files.insert(entry.path().filename().string());
	EXPECT_EQ(files, (std::set<std::string>{ "hero.gmc", "hero.des", "hero.log" }));
}

TEST_F(CE2eRenamedTest, AFailedExportLeavesTheEarlierTexturesAsTheyWere)
{
	const std::string scene = exampleWithImage("walker skin.png");
	// Content the test can recognise, under the very name this export would write for its texture.
	writeFile(Out / "hero_Cloth.png", "the earlier export's texture");
	// The scene description cannot take its place: a folder has its name.
	fs::create_directories(Out / "hero.des");
	const SHostRun run = exportTo(scene, "gmc");
	// The blocked description makes the export exit with 1. The earlier texture must stay as it
	// was, and no geometry file may be left.
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_EQ(readFile(Out / "hero_Cloth.png"), "the earlier export's texture");
	EXPECT_FALSE(fs::exists(Out / "hero.gmc"));
}

// glTF materials: opaque, masked and blended, one- and two-sided, on one
// triangle each, all with one texture.
std::string materialsGltf(const fs::path& dir)
{
	// Four RGBA pixels of a 2 by 2 image with a row stride of 8 bytes (2 pixels * 4), encoded to
	// PNG in memory through appendTo.
	const unsigned char pixels[16] = { 255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255 };
	std::string png;
	stbi_write_png_to_func(appendTo, &png, 2, 2, 4, pixels, 8);
	writeFile(dir / "t.png", png);
	// Nine position floats (three VEC3 corners) come first, then six texture coordinate floats
	// (three VEC2). The second accessor's byteOffset 36 is 9 * 4, and the 60-byte buffer is 15 *
	// 4.
	const float data[15] = { 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1 };
	const std::string buffer(reinterpret_cast<const char*>(data), sizeof(data));
	const char* const modes[3] = { "OPAQUE", "MASK", "BLEND" };
	std::string materials, meshes, nodes, nodeList;
	// Material i takes mode i % 3 and is double-sided from i = 3 on, so m0 to m2 are one-sided
	// OPAQUE, MASK and BLEND, and m3 to m5 are the same modes two-sided. Mesh i uses material i,
	// node i sits at x = i, and every material uses texture 0.
	for (int i = 0; i < 6; ++i)
	{
		const std::string n = std::to_string(i);
		materials += std::string(i ? "," : "") + "{\"name\":\"m" + n + "\",\"alphaMode\":\"" + modes[i % 3]
			+ "\",\"doubleSided\":" + (i >= 3 ? "true" : "false")
			+ ",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}";
		meshes += std::string(i ? "," : "") + "{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},"
			"\"material\":" + n + "}]}";
		nodes += std::string(i ? "," : "") + "{\"name\":\"n" + n + "\",\"mesh\":" + n
			+ ",\"translation\":[" + n + ",0,0]}";
		nodeList += std::string(i ? "," : "") + n;
	}
	return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + nodeList + "]}],"
		"\"nodes\":[" + nodes + "],\"meshes\":[" + meshes + "],\"materials\":[" + materials + "],"
		"\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"t.png\"}],"
		"\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
		"\"min\":[0,0,0],\"max\":[1,1,0]},"
		"{\"bufferView\":0,\"byteOffset\":36,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"}],"
		"\"bufferViews\":[{\"buffer\":0,\"byteLength\":60}],"
		"\"buffers\":[{\"byteLength\":60,\"uri\":\"data:application/octet-stream;base64," + base64(buffer) + "\"}]}";
}

// The shaders of the text and the binary geometry: two-side value and blend.
struct SShader
{
	// Parsed with atoi in the text form and read from a single byte in the binary form.
	int TwoSide;
	std::string Blend;
	bool operator==(const SShader& o) const { return TwoSide == o.TwoSide && Blend == o.Blend; }
};

std::ostream& operator<<(std::ostream& os, const SShader& s) { return os << s.TwoSide << " " << s.Blend; }

// Each "    TwoSide " line starts a shader, and a later "    Blend   " line fills in its blend. A
// Blend line before any TwoSide line is ignored.
std::vector<SShader> textShaders(const std::string& text)
{
	std::vector<SShader> shaders;
	for (const std::string& line : lines(text))
		if (line.compare(0, 12, "    TwoSide ") == 0)
			shaders.push_back({ std::atoi(line.c_str() + 12), "" });
		else if (line.compare(0, 12, "    Blend   ") == 0 && !shaders.empty())
			shaders.back().Blend = line.substr(12);
	return shaders;
}

// The count at offset 10 sizes both loops. First each texture name is skipped as a 4-byte length
// plus its bytes, so "t.png" takes 9 bytes. Then, after 4 more bytes, each shader skips 4 bytes
// and a length-prefixed string, reads the two-side byte and reads the length-prefixed blend.
std::vector<SShader> binaryShaders(const std::string& gmb)
{
	std::vector<SShader> shaders;
	size_t at = 10;
	const int count = le32(gmb, at);
	at += 4;
	for (int i = 0; i < count; ++i)
		at += 4 + static_cast<size_t>(le32(gmb, at));
	at += 4;
	for (int i = 0; i < count; ++i)
	{
		at += 4;
		at += 4 + static_cast<size_t>(le32(gmb, at));
		SShader s;
		s.TwoSide = static_cast<unsigned char>(gmb.at(at++));
		const size_t length = static_cast<size_t>(le32(gmb, at));
		s.Blend = gmb.substr(at + 4, length);
		// Moves past the blend's length field, its bytes and a further 4-byte field.
		at += 4 + length + 4;
		shaders.push_back(s);
	}
	return shaders;
}

TEST_F(CE2eTexturesTest, GltfAlphaAndSidesReachBothGeometryFormsAlike)
{
	const fs::path dir = Temp.path() / "materials";
	fs::create_directories(dir);
	writeFile(dir / "materials.gltf", materialsGltf(dir));
	const std::vector<SShader> expected = {
		{ 1, "DISABLE 1 0" }, { 0, "ENABLE s 1-s" }, { 0, "ENABLE s 1-s" },  // one-sided: opaque states nothing
		{ 1, "DISABLE 1 0" }, { 1, "ENABLE s 1-s" }, { 1, "ENABLE s 1-s" } };

	SHostRun run = exportTo((dir / "materials.gltf").string(), "gmb");
	ASSERT_EQ(run.Status, 0) << run.Err;
	// The binary form's six shaders must match in material order.
	EXPECT_EQ(binaryShaders(readFile(Out / "hero.gmb")), expected);
	expectTexturesBeside(run, { "t.png" });

	run = exportTo((dir / "materials.gltf").string(), "gmc");
	ASSERT_EQ(run.Status, 0) << run.Err;
	// The text form's expected values differ only for the one-sided opaque material.
	std::vector<SShader> text = expected;
	text[0].TwoSide = 0; // the text form always said 0 for a material that states nothing
	EXPECT_EQ(textShaders(readFile(Out / "hero.gmc")), text);
	// Six materials with one texture each give the same name six times.
	EXPECT_EQ(textureNames("hero.gmc"), std::vector<std::string>(6, "t.png"));
	// Pixels are compared, not file bytes.
	EXPECT_EQ(imageAt((Out / "t.png").string()), imageAt((dir / "t.png").string()));
}

TEST_F(CE2eTexturesTest, ColladaTwoSidedMaterialIsTwoSided)
{
	const fs::path dir = Temp.path() / "dae";
	fs::create_directories(dir);
	// The effects say it where the reader looks: in their common profile.
	std::string dae = readFile(Models + "Collada/kwxport_test_vcolors.dae");
	// "<double_sided>1</double_sided>" is 30 characters and "<emission_level>" is 16, so after an
	// insert the found tag sits at at + 30. Stepping 50 passes it, and the next search finds the
	// following effect.
	for (size_t at = 0; (at = dae.find("<emission_level>", at)) != std::string::npos; at += 50)
		dae.insert(at, "<double_sided>1</double_sided>");
	writeFile(dir / "box.dae", dae);
	const SHostRun run = exportTo((dir / "box.dae").string(), "gmc");
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::vector<SShader> shaders = textShaders(readFile(Out / "hero.gmc"));
	ASSERT_FALSE(shaders.empty());
	// Every shader of the export must be two-sided.
	for (const SShader& s : shaders)
		EXPECT_EQ(s.TwoSide, 1);
}

} // namespace
