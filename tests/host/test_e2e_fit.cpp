// halvex-max --fit-skeleton end to end: the shipped walker (its own bone
// frames, its own walk) and rigs named and posed otherwise (mapped with
// --rig) fitted onto the game's reference skeleton and merged behind an
// action file in the game's layout, read back with the reader and
// halvex-inspect.
#include "host/E2eRigSupport.h"
#include "fit/FitScene.h"

#include "reader/MeteorNames.h"
#include "reader/MeteorReader.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <map>

using namespace halvex_test;

namespace
{

const char* const Reference = HALVEX_SOURCE_DIR "/tests/host/golden/meteor-reference.bnc";
constexpr int ActionFrames = 5;
constexpr size_t RecordSize = 698;

irr::reader::SModelFile readBack(const fs::path& path)
{
	irr::reader::SModelFile file;
	irr::reader::SReadMessage error;
	EXPECT_TRUE(irr::reader::readModelFile(path.string(), file, error)) << error.text();
	return file;
}

double angleOf(const float* a, const float* b)
{
	const double d = double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
	const double la = std::sqrt(double(a[0]) * a[0] + double(a[1]) * a[1] + double(a[2]) * a[2]);
	const double lb = std::sqrt(double(b[0]) * b[0] + double(b[1]) * b[1] + double(b[2]) * b[2]);
	return std::acos(std::max(-1.0, std::min(1.0, d / (la * lb)))) * 180.0 / 3.14159265358979323846;
}

// The written skeleton has the reference's parents and pivots along the
// reference's. Its rest rotations are the pose the character's mesh was
// bound in (the game's actions replace them frame by frame): unit
// quaternions, not the reference's.
void expectReferenceSkeleton(const fs::path& bnc)
{
	const irr::reader::SModelFile ours = readBack(bnc), theirs = readBack(Reference);
	ASSERT_EQ(ours.Skeleton.Bones.size(), 36u);
	for (int slot = 0; slot < 36; ++slot)
	{
		const std::int32_t a = irr::reader::findMeteorBlock(ours.Skeleton, slot);
		const std::int32_t b = irr::reader::findMeteorBlock(theirs.Skeleton, slot);
		ASSERT_GE(a, 0);
		ASSERT_GE(b, 0);
		const irr::reader::SSkeletonBone& x = ours.Skeleton.Bones[(size_t)a];
		const irr::reader::SSkeletonBone& y = theirs.Skeleton.Bones[(size_t)b];
		SCOPED_TRACE(x.Name);
		EXPECT_EQ(x.Parent, y.Parent);
		double d = 0;
		for (int i = 0; i < 4; ++i)
			d += double(x.Rotation[i]) * x.Rotation[i];
		EXPECT_NEAR(d, 1.0, 1e-4);
		// A joint on its parent's line points the game's way; one off it (a
		// thigh, a clavicle, the thumb) keeps its own place on the turned
		// parent, so that the mesh it carries does not move.
		const int parentSlot = irr::meteorIndexOf(y.Parent.c_str());
		const bool onLine = slot >= 30 || (parentSlot >= 0 && halvex::principalChild(parentSlot) == slot);
		if (onLine && std::fabs(y.Pivot[0]) + std::fabs(y.Pivot[1]) + std::fabs(y.Pivot[2]) > 1e-3)
		{
			EXPECT_LT(angleOf(x.Pivot, y.Pivot), 1.0);
		}
	}
}

// The animation file holds the action's frames unchanged before its own.
void expectMergedAction(const fs::path& amb, const fs::path& action)
{
	const std::string merged = readFile(amb), old = readFile(action);
	const irr::reader::SModelFile animation = readBack(amb);
	ASSERT_GT(animation.Animation.FrameTotal, ActionFrames);
	EXPECT_EQ(merged.size(), 21 + RecordSize * (size_t)animation.Animation.FrameTotal);
	EXPECT_EQ(merged.substr(21, RecordSize * ActionFrames), old.substr(21));
}

class CE2eFitTest : public CE2eRigTest
{
protected:
	void SetUp() override
	{
		CE2eRigTest::SetUp();
		ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
		ASSERT_EQ(std::system("python3 -c pass >/dev/null 2>&1"), 0) << "python3 makes the action file";
		writeSettings(1, 4);
	}

