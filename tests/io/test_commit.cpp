// The commit of output files: whatever fails while a file is written, the
// file of that name the user already had stays byte for byte, no temporary
// file is left behind, and the failure is logged with the path and reason.
#include "core/COstrel.h"
#include "io/CommitFile.h"
#include "meteor/MeteorTestSupport.h"
#include "support/FaultyCommitOps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <vector>

using namespace irr;
using namespace halvex_test;

namespace
{

namespace fs = std::filesystem;

// Names and contents of every file of a folder.
std::map<std::string, std::string> folderContents(const std::string& dir)
{
	// Keyed by file name, so comparisons ignore directory order, and any temporary file left
	// behind shows up as an extra entry.
	std::map<std::string, std::string> files;
	for (const fs::directory_entry& e : fs::directory_iterator(dir))
		files[e.path().filename().string()] = readFile(e.path().string());
	return files;
}

// Deterministic bytes: 7, 38, 69, …. Since 31 is odd, every byte value, '\0' included, appears
// once in each run of 256.
std::string pattern(size_t size)
{
	std::string s(size, '\0');
	for (size_t i = 0; i < size; ++i)
		s[i] = static_cast<char>((i * 31 + 7) & 0xFF);
	return s;
}

// ---- the commit of one file ------------------------------------------------

struct SCommitCase
{
	const char* Name;
	// Fault is the failure injected into the commit; Size is the length of the data written.
	SCommitFault Fault;
	size_t Size;
	const char* Reason;        // null: the commit succeeds
};

class CommitFile : public CMeteorTest, public ::testing::WithParamInterface<SCommitCase> {};

TEST_P(CommitFile, ReplacesTheFileWholeOrLeavesItAsItWas)
{
	const SCommitCase& c = GetParam();
	const std::string target = path("out.bin");
	// "earlier" is the content the user already had, which must survive any failure.
	writeFile(target, "earlier");
	const std::string bytes = pattern(c.Size);

	io::SCommitResult result;
	{
		// The block ends the injector's lifetime before the folder is read back.
		CFaultyCommitOps faults(c.Fault);
		result = io::commitFile(target.c_str(), bytes.data(), bytes.size());
	}

	const std::map<std::string, std::string> after = folderContents(Dir);
	// One file either way: the target, with no temporary file beside it.
	ASSERT_EQ(after.size(), 1u) << "a temporary file remains beside " << target;
	if (!c.Reason)
	{
		EXPECT_TRUE(result.Ok) << result.Reason.c_str();
		// Success takes exactly one rename.
		EXPECT_EQ(result.Renamed, 1u);
		EXPECT_TRUE(after.at("out.bin") == bytes);
		return;
	}
	EXPECT_FALSE(result.Ok);
	EXPECT_EQ(result.Renamed, 0u);
	EXPECT_STREQ(result.FailedPath.c_str(), target.c_str());
	EXPECT_STREQ(result.Reason.c_str(), c.Reason);
	// On failure the earlier content stays byte for byte.
	EXPECT_EQ(after.at("out.bin"), "earlier");
}

// Fields are filled in by position. The "Whole" case below shows that -1 for writeLimit and
// failRename, 0 short writes and no sync or close failure let the commit succeed.
SCommitFault fault(long writeLimit, long shortWrites, bool failSync, bool failClose, int failRename)
{
	SCommitFault f;
	f.WriteLimit = writeLimit;
	f.ShortWrites = shortWrites;
	f.FailSync = failSync;
	f.FailClose = failClose;
	f.FailRenameAt = failRename;
	return f;
}

// A write limit of 0 fails the first write. FailRenameAt 0 fails the first rename. Reasons are the
// strerror texts of ENOSPC and EIO. An empty file must still replace the earlier one.
INSTANTIATE_TEST_SUITE_P(Faults, CommitFile, ::testing::Values(
	SCommitCase{ "Whole", fault(-1, 0, false, false, -1), 200000, nullptr },
	SCommitCase{ "Empty", fault(-1, 0, false, false, -1), 0, nullptr },
	SCommitCase{ "ShortWritesAreContinued", fault(-1, 7, false, false, -1), 70000, nullptr },
	SCommitCase{ "FirstWriteFails", fault(0, 0, false, false, -1), 10, "No space left on device" },
	SCommitCase{ "WriteFailsAfterABlock", fault(65536, 0, false, false, -1), 200000, "No space left on device" },
	SCommitCase{ "FlushToDiskFails", fault(-1, 0, true, false, -1), 100, "Input/output error" },
	SCommitCase{ "CloseFails", fault(-1, 0, false, true, -1), 100, "Input/output error" },
	SCommitCase{ "RenameFails", fault(-1, 0, false, false, 0), 100, "Input/output error" }),
	[](const ::testing::TestParamInfo<SCommitCase>& info) { return std::string(info.param.Name); });

TEST_F(CMeteorTest, CommittedFileHasTheUsualPermissions)
{
	// With umask 022 a new file gets 0666 & ~022 = 0644. The old mask is restored before any
	// assertion can leave the test.
	const mode_t mask = umask(022);
	const std::string target = path("new.bin");
	const io::SCommitResult result = io::commitFile(target.c_str(), "x", 1);
	umask(mask);
	ASSERT_TRUE(result.Ok);
	struct stat st;
	ASSERT_EQ(stat(target.c_str(), &st), 0);
	// Not the private mode of a temporary file: what creating it would give.
	EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(CMeteorTest, CommitIntoAMissingFolderCreatesNothing)
{
	const std::string target = path("missing/out.bin");
	const io::SCommitResult result = io::commitFile(target.c_str(), "x", 1);
	EXPECT_FALSE(result.Ok);
	// The target's folder is not created, and the reason is the ENOENT text.
	EXPECT_STREQ(result.Reason.c_str(), "No such file or directory");
	// Nothing at all appears in the test folder.
	EXPECT_TRUE(folderContents(Dir).empty());
}

// ---- every output of an export ----------------------------------------------

struct SOutputCase
{
	const char* Name;
	// Run starts the export, and Report is a pointer to the member, WriterReport or
	// SettingsReport, that this output fills.
	std::vector<std::string> Files;          // in the order of the set
	std::function<bool(COstrel&)> Run;
	COstrel::SOutputReport COstrel::*Report;
};

struct SFaultCase
{
	const char* Name;
	bool LastFileOnly;                       // the fault hits the last file of the set
	SCommitFault Fault;
	const char* Reason;
};

class OutputCommit : public CMeteorTest,
	public ::testing::WithParamInterface<std::tuple<SOutputCase, SFaultCase>>
{
protected:
	void SetUp() override
	{
		CMeteorTest::SetUp();
		// The settings file goes into the test folder, so saveSettings writes where the folder is
		// checked.
		Obj.Params.SettingsPath = core::stringw(path("HalvexExporter.xml").c_str());
		buildCharacter(Obj, 2);
		Obj.CoordType = ECT_METEOR;
		Obj.MergeAction = false;
		Obj.mapMeteorBones();
		// Opened before the export so closeLog returns what it wrote.
		openLog();
	}
};

TEST_P(OutputCommit, FailureKeepsEveryEarlierFileAndIsLogged)
{
	const SOutputCase& out = std::get<0>(GetParam());
	const SFaultCase& f = std::get<1>(GetParam());
	for (const std::string& name : out.Files)
		writeFile(path(name), "earlier " + name);
	const std::map<std::string, std::string> before = folderContents(Dir);
	// Without LastFileOnly the fault hits the set's first file. With it, Match limits the fault to
	// the last file's temporary ".name.tmp".
	const std::string failing = f.LastFileOnly ? out.Files.back() : out.Files.front();

	SCommitFault fault = f.Fault;
	if (f.LastFileOnly)
		fault.Match = "/." + out.Files.back() + ".tmp";
	bool ok;
	{
		CFaultyCommitOps faults(fault);
		ok = out.Run(Obj);
	}

	EXPECT_FALSE(ok);
	// Even when only the last file fails, every earlier file is unchanged and Written is empty: no
	// file of the set is renamed into place before all of them are written.
	EXPECT_EQ(folderContents(Dir), before);
	const COstrel::SOutputReport& report = Obj.*out.Report;
	EXPECT_EQ(report.Outcome, COstrel::EOO_COMMIT_FAILED);
	EXPECT_STREQ(report.FailedPath.c_str(), path(failing).c_str());
	EXPECT_STREQ(report.Reason.c_str(), f.Reason);
	EXPECT_EQ(report.Written.size(), 0u);
	const std::string log = closeLog();
	// The log line names the failing path and the reason and ends in CRLF.
	EXPECT_NE(log.find("Cannot write " + path(failing) + ": " + f.Reason + "\r\n"), std::string::npos) << log;
}

class OutputReplace : public OutputCommit {};

TEST_P(OutputReplace, WithoutFaultsEveryFileIsReplaced)
{
	const SOutputCase& out = std::get<0>(GetParam());
	for (const std::string& name : out.Files)
		writeFile(path(name), "earlier " + name);

	ASSERT_TRUE(out.Run(Obj));

	const COstrel::SOutputReport& report = Obj.*out.Report;
	EXPECT_EQ(report.Outcome, COstrel::EOO_WRITTEN);
	ASSERT_EQ(report.Written.size(), out.Files.size());
	const std::map<std::string, std::string> after = folderContents(Dir);
	EXPECT_EQ(after.size(), out.Files.size());
	for (size_t i = 0; i < out.Files.size(); ++i)
	{
		// Written lists the paths in the order of the set, and each file's content has changed.
		EXPECT_STREQ(report.Written[static_cast<u32>(i)].c_str(), path(out.Files[i]).c_str());
		EXPECT_NE(after.at(out.Files[i]), "earlier " + out.Files[i]);
	}
}

const SOutputCase OutputCases[] = {
	{ "ANT", { "hero.ant" }, [](COstrel& o) { return o.exportANT(); }, &COstrel::WriterReport },
	{ "SKC", { "hero.amb", "hero.skc", "hero.bnc" }, [](COstrel& o) { return o.exportSKC(); }, &COstrel::WriterReport },
	{ "GMC", { "hero.gmc", "hero.des" }, [](COstrel& o) { return o.exportGMC(); }, &COstrel::WriterReport },
	{ "GMB", { "hero.gmb", "hero.des" }, [](COstrel& o) { return o.exportGMB(); }, &COstrel::WriterReport },
	{ "AMB", { "hero.amb" }, [](COstrel& o) { return o.exportAMB(); }, &COstrel::WriterReport },
	{ "Settings", { "HalvexExporter.xml" }, [](COstrel& o) { return o.saveSettings(); }, &COstrel::SettingsReport },
};

const SFaultCase FaultCases[] = {
	{ "DiskFullAtOnce", false, fault(0, 0, false, false, -1), "No space left on device" },
	{ "DiskFullInTheLastFile", true, fault(20, 0, false, false, -1), "No space left on device" },
	{ "CloseFails", true, fault(-1, 0, false, true, -1), "Input/output error" },
};

// This test never reads its fault case, so FaultCases[0] only fills the tuple.
INSTANTIATE_TEST_SUITE_P(Outputs, OutputReplace,
	::testing::Combine(::testing::ValuesIn(OutputCases), ::testing::Values(FaultCases[0])),
	[](const ::testing::TestParamInfo<std::tuple<SOutputCase, SFaultCase>>& info)
	{
		return std::string(std::get<0>(info.param).Name);
	});

// Six outputs times three faults give 18 cases, named output_fault.
INSTANTIATE_TEST_SUITE_P(Outputs, OutputCommit,
	::testing::Combine(::testing::ValuesIn(OutputCases), ::testing::ValuesIn(FaultCases)),
	[](const ::testing::TestParamInfo<std::tuple<SOutputCase, SFaultCase>>& info)
	{
		return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
	});

TEST_F(CMeteorTest, RenameFailingMidwayKeepsTheFilesAlreadyInPlaceAndSaysSo)
{
	buildCharacter(Obj, 2);
	Obj.CoordType = ECT_METEOR;
	Obj.MergeAction = false;
	Obj.mapMeteorBones();
	openLog();
	for (const char* name : { "hero.amb", "hero.skc", "hero.bnc" })
		writeFile(path(name), std::string("earlier ") + name);

	bool ok;
	{
		// FailRenameAt 1 lets the first rename, hero.amb, through and fails the second, hero.skc.
		CFaultyCommitOps faults(fault(-1, 0, false, false, 1));
		ok = Obj.exportSKC();
	}

	EXPECT_FALSE(ok);
	const std::map<std::string, std::string> after = folderContents(Dir);
	ASSERT_EQ(after.size(), 3u);
	// The new animation stays in place, as its "BANIM" start shows, while skc and bnc keep their
	// old bytes.
	EXPECT_EQ(after.at("hero.amb").substr(0, 5), "BANIM");
	EXPECT_EQ(after.at("hero.skc"), "earlier hero.skc");
	EXPECT_EQ(after.at("hero.bnc"), "earlier hero.bnc");
	ASSERT_EQ(Obj.WriterReport.Written.size(), 1u);
	EXPECT_STREQ(Obj.WriterReport.Written[0].c_str(), path("hero.amb").c_str());
	const std::string log = closeLog();
	const std::string tail = "Cannot write " + path("hero.skc") + ": Input/output error\r\n"
		"Written before the failure: " + path("hero.amb") + "\r\n";
	ASSERT_GE(log.size(), tail.size());
	// The log ends with the failure, then the list of files already replaced.
	EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

// The animation is rendered straight into its temporary file: when the
// writer refuses (here: a character without bones) that file goes, and the
// files of the set the user had stay as they were.
class RefusedAnimation : public CMeteorTest, public ::testing::WithParamInterface<SOutputCase> {};

TEST_P(RefusedAnimation, LeavesTheFolderAsItWas)
{
	const SOutputCase& out = GetParam();
	buildCharacter(Obj, 2);
	Obj.CoordType = ECT_METEOR;
	Obj.MergeAction = false;
	// Without bones the writer refuses the animation.
	Obj.Model.Bones.clear();
	openLog();
	for (const std::string& name : out.Files)
		writeFile(path(name), "earlier " + name);
	const std::map<std::string, std::string> before = folderContents(Dir);

	EXPECT_FALSE(out.Run(Obj));

	EXPECT_EQ(folderContents(Dir), before);
	EXPECT_EQ(Obj.WriterReport.Outcome, COstrel::EOO_REFUSED);
	EXPECT_EQ(Obj.WriterReport.Written.size(), 0u);
}

// Of the outputs, only SKC and AMB write the animation.
INSTANTIATE_TEST_SUITE_P(Outputs, RefusedAnimation, ::testing::Values(OutputCases[1], OutputCases[4]),
	[](const ::testing::TestParamInfo<SOutputCase>& info) { return std::string(info.param.Name); });

TEST_F(CMeteorTest, AnActionExportThatCannotBeWrittenKeepsTheActionFile)
{
	// Exported as "action" with merging on, the animation is its own merge
	// source: a failed commit must not cost the user the frames it held.
	const std::string action = "BANIM" + le32(30) + le32(6) + le32(1) + le32(30) + pattern(698);
	writeFile(path("action.amb"), action);
	setBaseName(L"action");
	buildCharacter(Obj, 2);
	Obj.CoordType = ECT_METEOR;
	Obj.MergeAction = true;
	Obj.mapMeteorBones();
	openLog();

	bool ok;
	{
		// A 100-byte write limit fails the commit of action.amb itself.
		CFaultyCommitOps faults(fault(100, 0, false, false, -1));
		ok = Obj.exportSKC();
	}

	EXPECT_FALSE(ok);
	EXPECT_EQ(readFile(path("action.amb")), action);
	EXPECT_TRUE(Obj.MergeAction);
	// The failed commit leaves action.amb alone in the folder, with no temporary file.
	EXPECT_EQ(folderContents(Dir).size(), 1u);
	EXPECT_NE(closeLog().find("Cannot write " + path("action.amb") + ": No space left on device\r\n"),
		std::string::npos);
}

// ---- a real full disk ----------------------------------------------------------

class FullDisk : public CMeteorTest
{
protected:
	void SetUp() override
	{
		CMeteorTest::SetUp();
		// A 128 KiB tmpfs gives a real full-disk error. Without the rights to mount it, the test
		// is skipped.
		Mount = path("disk");
		fs::create_directory(Mount);
		if (mount("tmpfs", Mount.c_str(), "tmpfs", 0, "size=128k") != 0)
			GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
				<< "); the full-disk test needs root";
		Mounted = true;
		// Exports go into the small disk.
		Obj.Params.OutputDir = core::stringw((Mount + "/").c_str());
	}
	void TearDown() override
	{
		if (Mounted)
			umount2(Mount.c_str(), MNT_DETACH);
		CMeteorTest::TearDown();
	}

	std::string Mount;
	bool Mounted = false;
};

TEST_F(FullDisk, ExportOverAnEarlierExportLeavesItIntact)
{
	buildCharacter(Obj, 2);
	Obj.CoordType = ECT_METEOR;
	Obj.MergeAction = false;
	Obj.mapMeteorBones();
	ASSERT_TRUE(Obj.exportSKC());
	const std::map<std::string, std::string> earlier = folderContents(Mount);
	ASSERT_EQ(earlier.size(), 3u);

	// Fill what is left of the disk but a few blocks.
	{
		const std::string block(4096, 'f');
		std::FILE* filler = std::fopen((Mount + "/filler").c_str(), "wb");
		ASSERT_NE(filler, nullptr);
		// Writes and flushes 4096-byte blocks until one fails, which fills the disk.
		while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0)
		{
		}
		std::fclose(filler);
		const std::string filled = readFile(Mount + "/filler");
		// Shrinking the filler by three blocks leaves about 12 KiB free, or frees the whole filler
		// if it is smaller than that.
		fs::resize_file(Mount + "/filler", filled.size() > 3 * block.size() ? filled.size() - 3 * block.size() : 0);
	}

	// The new animation is far larger than the room left.
	Obj.Model.Bones.clear();
	Obj.Model.Materials.clear();
	Obj.Model.Verts.clear();
	Obj.Model.Faces.clear();
	buildCharacter(Obj, 120);
	Obj.mapMeteorBones();
	openLog();
	EXPECT_FALSE(Obj.exportSKC());

	std::map<std::string, std::string> after = folderContents(Mount);
	// The filler is the only file expected to differ; the earlier export must match byte for byte.
	after.erase("filler");
	EXPECT_EQ(after, earlier);
	EXPECT_STREQ(Obj.WriterReport.Reason.c_str(), "No space left on device");
	EXPECT_NE(closeLog().find("Cannot write " + Mount + "/hero.amb: No space left on device\r\n"),
		std::string::npos);
}

} // namespace
