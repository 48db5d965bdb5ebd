// Fitting a character onto the game's skeleton, on plain data: generated
// A-pose and T-pose characters with bone frames of their own, fitted onto
// the game's reference skeleton (tests/host/golden/meteor-reference.bnc).
#include "fit/FitTestRig.h"

#include "reader/MeteorNames.h"
#include "support/Golden.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace halvex_test;

namespace
{

using namespace halvex;

SGameSkeleton reference()
{
	SGameSkeleton game;
	std::string error;
	EXPECT_TRUE(readGameSkeleton(referenceBnc(), game, error)) << error;
	return game;
}

// The size of a character: the extent of its joints.
double sizeOf(const SPose& pose)
{
	double size = 0;
	for (int a = 0; a < FitSlotCount; ++a)
		for (int b = 0; b < FitSlotCount; ++b)
			size = std::max(size, length(pose.Pos[(size_t)a] - pose.Pos[(size_t)b]));
	return size;
}

struct SFitCase
{
	ERestPose Pose;
	EFitProportions Proportions;
};

std::string caseName(const ::testing::TestParamInfo<SFitCase>& info)
{
	return std::string(info.param.Pose == ERestPose::A ? "APose" : "TPose")
		+ (info.param.Proportions == EFitProportions::Own ? "Own" : "Game");
}

class FitOnReference : public ::testing::TestWithParam<SFitCase>
{
protected:
	void SetUp() override
	{
		Game = reference();
		Character = characterRest(Game, GetParam().Pose);
		Fit = fitSkeleton(Game, Character, GetParam().Proportions);
	}
	SGameSkeleton Game;
	SPose Character;
	SFit Fit;
};

TEST_P(FitOnReference, SkeletonHasTheGamesParentsRotationsAndPivotDirections)
{
	for (int s = 0; s < FitSlotCount; ++s)
	{
		SCOPED_TRACE(irr::MeteorBoneNames[s]);
		expectSameRotation(Fit.Rest.Rotation[(size_t)s], Game.Rotation[(size_t)s]);
		// A joint on its parent's line points the game's way; one off it (a
		// thigh, a clavicle, the thumb) keeps its place on the turned parent
		// with the character's own proportions.
		const int p = Game.Parent[(size_t)s];
		const bool ownPlace = GetParam().Proportions == EFitProportions::Own && s < irr::MeteorBoneCount
			&& p >= 0 && principalChild(p) != s;
		if (p >= 0 && length(Game.Pivot[(size_t)s]) > 0 && !ownPlace)
		{
			EXPECT_LT(angleBetween(Fit.Rest.Pivot[(size_t)s], Game.Pivot[(size_t)s]), 1.0);
		}
	}
	// Own proportions keep the character's bone lengths; game proportions
	// take the game's at the character's size.
	const double ratio = length(Character.Pos[0] - Character.Pos[30]) / length(Game.Pivot[0]);
	EXPECT_NEAR(Fit.Ratio, ratio, 1e-9);
	for (int s = 0; s < 30; ++s)
	{
		const int p = Game.Parent[(size_t)s];
		const double expected = GetParam().Proportions == EFitProportions::Own
			? length(Character.Pos[(size_t)s] - Character.Pos[(size_t)p]) : length(Game.Pivot[(size_t)s]) * ratio;
		EXPECT_NEAR(length(Fit.Rest.Pivot[(size_t)s]), expected, 1e-9) << irr::MeteorBoneNames[s];
	}
}

TEST_P(FitOnReference, GameAnimationMovesTheFittedSkeletonAsTheGamesOwn)
{
	SLocalPose gameRest;
	gameRest.Pivot = Game.Pivot;
	gameRest.Rotation = Game.Rotation;
	for (int frame = 0; frame <= 4; ++frame)
	{
		const SPose theirs = worldPose(Game.Parent, gameAnimation(Game, gameRest, frame));
		expectSameBoneDirections(worldPose(Game.Parent, gameAnimation(Game, Fit.Rest, frame)), theirs, 2.0, frame);
	}
}

TEST_P(FitOnReference, MeshFollowsItsBonesOntoTheFittedSkeleton)
{
	const std::vector<SBoundVertex> mesh = characterMesh(Game, Character);
	const double size = sizeOf(Character);
	for (const SBoundVertex& v : mesh)
	{
		SVec moved;
		for (const auto& [slot, w] : v.Weights)
			moved = moved + reposePoint(Fit, slot, v.Pos) * w;
		if (v.Weights.size() != 1)
			continue;
		const int s = v.Weights[0].first;
		SCOPED_TRACE(irr::MeteorBoneNames[s]);
		// Rigidly bound points keep their distance to their joint ...
		EXPECT_NEAR(length(moved - Fit.NewRest.Pos[(size_t)s]), length(v.Pos - Character.Pos[(size_t)s]), 1e-4 * size);
		// ... and the bone's own points land on the fitted bone.
		const int c = principalChild(s);
		if (c >= 0 && length(v.Pos - (Character.Pos[(size_t)s] * 0.5 + Character.Pos[(size_t)c] * 0.5)) < 1e-12)
		{
			const SVec expected = Fit.NewRest.Pos[(size_t)s] + (Fit.NewRest.Pos[(size_t)c] - Fit.NewRest.Pos[(size_t)s])
				* (length(Character.Pos[(size_t)c] - Character.Pos[(size_t)s]) * 0.5
					/ length(Fit.NewRest.Pos[(size_t)c] - Fit.NewRest.Pos[(size_t)s]));
			EXPECT_LT(length(moved - expected), 1e-4 * size);
		}
	}
}

TEST_P(FitOnReference, OwnMotionKeepsWorldBoneDirectionsAndTheSkinnedShape)
{
	const std::vector<SBoundVertex> mesh = characterMesh(Game, Character);
	std::vector<SBoundVertex> fitted = mesh;
	for (SBoundVertex& v : fitted)
	{
		SVec moved;
		for (const auto& [slot, w] : v.Weights)
			moved = moved + reposePoint(Fit, slot, v.Pos) * w;
		v.Pos = moved;
	}
	const double size = sizeOf(Character);
	for (int frame = 0; frame < 6; ++frame)
	{
		SCOPED_TRACE("frame " + std::to_string(frame));
		const SPose before = characterFrame(Game, Character, frame);
		const SPose after = worldPose(Game.Parent, fittedPose(Fit, before));
		expectSameBoneDirections(after, before, 0.5, frame);
		// The action's root moves as it moved.
		const SVec step = after.Pos[0] - Fit.NewRest.Pos[0], was = before.Pos[0] - Character.Pos[0];
		EXPECT_LT(length(step - was), 1e-6 * size);
		// A point bound to one bone keeps its place against that bone.
		for (size_t i = 0; i < mesh.size(); ++i)
			if (mesh[i].Weights.size() == 1)
			{
				const int s = mesh[i].Weights[0].first;
				const SVec old = skin(mesh[i], Character, before) - before.Pos[(size_t)s];
				const SVec now = skin(fitted[i], Fit.NewRest, after) - after.Pos[(size_t)s];
				EXPECT_LT(length(old - now), 1e-4 * size) << irr::MeteorBoneNames[s];
			}
	}
}

// A point blended between bones that turned apart cannot follow every pose
// exactly; placed for the motion, it strays less over the rest and the
// poses together than placed for the rest alone. A point on one bone, or
// without motion, is placed as for the rest.
TEST_P(FitOnReference, BlendedPointsArePlacedForTheWholeMotion)
{
	const std::vector<SBoundVertex> mesh = characterMesh(Game, Character);
	std::vector<SPose> poses;
	for (int frame = 0; frame < 6; ++frame)
		poses.push_back(characterFrame(Game, Character, frame));
	const SFitMotion motion = fitMotion(Fit, poses);
	ASSERT_EQ(motion.Scene.size(), 7u);
	ASSERT_EQ(motion.Fitted.size(), 7u);
	const double size = sizeOf(Character);
	int blended = 0;
	for (const SBoundVertex& v : mesh)
	{
		const SVec rest = bindPoint(Fit, v.Weights, v.Pos);
		const SVec placed = bindPointInMotion(Fit, v.Weights, v.Pos, motion);
		EXPECT_LT(length(bindPointInMotion(Fit, v.Weights, v.Pos, fitMotion(Fit, {})) - rest), 1e-12);
		if (v.Weights.size() == 1)
		{
			EXPECT_LT(length(placed - rest), 1e-9 * size);
			continue;
		}
		double asRest = 0, asMotion = 0;
		for (size_t f = 0; f < motion.Scene.size(); ++f)
		{
			const SVec target = skin(v, Character, motion.Scene[f]);
			SBoundVertex a = v, b = v;
			a.Pos = rest;
			b.Pos = placed;
			asRest += std::pow(length(skin(a, Fit.NewRest, motion.Fitted[f]) - target), 2);
			asMotion += std::pow(length(skin(b, Fit.NewRest, motion.Fitted[f]) - target), 2);
		}
		EXPECT_LE(asMotion, asRest + 1e-12 * size * size);
		blended += asMotion < asRest * 0.99;
	}
	EXPECT_GT(blended, 0);
}

TEST_P(FitOnReference, TurnsAreReportedPerBone)
{
	// The arms hang (A-pose) or stand out level (T-pose), the game's point
	// slightly down: the upper arms turn by the difference.
	const double expected = angleBetween(Character.Pos[16] - Character.Pos[15], Fit.NewRest.Pos[16] - Fit.NewRest.Pos[15]);
	EXPECT_NEAR(Fit.Angle[15], expected, 1e-9);
	EXPECT_GT(Fit.Angle[15], GetParam().Pose == ERestPose::A ? 30.0 : 1.0);
	const int largest = largestTurn(Fit);
	ASSERT_GE(largest, 0);
	for (int s = 0; s < FitSlotCount; ++s)
		EXPECT_LE(Fit.Angle[(size_t)s], Fit.Angle[(size_t)largest]);
	EXPECT_EQ(Fit.Angle[13], 0.0);  // the head points nowhere
}

INSTANTIATE_TEST_SUITE_P(Poses, FitOnReference,
	::testing::Values(SFitCase{ERestPose::A, EFitProportions::Own}, SFitCase{ERestPose::T, EFitProportions::Own},
		SFitCase{ERestPose::A, EFitProportions::Game}, SFitCase{ERestPose::T, EFitProportions::Game}),
	caseName);

TEST(FitSkeletonFile, ReferenceIsReadWithItsDummiesAndParentCodes)
{
	const SGameSkeleton game = reference();
	EXPECT_EQ(game.Parent[0], 30);   // b hangs from d_base
	EXPECT_EQ(game.Parent[30], -1);  // d_base: NULL
	EXPECT_EQ(game.Parent[31], 13);  // d_top: b13
	EXPECT_EQ(game.Parent[32], 33);  // d_wpnL: d3 = d_wpnLP
	EXPECT_EQ(game.Parent[35], 25);  // d_wpnRP: b25
	EXPECT_EQ(game.Parent[3], 2);    // bad_L_Thigh hangs from bau_Spine
	EXPECT_NEAR(game.Pivot[0].Z, 20.264, 1e-6);
	// The reference stands upright: head over the root, toes on the ground.
	SLocalPose rest;
	rest.Pivot = game.Pivot;
	rest.Rotation = game.Rotation;
	const SPose world = worldPose(game.Parent, rest);
	EXPECT_NEAR(world.Pos[13].Z, 33.243, 2e-3);
	EXPECT_NEAR(world.Pos[6].Z, 0.0, 1e-2);
	EXPECT_NEAR(world.Pos[17].X, 14.570, 2e-3);   // left hand on +X
}

struct SBadSkeleton
{
	const char* Name;
	const char* Text;
	const char* Expected;
};

class FitSkeletonFileErrors : public ::testing::TestWithParam<SBadSkeleton>
{
};

TEST_P(FitSkeletonFileErrors, NameTheFileAndTheReason)
{
	TempDir dir;
	const std::string path = (dir.path() / "bad.bnc").string();
	std::ofstream(path, std::ios::binary) << GetParam().Text;
	SGameSkeleton game;
	std::string error;
	EXPECT_FALSE(readGameSkeleton(path, game, error));
	EXPECT_NE(error.find(path), std::string::npos) << error;
	EXPECT_NE(error.find(GetParam().Expected), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, FitSkeletonFileErrors, ::testing::Values(
	SBadSkeleton{"Empty", "", "empty file"},
	SBadSkeleton{"Partial", "Bones: 30   Dummey: 6\r\nbone b\r\n{\r\n    parent NULL\r\n    pivot 0 0 1\r\n"
		"    quaternion 1 0 0 0\r\n}\r\n", "lacks bad_Pelvis"},
	SBadSkeleton{"Unclosed", "Bones: 30   Dummey: 6\r\nbone b\r\n{\r\n    parent NULL\r\n", "file ends inside"}),
	[](const ::testing::TestParamInfo<SBadSkeleton>& info) { return std::string(info.param.Name); });

TEST(FitSkeletonFile, MissingFileIsNamed)
{
	SGameSkeleton game;
	std::string error;
	EXPECT_FALSE(readGameSkeleton("/nonexistent/game.bnc", game, error));
	EXPECT_NE(error.find("/nonexistent/game.bnc"), std::string::npos) << error;
}

TEST(FitSkeletonFile, GeneratorWritesTheFixtureByteForByte)
{
	if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "python3 is not available";
	TempDir dir;
	const std::string out = (dir.path() / "reference.bnc").string();
	ASSERT_EQ(std::system(("python3 '" HALVEX_SOURCE_DIR "/tests/host/make_bnc.py' '" + out + "'").c_str()), 0);
	expectGolden(readFile(out), goldenPath("host", "meteor-reference.bnc"), dir.path());
}

} // namespace
