// The motion check every character export makes before its files take their
// places: real exports pass it with their figures reported; files with one
// fault injected (a bone turned the other way, a pivot doubled, a root moved)
// fail it; a failing check leaves the earlier export untouched.
#include "host/E2eSupport.h"

#include "host/ExportCheck.h"
#include "rig/RigImport.h"
#include "host/MotionCheck.h"
#include "view/SourceScene.h"
#include "view/ViewModel.h"
#include "reader/MeteorReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <locale>
#include <map>
#include <regex>
#include <sstream>

using namespace halvex_test;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
const char* const Epileptic = "/usr/share/assimp/models/X/BCN_Epileptic.X";

double shareOfHeight(const std::string& json)
{
	std::smatch m;
	if (!std::regex_search(json, m, std::regex("\"share_of_height\": ([0-9.]+)")))
		return -1;
	return std::stod(m[1]);
}

const char* const Reference = HALVEX_SOURCE_DIR "/tests/host/golden/meteor-reference.bnc";

struct SMotionCase
{
	const char* Name;
	const char* Scene;
	std::vector<std::string> Flags;
};

class CMotionCheckExport : public CE2eTest, public ::testing::WithParamInterface<SMotionCase>
{
};

// Exported characters move as their scenes do, skinned the game's way, also
// fitted onto the game's skeleton (a real rig whose shoulders blend the chest
// and the arm, bones the fit frames apart); the figure is in --json and in
// the log.
TEST_P(CMotionCheckExport, CharacterMovesAsTheScene)
{
	std::vector<std::string> args = { "--json", "--press", "export", "--format", "skin", "--coord", "meteor" };
	args.insert(args.end(), GetParam().Flags.begin(), GetParam().Flags.end());
	args.push_back(GetParam().Scene);
	args.push_back((Out / "hero.skc").string());
	const SHostRun run = runHost(args);
	ASSERT_EQ(run.Status, 0) << run.Err;
	const double share = shareOfHeight(run.Out);
	EXPECT_GE(share, 0.0) << run.Out;
	EXPECT_LT(share, 0.001) << run.Out;
	EXPECT_NE(readFile(Out / "hero.log").find("Motion check: largest difference"), std::string::npos);
}

const SMotionCase MotionCases[] = {
	{ "Example", Example, {} },
	{ "Epileptic", Epileptic, {} },
	{ "ExampleFitted", Example, { "--fit-skeleton", Reference } },
	{ "EpilepticFitted", Epileptic, { "--fit-skeleton", Reference, "--scale", "game" } },
};
INSTANTIATE_TEST_SUITE_P(Scenes, CMotionCheckExport, ::testing::ValuesIn(MotionCases),
	[](const ::testing::TestParamInfo<SMotionCase>& info) { return std::string(info.param.Name); });

// A character without motion of its own: its rest pose becomes one frame,
// with a note, and moves as the scene does (it stands still).
TEST_F(CMotionCheckExport, StillCharacterExportsItsRestPoseAsOneFrame)
{
	std::string gltf = readFile(Example);
	const size_t at = gltf.find("\"animations\"");
	ASSERT_NE(at, std::string::npos);
	const size_t open = gltf.find('[', at);
	int depth = 0;
	size_t end = open;
	for (; end < gltf.size(); ++end)
		if (gltf[end] == '[' || gltf[end] == '{')
			++depth;
		else if ((gltf[end] == ']' || gltf[end] == '}') && --depth == 0)
			break;
	gltf.replace(open, end + 1 - open, "[]");
	const fs::path scene = Out / "still.gltf";
	std::ofstream(scene, std::ios::binary) << gltf;
	fs::copy_file(HALVEX_SOURCE_DIR "/examples/walker.bin", Out / "walker.bin");
	fs::copy_file(HALVEX_SOURCE_DIR "/examples/walker.png", Out / "walker.png");
	const fs::path dir = Out / "out";
	fs::create_directory(dir);

	const SHostRun run = runHost({ "--json", "--press", "export", "--format", "skin", "--coord", "meteor",
		scene.string(), (dir / "still.skc").string() });
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Err.find("the scene has no animation: its rest pose is exported as one frame"),
		std::string::npos) << run.Err;
	const std::string amb = readFile(dir / "still.amb");
	ASSERT_GE(amb.size(), 21u);
	EXPECT_EQ(le32(amb, 13), 1);
	EXPECT_EQ(amb.size(), 21u + 698u);
	const double share = shareOfHeight(run.Out);
	EXPECT_GE(share, 0.0) << run.Out;
	EXPECT_LT(share, 0.001) << run.Out;

	// A range given on the command line is the user's word, even an empty one.
	const SHostRun empty = runHost({ "--press", "export", "--format", "skin", "--coord", "meteor",
		"--range", "0", "0", scene.string(), (dir / "empty.skc").string() });
	EXPECT_EQ(empty.Status, 1) << empty.Err;
}

