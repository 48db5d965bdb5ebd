// halvex-max end to end with real rigs, without a window: refusals, mapping
// file errors and the listing.
#include "host/E2eRigSupport.h"

#include <algorithm>

using namespace halvex_test;

namespace
{

struct SRefusal
{
	const char* Style;
	const char* Rig;
};

class CE2eRigRefusal : public CE2eRigTest, public ::testing::WithParamInterface<SRefusal> {};

// A preset that cannot make the skeleton the game's ends the run before the
// window opens: exit 1, two lines (what is missing, the next step), no file;
// no advice to export the skeleton as it is, which the game cannot load.
TEST_P(CE2eRigRefusal, EndsBeforeTheWindowWithTheMissingSlots)
{
	const std::string scene = fixture(GetParam().Style);
	const SHostRun run = runHost({"--rig", GetParam().Rig, "--press", "export", scene, (Out / "pet.skc").string()},
		true, true);
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_EQ(run.Out, "");
	EXPECT_TRUE(contains(run.Err, std::string("halvex-max: the skeleton cannot be made into the game's with --rig ")
		+ GetParam().Rig + ": ")) << run.Err;
	EXPECT_TRUE(contains(run.Err, " of the game's slots have no bone (")) << run.Err;
	EXPECT_LE(std::count(run.Err.begin(), run.Err.end(), '\n'), 2) << run.Err;
	EXPECT_TRUE(contains(run.Err, "--rig FILE")) << run.Err;
	EXPECT_TRUE(contains(run.Err, "--list --rig-template FILE")) << run.Err;
	EXPECT_FALSE(contains(run.Err, "--rig none")) << run.Err;
	EXPECT_EQ(filesIn(Out), 0);
	EXPECT_FALSE(fs::exists(Plugins / "HalvexExporter.xml"));
}

INSTANTIATE_TEST_SUITE_P(Rigs, CE2eRigRefusal, ::testing::Values(
	SRefusal{"quadruped", "humanoid"}, SRefusal{"chain", "mixamo"}, SRefusal{"quadruped", "biped"}),
	[](const ::testing::TestParamInfo<SRefusal>& info) {
		return std::string(info.param.Style) + "_" + info.param.Rig;
	});

// A mapping file with a typo names the file and the line; nothing is written.
TEST_F(CE2eRigTest, MappingFileTypoNamesTheLine)
{
	const std::string scene = fixture("mixamo");
	const fs::path map = Temp.path() / "hero.map";
	writeFile(map, "# my hero\nmixamorig:Hips = b\nmixamorig:LeftUpLg = bad_L_Thigh\n");
	const SHostRun run = runHost({"--rig", map.string(), "--press", "export", scene, (Out / "hero.skc").string()},
		true, true);
	EXPECT_EQ(run.Status, 2);
	EXPECT_EQ(run.Err, "halvex-max: " + scene + ": " + map.string()
		+ ":3: the scene has no bone \"mixamorig:LeftUpLg\"\n");
	EXPECT_EQ(filesIn(Out), 0);
}

// --list prints the tree, the animations and the mapping, and writes nothing.
TEST_F(CE2eRigTest, ListShowsTheMappingAndWritesNothing)
{
	const std::string scene = fixture("mixamo");
	const SHostRun run = runHost({"--list", "--fps", "60", scene});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(run.Err, "");
	for (const char* line : {"  mixamorig:Hips  bone, 72 weights\n", "    mixamorig:LeftUpLeg  bone, ",
			 "              mixamorig:HeadTop_End  helper\n",
			 "  Body  mesh, ", "Animations (at 60 fps):\n  0  \"Walk\"  60 frames\n",
			 "Meteor skeleton (--rig auto: recognised as mixamo names):\n",
			 "   0  b               <- mixamorig:Hips\n", "   1  bad_Pelvis      created\n",
			 "  12  bau_Neck        <- mixamorig:Neck\n", "  35  d_wpnRP         created\n",
			 "Removed bones (their weights go to):\n  mixamorig:Spine2 -> bau_Spine1\n"})
		EXPECT_TRUE(contains(run.Out, line)) << line << "\n---\n" << run.Out;
	EXPECT_EQ(filesIn(Out), 0);
	EXPECT_FALSE(fs::exists(Plugins / "HalvexExporter.xml"));

	const SHostRun none = runHost({"--list", "--rig", "none", scene});
	EXPECT_TRUE(contains(none.Out, "Meteor skeleton (--rig none: the skeleton is left as it is):\n"));
	EXPECT_TRUE(contains(none.Out, "   0  b               missing\n"));
}

// --list with --fit-skeleton: which skeleton the mapped character is fitted
// onto and how far each bone turns: the arms of an A-pose much, of a T-pose
// (as the game's character stands) little. A skeleton that cannot be
// fitted is named, and still nothing is written.
TEST_F(CE2eRigTest, ListWithAFitShowsEachBonesTurn)
{
	const std::string reference = HALVEX_SOURCE_DIR "/tests/host/golden/meteor-reference.bnc";
	const struct
	{
		const char* Pose;
		double Least, Most; // bau_L_UpperArm's turn in degrees
	} poses[] = {{"A", 38.0, 43.0}, {"T", 0.0, 5.0}};
	for (const auto& pose : poses)
	{
		SCOPED_TRACE(pose.Pose);
		const std::string scene = fixture("biped", pose.Pose);
		const SHostRun run = runHost({"--list", "--rig", "biped", "--fit-skeleton", reference, scene});
		ASSERT_EQ(run.Status, 0) << run.Err;
		EXPECT_EQ(run.Err, "");
		EXPECT_TRUE(contains(run.Out, "\nFitting (--fit-skeleton):\n  fitted onto the game skeleton " + reference
			+ " (own proportions); largest turn ")) << run.Out;
		const std::string arm = "\n    bau_L_UpperArm  turned ";
		const size_t at = run.Out.find(arm);
		ASSERT_NE(at, std::string::npos) << run.Out;
		const double turned = std::strtod(run.Out.c_str() + at + arm.size(), nullptr);
		EXPECT_GE(turned, pose.Least);
		EXPECT_LE(turned, pose.Most);
		EXPECT_TRUE(contains(run.Out, "\n    bad_R_Calf      turned ")) << run.Out;
	}

	const SHostRun none = runHost({"--list", "--rig", "none", "--fit-skeleton", reference, fixture("biped")});
	EXPECT_EQ(none.Status, 0) << none.Err;
	EXPECT_TRUE(contains(none.Out, "\nFitting (--fit-skeleton):\n  none: --fit-skeleton needs the game's whole skeleton;"
		" the scene lacks b, bad_Pelvis, ")) << none.Out;
	EXPECT_EQ(filesIn(Out), 0);
	EXPECT_FALSE(fs::exists(Plugins / "HalvexExporter.xml"));
}

} // namespace
