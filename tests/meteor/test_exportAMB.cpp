// Bone animation (.amb) and the merging of action.amb.
#include "MeteorTestSupport.h"

#include "meteor/MeteorSkeleton.h"

#include <functional>
#include <sys/stat.h>

using namespace irr;
using namespace halvex_test;

namespace
{

// Five magic bytes BANIM, then four little-endian 32-bit ints (30, 6, frame count, 30): 5 + 16 =
// 21.
const size_t HeaderSize = 21;
// Two ints (-1, frame index), root position at 8, thirty 16-byte rotations from 20, then six
// 33-byte dummy blocks: 20 + 480 + 198 = 698.
const size_t RecordSize = 698;
// Offsets inside a record.
const size_t RootPosition = 8;
const size_t Rotations = 20;
const size_t Dummies = Rotations + 30 * 16;

// Example: bone 29 sits at 20 + 464 = 484 inside its record.
size_t rotationOf(s32 k) { return Rotations + 16 * static_cast<size_t>(k); }
// A dummy block is a 5-byte name, a 12-byte position at +5 and a 16-byte rotation at +17; dummy 5
// starts at 500 + 165 = 665.
size_t dummyOf(s32 n) { return Dummies + 33 * static_cast<size_t>(n); }

// An action file of frames records whose bytes follow a pattern that no
// writer would produce, so a copied body is recognisable.
std::string actionFile(s32 frames)
{
	// The header a merge source must carry: 30 bones, 6 dummies, the frame count, and 30 again.
	std::string s = "BANIM" + le32(30) + le32(6) + le32(frames) + le32(30);
	for (s32 f = 0; f < frames; ++f)
	{
		std::string record = le32(-1) + le32(f);
		for (size_t i = record.size(); i < RecordSize; ++i)
			record += static_cast<char>((f * 7 + i) & 0xFF);
		s += record;
	}
	return s;
}

class CExportAMBTest : public CMeteorTest
{
protected:
	std::string amb() const { return readFile(path("hero.amb")); }

	// ASSERT first so the le32 reads below never pass the end of a short file.
	void expectHeader(const std::string& file, s32 total)
	{
		ASSERT_GE(file.size(), HeaderSize);
		EXPECT_EQ(file.substr(0, 5), "BANIM");
		EXPECT_EQ(le32(file, 5), 30);
		EXPECT_EQ(le32(file, 9), 6);
		EXPECT_EQ(le32(file, 13), total);
		EXPECT_EQ(le32(file, 17), 30);
	}

	// The key values buildCharacter gives bone seed k at frame f.
	void expectRotation(const std::string& file, size_t at, f32 w, f32 x, f32 y, f32 z)
	{
		EXPECT_EQ(le32f(file, at), w) << "w at " << at;
		EXPECT_EQ(le32f(file, at + 4), x) << "x at " << at;
		EXPECT_EQ(le32f(file, at + 8), y) << "y at " << at;
		EXPECT_EQ(le32f(file, at + 12), z) << "z at " << at;
	}
	void expectKeyRotation(const std::string& file, size_t at, s32 seed, s32 f)
	{
		// buildCharacter keys rotation as set(0.25f * f, seed / 32, -0.5, 0.5); the file puts the
		// last of these, w = 0.5, first.
		expectRotation(file, at, 0.5f, 0.25f * f, seed / 32.f, -0.5f);
	}
	void expectKeyPosition(const std::string& file, size_t at, s32 seed, s32 f)
	{
		EXPECT_EQ(le32f(file, at), seed + 0.5f * f);
		EXPECT_EQ(le32f(file, at + 4), static_cast<f32>(f));
		EXPECT_EQ(le32f(file, at + 8), -static_cast<f32>(seed));
	}

	std::string mergePath() const { return Dir + "/action.amb"; }

