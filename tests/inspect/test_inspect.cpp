// halvex-inspect: summary lines, the verbose skeleton tree and frame range,
// the stop at the first layout error, checks between files of one base
// name, JSON for scripts, and usage errors.
#include "inspect/Inspect.h"

#include "reader/SampleFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

using namespace halvex_test;

namespace
{

// put writes bytes into the test's own temporary folder and returns the full path. run calls
// runInspect on string streams and keeps stdout and stderr in Out and Err, so each check reads the
// latest run.
class InspectTest : public ::testing::Test
{
protected:
	std::string put(const std::string& name, const std::string& bytes)
	{
		const std::string path = (Dir.path() / name).string();
		writeFile(path, bytes);
		return path;
	}

	int run(const std::vector<std::string>& args)
	{
		std::ostringstream out, err;
		const int status = irr::inspect::runInspect(args, out, err);
		Out = out.str();
		Err = err.str();
		return status;
	}

	TempDir Dir;
	std::string Out, Err;
};

TEST_F(InspectTest, OneSummaryLinePerFile)
{
	const std::string skc = put("hero.skc", replaced(skinText(), "17 0.750000 25", "13 0.750000 0"));
	const std::string bnc = put("hero.bnc", skeletonText(false));
	const std::string amb = put("hero.amb", animationBytes(4));
	const std::string gmb = put("hero.gmb", binaryGeometryBytes());
	const std::string des = put("hero.des", descriptionText());
	const std::string log = put("hero.log", "Exporting start\r\n");
	// The PNG is no game file: it gets no summary line and is listed on the last, skipped line.
	const std::string png = put("hero.preview.png", "\x89PNG");
	// Created but never passed on the command line, yet the character line still finds this
	// texture beside the files.
	put("hero skin.jpg", "");
	// The PNG sits among the arguments, but the per-file lines below keep argument order without
	// it.
	ASSERT_EQ(run({ skc, bnc, amb, png, gmb, des, log }), 0) << Err;
	EXPECT_EQ(Err, "");
	// The warning is indented under its file's line and goes to Out, not Err, and the status stays
	// 0. The character line merges every file with base name "hero".
	EXPECT_EQ(Out,
		skc + ": skin, 3 vertices, 1 faces, 1 materials, 1 textures\n" +
		bnc + ": skeleton, 4 bones, 2 dummies\n" +
		"  warning: " + bnc + ": line 2: the header declares 30 bones and 6 dummies, the file holds 4 and 2\n" +
		amb + ": animation, 30 bones, 6 dummies, 4 frames\n" +
		gmb + ": binary geometry, 1 objects, 3 vertices, 1 faces, 0 dummies, 1 materials, 1 textures\n" +
		des + ": scene description, 1 objects, 0 dummies\n" +
		log + ": export log, not checked\n" +
		"character " + Dir.str() + "/hero: 6 bones, 4 frames, 1 objects, textures: hero skin.jpg (beside it)\n" +
		"skipped, not game files: " + png + "\n");
}

// A model's summary names each image its files name and whether it lies
// beside them; "null.jpg", the name for no image, is none.
TEST_F(InspectTest, ModelSummaryTellsWhichTexturesAreMissing)
{
	// Gives the model a real texture name in place of null.jpg.
	const std::string gmc = put("rock.gmc", replaced(geometryText(), "    null.jpg\r\n", "    rock.png\r\n"));
	ASSERT_EQ(run({ gmc }), 0) << Err;
	EXPECT_NE(Out.find("\nmodel " + Dir.str() + "/rock: 1 objects, textures: rock.png (MISSING beside it)\n"),
		std::string::npos) << Out;
	put("rock.png", "\x89PNG");
	// Once the image exists the same model reports it beside the files, and the PNG, now also an
	// argument, is listed as skipped.
	ASSERT_EQ(run({ gmc, Dir.str() + "/rock.png" }), 0) << Err;
	EXPECT_NE(Out.find("\nmodel " + Dir.str() + "/rock: 1 objects, textures: rock.png (beside it)\nskipped, not game "
		"files: " + Dir.str() + "/rock.png\n"), std::string::npos) << Out;
	const std::string plain = put("plain.gmc", geometryText());
	ASSERT_EQ(run({ plain }), 0) << Err;
	EXPECT_NE(Out.find("\nmodel " + Dir.str() + "/plain: 1 objects, textures: none\n"), std::string::npos) << Out;
}

TEST_F(InspectTest, GameWeaponAndLevelFilesReportHitBoxAndTrail)
{
	const std::string gmc = put("w7_15.gmc", weaponGeometryText());
	const std::string des = put("w7_15.des", weaponDescriptionText());
	const std::string gmb = put("Stove01.gmb", levelGeometryBytes());
	const std::string level = put("Stove01.des", levelDescriptionText());
	// --verbose adds a line per object and dummy below each description's summary.
	ASSERT_EQ(run({ "--verbose", gmc, des, gmb, level }), 0) << Err;
	EXPECT_NE(Out.find(gmc + ": text geometry, 2 objects, 6 vertices, 2 faces, 2 dummies"), std::string::npos) << Out;
	EXPECT_NE(Out.find(des + ": scene description, 2 objects, 2 dummies\n  hit box: hgat; trail: d_wpnRS d_wpnRE\n"),
		std::string::npos) << Out;
	// Coordinates keep their sign, so a negative zero prints as -0.
	EXPECT_NE(Out.find("  object hgat at 0 -0 0\n    visible=0\n"), std::string::npos) << Out;
	EXPECT_NE(Out.find("  dummy d_wpnRE at 0 0 60\n"), std::string::npos) << Out;
	EXPECT_NE(Out.find(level + ": scene description, 3 objects, 1 dummies\n  hit box: none; trail: none\n"),
		std::string::npos) << Out;
	EXPECT_EQ(Out.find("warning"), std::string::npos) << Out;

	// A weapon's dummies without a hit box are worth a warning.
	const std::string bare = put("bare.des", replaced(weaponDescriptionText(), "        visible=0\r\n", ""));
	// The JSON form reports the missing hit box as data. The plain run states it as a warning, and
	// neither run fails for it.
	ASSERT_EQ(run({ "--json", bare }), 0) << Err;
	EXPECT_NE(Out.find("\"hitBoxes\": [], \"rightTrail\": true, \"leftTrail\": false"), std::string::npos) << Out;
	ASSERT_EQ(run({ bare }), 0) << Err;
	EXPECT_NE(Out.find("  warning: weapon dummies (d_wpn...) but no hit box"), std::string::npos) << Out;
}

TEST_F(InspectTest, VerboseShowsTheSkeletonTreeAndTheFrameRange)
{
	const std::string bnc = put("hero.bnc", skeletonText(true));
	const std::string amb = put("hero.amb", animationBytes(3));
	ASSERT_EQ(run({ "--verbose", bnc, amb }), 0) << Err;
	// Children are nested two spaces per level under their parent. [-] marks a bone with no Meteor
	// index.
	EXPECT_NE(Out.find(
		"  skeleton tree (Meteor index, name):\n"
		"    [0] b (parent none)\n"
		"      [13] bau_Head\n"
		"        [31] d_top (dummy) (parent b13)\n"
		"      [17] bau_L_Hand\n"
		"      [25] bau_R_Hand\n"
		"      [-] Bip01_Footsteps\n"
		"    [30] d_base (dummy) (parent NULL)\n"), std::string::npos) << Out;
	// Three frames are numbered 0 to 2.
	EXPECT_NE(Out.find("  frames 0 to 2, records of 698 bytes\n"), std::string::npos) << Out;
}

TEST_F(InspectTest, VerboseTreeOfALongChainTakesLinearTimeAndSpace)
{
	// 10,000 bones in one chain, the root's block last: a line of bounded
	// length per bone, the deep ones indented as the 32nd level and named
	// by their depth. (The sanitizer build is given ten times the time.)
#if defined(__SANITIZE_ADDRESS__)
	const double limit = 10.0;
#else
	const double limit = 1.0;
#endif
	const std::string bnc = put("chain.bnc", skeletonChain(10000, true));
	const auto start = std::chrono::steady_clock::now();
	ASSERT_EQ(run({ "--verbose", bnc }), 0) << Err;
	// The time bound catches any work that grows faster than linearly with the 10,000-deep chain.
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), limit);
	// Indentation stops growing at level 32: 4 + 2 * 32 spaces. From depth 33 on, each line names
	// its depth instead, so line length stays bounded.
	const std::string indent(4 + 2 * 32, ' ');
	// The root c0 is printed first, although its block is last in the file.
	EXPECT_NE(Out.find("\n    [-] c0 (parent NULL)\n      [-] c1\n"), std::string::npos) << Out.substr(0, 400);
	EXPECT_NE(Out.find("\n" + std::string(4 + 2 * 31, ' ') + "[-] c31\n" + indent + "[-] c32\n" + indent
		+ "[-] c33 (depth 33)\n"), std::string::npos);
	EXPECT_NE(Out.find("\n" + indent + "[-] c9999 (depth 9999)\n"), std::string::npos);
	// At most 100 bytes per bone on average, under 1,000,000 in all.
	EXPECT_LT(Out.size(), 10000u * 100u);
}

