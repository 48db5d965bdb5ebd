// Batch export and the JSON report: a batch of mixed formats run two at a
// time gives the very files of single runs, reports exactly what it wrote,
// and leaves the root's settings alone.
#include "host/E2eSupport.h"

#include <map>
#include <sys/stat.h>
#include <set>

using namespace halvex_test;

namespace
{

const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
const std::string Spider = "/usr/share/assimp/models/OBJ/spider.obj";

// The JSON report read with Python's json module, flattened to lines:
// "export OUTPUT STATUS EXIT FORMAT", "file PATH BYTES", "warning TEXT",
// "log PATH", then "exit N".
std::vector<std::string> readJson(const std::string& json, const fs::path& dir)
{
	const fs::path file = dir / "report.json";
	writeFile(file, json);
	const fs::path flat = dir / "report.txt";
	const std::string command = "python3 -c '"
		"import json, sys\n"
		"d = json.load(open(sys.argv[1]))\n"
		"for e in d[\"exports\"]:\n"
		"    print(\"export\", e[\"output\"], e[\"status\"], e[\"exit\"], e[\"format\"])\n"
		"    assert isinstance(e[\"seconds\"], float) and e[\"seconds\"] >= 0\n"
		"    assert e[\"scene\"]\n"
		"    assert (e[\"reason\"] is None) == (e[\"exit\"] == 0)\n"
		"    for f in e[\"files\"]: print(\"file\", f[\"path\"], f[\"bytes\"])\n"
		"    for w in e[\"warnings\"]: print(\"warning\", w)\n"
		"    print(\"log\", e[\"log\"])\n"
		"print(\"exit\", d[\"exit\"])\n"
		"' " + file.string() + " > " + flat.string();
	EXPECT_EQ(std::system(command.c_str()), 0) << json;
	return lines(readFile(flat));
}

class CBatchTest : public CE2eTest
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
		// The root's own choices, which no batch export may change.
		writeSettings(0, 3);
		RootSettings = readFile(Plugins / "HalvexExporter.xml");
	}

	fs::path batchFile(const std::string& text)
	{
		const fs::path file = Temp.path() / "batch.txt";
		writeFile(file, text);
		return file;
	}

	std::string RootSettings;
};

struct SLine
{
	std::string Scene, Output;
	std::vector<std::string> Flags;
};

} // namespace

TEST_F(CBatchTest, MixedFormatsTwoAtATimeMatchSingleRuns)
{
	const SLine batch[] = {
		{Example, "hero.skc", {"--coord", "meteor", "--no-merge-action"}},
		{Spider, "spider.gmc", {}},
		{Spider, "spiderb.gmb", {"--coord", "directx", "--object-space"}},
		{Example, "walker.ant", {"--coord", "opengl"}},
	};
	const fs::path single = Temp.path() / "single";
	fs::create_directories(single);
	std::string text = "# mixed formats\n\n";
	for (const SLine& line : batch)
	{
		std::vector<std::string> args = {"--press", "export"};
		args.insert(args.end(), line.Flags.begin(), line.Flags.end());
		args.push_back(line.Scene);
		args.push_back((single / line.Output).string());
		const SHostRun run = runHost(args);
		ASSERT_EQ(run.Status, 0) << run.Err;
		text += line.Scene + "\t" + (Out / line.Output).string();
		if (!line.Flags.empty())
		{
			text += "\t";
			for (const std::string& flag : line.Flags)
				text += flag + " ";
		}
		text += "\n";
		// Single runs save their choices; the batch must not.
		writeFile(Plugins / "HalvexExporter.xml", RootSettings);
	}

	const SHostRun run = runHost({"--batch", batchFile(text).string(), "-j", "2", "--json"});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(readFile(Plugins / "HalvexExporter.xml"), RootSettings);

	// The same files, byte for byte apart from the log's date.
	const std::set<std::string> names = namesOf(single);
	EXPECT_EQ(namesOf(Out), names);
	for (const std::string& name : names)
		EXPECT_EQ(comparable(Out / name), comparable(single / name)) << name;

	// The report lists exactly the written files, per export in line order.
	const std::vector<std::string> report = readJson(run.Out, Temp.path());
	std::set<std::string> listed;
	std::vector<std::string> exports;
	for (const std::string& line : report)
	{
		if (line.compare(0, 7, "export ") == 0)
			exports.push_back(line);
		if (line.compare(0, 5, "file ") != 0)
			continue;
		const size_t space = line.rfind(' ');
		const fs::path file = line.substr(5, space - 5);
		EXPECT_EQ(file.parent_path(), Out);
		EXPECT_EQ(line.substr(space + 1), std::to_string(fs::file_size(file))) << line;
		listed.insert(file.filename().string());
	}
	EXPECT_EQ(listed, names);
	EXPECT_EQ(exports, (std::vector<std::string>{
		"export " + (Out / "hero.skc").string() + " exported 0 skin",
		"export " + (Out / "spider.gmc").string() + " exported 0 gmc",
		"export " + (Out / "spiderb.gmb").string() + " exported 0 gmb",
		"export " + (Out / "walker.ant").string() + " exported 0 ant"}));
	EXPECT_EQ(report.back(), "exit 0");
}

