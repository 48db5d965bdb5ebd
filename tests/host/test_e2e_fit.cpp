// halvex-max --fit-skeleton end to end: the shipped walker (its own bone
// frames, its own walk) fitted onto the game's reference skeleton and merged
// behind an action file in the game's layout, read back with the reader and
// halvex-inspect.
#include "host/E2eSupport.h"

#include "reader/MeteorReader.h"

#include <cmath>

using namespace halvex_test;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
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

class CE2eFitTest : public CE2eTest
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
		ASSERT_EQ(std::system("python3 -c pass >/dev/null 2>&1"), 0) << "python3 makes the action file";
		writeSettings(1, 4);
	}
};

TEST_F(CE2eFitTest, WalkerPlaysBehindTheGamesActionsOnTheGamesSkeleton)
{
	const fs::path action = Out / "action.amb";
	ASSERT_EQ(std::system(("python3 '" HALVEX_SOURCE_DIR "/tests/host/make_bnc.py' --action "
		+ std::to_string(ActionFrames) + " '" + action.string() + "'").c_str()), 0);
	const SHostRun run = runHost({"--press", "export", "--merge-action", "--fit-skeleton", Reference, Example,
		(Out / "hero.skc").string()});
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Err.find(std::string("halvex-max: fitted onto the game skeleton ") + Reference
		+ " (own proportions); largest turn "), std::string::npos) << run.Err;

	// The skeleton: the reference's parents and rest rotations, pivots along
	// the reference's.
	const irr::reader::SModelFile ours = readBack(Out / "hero.bnc"), theirs = readBack(Reference);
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
			d += double(x.Rotation[i]) * y.Rotation[i];
		EXPECT_NEAR(std::fabs(d), 1.0, 1e-4);
		if (std::fabs(y.Pivot[0]) + std::fabs(y.Pivot[1]) + std::fabs(y.Pivot[2]) > 1e-3)
		{
			EXPECT_LT(angleOf(x.Pivot, y.Pivot), 1.0);
		}
	}

	// The animation: the action's frames unchanged in front of the walk.
	const std::string amb = readFile(Out / "hero.amb"), old = readFile(action);
	const irr::reader::SModelFile animation = readBack(Out / "hero.amb");
	ASSERT_GT(animation.Animation.FrameTotal, ActionFrames);
	EXPECT_EQ(amb.size(), 21 + RecordSize * (size_t)animation.Animation.FrameTotal);
	EXPECT_EQ(amb.substr(21, RecordSize * ActionFrames), old.substr(21));

	const std::string log = readFile(Out / "hero.log");
	EXPECT_NE(log.find("Static frame: -1\r\n"), std::string::npos);
	EXPECT_NE(log.find(std::string("Fit: fitted onto the game skeleton ") + Reference), std::string::npos);
	EXPECT_NE(log.find("Fit:   bau_L_UpperArm  turned "), std::string::npos);

	// One character, as the game reads it.
	const std::string inspect = std::string(HALVEX_BINARY_DIR) + "/bin/halvex-inspect '" + (Out / "hero.amb").string()
		+ "' '" + (Out / "hero.skc").string() + "' '" + (Out / "hero.bnc").string() + "' > '"
		+ (Temp.path() / "inspect.txt").string() + "' 2>&1";
	EXPECT_EQ(std::system(inspect.c_str()), 0) << readFile(Temp.path() / "inspect.txt");
}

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
