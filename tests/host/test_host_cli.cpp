// The host's own pieces of the command line: the settings the window opens
// with (read as the core reads them, written as the core writes them), the
// format an output name implies, and the reports.
#include "host/CProgress.h"
#include "host/ExportReport.h"
#include "host/HostOptions.h"
#include "host/HostSettings.h"

#include "support/SettingsFields.h"
#include "support/TempDir.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>
#include <unistd.h>

using namespace halvex;
using halvex_test::makeSettings;
using halvex_test::readFile;

namespace
{

// Wraps attribute entries in one GameConfig block with tab indents and CRLF line ends;
// concatenating two results gives a file with two blocks, as SecondBlockWins needs.
std::string block(const std::string& entries)
{
	return "<GameConfig>\r\n\t<attributes>\r\n" + entries + "\t</attributes>\r\n</GameConfig>\r\n";
}

// One row of the read table: Name becomes the test's name, Bytes is the whole file handed to
// readSettings, and Expected is compared field by field.
struct SReadCase
{
	const char* Name;
	std::string Bytes;
	SSettings Expected;
};

// Each of the eight values differs from the defaults (true, false, false, 30, 0, 100, 0, 3), so a
// case reading this proves every field was read; StartFrame -3 also covers a negative number.
const std::string Full = "\t\t<bool name=\"MergeAction\" value=\"false\" />\r\n"
	"\t\t<bool name=\"UseObjectSpace\" value=\"true\" />\r\n"
	"\t\t<bool name=\"ExportSelected\" value=\"true\" />\r\n"
	"\t\t<int name=\"FPS\" value=\"25\" />\r\n"
	"\t\t<int name=\"StartFrame\" value=\"-3\" />\r\n"
	"\t\t<int name=\"EndFrame\" value=\"70\" />\r\n"
	"\t\t<int name=\"ExportType\" value=\"2\" />\r\n"
	"\t\t<int name=\"CoordType\" value=\"1\" />\r\n";

// makeSettings takes MergeAction, UseObjectSpace, ExportSelected, FPS, StartFrame, EndFrame,
// ExportType, CoordType in that order, as AllEight pairs them with Full. Only empty or non-XML
// input keeps the defaults; once a block is found, unnamed fields fall to zero.
const SReadCase ReadCases[] = {
	{"NoFileKeepsTheDefaults", "", makeSettings(true, false, false, 30, 0, 100, 0, 3)},
	{"NotXmlKeepsTheDefaults", "just some text", makeSettings(true, false, false, 30, 0, 100, 0, 3)},
	{"AllEight", block(Full), makeSettings(false, true, true, 25, -3, 70, 2, 1)},
	// A key missing from the block gives 0 or false, not the default.
	{"MissingKeysGiveZero", block("\t\t<int name=\"CoordType\" value=\"4\" />\r\n"),
		makeSettings(false, false, false, 0, 0, 0, 0, 4)},
	// Every block sets all eight; the last one wins.
	{"SecondBlockWins", block(Full) + block("\t\t<int name=\"ExportType\" value=\"3\" />\r\n"),
		makeSettings(false, false, false, 0, 0, 0, 3, 0)},
	// No range check; numbers are read as far as they go; the first entry
	// of a name counts.
	{"UncheckedNumbers", block("\t\t<int name=\"CoordType\" value=\"9\" />\r\n"
		"\t\t<int name=\"FPS\" value=\"12fps\" />\r\n"
		"\t\t<int name=\"FPS\" value=\"99\" />\r\n"
		"\t\t<bool name=\"MergeAction\" value=\"TRUE\" />\r\n"),
		makeSettings(false, false, false, 12, 0, 0, 0, 9)},
};

// Empty fixture; it exists only so TEST_P can draw rows of ReadCases through GetParam.
class CReadSettings : public ::testing::TestWithParam<SReadCase>
{
};

} // namespace

TEST_P(CReadSettings, AsTheCoreLoadsThem)
{
	halvex_test::expectSameSettings(readSettings(GetParam().Bytes), GetParam().Expected);
}

