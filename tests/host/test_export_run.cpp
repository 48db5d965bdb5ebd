// The export run's steps, the batch's collection and the whole-file reader,
// without an X server: each step on a small private root.
#include "host/E2eRigSupport.h"

#include "host/BatchRun.h"
#include "host/ExportRun.h"
#include "host/ReadWholeFile.h"

#include "host/ImportGuard.h"
#include "io/CommitFile.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace halvex_test;
using namespace halvex;

namespace
{

const std::string MissingThree = "3 of the 36 Meteor bones are not in the scene (see the log)";

class CExportRunTest : public CE2eRigTest
{
protected:
	// An export without prompts of `scene` to `output`, in the private root.
	SHostOptions unattended(const std::string& scene, const std::string& output) const
	{
		SHostOptions options;
		options.Root = Root.string();
		options.SuppressPrompts = true;
		options.Scene = scene;
		options.Output = output;
		return options;
	}

	SRunContext Context;
};

} // namespace

// A root without the plug-in ends the run before anything else, as a usage
// error that names the file it looked for and the option to fix.
TEST_F(CExportRunTest, PluginNotFoundIsAUsageError)
{
	fs::remove_all(Plugins);
	SExportResult result;
	CExportRun run(unattended(Example, (Out / "hero.skc").string()), Context, result);
	EXPECT_FALSE(run.findPlugin());
	EXPECT_EQ(result.Exit, ExitUsage);
	EXPECT_EQ(result.Reason, (Plugins / "HalvexExporter-64.dle").string() + ": plug-in not found (check --root)");
	// The whole run stops there too, and its result names the export.
	SExportResult whole;
	EXPECT_EQ(exportOne(unattended(Example, (Out / "hero.skc").string()), Context, whole), ExitUsage);
	EXPECT_EQ(whole.Reason, result.Reason);
	EXPECT_EQ(whole.Scene, Example);
	EXPECT_TRUE(namesOf(Out).empty());
}

// A scene or an OUTPUT the export cannot use: refused with its reason, and
// nothing is written beside OUTPUT, not even a log.
TEST_F(CExportRunTest, RefusedInputsLeaveNothingBesideOutput)
{
	const fs::path folderScene = Temp.path() / "scene.gltf";
	fs::create_directories(folderScene);
	fs::create_directories(Out / "taken.skc");
	struct SCase
	{
		std::string Scene, Output, Reason;
	};
	const SCase cases[] = {
		{(Temp.path() / "missing.gltf").string(), (Out / "hero.skc").string(),
			(Temp.path() / "missing.gltf").string() + ": no such file"},
		{folderScene.string(), (Out / "hero.skc").string(),
			folderScene.string() + ": is a directory, not a scene file"},
		{Example, (Out / ".skc").string(), (Out / ".skc").string()
			+ ": the file name has no base name before its first point (the exported files are named BASE.skc,"
			" BASE.log, ...)"},
		{Example, (Out / "taken.skc").string(), (Out / "taken.skc").string()
			+ ": is a directory; OUTPUT names a file to write (BASE.skc, BASE.gmc, ...)"},
		{Example, (Out / "h\xff.skc").string(), (Out / "h\\xff.skc").string()
			+ ": the name is not valid UTF-8; the exported files would get another name (rename it in UTF-8)"},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Reason);
		SExportResult result;
		EXPECT_EQ(exportOne(unattended(c.Scene, c.Output), Context, result), ExitUsage);
		EXPECT_EQ(result.Reason, c.Reason);
		EXPECT_EQ(namesOf(Out), std::set<std::string>{"taken.skc"});
		EXPECT_FALSE(fs::exists(Plugins / "HalvexExporter.xml"));
	}
}

// The settings the window opens with: the root's for a run with the
// window; the project's defaults for OUTPUT's format without prompts,
// whatever the root saved; the command line's options over either; a
// fitted character's window on frame -1.
TEST_F(CExportRunTest, SettingsChoice)
{
	writeSettings(2, 1);
	struct SCase
	{
		const char* Name;
		bool SuppressPrompts;
		std::optional<int> ExportType, CoordType;
		bool Fit;
		int WantType, WantCoord, WantStart;
	};
	const SCase cases[] = {
		{"window: the root's", false, {}, {}, false, 2, 1, 0},
		{"window: the command line over the root's", false, FormatGmb, CoordMeteor, false, FormatGmb, CoordMeteor, 0},
		{"unattended: defaults", true, FormatSkin, {}, false, FormatSkin, unattendedSettings(FormatSkin).CoordType,
			unattendedSettings(FormatSkin).StartFrame},
		{"fitted: frame -1", true, FormatSkin, {}, true, FormatSkin, unattendedSettings(FormatSkin).CoordType, -1},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		SHostOptions options = unattended(Example, (Out / "hero.skc").string());
		options.SuppressPrompts = c.SuppressPrompts;
		options.Window.ExportType = c.ExportType;
		options.Window.CoordType = c.CoordType;
		if (c.Fit)
			options.Fit.Skeleton = "game.skc";
		SExportResult result;
		CExportRun run(options, Context, result);
		ASSERT_TRUE(run.findPlugin());
		ASSERT_TRUE(run.chooseSettings()) << result.Reason;
		const SSettings given = readSettings(run.settingsBytes());
		EXPECT_EQ(given.ExportType, c.WantType);
		EXPECT_EQ(given.CoordType, c.WantCoord);
		EXPECT_EQ(given.StartFrame, c.WantStart);
		EXPECT_EQ(run.openingSettings().StartFrame, c.WantStart);
		EXPECT_EQ(result.Format, FormatNames[c.WantType]);
	}
	// A --settings file that is not there is a usage error.
	SHostOptions options = unattended(Example, (Out / "hero.skc").string());
	options.Window.SettingsFile = (Temp.path() / "none.xml").string();
	SExportResult result;
	CExportRun run(options, Context, result);
	ASSERT_TRUE(run.findPlugin());
	EXPECT_FALSE(run.chooseSettings());
	EXPECT_EQ(result.Exit, ExitUsage);
	EXPECT_EQ(result.Reason, options.Window.SettingsFile + ": no such settings file");
}

