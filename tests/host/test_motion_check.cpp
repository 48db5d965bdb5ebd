// The motion check every character export makes before its files take their
// places: real exports pass it with their figures reported; files with one
// fault injected (a bone turned the other way, a pivot doubled, a root moved)
// fail it; a failing check leaves the earlier export untouched.
#include "host/E2eSupport.h"

#include "host/ExportCheck.h"
#include "host/RigImport.h"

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

std::string readAll(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

double shareOfHeight(const std::string& json)
{
	std::smatch m;
	if (!std::regex_search(json, m, std::regex("\"share_of_height\": ([0-9.]+)")))
		return -1;
	return std::stod(m[1]);
}

struct SMotionCase
{
	const char* Name;
	const char* Scene;
};

class CMotionCheckExport : public CE2eTest, public ::testing::WithParamInterface<SMotionCase>
{
};

// Exported characters move as their scenes do, skinned the game's way; the
// figure is in --json and in the log.
TEST_P(CMotionCheckExport, CharacterMovesAsTheScene)
{
	const SHostRun run = runHost({ "--json", "--press", "export", "--format", "skin", "--coord", "meteor",
		GetParam().Scene, (Out / "hero.skc").string() });
	ASSERT_EQ(run.Status, 0) << run.Err;
	const double share = shareOfHeight(run.Out);
	EXPECT_GE(share, 0.0) << run.Out;
	EXPECT_LT(share, 0.001) << run.Out;
	EXPECT_NE(readAll(Out / "hero.log").find("Motion check: largest difference"), std::string::npos);
}

const SMotionCase MotionCases[] = {
	{ "Example", Example },
	{ "Epileptic", Epileptic },
};
INSTANTIATE_TEST_SUITE_P(Scenes, CMotionCheckExport, ::testing::ValuesIn(MotionCases),
	[](const ::testing::TestParamInfo<SMotionCase>& info) { return std::string(info.param.Name); });

// A check that fails holds the commit back: the earlier export stays byte
// for byte, and the reason names the frame and the distance.
TEST_F(CMotionCheckExport, FailingCheckKeepsTheEarlierExport)
{
	const std::string output = (Out / "hero.skc").string();
	ASSERT_EQ(runHost({ "--press", "export", "--format", "skin", "--coord", "meteor", Example, output }).Status, 0);
	std::map<std::string, std::string> before;
	for (const char* ext : { ".skc", ".bnc", ".amb" })
		before[ext] = readAll(Out / (std::string("hero") + ext));

	// No difference at all is allowed: the six decimals of the files differ.
	const SHostRun run = runHost({ "--press", "export", "--tolerance", "0", "--format", "skin", "--coord", "meteor",
		Example, output });
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_NE(run.Err.find("does not move as the scene does: largest difference"), std::string::npos) << run.Err;
	for (const auto& [ext, bytes] : before)
		EXPECT_EQ(readAll(Out / ("hero" + ext)), bytes) << ext;
	EXPECT_NE(readAll(Out / "hero.log").find("Not written: the character does not move"), std::string::npos);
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

	// The character as the host hands it to the exporter.
	halvex::SImportOptions import;
	halvex::SRigOptions rig;
	halvex::SCharacterReport report;
	std::string error;
	std::unique_ptr<maxsub::Scene> scene = halvex::importCharacter(Epileptic, import, rig, report, error);
	ASSERT_TRUE(scene) << error;
	halvex::CMotionReference reference;
	halvex::SExportChecks checks;
	const Interval range = scene->animRange();
	checks.OwnFrames = (range.End() - range.Start()) / scene->ticksPerFrame();
	reference.capture(*scene, false, checks.OwnFrames, checks.MotionOptions);
	checks.Motion = &reference;

	std::vector<halvex::SStagedFile> files;
	for (const char* ext : { ".amb", ".skc", ".bnc" })
		files.push_back({ (Out / (std::string("hero") + ext)).string(), (Out / (std::string("hero") + ext)).string() });
	std::vector<std::string> log;
	std::string message;
	ASSERT_TRUE(halvex::checkStagedFiles(files, checks, log, message)) << message;

	// The same files with the fault.
	std::string skeleton = readAll(Out / "hero.bnc");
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