// The generator turns each row's Name into the case name, so names must stay unique and made only
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, CReadSettings, ::testing::ValuesIn(ReadCases),
	[](const ::testing::TestParamInfo<SReadCase>& info) { return std::string(info.param.Name); });

// The host writes a settings file byte for byte as the core's window saves it.
TEST(HostSettings, WrittenAsTheCoreSavesThem)
{
	// HALVEX_SOURCE_DIR and the literal join into one path string at compile time.
	const std::string golden = readFile(HALVEX_SOURCE_DIR "/tests/ui/golden/HalvexExporter.xml");
	// A missing golden file reads as empty and fails here with a plain cause instead of a long
	// byte mismatch.
	ASSERT_FALSE(golden.empty());
	// Read then format must give the same bytes back, so the format is checked against the
	// window's output and the reader against the same file at once.
	const std::string written = formatSettings(readSettings(golden));
	// Finds the first differing byte for the failure message; if one text is a prefix of the
	// other, `at` stops at the shorter length, e.g. "ab\r\n" against "ab\n" gives 2.
	size_t at = 0;
	while (at < golden.size() && at < written.size() && golden[at] == written[at])
		++at;
	EXPECT_EQ(written, golden) << "first difference at byte " << at;
}

TEST(HostSettings, FlagsChangeOnlyWhatTheyName)
{
	// A default SWindowOptions sets no field, and setsWindowOptions reports false until one is
	// given.
	SWindowOptions window;
	EXPECT_FALSE(setsWindowOptions(window));
	window.CoordType = CoordOpenGL;
	window.MergeAction = false;
	EXPECT_TRUE(setsWindowOptions(window));
	// Only MergeAction and CoordType may change: from (true, true, false, 24, 7, 80, 3, 4) the
	// result keeps every other field and carries CoordOpenGL as 2.
	SSettings s = makeSettings(true, true, false, 24, 7, 80, 3, 4);
	applyWindowOptions(window, s);
	// Comparing formatted text checks all eight fields in one expectation.
	EXPECT_EQ(formatSettings(s), formatSettings(makeSettings(false, true, false, 24, 7, 80, 3, 2)));
}

TEST(HostSettings, PrivateRootLinksThePluginsAndHoldsItsOwnSettings)
{
	halvex_test::TempDir dir;
	const std::filesystem::path real = dir.path() / "max";
	std::filesystem::create_directories(real / "plugins");
	halvex_test::writeFile(real / "plugins" / "Ostrel-64.dll", "core");
	halvex_test::writeFile(real / "plugins" / "HalvexExporter.xml", "the root's own");
	std::filesystem::path made;
	{
		// The inner scope ends root's life before the checks at the end, so they see what its
		// destructor leaves behind.
		CPrivateRoot root;
		std::string error;
		// The second argument is the settings text the private root opens with; the last is where
		// the private root is made.
		ASSERT_TRUE(root.create(real, "opening", error, dir.path())) << error;
		made = root.path();
		EXPECT_EQ(readFile(made / "plugins" / "Ostrel-64.dll"), "core");
		EXPECT_EQ(readFile(root.settingsPath()), "opening");
		// settingsSaved turns true only once the file differs from what create wrote, as the write
		// of "saved" below shows.
		EXPECT_FALSE(root.settingsSaved());
		halvex_test::writeFile(root.settingsPath(), "saved");
		EXPECT_TRUE(root.settingsSaved());
		// The saved settings go back over the real root's own file.
		EXPECT_TRUE(replaceFile(root.settingsPath(), real / "plugins" / "HalvexExporter.xml"));
	}
	// The destructor removes the private root entirely.
	EXPECT_FALSE(std::filesystem::exists(made));
	EXPECT_EQ(readFile(real / "plugins" / "HalvexExporter.xml"), "saved");
	// The real plugins folder still holds exactly the plugin and the settings file, so replacing
	// left no extra file there.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(real / "plugins"),
		std::filesystem::directory_iterator()), 2);

	// Without settings the private root has none, as a fresh 3ds Max root.
	CPrivateRoot bare;
	std::string error;
	// An empty settings text makes no settings file at all, not an empty one.
	ASSERT_TRUE(bare.create(real, "", error, dir.path())) << error;
	EXPECT_FALSE(std::filesystem::exists(bare.settingsPath()));
	EXPECT_FALSE(bare.settingsSaved());
}

