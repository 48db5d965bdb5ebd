// halvex-max end to end: real scene files through the plug-in, the core, its
// options window (pressed through the window system) and the writers.
#include "host/E2eSupport.h"
#include "reader/MeteorNames.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace halvex_test;
using irr::MeteorBoneNames;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
// This model and the spider model below are read from a fixed absolute path under the system's
// assimp install, so the tests that use them need those files present.
const char* const AnimTest = "/usr/share/assimp/models/X/anim_test.x";
const char* const Spider = "/usr/share/assimp/models/OBJ/spider.obj";

// The number after `key` in the log (the first occurrence), or -1.
int logNumber(const std::string& log, const std::string& key)
{
	// Only the first occurrence counts, and atoi reads the digits right after the key, so the key
	// must include its separator: "Bone: 36\r\n" with key "Bone: " gives 36. Text without digits
	// there gives 0, and a logged -1 cannot be told apart from a missing key.
	const size_t at = log.find(key);
	return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + key.size());
}

int countOf(const std::string& text, const std::string& needle)
{
	int n = 0;
	// The search restarts one byte after each match, so matches may overlap: "aaa" holds "aa"
	// twice.
	for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
		++n;
	return n;
}

// The files halvex-max reported on standard output, by name.
std::set<std::string> reported(const SHostRun& run, const fs::path& dir)
{
	std::set<std::string> names;
	// Every line left after the summary line must read "DIR/NAME (N bytes)", where N is the file's
	// size on disk now, so a reported file later rewritten with another size fails the check.
	std::vector<std::string> out = lines(run.Out);
	// The last line of an export sums it up.
	if (!out.empty() && out.back().find(" axes, scale ") != std::string::npos)
		out.pop_back();
	for (const std::string& line : out)
	{
		const std::string prefix = dir.string() + "/";
		EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
		// The first " (" ends the name, so a file name that itself contains " (" would be cut
		// short there.
		const size_t end = line.find(" (");
		EXPECT_NE(end, std::string::npos) << line;
		const std::string name = line.substr(prefix.size(), end - prefix.size());
		// fs::file_size throws for a reported name that does not exist, which fails the test.
		EXPECT_EQ(line.substr(end), " (" + std::to_string(fs::file_size(dir / name)) + " bytes)");
		names.insert(name);
	}
	return names;
}

std::set<std::string> filesOf(const fs::path& dir)
{
	std::set<std::string> names;
	// Only the folder's direct entries are listed, subfolders included by name, so it can be
	// compared with what the run reported.
	for (const auto& entry : fs::directory_iterator(dir))
		names.insert(entry.path().filename().string());
	return names;
}

// Triangles per group of an OBJ file (a polygon of n corners gives n - 2).
std::map<std::string, int> objTriangles(const char* path)
{
	std::map<std::string, int> groups;
	std::ifstream in(path);
	std::string group;
	// Faces before any "g" line are counted under the empty group name, and a group named twice
	// accumulates: "f 1 2 3 4" adds 2 to the current group.
	for (std::string line; std::getline(in, line);)
	{
		std::istringstream words(line);
		std::string tag;
		words >> tag;
		if (tag == "g")
			std::getline(words >> std::ws, group);
		else if (tag == "f")
		{
			int corners = 0;
			// Corners are counted as whitespace-separated words, so "1/2/3" forms count as one
			// corner each.
			for (std::string corner; words >> corner;)
				++corners;
			groups[group] += corners - 2;
		}
	}
	return groups;
}

class CE2eExportTest : public CE2eTest
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		// A fatal failure in SetUp makes gtest skip the test body, so without DISPLAY no window
		// test runs.
		ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
	}
	// The file is reread on each call, so a check sees what the last run saved.
	std::string settings() const { return readFile(Plugins / "HalvexExporter.xml"); }
};

} // namespace

