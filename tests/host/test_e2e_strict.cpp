// halvex-max run by scripts: the same command writes the same files whatever
// an earlier run saved, mistakes end the run before any window with the fix
// named, OUTPUT may be a folder, and --json reports every outcome.
#include "host/E2eSupport.h"

#include <map>
#include <set>

using namespace halvex_test;

namespace
{

const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
const std::string Sword = HALVEX_SOURCE_DIR "/examples/sword.gltf";

// The first line on which two texts differ, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b)
{
	const std::vector<std::string> x = lines(a), y = lines(b);
	for (size_t i = 0; i < std::max(x.size(), y.size()); ++i)
		if (i >= x.size() || i >= y.size() || x[i] != y[i])
			return "line " + std::to_string(i + 1) + ": \"" + (i < x.size() ? x[i] : "<end>") + "\" against \""
				+ (i < y.size() ? y[i] : "<end>") + "\"";
	return "no line differs";
}

// `json` read with Python's json module; what `script` prints about `d`.
std::string pythonOnJson(const fs::path& dir, const std::string& json, const std::string& script)
{
	writeFile(dir / "doc.json", json);
	writeFile(dir / "read.py", "import json, sys\nd = json.load(open(sys.argv[1]))\n" + script + "\n");
	const std::string command = "python3 " + (dir / "read.py").string() + " " + (dir / "doc.json").string() + " > "
		+ (dir / "read.txt").string() + " 2>&1";
	const int status = std::system(command.c_str());
	EXPECT_EQ(status, 0) << readFile(dir / "read.txt") << "\n" << json;
	return readFile(dir / "read.txt");
}

class CStrictTest : public CE2eTest
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		// No display: a run that opened a window would say so and fail.
		Environment.push_back({"DISPLAY", ""});
	}

	// What a different earlier run left in the root: DirectX axes, gmb and
	// merging on.
	void leaveOtherSettings()
	{
		writeSettings(3, 1);
		std::string bytes = readFile(Plugins / "HalvexExporter.xml");
		const std::string off = "\"MergeAction\" value=\"false\"";
		bytes.replace(bytes.find(off), off.size(), "\"MergeAction\" value=\"true\"");
		writeFile(Plugins / "HalvexExporter.xml", bytes);
	}
};

} // namespace

// Every unattended run writes the bytes it writes on a fresh root, also on a
// root whose saved settings an earlier run left (DirectX, gmb, merging on,
// with an action.amb beside the output that merging would take).
TEST_F(CStrictTest, UnattendedRunsIgnoreWhatAnEarlierRunSaved)
{
	struct SCase
	{
		const char* Name;
		std::vector<std::string> Args;  // OUTPUT's folder is added as "DIR/"
		const char* Output;
	};
	const SCase cases[] = {
		{"character", {"--suppress-prompts", Example}, "hero.skc"},
		{"character from its skeleton's name", {"--suppress-prompts", Example}, "hero.bnc"},
		{"text geometry", {"--suppress-prompts", Sword}, "sword.gmc"},
		{"binary geometry", {"--suppress-prompts", Sword}, "sword.gmb"},
		{"Zenthra text", {"--suppress-prompts", Sword}, "sword.ant"},
		{"a name no format has, with --format", {"--suppress-prompts", "--format", "gmc", Sword}, "sword.v2"},
		{"flags on top of the defaults", {"--suppress-prompts", "--object-space", "--start-frame", "2", Sword},
			"sword.gmc"},
		{"pressed window, no display", {"--press", "export", Example}, "hero.skc"},
	};
	// A valid animation to merge with, if a run merged.
	const fs::path seed = Temp.path() / "seed";
	fs::create_directories(seed);
	ASSERT_EQ(runHost({"--suppress-prompts", Example, (seed / "seed.skc").string()}).Status, 0);
	const std::string action = readFile(seed / "seed.amb");
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::map<std::string, std::string> first;
		for (const bool stale : {false, true})
		{
			const fs::path dir = Out / (std::string(c.Name) + (stale ? "-stale" : "-fresh"));
			fs::create_directories(dir);
			writeFile(dir / "action.amb", action);
			std::error_code ec;
			fs::remove(Plugins / "HalvexExporter.xml", ec);
			if (stale)
				leaveOtherSettings();
			std::vector<std::string> args = c.Args;
			args.push_back((dir / c.Output).string());
			const SHostRun run = runHost(args);
			ASSERT_EQ(run.Status, 0) << run.Err;
			std::map<std::string, std::string> files;
			for (const std::string& name : namesOf(dir))
				files[name] = comparable(dir / name);
			if (!stale)
			{
				first = files;
				continue;
			}
			ASSERT_EQ(namesOf(dir).size(), first.size());
			for (const auto& file : files)
			{
				ASSERT_TRUE(first.count(file.first)) << file.first;
				EXPECT_TRUE(first[file.first] == file.second)
					<< file.first << " differs, " << firstDifference(first[file.first], file.second);
			}
			// The export saved what it used, as the window's button does.
			EXPECT_EQ(readFile(Plugins / "HalvexExporter.xml").find("\"CoordType\" value=\"1\""), std::string::npos);
		}
	}
}