TEST(HostOptions, FormatOfOutput)
{
	// The extension is matched without case, and only the last dot of the last path part counts:
	// "hero.v2.gmb" is gmb, "dir.gmc/hero" has none; -1 means no known format, and backslash paths
	// work too.
	const std::pair<const char*, int> cases[] = {
		{"hero.skc", FormatSkin}, {"hero.BNC", FormatSkin}, {"a/hero.amb", FormatSkin}, {"hero.gmc", FormatGmc},
		{"hero.gmb", FormatGmb}, {"hero.ant", FormatAnt}, {"hero.des", -1}, {"hero", -1}, {"dir.gmc/hero", -1},
		{"hero.v2.gmb", FormatGmb}, {"C:\\max\\hero.skc", FormatSkin},
	};
	for (const auto& c : cases)
		EXPECT_EQ(formatOfOutput(c.first), c.second) << c.first;
}

TEST(ExportReport, JsonEscapesEveryControlCharacter)
{
	EXPECT_EQ(jsonString("a\"b\\c\nd\te\x01\x1f\xE4\xB8\xAD"), "\"a\\\"b\\\\c\\nd\\te\\u0001\\u001f\xE4\xB8\xAD\"");
}

TEST(ExportReport, WorkerReportRoundTripsAndSecondsKeepAPoint)
{
	// setlocale returns a pointer that the next call may overwrite, so the old name is copied
	// before switching.
	const char* const previous = std::setlocale(LC_ALL, nullptr);
	const std::string saved = previous ? previous : "C";
	// A German locale writes decimals with a comma; the checks below prove the reports still write
	// a point.
	std::setlocale(LC_ALL, "de_DE.UTF-8");
	SExportResult r;
	r.Scene = "scenes/a b.fbx";
	r.Output = "out/hero.skc";
	r.Format = "skin";
	r.Exit = ExitFailed;
	r.Reason = "two\nlines";
	// 1234567890123 needs more than 32 bits; the third name holds a real newline next to a literal
	// backslash-n, which must stay apart on the way back.
	r.Files = {{"out/hero.log", 12}, {"out/with space.skc", 1234567890123ull}, {"out/a\nb\\n.skc", 7}};
	r.Coord = "meteor";
	r.Scale = 0.0423;
	r.ModelHeight = 20.26;
	r.BonesMapped = 30;
	r.BonesMade = 6;
	r.BonesRemoved = 12;
	r.Textures = 2;
	r.Warnings = {"first", "second"};
	r.Log = "out/hero.log";
	// Seconds go out with two decimals, so the round trip yields 2.35, not 2.345.
	r.Seconds = 2.345;
	// Layout is optional; assigning an empty one makes the objects record appear in the report.
	r.Layout = SObjectLayout();
	r.Layout->Objects = {"blade", "hbox"};
	r.Layout->Dummies = {"d_wpnRS", "d_wpnRE"};
	r.Layout->HitBoxes = {"hbox"};
	r.Layout->RightTrail = true;
	r.Layout->WeaponDummies = true;
	const std::string text = formatReport(r);
	EXPECT_NE(text.find("seconds 2.35\n"), std::string::npos) << text;
	SExportResult back;
	ASSERT_TRUE(parseReport(text, back));
	EXPECT_EQ(back.Scene, r.Scene);
	EXPECT_EQ(back.Format, "skin");
	EXPECT_EQ(back.Exit, ExitFailed);
	// Line breaks travel as they are: a name with one is another name.
	EXPECT_EQ(back.Reason, "two\nlines");
	ASSERT_EQ(back.Files.size(), 3u);
	EXPECT_EQ(back.Files[2].Path, "out/a\nb\\n.skc");
	EXPECT_EQ(back.Coord, "meteor");
	EXPECT_DOUBLE_EQ(back.Scale, 0.0423);
	EXPECT_DOUBLE_EQ(back.ModelHeight, 20.26);
	EXPECT_EQ(back.BonesMapped, 30);
	EXPECT_EQ(back.BonesMade, 6);
	EXPECT_EQ(back.BonesRemoved, 12);
	EXPECT_EQ(back.Textures, 2);
	// summaryLine joins format, coord, scale, height, the three bone counts and textures; the
	// values are shown as they were given, e.g. 0.0423, not padded.
	EXPECT_EQ(summaryLine(back), "skin, meteor axes, scale 0.0423, height 20.26 game units, bones 30 mapped/6 made/12"
		" removed, 2 textures written");
	EXPECT_EQ(back.Files[1].Path, "out/with space.skc");
	EXPECT_EQ(back.Files[1].Bytes, 1234567890123ull);
	EXPECT_EQ(back.Warnings, r.Warnings);
	EXPECT_EQ(back.Log, r.Log);
	EXPECT_DOUBLE_EQ(back.Seconds, 2.35);
	ASSERT_TRUE(back.Layout);
	EXPECT_EQ(back.Layout->Objects, r.Layout->Objects);
	EXPECT_EQ(back.Layout->Dummies, r.Layout->Dummies);
	EXPECT_EQ(back.Layout->HitBoxes, r.Layout->HitBoxes);
	EXPECT_TRUE(back.Layout->RightTrail);
	// LeftTrail was never set and comes back false.
	EXPECT_FALSE(back.Layout->LeftTrail);
	EXPECT_TRUE(back.Layout->WeaponDummies);
	EXPECT_NE(jsonReport({r}, 1).find("\"seconds\": 2.35\n"), std::string::npos);
	EXPECT_NE(jsonReport({r}, 1).find("      \"objects\": {\"objects\": [\"blade\", \"hbox\"], \"dummies\": "
		"[\"d_wpnRS\", \"d_wpnRE\"], \"hitBoxes\": [\"hbox\"], \"rightTrail\": true, \"leftTrail\": false, "
		"\"weapon\": true},\n"), std::string::npos) << jsonReport({r}, 1);
	// Without the layout (merged geometry, characters) no such field.
	r.Layout.reset();
	// With the layout reset the objects key is left out entirely, not written as null.
	EXPECT_EQ(jsonReport({r}, 1).find("\"objects\""), std::string::npos);
	// The locale goes back before the cut-off checks, which need no comma test.
	std::setlocale(LC_ALL, saved.c_str());

	// A cut-off report (a worker that died) is no report.
	EXPECT_FALSE(parseReport(text.substr(0, text.find("seconds")), back));
	EXPECT_FALSE(parseReport("", back));
}