// A file that breaks its layout is reported and the others are still
// checked, before it and after it, as an export folder's files are.
TEST_F(InspectTest, ChecksEveryFilePastALayoutError)
{
	const std::string good = put("a.amb", animationBytes(1));
	const std::string bad = put("b.skc", replaced(skinText(), "Bones 1 0 1.000000 ", ""));
	const std::string later = put("c.amb", animationBytes(1));
	const std::string worse = put("d.amb", animationBytes(2).substr(0, 100));
	// Any layout error makes the status 1, but every file is still checked and both errors are
	// reported.
	EXPECT_EQ(run({ good, bad, later, worse }), 1);
	// Text files place errors by line and binary files by byte offset. The truncated animation's
	// 100 bytes minus its 21-byte header leave the 79 bytes named here.
	EXPECT_EQ(Err, "halvex-inspect: " + bad + ": line 20: vertex has no 'Bones' piece: the game reads a bone count "
		"after the texture coordinates of every vertex\n"
		"halvex-inspect: " + worse + ": offset 21: record length other than the header's: 79 bytes of records are no "
		"whole number of 698-byte records (30 bones, 6 dummies)\n");
	EXPECT_NE(Out.find(good + ": animation"), std::string::npos) << Out;
	EXPECT_NE(Out.find(later + ": animation"), std::string::npos) << Out;
}