// The README's main command: the shipped example as a Meteor character on a
// machine without a display.
TEST_F(CE2eExportTest, ExampleAsMeteorCharacter)
{
	// The final checks expect these same two values, 1 and 4, back in the saved settings, and the
	// log reports Meteor coordinates.
	writeSettings(1, 4);
	const SHostRun run = runHost({"--press", "export", Example, (Out / "hero.skc").string()}, true, true);
	ASSERT_EQ(run.Status, 0) << run.Err;
	// The example's texture travels with the files.
	const std::set<std::string> expected = {"hero.amb", "hero.bnc", "hero.log", "hero.skc", "walker.png"};
	EXPECT_EQ(reported(run, Out), expected);
	EXPECT_EQ(filesOf(Out), expected);

	const std::string log = readFile(Out / "hero.log");
	EXPECT_NE(log.find("Coordinate system: Meteor\r\n"), std::string::npos);
	EXPECT_EQ(logNumber(log, "Bone: "), 36);
	EXPECT_EQ(countOf(log, "not found"), 0);
	EXPECT_NE(log.find("Exporting finished"), std::string::npos);
	// With "First frame: 0" and "Last frame: 40" this gives 40, the count the action header must
	// hold at offset 13.
	const int frames = logNumber(log, "Last frame: ") - logNumber(log, "First frame: ");
	EXPECT_GT(frames, 0);

	const std::string amb = readFile(Out / "hero.amb");
	// The header is "BANIM" followed by four little-endian int32 values at offsets 5, 9, 13 and
	// 17: bones (30), dummies (6), frames, and 30.
	ASSERT_GE(amb.size(), 21u);
	EXPECT_EQ(amb.substr(0, 5), "BANIM");
	EXPECT_EQ(le32(amb, 5), 30);
	EXPECT_EQ(le32(amb, 9), 6);
	EXPECT_EQ(le32(amb, 13), frames);
	EXPECT_EQ(le32(amb, 17), 30);
	// Each frame is one 698-byte record after the 21-byte header: 40 frames make 21 + 27920 =
	// 27941 bytes.
	ASSERT_EQ(amb.size(), 21u + 698u * static_cast<size_t>(frames));
	for (int f = 0; f < frames; ++f)
	{
		// Each record starts with -1 followed by its own frame index.
		EXPECT_EQ(le32(amb, 21 + 698 * static_cast<size_t>(f)), -1) << "frame " << f;
		EXPECT_EQ(le32(amb, 25 + 698 * static_cast<size_t>(f)), f);
	}

	const std::string bnc = readFile(Out / "hero.bnc");
	EXPECT_NE(bnc.find("Bones: 30   Dummey: 6\r\n"), std::string::npos);
	// The first 30 Meteor names must appear as bones and the last 6 as dummies, each exactly once.
	for (int k = 0; k < 36; ++k)
		EXPECT_EQ(countOf(bnc, std::string(k < 30 ? "bone " : "Dummey ") + MeteorBoneNames[k] + "\r\n"), 1)
			<< MeteorBoneNames[k];
	const std::string skc = readFile(Out / "hero.skc");
	EXPECT_EQ(logNumber(skc, "Vertices: "), logNumber(log, "Vertex: "));
	EXPECT_EQ(logNumber(skc, "Triangles: "), logNumber(log, "Face: "));
	// The example's texture reaches the skin.
	EXPECT_NE(skc.find("    Texture walker.png\r\n"), std::string::npos);
	// The choices persist.
	EXPECT_NE(settings().find("<int name=\"ExportType\" value=\"1\" />"), std::string::npos);
	EXPECT_NE(settings().find("<int name=\"CoordType\" value=\"4\" />"), std::string::npos);
}

TEST_F(CE2eExportTest, BackAndCloseCancelAndLeaveTheSettingsAlone)
{
	writeSettings(1, 4);
	const fs::path settingsPath = Plugins / "HalvexExporter.xml";
	// An old timestamp makes any rewrite visible.
	const auto oldTime = fs::last_write_time(settingsPath) - std::chrono::hours(1);
	fs::last_write_time(settingsPath, oldTime);
	const std::string before = settings();
	// Both actions run against the same settings file, so the second pass also proves the first
	// left it alone.
	for (const char* action : {"back", "close"})
	{
		SCOPED_TRACE(action);
		const SHostRun run = runHost({"--press", action, Example, (Out / "hero.skc").string()});
		EXPECT_EQ(run.Status, 3);
		EXPECT_EQ(run.Out, "");
		const std::vector<std::string> errors = lines(run.Err);
		ASSERT_FALSE(errors.empty());
		EXPECT_EQ(errors.back(), "halvex-max: export cancelled in the options window; nothing written");
		EXPECT_EQ(filesIn(Out), 0);
		EXPECT_EQ(settings(), before);
		EXPECT_EQ(fs::last_write_time(settingsPath), oldTime);
	}
}

