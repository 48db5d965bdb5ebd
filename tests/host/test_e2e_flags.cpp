// The window's options given as flags: they decide what the options window
// opens with, the export button saves them as the window shows them, and
// backing out leaves the root's settings file exactly as it was.
#include "host/E2eSupport.h"

#include <set>

using namespace halvex_test;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

// The settings file as the core saves it.
struct SStored
{
	bool Merge = false, ObjectSpace = false, Selected = false;
	int FPS = 30, Start = 0, End = 100, Type = 0, Coord = 3;
};

std::string settingsBytes(const SStored& s)
{
	auto flag = [](const char* key, bool v) {
		return std::string("\t\t<bool name=\"") + key + "\" value=\"" + (v ? "true" : "false") + "\" />\r\n";
	};
	auto number = [](const char* key, int v) {
		return std::string("\t\t<int name=\"") + key + "\" value=\"" + std::to_string(v) + "\" />\r\n";
	};
	return "<!--Game Config File, Date: 2010-09-10, Author: halvex-team@users.example.org-->"
		"<!--\xE6\xAD\xA4\xE6\x96\x87\xE4\xBB\xB6\xE5\x8F\xAF\xE6\x89\x8B\xE5\x8A\xA8\xE4\xBF\xAE"
		"\xE6\x94\xB9\xEF\xBC\x8C\xE4\xBD\x86\xE8\xAF\xB7\xE6\x85\x8E\xE9\x87\x8D\xE3\x80\x82-->\r\n"
		"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<GameConfig>\r\n\t<attributes>\r\n"
		+ flag("MergeAction", s.Merge) + flag("UseObjectSpace", s.ObjectSpace) + flag("ExportSelected", s.Selected)
		+ number("FPS", s.FPS) + number("StartFrame", s.Start) + number("EndFrame", s.End)
		+ number("ExportType", s.Type) + number("CoordType", s.Coord)
		+ "\t</attributes>\r\n\r\n</GameConfig>\r\n";
}

// The first differing line of two texts, for a readable failure.
std::string firstDifference(const std::string& actual, const std::string& expected)
{
	const std::vector<std::string> a = lines(actual), e = lines(expected);
	for (size_t i = 0; i < std::max(a.size(), e.size()); ++i)
		if (i >= a.size() || i >= e.size() || a[i] != e[i])
			return "line " + std::to_string(i + 1) + ": \"" + (i < a.size() ? a[i] : "<none>") + "\" expected \""
				+ (i < e.size() ? e[i] : "<none>") + "\"";
	return actual == expected ? "" : "line ends differ";
}

struct SFlagCase
{
	const char* Name;
	bool RootSettings;                 // the root has the settings file below
	SStored Root;
	std::vector<std::string> Flags;    // "%other" stands for a second settings file
	SStored Other;
	const char* Output;
	SStored Saved;                     // what the export button saves
	std::set<std::string> Written;
};

// A pressed window is an unattended run: it starts from the defaults (the
// extension's format, Meteor axes, or Zenthra's for .ant, no merging) or
// --settings FILE, never from the root's saved settings, then the flags.
const SFlagCase FlagCases[] = {
	// A fresh root: the extension decides the format (no silent Zenthra
	// text), in the game's axes, without merging.
	{"FreshRootSkinByExtension", false, {}, {}, {}, "hero.skc",
		{false, false, false, 30, 0, 100, 1, 4}, {"hero.amb", "hero.bnc", "hero.log", "hero.skc"}},
	{"CoordObjectSpaceAndStaticFrame", true, {false, false, false, 30, 0, 100, 0, 3},
		{"--coord", "meteor", "--object-space", "--start-frame", "2"}, {}, "hero.gmc",
		{false, true, false, 30, 2, 100, 2, 4}, {"hero.des", "hero.gmc", "hero.log"}},
	{"FormatWithoutAnExtensionThatNamesOne", true, {true, true, false, 24, 5, 50, 1, 4},
		{"--format", "gmb", "--coord", "opengl", "--world-space", "--no-merge-action"}, {}, "hero.out",
		{false, false, false, 30, 0, 100, 3, 2}, {"hero.des", "hero.gmb", "hero.log"}},
	{"MergeKeptByATextExport", true, {false, false, false, 30, 0, 100, 1, 4},
		{"--merge-action", "--coord", "directx"}, {}, "hero.ant",
		{true, false, false, 30, 0, 100, 0, 1}, {"hero.ant", "hero.log"}},
	{"SelectedNodes", true, {false, false, false, 30, 0, 100, 2, 3},
		{"--selected", "--select", "Body"}, {}, "hero.gmc",
		{false, false, true, 30, 0, 100, 2, 4}, {"hero.des", "hero.gmc", "hero.log"}},
	{"AnotherSettingsFile", true, {false, false, false, 30, 0, 100, 1, 4},
		{"--settings", "%other", "--coord", "max"}, {false, true, false, 60, 1, 10, 3, 1}, "hero.gmb",
		{false, true, false, 60, 1, 10, 3, 0}, {"hero.des", "hero.gmb", "hero.log"}},
};