// The problems the exporter reports: errors are the export's failures; the
// missing bones' count becomes a warning of the completed export only when
// it wrote its log, after the others; a log that merely holds the text the
// core logs for a missing bone warns of nothing.
TEST_F(CExportRunTest, MissingBonesComeFromTheProblemReport)
{
	const fs::path log = Out / "hero.log";
	std::ofstream(log, std::ios::binary) << "Bone: b ---> not found.\r\nBone: x ---> not found.\r\n";
	struct SCase
	{
		const char* Name;
		std::vector<maxsub::Host::Problem> Problems;
		bool LogWritten;
		std::vector<std::string> Warnings;
		std::vector<std::string> Failures;
	};
	const SCase cases[] = {
		{"a log alone", {}, true, {}, {}},
		{"the report", {{PROBLEM_WARNING, MissingThree}, {PROBLEM_WARNING, "other"}}, true,
			{"other", MissingThree}, {}},
		{"no log of this export", {{PROBLEM_WARNING, MissingThree}}, false, {}, {}},
		{"errors apart", {{PROBLEM_ERROR, "cannot write"}, {PROBLEM_WARNING, MissingThree}}, true, {MissingThree},
			{"cannot write"}},
		{"not the count's text", {{PROBLEM_WARNING, "3 of the 36 Meteor bones"}}, true,
			{"3 of the 36 Meteor bones"}, {}},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		SExportResult result;
		CExportRun run(unattended(Example, (Out / "hero.skc").string()), Context, result);
		if (c.LogWritten)
			result.Log = log.string();
		run.readProblems(c.Problems);
		run.addExportWarnings(run.openingSettings());
		EXPECT_EQ(result.Warnings, c.Warnings);
		EXPECT_EQ(run.failures(), c.Failures);
	}
}