// A missing folder is a usage error found before the window opens.
TEST_F(CE2eExportTest, ExportIntoAMissingDirectoryFails)
{
	writeSettings(1, 4);
	const std::string before = settings();
	const fs::path missing = Temp.path() / "nowhere";
	const SHostRun run = runHost({"--press", "export", Example, (missing / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2);
	EXPECT_EQ(run.Out, "");
	const std::vector<std::string> errors = lines(run.Err);
	ASSERT_EQ(errors.size(), 1u) << run.Err;
	EXPECT_EQ(errors.back(), "halvex-max: OUTPUT's folder " + missing.string()
		+ " does not exist (create it, or give --mkdir) (see halvex-max --help)");
	// The failing run must not create the missing folder.
	EXPECT_FALSE(fs::exists(missing));
	EXPECT_EQ(settings(), before);
}

// A real model made elsewhere, whose bones are not Meteor's.
TEST_F(CE2eExportTest, AnimTestAsZenthraSkin)
{
	const SHostRun run = runHost({"--press", "export", "--coord", "zenthra", AnimTest, (Out / "anim.skc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::set<std::string> expected = {"anim.amb", "anim.bnc", "anim.log", "anim.skc"};
	EXPECT_EQ(reported(run, Out), expected);
	EXPECT_EQ(filesOf(Out), expected);

	const std::string log = readFile(Out / "anim.log");
	EXPECT_NE(log.find("Coordinate system: Zenthra\r\n"), std::string::npos);
	// None of this rig's bones carries a Meteor name, so every one of the 36 names is logged as
	// not found exactly once, and the bone file has no dummies.
	for (const char* name : MeteorBoneNames)
		EXPECT_EQ(countOf(log, std::string("Bone: ") + name + " ---> not found.\r\n"), 1) << name;
	const int bones = logNumber(log, "Bone: ");
	EXPECT_GT(bones, 0);
	EXPECT_NE(readFile(Out / "anim.bnc").find("Bones: " + std::to_string(bones) + "   Dummey: 0\r\n"),
		std::string::npos);
	const std::string amb = readFile(Out / "anim.amb");
	ASSERT_GE(amb.size(), 21u);
	EXPECT_EQ(amb.substr(0, 5), "BANIM");
	EXPECT_EQ(le32(amb, 13), logNumber(log, "Last frame: ") - logNumber(log, "First frame: "));
	const std::string skc = readFile(Out / "anim.skc");
	EXPECT_GT(logNumber(skc, "Vertices: "), 0);
	EXPECT_EQ(logNumber(skc, "Triangles: "), logNumber(log, "Face: "));
}

struct SGeometryCase
{
	const char* Name;
	int ExportType;
};

class CSpiderTest : public CE2eExportTest, public ::testing::WithParamInterface<SGeometryCase>
{
};

// Several materials with textures, as text and as binary geometry.
TEST_P(CSpiderTest, GeometryWithTextureNames)
{
	writeSettings(GetParam().ExportType, 3);
	// Binary geometry carries its own extension, so the two forms do not
	// overwrite each other; the extension asked for agrees with the format.
	const char* const geometry = GetParam().ExportType == 2 ? "spider.gmc" : "spider.gmb";
	const SHostRun run = runHost({"--press", "export", Spider, (Out / geometry).string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	// The textures the files name are written beside them.
	const std::set<std::string> expected = {"spider.des", geometry, "spider.log", "SpiderTex.jpg", "drkwood2.jpg",
		"engineflare1.jpg", "wal67ar_small.jpg", "wal69ar_small.jpg"};
	EXPECT_EQ(reported(run, Out), expected);
	EXPECT_EQ(filesOf(Out), expected);

	const std::string log = readFile(Out / "spider.log");
	int triangles = 0;
	// The expected face count is the sum of triangles over every group of the OBJ file.
	for (const auto& group : objTriangles(Spider))
		triangles += group.second;
	EXPECT_EQ(logNumber(log, "Face: "), triangles);
	const char* textures[] = {"wal67ar_small.jpg", "wal69ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg",
		"engineflare1.jpg"};

	const std::string gmc = readFile(Out / geometry);
	std::vector<std::string> names;
	if (GetParam().ExportType == 2)
	{
		const std::vector<std::string> text = lines(gmc);
		ASSERT_GE(text.size(), 3u);
		EXPECT_EQ(text[0], "# Export by halvex-team@users.example.org");
		const int count = logNumber(gmc, "\nTextures ");
		ASSERT_GT(count, 0);
		ASSERT_GE(text.size(), 3u + static_cast<size_t>(count));
		for (int i = 0; i < count; ++i)
			names.push_back(text[3 + static_cast<size_t>(i)].substr(4));
		EXPECT_EQ(text[3 + static_cast<size_t>(count)], "}");
	}
	else
	{
		// Walk the whole binary layout; its total size must come out exactly.
		ASSERT_GE(gmc.size(), 14u);
		EXPECT_EQ(gmc.substr(0, 10), "GMDL V1.00");
		// Binary form: "GMDL V1.00", an int32 count, then count length-prefixed names, the count
		// again, and 34 bytes per material.
		size_t at = 10;
		const int count = le32(gmc, at);
		at += 4;
		ASSERT_GT(count, 0);
		for (int i = 0; i < count; ++i)
		{
			const int length = le32(gmc, at);
			names.push_back(gmc.substr(at + 4, static_cast<size_t>(length)));
			at += 4 + static_cast<size_t>(length);
		}
		EXPECT_EQ(le32(gmc, at), count);
		at += 4 + 34 * static_cast<size_t>(count);
		// Next come one object (1), a 0, the vertex and face counts, and the length-prefixed name
		// "mBody".
		EXPECT_EQ(le32(gmc, at), 1);
		EXPECT_EQ(le32(gmc, at + 4), 0);
		const int verts = le32(gmc, at + 8);
		const int faces = le32(gmc, at + 12);
		EXPECT_EQ(gmc.substr(at + 16, 9), std::string("\x05\0\0\0mBody", 9));
		EXPECT_EQ(faces, triangles);
		EXPECT_EQ(verts, logNumber(log, "Vertex: "));
		// 33 is 16 bytes of four int32 values, 9 bytes of name, and 8 more bytes this walk does
		// not examine; then come 36 bytes per vertex and 28 per face.
		at += 33;
		EXPECT_EQ(gmc.size(), at + 36 * static_cast<size_t>(verts) + 28 * static_cast<size_t>(faces));
	}
	for (const char* texture : textures)
	{
		int found = 0;
		for (const std::string& name : names)
			if (name.size() >= std::strlen(texture)
				&& name.compare(name.size() - std::strlen(texture), std::string::npos, texture) == 0)
				++found;
		EXPECT_EQ(found, 1) << texture;
	}
	const std::string des = readFile(Out / "spider.des");
	EXPECT_NE(des.find("Object mBody\r\n"), std::string::npos);
}

// The two instantiations cover the text form (type 2) and the binary form (type 3), named Text and
// Binary.
INSTANTIATE_TEST_SUITE_P(Formats, CSpiderTest, ::testing::Values(
	SGeometryCase{"Text", 2}, SGeometryCase{"Binary", 3}),
	[](const ::testing::TestParamInfo<SGeometryCase>& info) { return std::string(info.param.Name); });

TEST_F(CE2eExportTest, SelectExportsOnlyTheSelectedNodes)
{
	writeSettings(2, 3);
	const std::map<std::string, int> groups = objTriangles(Spider);
	const SHostRun run = runHost({"--press", "export", "--select", "HLeib01", "--select", "Kopf",
		Spider, (Out / "part.gmc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::string log = readFile(Out / "part.log");
	// groups.at throws if either selected group is missing from the OBJ file, so only the two
	// groups' triangles may reach the log.
	EXPECT_EQ(logNumber(log, "Face: "), groups.at("HLeib01") + groups.at("Kopf"));
	// The 3ds Max command "export selected" is what the settings remember.
	EXPECT_NE(settings().find("<bool name=\"ExportSelected\" value=\"true\" />"), std::string::npos);
}

TEST_F(CE2eExportTest, DefaultRootIsTheBuildsMaxroot)
{
	// Closing the window leaves the build's settings file as it was.
	const SHostRun run = runHost({"--press", "close", Example, (Out / "hero.skc").string()}, false);
	// Status 3 is the cancel status, as in the back-and-close test.
	EXPECT_EQ(run.Status, 3);
	ASSERT_FALSE(lines(run.Err).empty());
	EXPECT_EQ(lines(run.Err).back(), "halvex-max: export cancelled in the options window; nothing written");
	EXPECT_EQ(filesIn(Out), 0);
}

// An export without prompts on a machine without a display and without an X
// server to start writes, for every format, the very files the pressed
// window writes (the log's date line aside) and saves the same settings.
TEST_F(CE2eExportTest, WithoutPromptsTheWindowsFilesWithoutADisplay)
{
	struct SCase { std::vector<std::string> Flags; std::string Output; };
	const SCase cases[] = {
		{{"--coord", "meteor", "--merge-action", Example}, "hero.skc"},
		{{"--coord", "opengl", "--object-space", Example}, "walker.ant"},
		{{"--coord", "max", "--start-frame", "3", AnimTest}, "anim.gmc"},
		{{"--coord", "directx", Spider}, "spider.gmb"},
	};
	const fs::path nothing = Temp.path() / "empty-path";
	fs::create_directories(nothing);
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Output);
		std::map<std::string, std::string> settings;
		std::map<std::string, std::map<std::string, std::string>> files;
		// Each case runs twice into the same folder, once pressing the window and once with
		// prompts suppressed, so the log names identical paths in both runs.
		for (const bool window : {true, false})
		{
			// The same folder for both: the log names the files it looks at.
			const fs::path dir = Out / "export";
			fs::remove_all(dir);
			fs::create_directories(dir);
			std::vector<std::string> args = {window ? "--press" : "--suppress-prompts"};
			if (window)
				args.push_back("export");
			args.insert(args.end(), c.Flags.begin(), c.Flags.end());
			args.push_back((dir / c.Output).string());
			// The environment is reset every run; the suppressed run gets a PATH of one empty
			// folder, so no program can be found on it.
			Environment.clear();
			if (!window)
				Environment.push_back({"PATH", nothing.string()});
			// Removing the settings file makes both runs start from the same defaults, so the
			// files they save can be compared.
			fs::remove(Plugins / "HalvexExporter.xml");
			const SHostRun run = runHost(args, true, !window);
			ASSERT_EQ(run.Status, 0) << run.Err;
			settings[window ? "pressed" : "suppressed"] = readFile(Plugins / "HalvexExporter.xml");
			for (const auto& entry : fs::directory_iterator(dir))
			{
				std::string bytes = readFile(entry.path());
				if (entry.path().extension() == ".log")
				{
					const size_t date = bytes.find(" Date: ");
					ASSERT_NE(date, std::string::npos);
					// The date line is erased up to, but not including, its newline, so it is the
					// only part left out of the comparison.
					bytes.erase(date, bytes.find('\n', date) - date);
				}
				// A file written by only one run gets an empty string for the other through
				// operator[], so the comparison below fails for it.
				files[entry.path().filename().string()][window ? "pressed" : "suppressed"] = bytes;
			}
		}
		EXPECT_EQ(settings["pressed"], settings["suppressed"]);
		EXPECT_GE(files.size(), 2u);
		for (auto& file : files)
		{
			std::string& a = file.second["pressed"];
			std::string& b = file.second["suppressed"];
			size_t at = 0;
			// at ends at the first differing byte, or at the shorter length when one file is a
			// prefix of the other.
			while (at < a.size() && at < b.size() && a[at] == b[at])
				++at;
			EXPECT_TRUE(a == b) << file.first << ": first difference at byte " << at;
		}
	}
}