class CFlagTest : public CE2eTest, public ::testing::WithParamInterface<SFlagCase>
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
		const SFlagCase& c = GetParam();
		if (c.RootSettings)
			writeFile(Plugins / "HalvexExporter.xml", settingsBytes(c.Root));
		writeFile(Temp.path() / "other.xml", settingsBytes(c.Other));
	}

	std::vector<std::string> args(const char* press) const
	{
		std::vector<std::string> all = {"--press", press};
		for (const std::string& flag : GetParam().Flags)
			all.push_back(flag == "%other" ? (Temp.path() / "other.xml").string() : flag);
		all.push_back(Example);
		all.push_back((Out / GetParam().Output).string());
		return all;
	}
};

} // namespace

TEST_P(CFlagTest, ExportSavesWhatTheFlagsOpenedTheWindowWith)
{
	const SFlagCase& c = GetParam();
	// Files of the folder that this export does not write stay off the list.
	writeFile(Out / "notes.txt", "not ours");
	writeFile(Out / "hero.bak", "an older export");
	const std::string other = readFile(Temp.path() / "other.xml");

	const SHostRun run = runHost(args("export"));
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::string saved = readFile(Plugins / "HalvexExporter.xml");
	EXPECT_EQ(saved, settingsBytes(c.Saved)) << firstDifference(saved, settingsBytes(c.Saved));
	// A settings file given with --settings is only read.
	EXPECT_EQ(readFile(Temp.path() / "other.xml"), other);

	std::set<std::string> listed;
	std::vector<std::string> out = lines(run.Out);
	// The last line sums the export up.
	ASSERT_FALSE(out.empty());
	EXPECT_NE(out.back().find(" axes, scale "), std::string::npos) << out.back();
	out.pop_back();
	for (const std::string& line : out)
	{
		const size_t end = line.find(" (");
		ASSERT_NE(end, std::string::npos) << line;
		const fs::path file = line.substr(0, end);
		EXPECT_EQ(file.parent_path(), Out);
		EXPECT_EQ(line.substr(end), " (" + std::to_string(fs::file_size(file)) + " bytes)");
		listed.insert(file.filename().string());
	}
	// The example's texture travels with every export of it.
	std::set<std::string> written = c.Written;
	written.insert("walker.png");
	EXPECT_EQ(listed, written);
	std::set<std::string> present = written;
	present.insert({"notes.txt", "hero.bak"});
	EXPECT_EQ(namesOf(Out), present);
}

TEST_P(CFlagTest, BackLeavesTheRootSettingsAlone)
{
	const SFlagCase& c = GetParam();
	const fs::path settings = Plugins / "HalvexExporter.xml";
	fs::file_time_type oldTime;
	if (c.RootSettings)
	{
		oldTime = fs::last_write_time(settings) - std::chrono::hours(1);
		fs::last_write_time(settings, oldTime);
	}
	const SHostRun run = runHost(args("back"));
	EXPECT_EQ(run.Status, 3) << run.Err;
	EXPECT_EQ(run.Out, "");
	EXPECT_EQ(filesIn(Out), 0);
	if (!c.RootSettings)
	{
		EXPECT_FALSE(fs::exists(settings));
		return;
	}
	EXPECT_EQ(readFile(settings), settingsBytes(c.Root));
	EXPECT_EQ(fs::last_write_time(settings), oldTime);
}

INSTANTIATE_TEST_SUITE_P(Flags, CFlagTest, ::testing::ValuesIn(FlagCases),
	[](const ::testing::TestParamInfo<SFlagCase>& info) { return std::string(info.param.Name); });