// A batch line starts from the defaults too, and --settings FILE from that
// file, which the run names on standard error with the values it took.
TEST_F(CStrictTest, BatchAndSettingsFile)
{
	leaveOtherSettings();
	const fs::path batch = Temp.path() / "batch.txt";
	writeFile(batch, Sword + "\t" + (Out / "sword.gmc").string() + "\n");
	SHostRun run = runHost({"--batch", batch.string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(readFile(Out / "sword.log").find("Coordinate system: Meteor\r\n"), std::string::npos);

	const fs::path settings = Temp.path() / "directx.xml";
	fs::copy_file(Plugins / "HalvexExporter.xml", settings);
	run = runHost({"--suppress-prompts", "--settings", settings.string(), "--no-merge-action", Sword,
		(Out / "taken.gmc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Err.find("halvex-max: exporting with --coord directx --world-space --start-frame 0 from "
		+ settings.string() + "\n"), std::string::npos) << run.Err;
	EXPECT_NE(readFile(Out / "taken.log").find("Coordinate system: DirectX\r\n"), std::string::npos);

	// A skin export cannot take those axes: no window to change them in.
	run = runHost({"--suppress-prompts", "--settings", settings.string(), Example, (Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2);
	EXPECT_NE(run.Err.find(settings.string() + ": a skin export cannot use the directx coordinate system, only meteor"
		" or zenthra (give --coord meteor)"), std::string::npos) << run.Err;
	EXPECT_FALSE(fs::exists(Out / "hero.skc"));
}

// Each mistake: exit 2, one line naming the fix, nothing written, and no
// window (the runs have no display and do not press: a window would be
// refused with another message). With --json the same reason comes as JSON.
TEST_F(CStrictTest, MistakesEndTheRunBeforeAnyWindowWithTheFix)
{
	struct SCase
	{
		std::string Name;
		std::vector<std::string> Args;
		std::string Message;
	};
	const std::string out = Out.string();
	const std::vector<SCase> cases = {
		{"unknown extension", {Example, out + "/hero.fbx"},
			"OUTPUT hero.fbx has the extension .fbx, which no format has: name it .skc (or .bnc, .amb: skin), .gmc,"
			" .gmb or .ant, or give --format ant|skin|gmc|gmb"},
		{"no extension", {Example, out + "/hero"}, "OUTPUT hero has no extension: name it .skc"},
		{"missing folder", {Example, out + "/none/hero.skc"},
			"OUTPUT's folder " + out + "/none does not exist (create it, or give --mkdir)"},
		{"folder is a file", {Example, Example + "/hero.skc"}, "walker.gltf is not a folder"},
		{"impossible axes", {"--coord", "opengl", Example, out + "/hero.skc"},
			"--coord opengl: a skin export cannot use the opengl coordinate system, only meteor or zenthra"
			" (give --coord meteor)"},
		{"misspelt flag", {"--formt", "gmc", Sword, out + "/s.gmc"}, "unknown option --formt; did you mean \"--format\"?"},
		{"misspelt flag with a value", {"--scael=2", Sword, out + "/s.gmc"},
			"unknown option --scael=2; did you mean \"--scale\"?"},
		{"misspelt value", {"--coord", "mteor", Sword, out + "/s.gmc"},
			"--coord: unknown coordinate system \"mteor\"; did you mean \"meteor\"? (max, directx, opengl, zenthra or meteor)"},
		{"misspelt format", {"--format", "skn", Example, out + "/h.x"}, "unknown format \"skn\"; did you mean \"skin\"?"},
		{"nothing near", {"--format", "obj", Example, out + "/h.x"}, "unknown format \"obj\" (ant, skin, gmc or gmb)"},
		{"range past the limit", {"--range", "0", "300000", Example, out + "/hero.skc"},
			"--range 0 300000: more frames than the limit of 200000; give a shorter range"},
		{"empty value takes no SCENE", {"--fps=", Example, out + "/hero.skc"}, "--fps needs a frame rate after the \"=\""},
		{"range takes no SCENE", {"--range", Example, out + "/hero.skc"},
			"--range needs a start and an end frame, as in --range 0 30, not \"" + Example + "\""},
		{"range takes no OUTPUT", {"--range", "3", Example, out + "/hero.skc"}, "--range needs a start and an end frame"},
		{"the batch's report flag", {"--report", out + "/r", Example, out + "/hero.skc"}, "unknown option --report"},
		{"selection with no skinned mesh", {"--select", "b", Example, out + "/hero.skc"},
			"--select b selects no skinned mesh, which a character export needs; select one of: Body"},
		{"misspelt node", {"--select", "Bdy", Example, out + "/hero.skc"},
			"no node named \"Bdy\" to select; did you mean \"Body\"?"},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		SHostRun run = runHost(c.Args);
		EXPECT_EQ(run.Status, 2) << run.Err;
		EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
		EXPECT_EQ(lines(run.Err).size(), 1u) << run.Err;
		EXPECT_EQ(run.Out, "");
		EXPECT_TRUE(fs::is_empty(Out)) << *fs::directory_iterator(Out);

		std::vector<std::string> json = c.Args;
		json.insert(json.begin(), "--json");
		run = runHost(json);
		EXPECT_EQ(run.Status, 2);
		// The reason is the message without the program's name and the hint.
		std::string reason = run.Err.substr(std::string("halvex-max: ").size());
		reason = reason.substr(0, reason.find('\n'));
		const size_t hint = reason.find(" (see halvex-max --help)");
		if (hint != std::string::npos)
			reason.erase(hint);
		EXPECT_EQ(pythonOnJson(Temp.path(), run.Out, "e = d['exports'][0]\nprint(d['exit'], e['status'], e['reason'])"),
			"2 usage " + reason + "\n");
	}
}

// Usage errors of a batch and of -j come as JSON too.
TEST_F(CStrictTest, JsonForBatchUsageErrors)
{
	const fs::path empty = Temp.path() / "empty.txt";
	writeFile(empty, "");
	const std::vector<std::vector<std::string>> runs = {
		{"--json", "--batch", (Temp.path() / "missing.txt").string()},
		{"--json", "--batch", Temp.path().string()},
		{"--json", "--batch", empty.string()},
		{"--json", "-j", "-1", "--batch", empty.string()},
		{"--json", "-j", "0", "--batch", empty.string()},
		{"--json", "-j", "1000", "--batch", empty.string()},
	};
	for (const auto& args : runs)
	{
		std::string joined;
		for (const std::string& a : args)
			joined += a + " ";
		SCOPED_TRACE(joined);
		const SHostRun run = runHost(args);
		EXPECT_EQ(run.Status, 2) << run.Err;
		EXPECT_EQ(pythonOnJson(Temp.path(), run.Out, "print(d['exit'], d['exports'][0]['status'], d['exports'][0]['summary'])"),
			"2 usage None\n");
	}
}

// OUTPUT as a folder means FOLDER/SCENE-BASENAME with the format's
// extension; --mkdir makes a missing folder; --range past the take's end
// warns with the figures and exports the frames, which hold the last pose.
TEST_F(CStrictTest, FolderOutputMkdirAndRangePastTheEnd)
{
	SHostRun run = runHost({"--suppress-prompts", Example, Out.string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(namesOf(Out), (std::set<std::string>{"walker.amb", "walker.bnc", "walker.log", "walker.png", "walker.skc"}));

	const fs::path made = Out / "made" / "deeper";
	run = runHost({"--suppress-prompts", "--mkdir", "--format", "gmb", Sword, made.string() + "/"});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_TRUE(fs::is_regular_file(made / "sword.gmb"));
	EXPECT_TRUE(fs::is_regular_file(made / "sword.des"));

	run = runHost({"--suppress-prompts", "--range", "0", "100", Example, (Out / "long.skc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Err.find("halvex-max: warning: --range 0 100 runs past the take's last frame 30: frames 31 to 100"
		" hold the last pose\n"), std::string::npos) << run.Err;
	const std::string amb = readFile(Out / "long.amb");
	ASSERT_GE(amb.size(), 17u);
	EXPECT_EQ(le32(amb, 13), 100) << "frames in the animation, as --range 0 100 gives on a long take";
}

// A default export ends its output with the summary line; --json carries
// the same figures.
TEST_F(CStrictTest, SummaryLine)
{
	SHostRun run = runHost({"--suppress-prompts", "--scale", "game", Example, (Out / "hero.skc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::vector<std::string> out = lines(run.Out);
	ASSERT_FALSE(out.empty());
	EXPECT_EQ(out.back().substr(0, out.back().find(", motion check ")),
		"skin, meteor axes, scale 20.826, height 37.97 game units, bones 36 mapped/0 made/0 removed, 1 texture written");
	EXPECT_NE(out.back().find(" of the height"), std::string::npos) << out.back();
	EXPECT_EQ(run.Err, "");

	run = runHost({"--suppress-prompts", "--scale", "10", "--json", Sword, (Out / "sword.gmc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::string summary = pythonOnJson(Temp.path(), run.Out,
		"s = d['exports'][0]['summary']\nprint(s['coord'], s['scale'], round(s['height'], 1), s['bones'], s['textures'])");
	EXPECT_EQ(summary.substr(0, summary.find(' ', summary.find(' ') + 1)), "meteor 10.0") << summary;
}

// --list --json: size in scene and game units, materials with their textures
// found or missing, objects, takes with their frames, and the mapping.
TEST_F(CStrictTest, ListAsJson)
{
	SHostRun run = runHost({"--list", "--json", "--scale", "2", Example});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(pythonOnJson(Temp.path(), run.Out,
		"s = d['size']\n"
		"print(round(s['scene_units']['size'][2], 3), round(s['game_units']['size'][2], 3), s['scale'])\n"
		"print([(m['name'], [(t['name'], t['found']) for t in m['textures']]) for m in d['materials']])\n"
		"print(d['textures'], d['objects'], len(d['bones']))\n"
		"print([(t['name'], t['frames']) for t in d['takes']])\n"
		"m = d['mapping']\n"
		"print(m['rig'], m['source'], len(m['slots']), m['slots'][0])"),
		"1.823 3.646 2\n"
		"[('Cloth', [('walker.png', True)]), ('Skin', [])]\n"
		"['walker.png'] ['Body'] 30\n"
		"[('Walk', 30)]\n"
		"auto meteor 36 {'slot': 0, 'name': 'b', 'state': 'mapped', 'from': 'b'}\n");

	// A scene that cannot be listed answers in JSON as well.
	run = runHost({"--list", "--json", (Temp.path() / "none.fbx").string()});
	EXPECT_EQ(run.Status, 2);
	EXPECT_EQ(pythonOnJson(Temp.path(), run.Out, "print(d['exit'], d['exports'][0]['status'], d['exports'][0]['reason'])"),
		"2 usage " + (Temp.path() / "none.fbx").string() + ": no such file\n");

	// A texture the scene names but nobody ships is reported missing.
	const fs::path copy = Temp.path() / "copy";
	fs::create_directories(copy);
	for (const char* name : {"walker.gltf", "walker.bin"})
		fs::copy_file(fs::path(HALVEX_SOURCE_DIR "/examples") / name, copy / name);
	run = runHost({"--list", (copy / "walker.gltf").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Out.find("\nMaterials and their textures:\n  Cloth\n    walker.png  MISSING\n  Skin  no texture\n"), std::string::npos)
		<< run.Out;
	EXPECT_NE(run.Out.find("\nSize:\n  0.51 x 0.4733 x 1.823 (width x depth x height) scene units\n"
		"  0.51 x 0.4733 x 1.823 (width x depth x height) game units at scale 1\n"), std::string::npos) << run.Out;
}

// A line break in OUTPUT is part of the name: the file list shows it
// escaped, and JSON carries it as it is.
TEST_F(CStrictTest, LineBreakInOutputIsShownAsItIs)
{
	const fs::path output = Out / "two\nlines.gmc";
	SHostRun run = runHost({"--suppress-prompts", Sword, output.string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_TRUE(fs::is_regular_file(output));
	EXPECT_NE(run.Out.find("\"" + Out.string() + "/two\\nlines.gmc\" ("), std::string::npos) << run.Out;

	run = runHost({"--suppress-prompts", "--json", Sword, output.string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(pythonOnJson(Temp.path(), run.Out, "print(repr(d['exports'][0]['files'][1]['path']))"),
		"'" + Out.string() + "/two\\nlines.gmc'\n");
}
