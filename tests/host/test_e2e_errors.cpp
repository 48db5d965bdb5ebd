// halvex-max refuses bad command lines, missing plug-ins and files that are
// no scenes with exit status 2 and one clear line, before anything is written.
#include "host/E2eSupport.h"

using namespace halvex_test;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

// Exactly one line on standard error, naming what went wrong.
void expectOneErrorLine(const SHostRun& run, const std::string& needle)
{
	// lines() drops each line's carriage return, so a message ending in "\r\n" still counts as one
	// line. An ASSERT failing here returns only from this helper, so the calling test goes on to
	// its next checks.
	const std::vector<std::string> errors = lines(run.Err);
	ASSERT_EQ(errors.size(), 1u) << run.Err;
	// The prefix "halvex-max: " is 12 characters long, and compare returns 0 only when the line
	// starts with exactly that text.
	EXPECT_EQ(errors[0].compare(0, 12, "halvex-max: "), 0) << errors[0];
	EXPECT_NE(errors[0].find(needle), std::string::npos) << errors[0];
}

// Args are appended after runHost's own "--root ROOT". Message only has to appear somewhere in the
// single error line, so it may be a prefix of the full text.
struct SUsageCase
{
	std::vector<std::string> Args;
	const char* Message;
};

} // namespace

// Each malformed command line must end with status 2, an empty standard output and one error line.
// The output folder is then checked once, after all cases, to hold no files.
TEST_F(CE2eTest, UsageErrorsExitWithTwo)
{
	// Matching is by substring, so the case "--range 1" passes with just the start of the longer
	// message that "--range 1.5" spells out in full.
	const SUsageCase cases[] = {
		{{}, "SCENE and OUTPUT are required"},
		{{"scene.obj"}, "SCENE and OUTPUT are required"},
		{{"a.obj", "b.skc", "c"}, "too many arguments: c"},
		{{"--bogus", "a.obj", "b.skc"}, "unknown option --bogus"},
		{{"--press", "push", "a.obj", "b.skc"}, "--press: unknown action \"push\""},
		{{"a.obj", "b.skc", "--press"}, "--press needs export, back or close"},
		{{"--fps", "0", "a.obj", "b.skc"}, "--fps: not a frame rate"},
		{{"--fps", "30x", "a.obj", "b.skc"}, "--fps: not a frame rate"},
		{{"--range", "5", "2", "a.obj", "b.skc"}, "--range: the end frame 2 lies before the start frame 5"},
		{{"--range", "1.5", "2", "a.obj", "b.skc"}, "--range needs a start and an end frame, as in --range 0 30, not \"1.5\""},
		{{"a.obj", "b.skc", "--range", "1"}, "--range needs a start and an end frame"},
		{{"--scale", "-1", "a.obj", "b.skc"}, "--scale: not a positive number"},
		{{"--scale", "nan", "a.obj", "b.skc"}, "--scale: not a positive number"},
		{{"a.obj", "b.skc", "--select"}, "--select needs a node name"},
		{{"a.obj", "b.skc", "--take", ""}, "--take needs an animation name or index"},
		{{"", "b.skc"}, "SCENE and OUTPUT must not be empty"},
		{{"--format", "fbx", "a.obj", "b.out"}, "--format: unknown format \"fbx\" (ant, skin, gmc or gmb)"},
		{{"--coord", "y-up", "a.obj", "b.skc"},
			"--coord: unknown coordinate system \"y-up\" (max, directx, opengl, zenthra or meteor)"},
		{{"a.obj", "b.skc", "--format"}, "--format needs ant, skin, gmc or gmb"},
		{{"--format", "gmc", "a.obj", "b.skc"}, "--format gmc contradicts OUTPUT's extension .skc (a skin export)"},
		{{"--format", "skin", "a.obj", "b.GMB"}, "--format skin contradicts OUTPUT's extension .GMB (a gmb export)"},
		{{"--format", "ant", "a.obj", "dir.v2/b.amb"}, "--format ant contradicts OUTPUT's extension .amb"},
		{{"--selected", "a.obj", "b.skc"}, "--selected needs --select NAME"},
		{{"--start-frame", "1e3", "a.obj", "b.skc"}, "--start-frame: not a whole frame number: 1e3"},
		{{"-j", "2", "a.obj", "b.skc"}, "-j runs the exports of a --batch at once"},
		{{"--batch", "list.txt", "-j", "0"}, "-j: not a number of exports between 1 and 64: 0"},
		{{"--batch", "list.txt", "a.obj"}, "--batch takes SCENE and OUTPUT from its file"},
		{{"--settings", "", "a.obj", "b.skc"}, "--settings needs a settings file"},
		{{"--suppress-prompts", "--press", "export", "a.obj", "b.skc"},
			"--press presses the options window, which --suppress-prompts does not open"},
	};
	for (const SUsageCase& c : cases)
	{
		std::string joined;
		for (const std::string& a : c.Args)
			joined += "'" + a + "' ";
		SCOPED_TRACE(joined);
		const SHostRun run = runHost(c.Args);
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Out, "");
		expectOneErrorLine(run, c.Message);
	}
	EXPECT_EQ(filesIn(Temp.path() / "out"), 0);
}