TEST_F(CBatchTest, BadLinesAreReportedAndTheWorstStatusWins)
{
	writeFile(Out / "old.gmc", "an earlier export");
	const std::string text =
		Spider + "\t" + (Out / "good.gmc").string() + "\n"
		+ Spider + "\t" + (Out / "good.gmb").string() + "\n"                  // 2: same files as line 1
		+ Temp.path().string() + "/missing.obj\t" + (Out / "m.gmc").string() + "\n"  // 3: no such scene
		+ Spider + "\t" + (Out / "r.gmc").string() + "\t--root /tmp\n"          // 4: batch-wide flag
		+ Spider + "\n"                                                          // 5: no output
		+ Spider + "\t" + (Out / "f.gmc").string() + "\t--format skin\n";       // 6: contradiction
	const fs::path file = batchFile(text);
	const SHostRun run = runHost({"--batch", file.string()});
	EXPECT_EQ(run.Status, 2) << run.Err;
	// Standard output: the files of the one good line, nothing else.
	std::set<std::string> listed;
	for (const std::string& line : lines(run.Out))
		listed.insert(fs::path(line.substr(0, line.find(" ("))).filename().string());
	// With the textures the spider's files name.
	EXPECT_EQ(listed, (std::set<std::string>{"good.des", "good.gmc", "good.log", "SpiderTex.jpg", "drkwood2.jpg",
		"engineflare1.jpg", "wal67ar_small.jpg", "wal69ar_small.jpg"}));
	for (const std::string& expected : {
		file.string() + ":2: " + (Out / "good.gmb").string() + " writes the same files as line 1",
		file.string() + ":3: " + Temp.path().string() + "/missing.obj: no such file",
		file.string() + ":4: --root applies to the whole batch, not to one line",
		file.string() + ":5: not SCENE<TAB>OUTPUT",
		file.string() + ":6: --format skin contradicts OUTPUT's extension .gmc (a gmc export)"})
		EXPECT_NE(run.Err.find("halvex-max: " + expected + "\n"), std::string::npos) << expected << "\n" << run.Err;
	// The summary table closes standard error: a header and a row a line.
	const std::vector<std::string> err = lines(run.Err);
	ASSERT_GE(err.size(), 7u);
	const std::vector<std::string> table(err.end() - 7, err.end());
	EXPECT_EQ(table[0].substr(0, 4), "file");
	const char* const statuses[] = {"exported", "usage", "usage", "usage", "usage", "usage"};
	for (size_t row = 1; row < 7; ++row)
		EXPECT_NE(table[row].find(std::string("  ") + statuses[row - 1] + " "), std::string::npos) << table[row];
	EXPECT_NE(table[1].find((Out / "good.gmc").string() + "  gmc "), std::string::npos) << table[1];
}

TEST_F(CBatchTest, UnreadableOrEmptyBatchFilesAreUsageErrors)
{
	const std::string missing = (Temp.path() / "none.txt").string();
	SHostRun run = runHost({"--batch", missing});
	EXPECT_EQ(run.Status, 2);
	EXPECT_EQ(lines(run.Err), std::vector<std::string>{"halvex-max: " + missing + ": no such batch file"});
	const fs::path empty = batchFile("# nothing yet\n\n");
	run = runHost({"--batch", empty.string()});
	EXPECT_EQ(run.Status, 2);
	EXPECT_EQ(lines(run.Err), std::vector<std::string>{"halvex-max: " + empty.string() + ": no exports in the batch file"});
}

TEST_F(CBatchTest, JsonOfASingleExportListsOnlyItsFiles)
{
	writeFile(Out / "spider.des", "stale, from another tool");
	writeFile(Out / "readme.txt", "not ours");
	SHostRun run = runHost({"--press", "export", "--json", Spider, (Out / "spider.gmb").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	std::vector<std::string> report = readJson(run.Out, Temp.path());
	std::vector<std::string> expected = {
		"export " + (Out / "spider.gmb").string() + " exported 0 gmb",
		"file " + (Out / "spider.des").string() + " " + std::to_string(fs::file_size(Out / "spider.des")),
		"file " + (Out / "spider.gmb").string() + " " + std::to_string(fs::file_size(Out / "spider.gmb")),
		"file " + (Out / "spider.log").string() + " " + std::to_string(fs::file_size(Out / "spider.log"))};
	// Then the textures, in the order the files name them.
	for (const char* texture : {"wal67ar_small.jpg", "wal69ar_small.jpg", "SpiderTex.jpg", "drkwood2.jpg",
		"engineflare1.jpg"})
		expected.push_back("file " + (Out / texture).string() + " " + std::to_string(fs::file_size(Out / texture)));
	expected.push_back("log " + (Out / "spider.log").string());
	expected.push_back("exit 0");
	EXPECT_EQ(report, expected);

	// Cancelled: the reason, no files, no log.
	run = runHost({"--press", "back", "--json", Spider, (Out / "other.gmc").string()});
	EXPECT_EQ(run.Status, 3);
	report = readJson(run.Out, Temp.path());
	EXPECT_EQ(report, (std::vector<std::string>{
		"export " + (Out / "other.gmc").string() + " cancelled 3 gmc", "log None", "exit 3"}));
}

// Ctrl-C while a batch's exports are under way (their scene, a .ply cut in
// its header on which the importer loops, holds them in their import): the
// batch ends its workers, which remove their own temporary files, removes
// its reports' folder and ends by the interrupt; nothing is written.
TEST_F(CBatchTest, InterruptEndsTheWorkersAndLeavesNoTemporaryFiles)
{
	const fs::path scene = Temp.path() / "held.ply";
	std::ofstream(scene, std::ios::binary) << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nprop";
	interruptAfter(1500);
	const SHostRun run = runHost({"--batch", batchFile(scene.string() + "\t" + (Out / "a.gmc").string() + "\n"
		+ scene.string() + "\t" + (Out / "b.gmc").string() + "\n").string(), "-j", "2"});
	expectInterruptedWithoutTrace(run);
}