// The file list names every file unmistakably: a name with a line break or
// a quote is quoted with C escapes, any other as it is.
TEST(ExportReport, FileListQuotesNamesWithControlCharacters)
{
	SExportResult r;
	// Covers a plain name, newline, tab with quotes, a bell byte, and UTF-8; only the last stays
	// unquoted among the control-free names.
	r.Files = {{"out/hero.skc", 5}, {"out/two\nlines.skc", 6}, {"out/tab\t\"q\".skc", 7}, {"out/bell\x07.skc", 8},
		{"out/\xE4\xB8\xAD.skc", 9}};
	EXPECT_EQ(fileList(r),
		"out/hero.skc (5 bytes)\n"
		"\"out/two\\nlines.skc\" (6 bytes)\n"
		"\"out/tab\\t\\\"q\\\".skc\" (7 bytes)\n"
		"\"out/bell\\x07.skc\" (8 bytes)\n"
		"out/\xE4\xB8\xAD.skc (9 bytes)\n");
}

TEST(ExportReport, SummaryTableAlignsItsColumns)
{
	// a keeps the default Exit, which shows as "exported"; b has no Format, which shows as "-".
	SExportResult a, b;
	a.Output = "out/hero.skc";
	a.Format = "skin";
	a.Seconds = 1.5;
	a.Warnings = {"w"};
	b.Output = "o.gmb";
	b.Exit = ExitCancelled;
	b.Seconds = 12.25;
	// Each text column is padded to its widest entry plus two spaces; seconds (two decimals) and
	// warnings are right-aligned under their headers.
	EXPECT_EQ(summaryTable({a, b}),
		"file          format  status     seconds  warnings\n"
		"out/hero.skc  skin    exported      1.50         1\n"
		"o.gmb         -       cancelled    12.25         0\n");
}