	// The character with `frames` frames in Meteor coordinates; `merge`
	// asks for action.amb in front of its frames.
	void prepareCharacter(s32 frames, bool merge)
	{
		buildCharacter(Obj, frames);
		// Coordinate type 4; the Stops cases show types 0 and 2 refused and type 3 yields
		// identical records.
		Obj.CoordType = 4;
		Obj.MergeAction = merge;
	}
	// Maps the skeleton as the export does, then writes the animation.
	bool exportPrepared()
	{
		// mapMeteorBones runs first: it resolves Meteor indices to bones and writes the not-found
		// lines that later tests look for in the log.
		Obj.mapMeteorBones();
		return Obj.exportAMB();
	}
	bool exportCharacter(s32 frames, bool merge)
	{
		prepareCharacter(frames, merge);
		return exportPrepared();
	}
};

TEST_F(CExportAMBTest, MeteorCharacterMatchesGolden)
{
	ASSERT_TRUE(exportCharacter(2, false));

	// 21 + 2 * 698 = 1417 bytes.
	EXPECT_EQ(amb().size(), HeaderSize + 2 * RecordSize);
	expectMatchesGolden(path("hero.amb"), "character.amb");
	// The log goes to a file so it can be compared byte-exactly with its own golden.
	writeFile(path("hero.log"), closeLog());
	expectMatchesGolden(path("hero.log"), "character_amb.log");
}

TEST_F(CExportAMBTest, ZenthraCharacterWritesTheSameRecords)
{
	// The dummy blocks carry the fixed parent names in both systems.
	prepareCharacter(2, false);
	Obj.CoordType = 3;
	ASSERT_TRUE(exportPrepared());
	expectMatchesGolden(path("hero.amb"), "character.amb");
	EXPECT_NE(closeLog().find("Amb::Bone::Position+Rotation:  dummey id = 32  name=d_wpnL   parent name=bau_L_Hand\r\n"),
		std::string::npos);
}

struct SMergeCase
{
	const char* Name;
	// Makes the action file at the path (nothing: no merge file).
	std::function<void(const std::string& path)> Make;
	bool Used;
	// The case name also becomes the test's name.
	const char* Problem;   // after "merge file unusable: PATH: "; null: no such line
};

// An action file of `frames` records whose header then gets `at` set to `value`
// (at 0: none), cut or grown to `size` bytes (-1: as it is).
std::function<void(const std::string&)> action(s32 frames, size_t at = 0, s32 value = 0, s64 size = -1)
{
	// Captures by value, since the returned function runs after action has returned.
	return [=](const std::string& path) {
		std::string bytes = actionFile(frames);
		// Offset 0 is the magic, never a patched field, so 0 can stand for no patch.
		if (at)
			bytes.replace(at, 4, le32(value));
		if (size >= 0)
			bytes.resize(static_cast<size_t>(size), '\x01');
		writeFile(path, bytes);
	};
}

class CMergeFileTest : public CExportAMBTest, public ::testing::WithParamInterface<SMergeCase> {};

TEST_P(CMergeFileTest, MergesOnlyAFileOfTheLayoutWhoseSizeMatchesItsHeader)
{
	const SMergeCase c = GetParam();
	if (c.Make)
		c.Make(mergePath());
	// Read before exporting, so the check compares against the bytes the case wrote.
	const std::string merge = c.Used ? readFile(mergePath()) : std::string();
	ASSERT_TRUE(exportCharacter(2, true));

	const std::string file = amb();
	const std::string log = closeLog();
	EXPECT_EQ(Obj.MergeAction, c.Used);
	if (c.Used)
	{
		// Example ThreeRecords: body 3 * 698 = 2094, merged 3, output 21 + 2094 + 1396 bytes with
		// header total 5.
		const size_t body = merge.size() - HeaderSize;
		const s32 merged = static_cast<s32>(body / RecordSize);
		ASSERT_EQ(file.size(), HeaderSize + body + 2 * RecordSize);
		expectHeader(file, merged + 2);
		EXPECT_EQ(file.substr(HeaderSize, body), merge.substr(HeaderSize));
		// New records number their frames after the copied ones: merged, then merged + 1.
		EXPECT_EQ(le32(file, HeaderSize + body + 4), merged);
		EXPECT_EQ(le32(file, HeaderSize + body + RecordSize + 4), merged + 1);
		EXPECT_NE(log.find("Merge file: " + mergePath() + "\r\n"), std::string::npos) << log;
		return;
	}
	ASSERT_EQ(file.size(), HeaderSize + 2 * RecordSize);
	expectHeader(file, 2);
	// Without merging the first written record is frame 0.
	EXPECT_EQ(le32(file, HeaderSize + 4), 0);
	// Frame-sum lines are only logged when a merge file is used.
	EXPECT_EQ(log.find("frame sum"), std::string::npos) << log;
	if (!c.Problem)
	{
		EXPECT_NE(log.find("No merge file: ---> " + mergePath() + "\r\n"), std::string::npos) << log;
		return;
	}
	const std::string line = "merge file unusable: " + mergePath() + ": " + c.Problem;
	EXPECT_NE(log.find(line + "\r\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("No merge file"), std::string::npos) << log;
}

// Offsets given to action: 5 is the bone count, 9 the dummy count, 13 the frame count. A 0-byte
// file counts as absent, while a 21-byte header with zero frames merges.
INSTANTIATE_TEST_SUITE_P(Files, CMergeFileTest, ::testing::Values(
	SMergeCase{ "Missing", nullptr, false, nullptr },
	SMergeCase{ "Empty", action(0, 0, 0, 0), false, nullptr },
	SMergeCase{ "HeaderOnly", action(0), true, nullptr },
	SMergeCase{ "OneRecord", action(1), true, nullptr },
	SMergeCase{ "ThreeRecords", action(3), true, nullptr },
	SMergeCase{ "ShorterThanTheHeader", action(1, 0, 0, 20), false, "20 bytes, shorter than the 21-byte header" },
	SMergeCase{ "FiftyBytes", action(3, 0, 0, 50), false,
		"its header declares 3 frames, which take 2115 bytes, but it has 50" },
	SMergeCase{ "OneByteMore", action(1, 0, 0, 21 + 698 + 1), false,
		"its header declares 1 frames, which take 719 bytes, but it has 720" },
	SMergeCase{ "HugeFrameCount", action(1, 13, 2000000030, 21000), false,
		"its header declares 2000000030 frames (at most 200000)" },
	SMergeCase{ "NegativeFrameCount", action(1, 13, -1), false, "its header declares -1 frames (at most 200000)" },
	SMergeCase{ "TwentyNineBones", action(1, 5, 29), false, "its header says 29 bones and 6 dummies, not 30 and 6" },
	SMergeCase{ "NoDummies", action(1, 9, 0), false, "its header says 30 bones and 0 dummies, not 30 and 6" },
	SMergeCase{ "OtherMagic", [](const std::string& path) {
			std::string bytes = actionFile(1);
			// Only the first magic byte changes; sizes and counts stay valid, so the magic check
			// alone rejects it.
			bytes[0] = 'X';
			writeFile(path, bytes);
		}, false, "it does not begin with BANIM" },
	SMergeCase{ "Folder", [](const std::string& path) { std::filesystem::create_directory(path); },
		false, "a folder, not a file" },
	// A FIFO without a writer would block an export that opened it.
	SMergeCase{ "Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
		false, "not a regular file" }),
	[](const ::testing::TestParamInfo<SMergeCase>& info) { return std::string(info.param.Name); });

TEST(CheckMergeFile, RefusesEveryCutOfAValidFile)
{
	// Every prefix of a valid file but the whole is refused, and none is
	// read past its end (the sanitizer build watches).
	const std::string whole = actionFile(2);
	// actionFile(2) is 1417 bytes, so 1418 prefixes from empty to whole; only the whole is
	// accepted and the reason is empty exactly then.
	for (size_t n = 0; n <= whole.size(); ++n)
	{
		// A vector of exactly n bytes, so any read past its end shows up in a sanitizer build.
		const std::vector<u8> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
		core::stringc reason;
		const bool ok = checkMergeFile(bytes, reason);
		EXPECT_EQ(ok, n == whole.size()) << n;
		EXPECT_EQ(reason.empty(), ok) << n;
	}
}

// The export's base name: any other name, or "action" itself, whose output
// replaces the file it merges.
class CMergeBehindTest : public CExportAMBTest, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(CMergeBehindTest, NewFramesFollowTheMergedOnes)
{
	const std::string merge = actionFile(40);
	writeFile(mergePath(), merge);
	setBaseName(GetParam());
	// 40 merged frames plus 25 new gives 65.
	ASSERT_TRUE(exportCharacter(25, true));

	EXPECT_TRUE(Obj.MergeAction);
	// With base name action the output overwrites action.amb, the file being merged, yet still
	// starts with its 40 records.
	const std::string file = readFile(Dir + "/" + core::stringc(GetParam()).c_str() + ".amb");
	ASSERT_EQ(file.size(), HeaderSize + 65 * RecordSize);
	expectHeader(file, 65);
	EXPECT_EQ(file.substr(HeaderSize, 40 * RecordSize), merge.substr(HeaderSize));
	for (s32 f = 0; f < 25; ++f)
	{
		const size_t record = HeaderSize + (40 + f) * RecordSize;
		EXPECT_EQ(le32(file, record), -1);
		// The new frames are numbered 40 to 64.
		EXPECT_EQ(le32(file, record + 4), 40 + f);
		// Bone 29 with seed 29 shows the new records carry this character's keys.
		expectKeyRotation(file, record + rotationOf(29), 29, f);
	}
	const std::string log = closeLog();
	EXPECT_NE(log.find("Merge file: " + mergePath() + "\r\n"
		"Merge file's frame sum: 40\r\n"
		"Mesh file's frame sum: 25\r\n"
		"All file's frame sum: 65 = 40 + 25\r\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("No merge file"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Names, CMergeBehindTest, ::testing::Values(L"hero", L"action"),
	[](const ::testing::TestParamInfo<const wchar_t*>& info) { return std::string(core::stringc(info.param).c_str()); });

TEST_F(CExportAMBTest, NoFramesIsRefusedAlsoWithMerging)
{
	// A character without animation of its own would only copy the action
	// file; the export says so instead.
	writeFile(mergePath(), actionFile(40));
	const std::string earlier = actionFile(3);
	// An existing hero.amb must survive the refusal byte for byte.
	writeFile(path("hero.amb"), earlier);
	EXPECT_FALSE(exportCharacter(0, true));

	EXPECT_EQ(amb(), earlier);
	EXPECT_EQ(Obj.WriterReport.Outcome, COstrel::EOO_REFUSED);
	EXPECT_STREQ(Obj.WriterReport.Reason.c_str(), "the animation has no frames");
	EXPECT_NE(closeLog().find("Frame sum=0,  The animation has no frames,  stop exporting .amb .\r\n"),
		std::string::npos);
}

struct SStopCase
{
	const char* Name;
	s32 CoordType;
	bool WithBones;
	s32 Frames;
	// The expected log, checked as the whole of it.
	const char* Log;      // after the "No merge file" line
};

class CStopTest : public CExportAMBTest, public ::testing::WithParamInterface<SStopCase>
{
protected:
	void prepareCase(bool merge)
	{
		const SStopCase& c = GetParam();
		buildCharacter(Obj, c.Frames);
		// Emptying Bones gives the NoBones case.
		if (!c.WithBones)
			Obj.Model.Bones.clear();
		Obj.CoordType = c.CoordType;
		Obj.MergeAction = merge;
	}
};

TEST_P(CStopTest, FailedExportLeavesAnEarlierFileUntouched)
{
	const SStopCase c = GetParam();
	const std::string earlier = actionFile(3);
	writeFile(path("hero.amb"), earlier);
	prepareCase(true);

	// exportAMB is called without mapMeteorBones, so the log holds only what the export itself
	// writes.
	EXPECT_FALSE(Obj.exportAMB());
	EXPECT_EQ(amb(), earlier);
	// Asking to merge with no action.amb present clears MergeAction even though the export then
	// stops.
	EXPECT_FALSE(Obj.MergeAction);
	// The "No merge file" line comes first, so the merge lookup runs before the coordinate, bone
	// and frame checks.
	EXPECT_EQ(closeLog(), "No merge file: ---> " + mergePath() + "\r\n" + c.Log);
}

TEST_P(CStopTest, FailedExportCreatesNoFile)
{
	const SStopCase c = GetParam();
	prepareCase(false);

	EXPECT_FALSE(Obj.exportAMB());
	EXPECT_FALSE(fileExists(path("hero.amb")));
	EXPECT_EQ(closeLog(), c.Log);
}

INSTANTIATE_TEST_SUITE_P(Stops, CStopTest, ::testing::Values(
	SStopCase{ "Max", 0, true, 2, "Not choose the Meteor or Irrlicht system, stop exporting .amb .\r\n" },
	SStopCase{ "OpenGL", 2, true, 2, "Not choose the Meteor or Irrlicht system, stop exporting .amb .\r\n" },
	SStopCase{ "NoBones", 4, false, 2,
		"Bones sum=0,  This mesh can't be used for Meteor which needs 36 bones.\r\n"
		"Bones sum=0,  Has no bones,  stop exporting .amb .\r\n" },
	SStopCase{ "NoFrames", 4, true, 0,
		"Frame sum=0,  The animation has no frames,  stop exporting .amb .\r\n" }),
	[](const ::testing::TestParamInfo<SStopCase>& info) { return std::string(info.param.Name); });

TEST_F(CExportAMBTest, UncreatableFileFailsLoggedWithoutSettingChange)
{
	// A subfolder that does not exist, so creating hero.amb fails.
	Obj.Params.OutputDir = core::stringw((Dir + "/missing/").c_str());
	prepareCharacter(2, true);
	// Starts the log afresh so only this export's lines are inspected.
	openLog();

	EXPECT_FALSE(exportPrepared());
	// MergeAction stays set even with no action.amb here, unlike the Missing merge case.
	EXPECT_TRUE(Obj.MergeAction);
	EXPECT_EQ(Obj.WriterReport.Outcome, COstrel::EOO_COMMIT_FAILED);
	EXPECT_STREQ(Obj.WriterReport.Reason.c_str(), "No such file or directory");
	const std::string log = closeLog();
	EXPECT_NE(log.find("Cannot write " + Dir + "/missing/hero.amb: No such file or directory\r\n"),
		std::string::npos) << log;
}

struct SMissingCase
{
	const char* Name;
	std::vector<const char*> Removed;
};

class CMissingBoneTest : public CExportAMBTest, public ::testing::WithParamInterface<SMissingCase> {};

TEST_P(CMissingBoneTest, RecordsKeepTheirSizeWithIdentityPlaceholders)
{
	const SMissingCase c = GetParam();
	prepareCharacter(2, false);
	for (const char* name : c.Removed)
		removeBone(Obj, name);
	ASSERT_TRUE(exportPrepared());

	const std::string file = amb();
	ASSERT_EQ(file.size(), HeaderSize + 2 * RecordSize);
	expectHeader(file, 2);
	for (s32 f = 0; f < 2; ++f)
	{
		const size_t record = HeaderSize + f * RecordSize;
		// The first int of each record is -1.
		EXPECT_EQ(le32(file, record + RecordSize - RecordSize), -1);
		EXPECT_EQ(le32(file, record + 4), f);
		for (s32 k = 0; k < 30; ++k)
		{
			// A negative result means Meteor index k has no bone; its slot then holds the identity
			// rotation (w 1, x y z 0), keeping the record at 698 bytes.
			const bool gone = findMeteorBone(Obj.Model.Bones, k) < 0;
			if (gone)
				expectRotation(file, record + rotationOf(k), 1.f, 0.f, 0.f, 0.f);
			else
				expectKeyRotation(file, record + rotationOf(k), k, f);
		}
		// Without the root bone the root position is written as zeros.
		if (findMeteorBone(Obj.Model.Bones, 0) < 0)
		{
			EXPECT_EQ(le32f(file, record + RootPosition), 0.f);
			EXPECT_EQ(le32f(file, record + RootPosition + 4), 0.f);
			EXPECT_EQ(le32f(file, record + RootPosition + 8), 0.f);
		}
		else
			expectKeyPosition(file, record + RootPosition, 0, f);
		// The dummies still sit at their fixed place.
		EXPECT_EQ(file.substr(record + dummyOf(5), 5), std::string("b25\0\0", 5));
		expectKeyPosition(file, record + dummyOf(5) + 5, 35, f);
	}
}

INSTANTIATE_TEST_SUITE_P(Skeletons, CMissingBoneTest, ::testing::Values(
	SMissingCase{ "NoRoot", { "b" } },
	SMissingCase{ "NoNeck", { "bau_Neck" } },
	SMissingCase{ "NoRootNeckOrFinger", { "b", "bau_Neck", "bbu_R_Finger11" } }),
	[](const ::testing::TestParamInfo<SMissingCase>& info) { return std::string(info.param.Name); });

TEST_F(CExportAMBTest, MissingRootAndNeckAreLoggedOnlyByTheMapping)
{
	prepareCharacter(1, false);
	removeBone(Obj, "b");
	removeBone(Obj, "bau_Neck");
	ASSERT_TRUE(exportPrepared());
	const std::string log = closeLog();
	EXPECT_NE(log.find("Bone: b ---> not found.\r\nBone: bau_Neck ---> not found.\r\n"
		"Bones sum=35,  This mesh can't be used for Meteor which needs 36 bones.\r\n"
		"Amb::Bone::Rotation:   normal id = 1  name=bad_Pelvis   parent name=b\r\n"), std::string::npos) << log;
	// No position line is written, because the root is gone; the missing neck (index 12) gets no
	// rotation line.
	EXPECT_EQ(log.find("Amb::Bone::Position:"), std::string::npos);
	EXPECT_EQ(log.find("normal id = 12 "), std::string::npos);
}

TEST_F(CExportAMBTest, MissingDummyTakesTheKeysOfTheFirstBone)
{
	prepareCharacter(2, false);
	removeBone(Obj, "d_top");
	removeBone(Obj, "Bip01_Footsteps");
	// The first element of Bones, not the root, lends its keys.
	COstrel::SBone first = Obj.Model.Bones[5];
	Obj.Model.Bones.erase(5);
	Obj.Model.Bones.insert(first, 0);
	ASSERT_TRUE(exportPrepared());

	const std::string file = amb();
	ASSERT_EQ(file.size(), HeaderSize + 2 * RecordSize);
	for (s32 f = 0; f < 2; ++f)
	{
		// Dummy 1 of frame f: 21 + f * 698 + 533.
		const size_t dummy = HeaderSize + f * RecordSize + dummyOf(1);
		EXPECT_EQ(file.substr(dummy, 5), std::string("b13\0\0", 5));
		expectKeyPosition(file, dummy + 5, 5, f);
		expectKeyRotation(file, dummy + 17, 5, f);
	}
	const std::string log = closeLog();
	EXPECT_NE(log.find("Bones sum=35,  This mesh can't be used for Meteor which needs 36 bones.\r\n"), std::string::npos) << log;
	EXPECT_NE(log.find(
		"Amb::Bone::Position+Rotation:  dummey id = 30  name=d_base   parent name=NULL\r\n"
		"Bones id=31, parent is: b13 --------> not found.\r\n"
		"Amb::Bone::Position+Rotation:  dummey id = 5  name=bad_L_Foot   parent name=bad_L_Calf\r\n"
		"Amb::Bone::Position+Rotation:  dummey id = 32  name=d_wpnL   parent name=d3\r\n"), std::string::npos) << log;
}

} // namespace