TEST(MissingBonesIn, OnlyTheCountsText)
{
	const std::pair<std::string, int> cases[] = {
		{MissingThree, 3},
		{"36 of the 36 Meteor bones are not in the scene (see the log)", 36},
		{"0 of the 36 Meteor bones are not in the scene (see the log)", 0},
		{" of the 36 Meteor bones are not in the scene (see the log)", 0},
		{"x3 of the 36 Meteor bones are not in the scene (see the log)", 0},
		{"3 of the 36 Meteor bones are not in the scene", 0},
		{"99999999999 of the 36 Meteor bones are not in the scene (see the log)", 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(missingBonesIn(c.first), c.second) << c.first;
}

// A skeleton left with its own names, exported on the game's axes: the
// core's problem report gives the warning, its count the log's not-found
// lines.
TEST_F(CExportRunTest, MissingBonesWarningOfARealExport)
{
	const SHostRun run = runHost({"--suppress-prompts", "--json", "--coord", "zenthra", "--rig", "none",
		"--no-merge-action", fixture("biped"), (Out / "hero.skc").string()}, true, true);
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::string log = readFile(Out / "hero.log");
	int missing = 0;
	const std::string notFound = " ---> not found.\r\n";
	for (size_t at = log.find(notFound); at != std::string::npos; at = log.find(notFound, at + 1))
		++missing;
	ASSERT_GT(missing, 0) << log.substr(0, 600);
	const std::string warning = std::to_string(missing) + " of the 36 Meteor bones are not in the scene (see the log)";
	EXPECT_NE(run.Out.find("\"" + warning + "\""), std::string::npos) << run.Out;
	// The warning is the report's, not a line of standard error.
	EXPECT_EQ(run.Err.find(warning), std::string::npos) << run.Err;
}

// The whole-file reader: a missing file, an empty one, one larger than the
// reader's buffer, a folder.
TEST(ReadWholeFile, Sizes)
{
	TempDir temp;
	std::string bytes = "left over";
	EXPECT_FALSE(readWholeFile(temp.path() / "none", bytes));
	EXPECT_EQ(readWholeFile(temp.path() / "none"), "");
	std::ofstream(temp.path() / "empty", std::ios::binary).flush();
	EXPECT_TRUE(readWholeFile(temp.path() / "empty", bytes));
	EXPECT_EQ(bytes, "");
	std::string large(200003, '\0');
	for (size_t i = 0; i < large.size(); ++i)
		large[i] = static_cast<char>(i * 7 + i / 251);
	std::ofstream(temp.path() / "large", std::ios::binary) << large;
	EXPECT_EQ(readWholeFile(temp.path() / "large"), large);
	EXPECT_FALSE(readWholeFile(temp.path(), bytes));
	EXPECT_EQ(readWholeFile(temp.path()), "");
}

// A batch's lines: comments and blank lines skipped, bad lines reported
// alone with their line number, the good ones run and collected from their
// workers in line order; a worker is watched as a contained run: a crash
// before its import is a damaged scene, one after it a stopped export, an
// import past its time limit is ended, and the temporary files a worker
// left are removed.
TEST_F(CExportRunTest, BatchLinesAndCollection)
{
	const fs::path batch = Temp.path() / "exports.txt";
	const fs::path left = Out / ".left.tmp";
	std::ofstream(batch, std::ios::binary)
		<< "# the character\n"
		<< "\n"
		<< Example << "\t" << (Out / "a.skc").string() << "\n"
		<< Example << "\t" << (Out / "a.bnc").string() << "\n"
		<< std::string("x\0y", 3) << "\t" << (Out / "b.gmc").string() << "\n"
		<< Example << "\t" << (Out / "c.gmb").string() << "\n"
		<< Example << "\t" << (Out / "crash.gmb").string() << "\n"
		<< Example << "\t" << (Out / "stop.gmb").string() << "\n"
		<< Example << "\t" << (Out / "hang.gmb").string() << "\t--import-timeout 1\n";
	SHostOptions options;
	options.Root = Root.string();
	options.Batch = batch.string();
	std::vector<SExportResult> results;
	int exit = -1;
	std::string error;
	// Each worker gives what its export would: a warning and its output;
	// or it dies.
	const auto worker = [&left](const SHostOptions& one, const std::string& runFolder, SExportResult& r) {
		const std::string name = fs::path(one.Output).filename().string();
		if (name == "crash.gmb")
		{
			// A temporary file, listed as a commit lists its own.
			std::ofstream(left) << "half";
			std::ofstream(std::getenv(irr::io::TemporaryListVariable), std::ios::app) << left.string() << "\n";
			// Killed outright: a sanitizer's handler turns a SIGSEGV into an exit.
			raise(SIGKILL);
		}
		if (name == "hang.gmb")
			sleep(60);
		halvex::importFinished();
		if (name == "stop.gmb")
			raise(SIGABRT);
		r.Warnings.push_back("ran " + name + (fs::is_directory(runFolder) ? " in its folder" : ""));
		r.Format = one.SuppressPrompts ? "unattended" : "window";
		return 0;
	};
	const auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(runBatch(options, results, exit, error, worker)) << error;
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
	ASSERT_EQ(results.size(), 7u);
	EXPECT_EQ(results[0].Exit, ExitExported);
	EXPECT_EQ(results[0].Warnings, std::vector<std::string>{"ran a.skc in its folder"});
	EXPECT_EQ(results[0].Format, "unattended");
	EXPECT_EQ(results[0].Output, (Out / "a.skc").string());
	EXPECT_EQ(results[1].Exit, ExitUsage);
	EXPECT_EQ(results[1].Reason, batch.string() + ":4: " + (Out / "a.bnc").string()
		+ " writes the same files as line 3");
	EXPECT_EQ(results[1].Format, "skin");
	EXPECT_EQ(results[2].Exit, ExitUsage);
	EXPECT_EQ(results[2].Reason, batch.string() + ":5: a NUL byte in the line; no file name holds one");
	EXPECT_EQ(results[3].Warnings, std::vector<std::string>{"ran c.gmb in its folder"});
	EXPECT_EQ(results[4].Exit, ExitUsage);
	EXPECT_EQ(results[4].Reason, std::string(Example) + ": the importer crashed on this file (signal "
		+ std::to_string(SIGKILL) + "): the file is probably damaged");
	EXPECT_FALSE(fs::exists(left));
	EXPECT_EQ(results[5].Exit, ExitFailed);
	EXPECT_EQ(results[5].Reason.rfind("the export stopped on signal " + std::to_string(SIGABRT), 0), 0u)
		<< results[5].Reason;
	EXPECT_EQ(results[6].Exit, ExitUsage);
	EXPECT_EQ(results[6].Reason, std::string(Example) + ": the importer did not finish within 1 seconds: the file"
		" is probably damaged");
	EXPECT_EQ(exit, ExitUsage);

	// A batch of nothing to export, and one that is not there.
	std::ofstream(batch, std::ios::binary | std::ios::trunc) << "# nothing\n\n";
	results.clear();
	EXPECT_FALSE(runBatch(options, results, exit, error, worker));
	EXPECT_EQ(error, batch.string() + ": no exports in the batch file");
	options.Batch = (Temp.path() / "none.txt").string();
	EXPECT_FALSE(runBatch(options, results, exit, error, worker));
	EXPECT_EQ(error, options.Batch + ": no such batch file");
}