TEST_F(InspectTest, FilesOfOneBaseNameMustAgree)
{
	const std::string skc = put("hero.skc", replaced(skinText(), "17 0.750000", "12 0.750000"));
	const std::string bnc = put("hero.bnc", skeletonText(false));
	// The skin refers to bone 12, which the skeleton with the same base name lacks, so the run
	// fails with status 1.
	EXPECT_EQ(run({ skc, bnc }), 1);
	EXPECT_EQ(Err, "halvex-inspect: " + skc + ": vertex 1: bone reference 12 (bau_Neck) is not in the skeleton "
		+ bnc + "\n");
}

TEST_F(InspectTest, JsonForScripts)
{
	const std::string amb = put("hero.amb", animationBytes(2));
	const std::string gmc = put("hero.gmc", geometryText());
	ASSERT_EQ(run({ "--json", "--verbose", amb, gmc }), 0) << Err;
	// Without a skeleton file, the character's bone count of 36 is the animation's 30 bones plus 6
	// dummies.
	EXPECT_EQ(Out,
		"{\"files\": [\n"
		"  {\"path\": \"" + amb + "\", \"kind\": \"animation\", \"bones\": 30, \"dummies\": 6, \"frames\": 2, "
		"\"firstFrame\": 0, \"lastFrame\": 1, \"warnings\": []},\n"
		"  {\"path\": \"" + gmc + "\", \"kind\": \"text geometry\", \"objects\": 1, \"vertices\": 3, \"faces\": 1, "
		"\"dummies\": 0, \"materials\": 1, \"textures\": 1, \"warnings\": []}],\n"
		" \"models\": [\n"
		"  {\"base\": \"" + Dir.str() + "/hero\", \"kind\": \"character\", \"bones\": 36, \"frames\": 2, \"objects\": 1, "
		"\"textures\": []}],\n"
		" \"skipped\": [],\n"
		" \"crossWarnings\": [],\n"
		" \"errors\": [],\n"
		" \"ok\": true}\n");

	// The quotes in this file name must come out escaped as \" in the JSON.
	const std::string bad = put("bad \"x\".amb", animationBytes(2).substr(0, 100));
	EXPECT_EQ(run({ "--json", bad }), 1);
	EXPECT_NE(Out.find("\"errors\": [{\"file\": \"" + Dir.str() + "/bad \\\"x\\\".amb\", \"place\": \"offset 21\""),
		std::string::npos) << Out;
	EXPECT_NE(Out.find("\"ok\": false}"), std::string::npos) << Out;
}

struct SUsage
{
	const char* Name;
	std::vector<std::string> Args;
	int Status;
	const char* Stderr;  // a part of it
};

class InspectUsageTest : public InspectTest, public ::testing::WithParamInterface<SUsage> {};

TEST_P(InspectUsageTest, ExitStatus)
{
	EXPECT_EQ(run(GetParam().Args), GetParam().Status);
	EXPECT_NE(Err.find(GetParam().Stderr), std::string::npos) << Err;
}

// Status 2 means a usage error and 1 means a file that cannot be read. A path that does not exist
// is reported as unopenable whatever its extension.
const SUsage Usages[] =
{
	{ "NoFile", {}, 2, "usage: halvex-inspect" },
	{ "UnknownOption", { "--colour", "a.skc" }, 2, "unknown option --colour" },
	{ "MissingFile", { "/nonexistent/hero.skc" }, 1, "/nonexistent/hero.skc: cannot open the file" },
	{ "UnknownKind", { "/nonexistent/hero.txt" }, 1, "cannot open the file" },
};

INSTANTIATE_TEST_SUITE_P(Arguments, InspectUsageTest, ::testing::ValuesIn(Usages),
	[](const ::testing::TestParamInfo<SUsage>& info) { return std::string(info.param.Name); });

} // namespace