// The game stands a character on its d_base at the origin: every character
// export puts d_base there with the feet on it, and reports its size.
struct SGroundCase
{
	const char* Name;
	const char* Scene;
	std::vector<std::string> Flags;
	double RootHeight;   // b's height expected in the files; 0: not checked
	double FeetTolerance; // the lowest vertex's distance from 0, as a share of the height
};

class CGroundExport : public CE2eTest, public ::testing::WithParamInterface<SGroundCase>
{
};

// The pivot of the bone or dummy `name` in a skeleton file.
std::vector<double> pivotOf(const std::string& bnc, const std::string& block)
{
	const size_t at = bnc.find(block + "\r\n{\r\n");
	const size_t pivot = bnc.find("pivot ", at);
	if (at == std::string::npos || pivot == std::string::npos)
		return {};
	std::istringstream in(bnc.substr(pivot + 6, 80));
	in.imbue(std::locale::classic());
	double x = 0, y = 0, z = 0;
	in >> x >> y >> z;
	return {x, y, z};
}

TEST_P(CGroundExport, StandsOnItsGroundAtTheOrigin)
{
	std::vector<std::string> args = { "--json", "--press", "export", "--format", "skin", "--coord", "meteor" };
	args.insert(args.end(), GetParam().Flags.begin(), GetParam().Flags.end());
	args.push_back(GetParam().Scene);
	args.push_back((Out / "hero.skc").string());
	const SHostRun run = runHost(args);
	ASSERT_EQ(run.Status, 0) << run.Err;
	const std::string bnc = readFile(Out / "hero.bnc");
	EXPECT_EQ(pivotOf(bnc, "Dummey d_base"), std::vector<double>({0.0, 0.0, 0.0}));
	const std::vector<double> root = pivotOf(bnc, "bone b");
	ASSERT_EQ(root.size(), 3u);
	if (GetParam().RootHeight > 0)
	{
		EXPECT_NEAR(std::sqrt(root[0] * root[0] + root[1] * root[1] + root[2] * root[2]), GetParam().RootHeight,
			GetParam().RootHeight * 0.01);
	}

	// Meteor files stand on z: the feet on the ground, at 0.
	std::istringstream skin(readFile(Out / "hero.skc"));
	skin.imbue(std::locale::classic());
	double low = 1e30, high = -1e30;
	for (std::string line; std::getline(skin, line);)
	{
		std::istringstream words(line);
		words.imbue(std::locale::classic());
		std::string tag;
		double x = 0, y = 0, z = 0;
		if (words >> tag >> x >> y >> z && tag == "v")
		{
			low = std::min(low, z);
			high = std::max(high, z);
		}
	}
	ASSERT_LT(low, high);
	EXPECT_NEAR(low, 0.0, (high - low) * GetParam().FeetTolerance) << "top " << high;

	std::smatch m;
	ASSERT_TRUE(std::regex_search(run.Out, m, std::regex("\"size\": \\{\"scale\": ([0-9.]+), \"height\": ([0-9.]+)\\}")))
		<< run.Out;
	EXPECT_NEAR(std::stod(m[2]), std::sqrt(root[0] * root[0] + root[1] * root[1] + root[2] * root[2]), 0.01);
	EXPECT_NE(readFile(Out / "hero.log").find("Ground: d_base at the origin, on "), std::string::npos);
	// At the game's size nothing warns about the size; at the scene's own a
	// character far from it is told how to get there.
	const bool gameSize = GetParam().RootHeight > 0;
	EXPECT_EQ(run.Err.find("--scale game makes it theirs") == std::string::npos, gameSize) << run.Err;
}