	// An action file in the game's layout in the output folder.
	fs::path writeAction()
	{
		const fs::path action = Out / "action.amb";
		EXPECT_EQ(std::system(("python3 '" HALVEX_SOURCE_DIR "/tests/host/make_bnc.py' --action "
			+ std::to_string(ActionFrames) + " '" + action.string() + "'").c_str()), 0);
		return action;
	}

	// halvex-inspect reads the three files as one character.
	void expectOneCharacter()
	{
		const std::string inspect = std::string(HALVEX_BINARY_DIR) + "/bin/halvex-inspect '"
			+ (Out / "hero.amb").string() + "' '" + (Out / "hero.skc").string() + "' '"
			+ (Out / "hero.bnc").string() + "' > '" + (Temp.path() / "inspect.txt").string() + "' 2>&1";
		EXPECT_EQ(std::system(inspect.c_str()), 0) << readFile(Temp.path() / "inspect.txt");
	}
};

TEST_F(CE2eFitTest, WalkerPlaysBehindTheGamesActionsOnTheGamesSkeleton)
{
	const fs::path action = writeAction();
	const SHostRun run = runHost({"--press", "export", "--merge-action", "--fit-skeleton", Reference,
		"--tolerance", "0.01", Example, (Out / "hero.skc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Err.find(std::string("halvex-max: fitted onto the game skeleton ") + Reference
		+ " (own proportions); largest turn "), std::string::npos) << run.Err;

	expectReferenceSkeleton(Out / "hero.bnc");
	expectMergedAction(Out / "hero.amb", action);

	const std::string log = readFile(Out / "hero.log");
	EXPECT_NE(log.find("Static frame: -1\r\n"), std::string::npos);
	EXPECT_NE(log.find(std::string("Fit: fitted onto the game skeleton ") + Reference), std::string::npos);
	EXPECT_NE(log.find("Fit:   bau_L_UpperArm  turned "), std::string::npos);
	// Frame -1 was this export's only: the saved settings keep the user's
	// static frame, and the merging the command line asked for.
	const std::string settings = readFile(Plugins / "HalvexExporter.xml");
	EXPECT_NE(settings.find("<int name=\"StartFrame\" value=\"0\" />"), std::string::npos) << settings;
	EXPECT_NE(settings.find("<bool name=\"MergeAction\" value=\"true\" />"), std::string::npos) << settings;

	expectOneCharacter();
}

// Per bone, for every vertex bound to it alone: its distances to the bone's
// joint and to the joint the bone points to, in the rest pose `bnc` holds;
// sorted.
std::map<int, std::vector<std::pair<double, double>>> rigidDistances(const std::string& skc, const fs::path& bnc)
{
	halvex::SGameSkeleton skeleton;
	std::string error;
	EXPECT_TRUE(halvex::readGameSkeleton(bnc.string(), skeleton, error)) << error;
	halvex::SLocalPose local;
	local.Pivot = skeleton.Pivot;
	local.Rotation = skeleton.Rotation;
	const halvex::SPose rest = halvex::worldPose(skeleton.Parent, local);
	std::map<int, std::vector<std::pair<double, double>>> out;
	std::istringstream in(skc);
	for (std::string line; std::getline(in, line);)
	{
		if (line.compare(0, 6, "    v ") != 0)
			continue;
		std::istringstream fields(line.substr(6));
		halvex::SVec p;
		fields >> p.X >> p.Y >> p.Z;
		const size_t at = line.find("Bones 1 ");
		if (at == std::string::npos)
			continue;
		const int bone = std::atoi(line.c_str() + at + 8);
		const int child = halvex::principalChild(bone);
		if (bone < 0 || bone >= 30 || child < 0)
			continue;
		out[bone].push_back({halvex::length(p - rest.Pos[(size_t)bone]), halvex::length(p - rest.Pos[(size_t)child])});
	}
	for (auto& bone : out)
		std::sort(bone.second.begin(), bone.second.end());
	return out;
}

struct SPosedRig
{
	const char* Name;
	const char* Style; // a rig of tests/host/make_rigs.py, also the --rig preset
	const char* Pose;  // "A" or "T"
};

class CE2eFitRig : public CE2eFitTest, public ::testing::WithParamInterface<SPosedRig> {};

// A rig named otherwise, standing otherwise, with bone frames of its own and
// a first frame that is not its bind pose: mapped by its preset, fitted, the
// game's skeleton comes out and the mesh sits on it as it sat on its own.
TEST_P(CE2eFitRig, FitsOntoTheGamesSkeletonAfterTheMapping)
{
	const std::string scene = fixture(GetParam().Style, GetParam().Pose);
	const fs::path action = writeAction();
	// Skinned the game's way, the fitted files move as the mapped scene does
	// within 1% of the height, or the export fails.
	const SHostRun run = runHost({"--rig", GetParam().Style, "--press", "export", "--merge-action", "--fit-skeleton",
		Reference, "--tolerance", "0.01", scene, (Out / "hero.skc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_TRUE(contains(run.Err, std::string("halvex-max: fitted onto the game skeleton ") + Reference)) << run.Err;

	expectReferenceSkeleton(Out / "hero.bnc");
	const std::string skc = readFile(Out / "hero.skc");
	EXPECT_GT(checkSkin(skc), 100);
	expectMergedAction(Out / "hero.amb", action);
	expectOneCharacter();

	// The rig is mirror-symmetric where its mesh is bound (its walk is not):
	// each part of the mesh turned with its bone keeps its place against
	// the bone's two ends, so the two sides agree.
	const auto distances = rigidDistances(skc, Out / "hero.bnc");
	halvex::SGameSkeleton fitted;
	std::string error;
	ASSERT_TRUE(halvex::readGameSkeleton((Out / "hero.bnc").string(), fitted, error)) << error;
	const double size = halvex::length(fitted.Pivot[0]);
	for (int left : {3, 4, 5, 14, 15, 16, 17})
	{
		const int right = left + (left < 14 ? 4 : 8);
		SCOPED_TRACE(irr::MeteorBoneNames[left]);
		ASSERT_TRUE(distances.count(left) && distances.count(right));
		const auto& l = distances.at(left);
		const auto& r = distances.at(right);
		ASSERT_EQ(l.size(), r.size());
		double worst = 0;
		for (size_t i = 0; i < l.size(); ++i)
			worst = std::max({worst, std::fabs(l[i].first - r[i].first), std::fabs(l[i].second - r[i].second)});
		EXPECT_LT(worst, 1e-3 * size);
	}
}

INSTANTIATE_TEST_SUITE_P(Rigs, CE2eFitRig, ::testing::Values(
	SPosedRig{"MixamoInTPose", "mixamo", "T"},
	SPosedRig{"MixamoInAPose", "mixamo", "A"},
	SPosedRig{"BipedInTPose", "biped", "T"},
	SPosedRig{"BipedInAPose", "biped", "A"}),
	[](const ::testing::TestParamInfo<SPosedRig>& info) { return std::string(info.param.Name); });

// The reference skeleton at `factor` times its size, as a game file.
fs::path scaledReference(const fs::path& dir, double factor)
{
	std::istringstream in(readFile(Reference));
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out << std::fixed << std::setprecision(6);
	for (std::string line; std::getline(in, line);)
	{
		if (line.compare(0, 10, "    pivot ") == 0)
		{
			std::istringstream fields(line.substr(10));
			fields.imbue(std::locale::classic());
			double x = 0, y = 0, z = 0;
			fields >> x >> y >> z;
			out << "    pivot " << x * factor << " " << y * factor << " " << z * factor << "\r";
		}
		else
			out << line;
		out << "\n";
	}
	const fs::path path = dir / "game.bnc";
	std::ofstream(path, std::ios::binary) << out.str();
	return path;
}

struct SGameSize
{
	const char* Name;
	const char* Style;       // a rig of tests/host/make_rigs.py (also its preset), or "" for the walker
	double Factor;           // the game skeleton: the reference at this size
	const char* Proportions; // --fit-proportions
};

class CE2eFitScale : public CE2eFitTest, public ::testing::WithParamInterface<SGameSize> {};

// --scale game with --fit-skeleton: the character's root stands as high as
// the fitted skeleton's; with the game's proportions every joint is the
// game skeleton's.
TEST_P(CE2eFitScale, ScaleGameTakesTheFittedSkeletonsHeight)
{
	const SGameSize& c = GetParam();
	const fs::path game = c.Factor == 1.0 ? fs::path(Reference) : scaledReference(Temp.path(), c.Factor);
	std::vector<std::string> args = {"--scale", "game", "--fit-skeleton", game.string(), "--fit-proportions",
		c.Proportions, "--press", "export"};
	if (*c.Style)
		args.insert(args.end(), {"--rig", c.Style, fixture(c.Style)});
	else
		args.push_back(Example);
	args.push_back((Out / "hero.skc").string());
	const SHostRun run = runHost(args);
	ASSERT_EQ(run.Status, 0) << run.Err;

	halvex::SGameSkeleton ours, theirs;
	std::string error;
	ASSERT_TRUE(halvex::readGameSkeleton((Out / "hero.bnc").string(), ours, error)) << error;
	ASSERT_TRUE(halvex::readGameSkeleton(game.string(), theirs, error)) << error;
	const double height = halvex::fittedRootHeight(theirs);
	EXPECT_NEAR(height, 20.264 * c.Factor, 1e-4);
	// With the character's own proportions the fitted rest rises or sinks a
	// little to stand on the ground as the scene's rest did (straightened
	// legs reach lower): the root stands within 1% of the game's height.
	EXPECT_NEAR(halvex::fittedRootHeight(ours), height,
		(std::string(c.Proportions) == "own" ? 1e-2 : 1e-4) * height);
	if (std::string(c.Proportions) == "game")
		for (int slot = 0; slot < halvex::FitSlotCount; ++slot)
			if (theirs.Parent[(size_t)slot] >= 0)
			{
				EXPECT_LT(halvex::length(ours.Pivot[(size_t)slot] - theirs.Pivot[(size_t)slot]), 1e-4 * height)
					<< irr::MeteorBoneNames[slot];
			}
}

INSTANTIATE_TEST_SUITE_P(Sizes, CE2eFitScale, ::testing::Values(
	SGameSize{"WalkerAtTheReferencesSize", "", 1.0, "own"},
	SGameSize{"UnrealRigAtASmallerSkeletonsSize", "unreal", 0.5, "own"},
	SGameSize{"WalkerTakesASmallerSkeletonWhole", "", 0.5, "game"}),
	[](const ::testing::TestParamInfo<SGameSize>& info) { return std::string(info.param.Name); });

TEST_F(CE2eFitTest, UnusableSkeletonEndsTheRunBeforeTheWindow)
{
	const fs::path partial = Temp.path() / "partial.bnc";
	std::ofstream(partial, std::ios::binary) << "Bones: 30   Dummey: 6\r\nbone b\r\n{\r\n    parent NULL\r\n"
		"    pivot 0 0 1\r\n    quaternion 1 0 0 0\r\n}\r\n";
	const SHostRun run = runHost({"--press", "export", "--fit-skeleton", partial.string(), Example,
		(Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 2) << run.Err;
	EXPECT_NE(run.Err.find("--fit-skeleton: " + partial.string() + ": not a whole game skeleton, it lacks bad_Pelvis, "),
		std::string::npos) << run.Err;
	EXPECT_EQ(filesIn(Out), 0);
}

} // namespace