// A batch hands each export to a worker as arguments; they must give the
// very options back.
TEST(HostOptions, ExportArgumentsParseBackToTheSameExport)
{
	SHostOptions base;
	std::string error;
	// The batch's command line gives the defaults every line starts from: root, coord, scale and
	// merge-action.
	const char* const argv[] = {"halvex-max", "--batch", "list.txt", "--root", "/max",
		"--coord", "zenthra", "--scale", "0.1", "--merge-action"};
	ASSERT_TRUE(parseHostOptions(static_cast<int>(std::size(argv)), argv, base, error)) << error;
	SHostOptions line;
	// A line is tab-separated: scene, output, then options. So a scene starting with '-' or
	// holding a space is still a name, the double space in "--select  Body" is tolerated, and
	// "--range -4 8" takes negative numbers as values.
	ASSERT_TRUE(parseBatchLine("-odd name.obj\thero.amb\t--select  Body --select Head\t--range -4 8 "
		"--world-space --start-frame -2 --fps 24 --take run --no-merge-action --selected --suppress-prompts "
		"--objects separate",
		base, line, error)) << error;
	EXPECT_EQ(line.Scene, "-odd name.obj");
	EXPECT_EQ(line.Output, "hero.amb");
	EXPECT_EQ(*line.Window.ExportType, FormatSkin);   // from the extension
	EXPECT_EQ(*line.Window.CoordType, CoordZenthra);  // from the command line
	EXPECT_FALSE(*line.Window.MergeAction);           // the line wins

	// Turning the line into arguments and parsing them again must give the same arguments back, so
	// the worker runs exactly the line's export.
	const std::vector<std::string> args = exportArguments(line);
	std::vector<const char*> again = {"halvex-max"};
	for (const std::string& a : args)
		again.push_back(a.c_str());
	SHostOptions back;
	ASSERT_TRUE(parseHostOptions(static_cast<int>(again.size()), again.data(), back, error)) << error;
	EXPECT_EQ(exportArguments(back), args);
	EXPECT_EQ(back.Root, "/max");
	// With no --press anywhere, the worker's press comes back as Wait.
	EXPECT_EQ(back.Press, EPress::Wait);
	EXPECT_EQ(back.Select, (std::vector<std::string>{"Body", "Head"}));
	EXPECT_EQ(back.Import.Scale, 0.1f);
	EXPECT_EQ(back.Import.FPS, 24);
	EXPECT_EQ(back.Import.RangeStart, -4);
	EXPECT_EQ(back.Import.RangeEnd, 8);
	EXPECT_EQ(back.Import.Take, "run");
	EXPECT_TRUE(back.SuppressPrompts);
	EXPECT_EQ(*back.Window.StartFrame, -2);
	EXPECT_FALSE(*back.Window.UseObjectSpace);
	EXPECT_TRUE(*back.Window.ExportSelected);
	EXPECT_EQ(back.Scene, "-odd name.obj");
	EXPECT_TRUE(back.SeparateObjects);

	// A line's --objects merged wins over the command line's separate.
	ASSERT_TRUE(parseBatchLine("a.obj\tb.amb\t--objects merged", back, line, error)) << error;
	EXPECT_FALSE(line.SeparateObjects);
	// An unknown choice fails the line, and the message lists both valid ones.
	ASSERT_FALSE(parseBatchLine("a.obj\tb.amb\t--objects apart", back, line, error));
	EXPECT_NE(error.find("--objects: unknown choice \"apart\" (separate or merged)"), std::string::npos) << error;
}