TEST_F(CE2eTest, HelpAndVersion)
{
	const SHostRun help = runHost({"--help"});
	EXPECT_EQ(help.Status, 0);
	// 41 is the length of "Usage: halvex-max [options] SCENE OUTPUT\n": 40 characters plus the
	// newline.
	EXPECT_EQ(help.Out.compare(0, 41, "Usage: halvex-max [options] SCENE OUTPUT\n"), 0) << help.Out;
	for (const char* option : {"--root", "--select", "--suppress-prompts", "--fps", "--range", "--take",
		"--scale", "--press", "--version", "--format", "--coord", "--object-space", "--world-space",
		"--merge-action", "--no-merge-action", "--selected", "--start-frame", "--settings", "--json",
		"--batch", "--jobs", "--list-meteor-bones", "--objects"})
		EXPECT_NE(help.Out.find(option), std::string::npos) << option;
	EXPECT_EQ(help.Err, "");

	// The help teaches the values and where things go.
	for (const char* text : {"ant    Zenthra text geometry", "gmb    Meteor static geometry in binary form",
		"directx", "action.amb", "--range", "OUTPUT.log", "bau_R_Clavicle", "Exit status: "})
		EXPECT_NE(help.Out.find(text), std::string::npos) << text;

	// withRoot is false, so no --root is passed; the bone list and the version are requested
	// without the private root.
	const SHostRun bones = runHost({"--list-meteor-bones"}, false);
	EXPECT_EQ(bones.Status, 0);
	const std::vector<std::string> names = lines(bones.Out);
	// Exactly 36 names, one per line. The first, the one at index 14 and the last are pinned.
	ASSERT_EQ(names.size(), 36u);
	EXPECT_EQ(names.front(), "b");
	EXPECT_EQ(names[14], "bau_L_Clavicle");
	EXPECT_EQ(names.back(), "d_wpnRP");

	const SHostRun version = runHost({"--version"}, false);
	EXPECT_EQ(version.Status, 0);
	EXPECT_EQ(version.Out, "halvex-max 1.3\n");
}

