// halvex-max's exit status tells the truth about every export, and no input
// crashes it, hangs it or silently corrupts a file: each case is a small
// fixture fed to the real program, with its exit status, its line on
// standard error and the files an earlier export left behind.
#include "host/E2eSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

using namespace halvex_test;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

// What an earlier export left in the output folder; a failed export must
// leave these bytes as they were.
const char* const EarlierFiles[] = {"hero.amb", "hero.skc", "hero.bnc", "hero.ant", "hero.log"};

const char* const Triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::string base64(const std::string& bytes)
{
	static const char* const Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string out;
	for (size_t i = 0; i < bytes.size(); i += 3)
	{
		uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
		if (i + 1 < bytes.size())
			v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
		if (i + 2 < bytes.size())
			v |= static_cast<unsigned char>(bytes[i + 2]);
		out += Digits[(v >> 18) & 63];
		out += Digits[(v >> 12) & 63];
		out += i + 1 < bytes.size() ? Digits[(v >> 6) & 63] : '=';
		out += i + 2 < bytes.size() ? Digits[v & 63] : '=';
	}
	return out;
}

std::string floats(std::initializer_list<float> values)
{
	std::string bytes;
	for (float f : values)
	{
		char b[4];
		std::memcpy(b, &f, 4);
		bytes.append(b, 4);
	}
	return bytes;
}

// A glTF file of one triangle node "Tri" moved by a two-key animation that
// ends at `seconds`; `corner` is the first vertex's x.
std::string gltfTriangle(float corner, float seconds)
{
	const std::string positions = floats({corner, 0, 0, 1, 0, 0, 0, 1, 0});
	const std::string times = floats({0, seconds});
	const std::string moves = floats({0, 0, 0, 1, 0, 0});
	const std::string data = positions + times + moves;
	return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
		"\"nodes\":[{\"name\":\"Tri\",\"mesh\":0}],"
		"\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
		"\"buffers\":[{\"byteLength\":" + std::to_string(data.size())
		+ ",\"uri\":\"data:application/octet-stream;base64," + base64(data) + "\"}],"
		"\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
		"{\"buffer\":0,\"byteOffset\":36,\"byteLength\":8},{\"buffer\":0,\"byteOffset\":44,\"byteLength\":24}],"
		"\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"},"
		"{\"bufferView\":1,\"componentType\":5126,\"count\":2,\"type\":\"SCALAR\",\"min\":[0],\"max\":["
		+ std::to_string(seconds) + "]},"
		"{\"bufferView\":2,\"componentType\":5126,\"count\":2,\"type\":\"VEC3\"}],"
		"\"animations\":[{\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,\"path\":\"translation\"}}],"
		"\"samplers\":[{\"input\":1,\"output\":2}]}]}";
}

// A settings file of the core's own layout with these two values.
std::string settingsWith(const std::string& exportType, const std::string& coordType)
{
	return "<!--Game Config File-->\r\n\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<GameConfig>\r\n\t<attributes>\r\n"
		"\t\t<bool name=\"MergeAction\" value=\"false\" />\r\n"
		"\t\t<int name=\"ExportType\" value=\"" + exportType + "\" />\r\n"
		"\t\t<int name=\"CoordType\" value=\"" + coordType + "\" />\r\n"
		"\t</attributes>\r\n\r\n</GameConfig>\r\n";
}

// An action file header: BANIM, bones, dummies, frames, 30.
std::string ambHeader(int32_t bones, int32_t dummies, int32_t frames)
{
	std::string h = "BANIM";
	for (int32_t v : {bones, dummies, frames, int32_t(30)})
		for (int i = 0; i < 4; ++i)
			h += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
	return h;
}

class CExitTest;

struct SExitCase
{
	const char* Name;
	// Writes the scene (into `scene`) and whatever else the case needs.
	std::function<void(CExitTest&, fs::path& scene)> Prepare;
	std::vector<std::string> Flags;   // before SCENE and OUTPUT
	const char* Output;               // in the output folder
	int Status;
	const char* Stderr;               // a line of standard error holds this
	std::vector<std::string> Kept;    // files of the output folder left as they were
};

class CExitTest : public CE2eTest, public ::testing::WithParamInterface<SExitCase>
{
public:
	void write(const fs::path& path, const std::string& bytes)
	{
		std::ofstream f(path, std::ios::binary);
		f << bytes;
	}

	fs::path scenePath(const char* name) { return Temp.path() / name; }
	fs::path out() const { return Out; }
	fs::path plugins() const { return Plugins; }
};