// --press drives the window, which an export without prompts does not open:
// a batch that presses passes its press on and refuses a line without
// prompts.
TEST(HostOptions, PressAndSuppressedPromptsExcludeEachOther)
{
	SHostOptions base;
	std::string error;
	const char* const argv[] = {"halvex-max", "--batch", "list.txt", "--press", "back"};
	ASSERT_TRUE(parseHostOptions(static_cast<int>(std::size(argv)), argv, base, error)) << error;
	SHostOptions line;
	// A line with no options of its own inherits the batch's press, as the worker's arguments
	// show.
	ASSERT_TRUE(parseBatchLine("a.obj\tb.gmc", base, line, error)) << error;
	const std::vector<std::string> args = exportArguments(line);
	std::vector<const char*> again = {"halvex-max"};
	for (const std::string& a : args)
		again.push_back(a.c_str());
	SHostOptions back;
	ASSERT_TRUE(parseHostOptions(static_cast<int>(again.size()), again.data(), back, error)) << error;
	EXPECT_EQ(back.Press, EPress::Back);
	EXPECT_FALSE(back.SuppressPrompts);

	// Suppressed prompts on the line clash with the batch's --press, so the line is refused.
	EXPECT_FALSE(parseBatchLine("a.obj\tb.gmc\t--suppress-prompts", base, line, error));
	EXPECT_EQ(error, "--press presses the options window, which --suppress-prompts does not open");
}

namespace
{

// Standard error of `body`, caught in a file.
template <typename F>
std::string stderrOf(const std::filesystem::path& file, F body)
{
	// Buffered stderr output is flushed first so that nothing written before lands in the file.
	std::fflush(stderr);
	// fd 2 is saved, pointed at the file for body, then restored; the second flush makes body's
	// output reach the file before the switch back.
	const int saved = dup(2);
	std::FILE* sink = std::fopen(file.c_str(), "wb");
	dup2(fileno(sink), 2);
	body();
	std::fflush(stderr);
	dup2(saved, 2);
	close(saved);
	std::fclose(sink);
	return readFile(file);
}

} // namespace

TEST(Progress, QuickRunsShowNothingSlowOnesAreWipedAtTheEnd)
{
	halvex_test::TempDir dir;
	// A run that ends at once draws nothing, so quick commands leave stderr empty.
	EXPECT_EQ(stderrOf(dir.path() / "quick", [] {
		CProgress progress(true);
		progress.phase("reading scene.fbx");
	}), "");

	const std::filesystem::path log = dir.path() / "hero.log", skin = dir.path() / "hero.skc";
	const std::filesystem::path slowFile = dir.path() / "slow";
	// Each step waits until the line shows the step before it, however
	// slowly the machine runs.
	auto shown = [&slowFile](const std::string& text) {
		// The 30-second deadline ends the wait, so a line that never appears fails the checks
		// below instead of hanging the test.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
		while (readFile(slowFile).find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
	};
	const std::string slow = stderrOf(slowFile, [&] {
		CProgress progress(true);
		progress.phase("pressing the options window");
		// The progress follows these files: as the log appears the line moves to extracting the
		// scene, and as hero.skc appears it moves to writing it.
		progress.watch({log, skin}, log);
		shown("pressing the options window");
		halvex_test::writeFile(log, "log");
		shown("extracting the scene");
		halvex_test::writeFile(skin, "skin");
		shown("writing hero.skc");
	});
	// Every redraw starts with a carriage return and the halvex-max prefix, so each phase
	// overwrites the one before.
	const size_t window = slow.find("\rhalvex-max: pressing the options window ... ");
	const size_t extracting = slow.find("\rhalvex-max: extracting the scene ... ");
	const size_t writing = slow.find("\rhalvex-max: writing hero.skc ... ");
	EXPECT_NE(window, std::string::npos) << slow;
	EXPECT_NE(extracting, std::string::npos) << slow;
	EXPECT_NE(writing, std::string::npos) << slow;
	EXPECT_LT(window, extracting);
	EXPECT_LT(extracting, writing);
	// The last four bytes, a carriage return and ESC [K, clear the line, so a slow run leaves no
	// progress on screen.
	EXPECT_EQ(slow.substr(slow.size() - 4), "\r\033[K");

	// Switched off it never draws.
	EXPECT_EQ(stderrOf(dir.path() / "off", [] {
		CProgress progress(false);
		progress.phase("reading");
		// Longer than the slow run needed before its first line showed, yet a progress made with
		// false still draws nothing.
		std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	}), "");
}