const SGroundCase GroundCases[] = {
	{ "Example", Example, {}, 0, 0.005 },
	{ "ExampleAtGameScale", Example, { "--scale", "game" }, 20.264, 0.005 },
	// Its own d_base is made at the lowest point of the meshes, away from
	// the scene's origin.
	{ "Epileptic", Epileptic, {}, 0, 0.005 },
	{ "EpilepticAtGameScale", Epileptic, { "--scale", "game" }, 20.264, 0.005 },
	// Fitted onto the game's skeleton, the size is that skeleton's.
	{ "EpilepticFitted", Epileptic, { "--fit-skeleton", Reference }, 0, 0.005 },
	{ "EpilepticFittedAtGameScale", Epileptic, { "--fit-skeleton", Reference, "--scale", "game" }, 20.264, 0.005 },
};
INSTANTIATE_TEST_SUITE_P(Scenes, CGroundExport, ::testing::ValuesIn(GroundCases),
	[](const ::testing::TestParamInfo<SGroundCase>& info) { return std::string(info.param.Name); });

// A check that fails holds the commit back: the earlier export stays byte
// for byte, and the reason names the frame and the distance.
TEST_F(CMotionCheckExport, FailingCheckKeepsTheEarlierExport)
{
	const std::string output = (Out / "hero.skc").string();
	ASSERT_EQ(runHost({ "--press", "export", "--format", "skin", "--coord", "meteor", Example, output }).Status, 0);
	std::map<std::string, std::string> before;
	for (const char* ext : { ".skc", ".bnc", ".amb" })
		before[ext] = readFile(Out / (std::string("hero") + ext));

	// No difference at all is allowed: the six decimals of the files differ.
	const SHostRun run = runHost({ "--press", "export", "--tolerance", "0", "--format", "skin", "--coord", "meteor",
		Example, output });
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_NE(run.Err.find("does not move as the scene does: largest difference"), std::string::npos) << run.Err;
	for (const auto& [ext, bytes] : before)
		EXPECT_EQ(readFile(Out / ("hero" + ext)), bytes) << ext;
	EXPECT_NE(readFile(Out / "hero.log").find("Not written: the character does not move"), std::string::npos);
}

// The character as the host hands it to the exporter, and the number of
// frames its export samples.
std::unique_ptr<maxsub::Scene> hostScene(const char* path, int& ownFrames)
{
	halvex::SImportOptions import;
	halvex::SRigOptions rig;
	rig.Ground = true;
	halvex::SCharacterReport report;
	std::string error;
	std::unique_ptr<maxsub::Scene> scene = halvex::importCharacter(path, import, rig, report, error);
	EXPECT_TRUE(scene) << error;
	if (scene)
	{
		const Interval range = scene->animRange();
		ownFrames = (range.End() - range.Start()) / scene->ticksPerFrame();
	}
	return scene;
}

// The check walks the vertices once for a block of frames; every frame's
// figure and vertex are those of posing the frame whole, scene and files,
// and searching every vertex.
TEST_F(CMotionCheckExport, FramesComparedInBlocksGiveEachFramesOwnFigure)
{
	ASSERT_EQ(runHost({ "--suppress-prompts", "--format", "skin", "--coord", "meteor", Epileptic,
		(Out / "hero.skc").string() }).Status, 0);
	int own = 0;
	std::unique_ptr<maxsub::Scene> scene = hostScene(Epileptic, own);
	ASSERT_TRUE(scene);
	halvex::CMotionReference reference;
	halvex::SMotionCheckOptions options;
	reference.capture(*scene, false, own, options);
	ASSERT_GT(reference.frames().size(), 20u);

	irr::reader::SModelFile skin, skeleton, animation;
	irr::reader::SReadMessage message;
	ASSERT_TRUE(irr::reader::readModelFile((Out / "hero.skc").string(), skin, message)) << message.text();
	ASSERT_TRUE(irr::reader::readModelFile((Out / "hero.bnc").string(), skeleton, message)) << message.text();
	ASSERT_TRUE(irr::reader::readModelFile((Out / "hero.amb").string(), animation, message)) << message.text();
	const halvex::SMotionCheckResult result = halvex::checkMotion(reference, skin, skeleton, animation, own, options);
	ASSERT_TRUE(result.Checked) << result.Problem;

	irr::view::SViewModel model;
	irr::view::characterModel(skin, skeleton, &animation, std::string(), model);
	const int merged = std::max(0, (int)model.Frames.size() - own);
	double worst = -1;
	std::size_t worstVertex = 0;
	int worstFrame = 0;
	for (std::size_t i = 0; i < reference.frames().size(); ++i)
	{
		std::size_t where = 0;
		const double d = halvex::largestDifference(
			irr::view::poseSourceFrame(reference.source(), reference.frame(i)).Positions,
			irr::view::poseModel(model, merged + reference.frames()[i]).Positions, where);
		// Each frame's line: its figure and its vertex.
		const std::string line = "frame " + std::to_string(reference.frames()[i]) + ": largest difference "
			+ halvex::pointNumber(d, 6) + " at vertex " + std::to_string(where);
		EXPECT_NE(std::find(result.Lines.begin(), result.Lines.end(), line), result.Lines.end()) << line;
		if (d > worst)
		{
			worst = d;
			worstVertex = where;
			worstFrame = reference.frames()[i];
		}
	}
	// The worst of them, bit for bit (the rest pose, compared first, is not
	// worse here).
	EXPECT_EQ(result.Worst, worst);
	EXPECT_EQ(result.WorstFrame, worstFrame);
	EXPECT_EQ(result.WorstVertex, (int)worstVertex);
}