std::string grepLine(const std::string& text, const std::string& needle)
{
	for (const std::string& line : lines(text))
		if (line.find(needle) != std::string::npos)
			return line;
	return std::string();
}

TEST_P(CExitTest, StatusLineAndEarlierFiles)
{
	const SExitCase& c = GetParam();
	for (const char* name : EarlierFiles)
		write(Out / name, std::string("earlier ") + name);
	fs::path scene;
	c.Prepare(*this, scene);
	std::map<std::string, std::string> before;
	for (const std::string& name : c.Kept)
		before[name] = readFile(Out / name);

	std::vector<std::string> args = {"--press", "export"};
	for (const std::string& flag : c.Flags)
		args.push_back(flag.compare(0, 9, "%plugins/") == 0 ? (Plugins / flag.substr(9)).string() : flag);
	args.push_back(scene.string());
	args.push_back((Out / c.Output).string());
	const auto start = std::chrono::steady_clock::now();
	const SHostRun run = runHost(args);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

	EXPECT_EQ(run.Status, c.Status) << run.Err;
	const std::string line = grepLine(run.Err, c.Stderr);
	EXPECT_FALSE(line.empty()) << "no line with \"" << c.Stderr << "\" in:\n" << run.Err;
	EXPECT_EQ(line.compare(0, 12, "halvex-max: "), 0) << line;
	if (c.Status == 1)
	{
		// A failed export names the log that holds its reason.
		EXPECT_NE(line.find("(see " + (Out / "hero.log").string() + ")"), std::string::npos) << line;
	}
	for (const std::string& name : c.Kept)
		EXPECT_EQ(readFile(Out / name), before[name]) << name << " changed";
	EXPECT_LT(seconds, 60.0);
}

const SExitCase Cases[] = {
	{"BonelessSkinExport",
		[](CExitTest& t, fs::path& scene) { t.write(scene = t.scenePath("tri.obj"), Triangle); },
		{"--coord", "zenthra"}, "hero.skc", 1, "hero.skc: export failed: the scene has no bones",
		{"hero.amb", "hero.skc", "hero.bnc"}},
	// OUTPUT itself as a folder names FOLDER/SCENE-NAME.skc; a file of the
	// set that is a folder cannot be written.
	{"FileOfTheSetIsAFolder",
		[](CExitTest& t, fs::path& scene) {
			scene = Example;
			fs::remove(t.out() / "hero.bnc");
			fs::create_directory(t.out() / "hero.bnc");
		},
		{}, "hero.skc", 1, "hero.skc: export failed: cannot write ", {"hero.amb", "hero.skc"}},
	{"EmptyTakeSkinExport",
		[](CExitTest&, fs::path& scene) { scene = Example; },
		{"--range", "0", "0"}, "hero.skc", 1, "export failed: the animation has no frames",
		{"hero.amb", "hero.skc", "hero.bnc"}},
	// OUTPUT's extension always names the format; a settings file's
	// coordinate system outside the list is warned about, one a character
	// cannot use refused before the window.
	{"CoordTypeNinetyNineFromASettingsFile",
		[](CExitTest& t, fs::path& scene) {
			t.write(scene = t.scenePath("tri.obj"), Triangle);
			t.write(t.plugins() / "other.xml", settingsWith("7", "99"));
		},
		{"--settings", "%plugins/other.xml"}, "hero.gmc", 0,
		"warning: setting CoordType 99 is not one of the coordinate systems 0 to 4; using 3",
		{"hero.amb", "hero.skc", "hero.bnc"}},
	{"SettingsFileAxesASkinCannotUse",
		[](CExitTest& t, fs::path& scene) {
			scene = Example;
			t.write(t.plugins() / "other.xml", settingsWith("-1", "1"));
		},
		{"--settings", "%plugins/other.xml"}, "hero.skc", 2,
		"other.xml: a skin export cannot use the directx coordinate system, only meteor or zenthra (give --coord meteor)",
		{"hero.amb", "hero.skc", "hero.bnc"}},
	{"CommentOfAngleBracketsAsSettings",
		[](CExitTest& t, fs::path& scene) {
			t.write(scene = t.scenePath("tri.obj"), Triangle);
			t.write(t.plugins() / "HalvexExporter.xml", "<!-- " + std::string(4096, '<'));
		},
		{}, "hero.ant", 0, "HalvexExporter.xml unusable: angle bracket inside a comment", {"hero.amb"}},
	{"FolderAsSettings",
		[](CExitTest& t, fs::path& scene) {
			t.write(scene = t.scenePath("tri.obj"), Triangle);
			fs::create_directory(t.plugins() / "HalvexExporter.xml");
		},
		{}, "hero.ant", 0, "HalvexExporter.xml unusable: a folder, not a file", {"hero.amb"}},
	{"FifoAsActionFile",
		[](CExitTest& t, fs::path& scene) {
			scene = Example;
			ASSERT_EQ(mkfifo((t.out() / "action.amb").c_str(), 0644), 0);
		},
		{"--merge-action"}, "hero.skc", 0, "merge file unusable: ", {}},
	{"ActionFileHeaderDisagreesWithItsSize",
		[](CExitTest& t, fs::path& scene) {
			scene = Example;
			t.write(t.out() / "action.amb", ambHeader(30, 6, 2000000030) + std::string(21000, '\x01'));
		},
		{"--merge-action"}, "hero.skc", 0,
		"merge file unusable: ", {"action.amb"}},
	{"AnimationOfAMillionSeconds",
		[](CExitTest& t, fs::path& scene) { t.write(scene = t.scenePath("long.gltf"), gltfTriangle(0.f, 1e6f)); },
		{}, "hero.skc", 2, "more than the limit of 200000",
		{"hero.amb", "hero.skc", "hero.bnc", "hero.log"}},
	{"NaNPositions",
		[](CExitTest& t, fs::path& scene) {
			t.write(scene = t.scenePath("nan.gltf"), gltfTriangle(std::nanf(""), 1.f));
		},
		{}, "hero.ant", 2, "node \"Tri\": a vertex position is NaN",
		{"hero.ant", "hero.log"}},
	{"PlyCutInItsHeader",
		[](CExitTest& t, fs::path& scene) {
			t.write(scene = t.scenePath("cut.ply"), "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nprop");
		},
		{"--import-timeout", "5"}, "hero.ant", 2, "the file is probably damaged",
		{"hero.ant", "hero.log"}},
	{"DamagedMd5Mesh",
		[](CExitTest& t, fs::path& scene) {
			t.write(scene = t.scenePath("bad.md5mesh"),
				"MD5Version 10\ncommandline \"\"\nnumJoints 1\nnumMeshes 1\njoints {\n\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n}\n"
				"mesh {\nshader \"x\"\nnumverts 3\nvert 0 ( 0 0 ) 0 1\nvert 1 ( 0 0 ) 5 1\nvert 2 ( 0 0 ) 99999 1\n"
				"numtris 1\ntri 0 0 1 2\nnumweights 1\nweight 0 77 1.0 ( 0 0 0 )\n}\n");
		},
		{"--import-timeout", "5"}, "hero.ant", 2, "the file is probably damaged",
		{"hero.ant", "hero.log"}},
};