TEST_F(CE2eTest, FlagsThatNameOtherFlagsOrFilesAfterDoubleDash)
{
	// Values that look like negative numbers are values; after "--" every
	// argument is positional.
	const SHostRun run = runHost({"--start-frame", "-5", "--range", "-10", "-2", "--", "--missing.obj",
		(Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2);
	expectOneErrorLine(run, "--missing.obj: no such file");
}

TEST_F(CE2eTest, MissingSettingsFileExitsWithTwo)
{
	const std::string missing = (Temp.path() / "none.xml").string();
	const SHostRun run = runHost({"--press", "export", "--settings", missing, Example, (Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2);
	expectOneErrorLine(run, missing + ": no such settings file");
	EXPECT_EQ(filesIn(Out), 0);
	// A refused run must not create the root's HalvexExporter.xml, even though --press export was
	// given.
	EXPECT_FALSE(fs::exists(Plugins / "HalvexExporter.xml"));
}

TEST_F(CE2eTest, MissingPluginExitsWithTwo)
{
	fs::remove(Plugins / "HalvexExporter-64.dle");
	// The scene here is CMakeLists.txt, not a scene at all, yet the expected message names the
	// absent plug-in. So the plug-in error is the one reported for this command line.
	const SHostRun run = runHost({"--press", "export", HALVEX_SOURCE_DIR "/CMakeLists.txt",
		(Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2);
	expectOneErrorLine(run, (Plugins / "HalvexExporter-64.dle").string() + ": plug-in not found");
	EXPECT_EQ(filesIn(Out), 0);
}

TEST_F(CE2eTest, NotAPluginExitsWithTwo)
{
	fs::remove(Plugins / "HalvexExporter-64.dle");
	// A plain text file stands where the library should be. The needle ends at ": ", so any loader
	// reason may follow it.
	std::ofstream(Plugins / "HalvexExporter-64.dle") << "not a library";
	const SHostRun run = runHost({"--press", "export", Example, (Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2);
	expectOneErrorLine(run, (Plugins / "HalvexExporter-64.dle").string() + ": cannot load the plug-in: ");
	EXPECT_EQ(filesIn(Out), 0);
}

TEST_F(CE2eTest, ReadableScenesWithBadRequestsExitWithTwo)
{
	struct SCase { std::vector<std::string> Args; std::string Message; };
	const std::string example = Example;
	// Both requests use --press back, yet the unknown node or take must still give status 2 and
	// write nothing.
	const SCase cases[] = {
		{{"--press", "back", "--select", "Body", "--select", "nope"}, example + ": no node named \"nope\" to select"},
		{{"--press", "back", "--take", "nosuch"}, example + ": no animation take \"nosuch\""},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Message);
		std::vector<std::string> args = c.Args;
		args.push_back(Example);
		args.push_back((Out / "hero.skc").string());
		const SHostRun run = runHost(args);
		EXPECT_EQ(run.Status, 2);
		expectOneErrorLine(run, c.Message);
		EXPECT_EQ(filesIn(Out), 0);
	}
}

TEST_F(CE2eTest, WithoutADisplayTheWindowNeedsPress)
{
	// The third argument unsets DISPLAY, and without --press the window cannot open, so the run is
	// a usage error.
	const SHostRun run = runHost({Example, (Out / "hero.skc").string()}, true, true);
	EXPECT_EQ(run.Status, 2);
	expectOneErrorLine(run, "no X display for the options window (set DISPLAY, or use --press for an unattended run)");
	EXPECT_EQ(filesIn(Out), 0);
}

TEST_F(CE2eTest, UnreadableScenesExitWithTwoAndWriteNothing)
{
	const fs::path junk = Temp.path() / "junk.fbx";
	std::ofstream(junk) << "this is not a scene file\n";
	const fs::path empty = Temp.path() / "empty.obj";
	// The braces make this a temporary that creates the empty file. With parentheses instead, the
	// line would declare a variable named empty.
	std::ofstream{empty};
	struct SCase { fs::path Scene; const char* Reason; };
	const SCase cases[] = {
		{Temp.path() / "missing.fbx", ": no such file"},
		{Temp.path(), ": is a directory, not a scene file"},
		{junk, ""},
		{empty, ""},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Scene.string());
		const SHostRun run = runHost({"--press", "export", c.Scene.string(), (Out / "hero.skc").string()});
		EXPECT_EQ(run.Status, 2);
		EXPECT_EQ(run.Out, "");
		expectOneErrorLine(run, c.Scene.string() + c.Reason);
		EXPECT_EQ(filesIn(Out), 0);
	}
	// Refused scenes must not leave a settings file behind in the root's plugins folder.
	EXPECT_FALSE(fs::exists(Plugins / "HalvexExporter.xml"));
}