// One fault in otherwise good files, found by the check itself: a line of
// a bone's block in the skeleton, its numbers changed.
struct SFaultCase
{
	const char* Name;
	const char* Bone;
	const char* Key;    // "pivot" or "quaternion"
	std::vector<double> (*Change)(std::vector<double>);
};

std::string injectFault(const std::string& skeleton, const SFaultCase& c)
{
	const std::size_t block = skeleton.find(std::string("bone ") + c.Bone + "\r\n");
	const std::size_t line = skeleton.find(std::string("    ") + c.Key + " ", block);
	const std::size_t end = skeleton.find("\r\n", line);
	if (block == std::string::npos || line == std::string::npos || end == std::string::npos)
		return skeleton;
	std::istringstream in(skeleton.substr(line + 5 + std::strlen(c.Key), end - line - 5 - std::strlen(c.Key)));
	in.imbue(std::locale::classic());
	std::vector<double> values;
	for (double v; in >> v;)
		values.push_back(v);
	std::ostringstream out;
	out.imbue(std::locale::classic());
	out.setf(std::ios::fixed);
	out.precision(6);
	out << "    " << c.Key;
	for (double v : c.Change(values))
		out << " " << v;
	return skeleton.substr(0, line) + out.str() + skeleton.substr(end);
}

class CMotionCheckFault : public CE2eTest, public ::testing::WithParamInterface<SFaultCase>
{
};

TEST_P(CMotionCheckFault, InjectedFaultFailsTheCheck)
{
	const SFaultCase& c = GetParam();
	ASSERT_EQ(runHost({ "--press", "export", "--format", "skin", "--coord", "meteor", Epileptic,
		(Out / "hero.skc").string() }).Status, 0);

	halvex::SExportChecks checks;
	std::unique_ptr<maxsub::Scene> scene = hostScene(Epileptic, checks.OwnFrames);
	ASSERT_TRUE(scene);
	halvex::CMotionReference reference;
	reference.capture(*scene, false, checks.OwnFrames, checks.MotionOptions);
	checks.Motion = &reference;

	std::vector<halvex::SStagedFile> files;
	for (const char* ext : { ".amb", ".skc", ".bnc" })
		files.push_back({ (Out / (std::string("hero") + ext)).string(), (Out / (std::string("hero") + ext)).string() });
	std::vector<std::string> log;
	std::string message;
	ASSERT_TRUE(halvex::checkStagedFiles(files, checks, log, message)) << message;

	// The same files with the fault.
	std::string skeleton = readFile(Out / "hero.bnc");
	const std::string faulty = injectFault(skeleton, c);
	ASSERT_NE(faulty, skeleton) << c.Bone;
	std::ofstream(Out / "faulty.bnc", std::ios::binary) << faulty;
	files[2].Staged = (Out / "faulty.bnc").string();
	log.clear();
	EXPECT_FALSE(halvex::checkStagedFiles(files, checks, log, message));
	EXPECT_NE(message.find("does not move as the scene does"), std::string::npos) << message;
}

const SFaultCase FaultCases[] = {
	// The rest turned the other way: w x y z -> w -x -y -z.
	{ "RotationConjugated", "bau_L_UpperArm", "quaternion",
		[](std::vector<double> q) { for (std::size_t i = 1; i < q.size(); ++i) q[i] = -q[i]; return q; } },
	{ "PivotDoubled", "bau_L_Forearm", "pivot",
		[](std::vector<double> p) { for (double& v : p) v *= 2; return p; } },
};
INSTANTIATE_TEST_SUITE_P(Faults, CMotionCheckFault, ::testing::ValuesIn(FaultCases),
	[](const ::testing::TestParamInfo<SFaultCase>& info) { return std::string(info.param.Name); });

} // namespace