INSTANTIATE_TEST_SUITE_P(Table, CExitTest, ::testing::ValuesIn(Cases),
	[](const ::testing::TestParamInfo<SExitCase>& info) { return std::string(info.param.Name); });

// The settings cases keep what the user had: a malformed file aside, byte
// for byte, and a settings file the core can read in its place.
TEST_F(CE2eTest, MalformedSettingsAreKeptAsideAndReplaced)
{
	const std::string broken = "<!-- " + std::string(4096, '<');
	{
		std::ofstream f(Plugins / "HalvexExporter.xml", std::ios::binary);
		f << broken;
	}
	{
		std::ofstream f(Temp.path() / "tri.obj", std::ios::binary);
		f << Triangle;
	}
	const SHostRun run = runHost({"--press", "export", (Temp.path() / "tri.obj").string(), (Out / "tri.ant").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(readFile(Plugins / "HalvexExporter.xml.bad"), broken);
	const std::string saved = readFile(Plugins / "HalvexExporter.xml");
	EXPECT_NE(saved.find("<int name=\"ExportType\" value=\"0\" />"), std::string::npos) << saved;
	EXPECT_NE(readFile(Out / "tri.ant").size(), 0u);
}

// An interrupt while the options window waits for the user ends the run by
// that interrupt, writes nothing and leaves nothing in the temporary folder.
TEST_F(CE2eTest, InterruptLeavesNoTemporaryFilesAndNoOutput)
{
	{
		std::ofstream f(Temp.path() / "tri.obj", std::ios::binary);
		f << Triangle;
	}
	interruptAfter(1500);
	const SHostRun run = runHost({(Temp.path() / "tri.obj").string(), (Out / "tri.ant").string()});
	expectInterruptedWithoutTrace(run);
}

} // namespace
