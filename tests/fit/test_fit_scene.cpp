// --fit-skeleton on a scene: a generated character with the game's bone
// names but bone frames, proportions and a rest pose of its own, fitted onto
// the reference skeleton. The checks read the scene as the exporter does
// (local transforms, the rotation written inverted) and play the result the
// way the game reads its files.
#include "fit/FitScene.h"
#include "fit/FitTestRig.h"

#include "reader/MeteorNames.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace halvex_test;

namespace
{

using namespace halvex;

constexpr int Frames = 8;

struct SSceneCharacter
{
	std::unique_ptr<maxsub::Scene> Scene;
	std::array<maxsub::Node*, FitSlotCount> Nodes{};
	maxsub::Node* Mesh = nullptr;
	std::vector<SBoundVertex> Vertices;
};

// The transform that turns by the standard quaternion q, whose 3ds Max
// quaternion is its conjugate.
GMatrix sceneMatrix(const SVec& t, const SQuat& q)
{
	return GMatrix::FromTRS(Point3((float)t.X, (float)t.Y, (float)t.Z), Quat((float)-q.X, (float)-q.Y, (float)-q.Z, (float)q.W));
}

// The character as a scene: the slots in the game's hierarchy, its own
// motion over `frames` frames (none: no animation), a skinned mesh at its
// rest, placed away from the origin.
SSceneCharacter sceneCharacter(const SGameSkeleton& game, ERestPose pose, int frames,
	const std::map<int, int>& ownParents = {})
{
	SSceneCharacter c;
	c.Scene = std::make_unique<maxsub::Scene>();
	c.Scene->setAnimRange(0, frames);
	const SPose rest = characterRest(game, pose);
	std::array<int, FitSlotCount> parents = game.Parent;
	for (const auto& [slot, parent] : ownParents)
		parents[(size_t)slot] = parent;
	for (int s : parentFirstOrder(parents))
	{
		const std::string name = irr::MeteorBoneNames[s];
		const int p = parents[(size_t)s];
		c.Nodes[(size_t)s] = &c.Scene->addNode(std::wstring(name.begin(), name.end()), s < 30 ? maxsub::Kind::Bone
			: maxsub::Kind::Helper, p >= 0 ? c.Nodes[(size_t)p] : nullptr);
		c.Nodes[(size_t)s]->setLocalTrack([&game, rest, s, p, frames](TimeValue t) {
			const SPose w = frames > 0 ? characterFrame(game, rest, int(t / 160)) : rest;
			if (p < 0)
				return sceneMatrix(w.Pos[(size_t)s], w.Rot[(size_t)s]);
			return sceneMatrix(rotate(conjugate(w.Rot[(size_t)p]), w.Pos[(size_t)s] - w.Pos[(size_t)p]),
				conjugate(w.Rot[(size_t)p]) * w.Rot[(size_t)s]);
		});
	}
	c.Mesh = &c.Scene->addNode(L"body", maxsub::Kind::Mesh);
	const SVec offset{0.5, 0.25, 0};
	c.Mesh->setLocal(sceneMatrix(offset, SQuat()));
	c.Vertices = characterMesh(game, rest);
	for (size_t i = 0; i < c.Vertices.size(); ++i)
	{
		c.Mesh->mesh().addVertex(Point3((float)(c.Vertices[i].Pos.X - offset.X), (float)(c.Vertices[i].Pos.Y - offset.Y),
			(float)(c.Vertices[i].Pos.Z - offset.Z)));
		std::vector<std::pair<int, float>> binding;
		for (const auto& [slot, w] : c.Vertices[i].Weights)
			binding.push_back({c.Nodes[(size_t)slot]->id(), (float)w});
		c.Mesh->mesh().skin().bind((int)i, binding);
	}
	return c;
}

// What the exporter writes for the slots at time t, read the game's way.
SLocalPose exported(const SSceneCharacter& c, TimeValue t)
{
	SLocalPose pose;
	for (int s = 0; s < FitSlotCount; ++s)
	{
		const GMatrix local = c.Nodes[(size_t)s]->localAt(t);
		const Quat q = local.Rotation();
		const Point3 p = local.Translation();
		pose.Pivot[(size_t)s] = {p.x, p.y, p.z};
		pose.Rotation[(size_t)s] = {q.w, -q.x, -q.y, -q.z};
	}
	return pose;
}

SVec meshVertex(const SSceneCharacter& c, int i)
{
	const Point3 p = c.Mesh->worldAt(0).PointTransform(c.Mesh->mesh().vertexAt(i));
	return {p.x, p.y, p.z};
}

struct SSceneCase
{
	ERestPose Pose;
	int Frames;
	EFitProportions Proportions = EFitProportions::Own;
};

class FitScene : public ::testing::TestWithParam<SSceneCase>
{
protected:
	void SetUp() override
	{
		std::string error;
		ASSERT_TRUE(readGameSkeleton(referenceBnc(), Game, error)) << error;
		Character = sceneCharacter(Game, GetParam().Pose, GetParam().Frames);
		Rest = characterRest(Game, GetParam().Pose);
		ASSERT_TRUE(fitScene(*Character.Scene, Game, GetParam().Proportions, Report, error)) << error;
		// The bind pose: before time 0 with an animation, any time without.
		Bind = exported(Character, GetParam().Frames > 0 ? -160 : 0);
	}
	SGameSkeleton Game;
	SSceneCharacter Character;
	SPose Rest;
	SFitReport Report;
	SLocalPose Bind;
};

TEST_P(FitScene, WrittenSkeletonIsTheReferencesWithOwnLengths)
{
	const SPose bind = worldPose(Game.Parent, Bind);
	double size = 0;
	for (int a = 0; a < FitSlotCount; ++a)
		size = std::max(size, length(Rest.Pos[(size_t)a] - Rest.Pos[0]));
	for (int s = 0; s < FitSlotCount; ++s)
	{
		SCOPED_TRACE(irr::MeteorBoneNames[s]);
		// The game's proportions stand in the game's rest; the character's
		// own stand in the pose its mesh was bound in, every joint where it
		// was, each bone framed as the game frames it.
		if (GetParam().Proportions == EFitProportions::Game)
		{
			expectSameRotation(Bind.Rotation[(size_t)s], Game.Rotation[(size_t)s]);
		}
		else if (s < 30)
		{
			EXPECT_NEAR(length(bind.Pos[(size_t)s] - Rest.Pos[(size_t)s]), 0.0, 1e-4 * size);
		}
		const int p = Game.Parent[(size_t)s];
		if (p < 0 || length(Game.Pivot[(size_t)s]) == 0)
			continue;
		// Joints off their parent's line keep their own place (own proportions).
		if (GetParam().Proportions == EFitProportions::Game || s >= 30 || principalChild(p) == s)
		{
			EXPECT_LT(angleBetween(Bind.Pivot[(size_t)s], Game.Pivot[(size_t)s]), 1.0);
		}
		// Own proportions: the character's bone lengths; game: the game's at
		// the character's height (dummies always so).
		const double ratio = length(Rest.Pos[0] - Rest.Pos[30]) / length(Game.Pivot[0]);
		EXPECT_NEAR(length(Bind.Pivot[(size_t)s]), s < 30 && GetParam().Proportions == EFitProportions::Own
			? length(Rest.Pos[(size_t)s] - Rest.Pos[(size_t)p]) : length(Game.Pivot[(size_t)s]) * ratio, 1e-4);
	}
	EXPECT_EQ(Report.Skeleton, referenceBnc());
	EXPECT_GT(Report.Angle[15], GetParam().Pose == ERestPose::A ? 30.0 : 1.0);
	const std::vector<std::string> lines = fitReportLines(Report, true);
	ASSERT_EQ(lines.size(), 1u + 22u);   // the bones that point somewhere
	EXPECT_NE(lines[0].find(std::string("fitted onto the game skeleton ") + referenceBnc() + " ("
		+ proportionsName(GetParam().Proportions) + " proportions); largest turn "),
		std::string::npos) << lines[0];
	EXPECT_NE(lines[0].find(std::string(" degrees (") + irr::MeteorBoneNames[Report.Largest] + ")"), std::string::npos) << lines[0];
	EXPECT_EQ(lines[1].rfind("  bad_Pelvis      turned ", 0), 0u) << lines[1];
}

// The fitted rest stands on the ground as the scene's rest did: its lowest
// vertex is as far above d_base (kept with the character's own proportions,
// the game's rest with the game's).
TEST_P(FitScene, FittedRestStandsOnTheGroundAsTheScenesRestDid)
{
	const SPose bind = worldPose(Game.Parent, Bind);
	const SVec oldUp = (Rest.Pos[0] - Rest.Pos[30]) * (1.0 / length(Rest.Pos[0] - Rest.Pos[30]));
	const SVec newUp = (bind.Pos[0] - bind.Pos[30]) * (1.0 / length(bind.Pos[0] - bind.Pos[30]));
	double before = HUGE_VAL, after = HUGE_VAL;
	for (size_t i = 0; i < Character.Vertices.size(); ++i)
	{
		before = std::min(before, dot(Character.Vertices[i].Pos - Rest.Pos[30], oldUp));
		after = std::min(after, dot(meshVertex(Character, (int)i) - bind.Pos[30], newUp));
	}
	const double height = length(Rest.Pos[0] - Rest.Pos[30]);
	if (GetParam().Proportions == EFitProportions::Own)
	{
		EXPECT_NEAR(after, before, 1e-4 * height);
	}
}

TEST_P(FitScene, GameAnimationPlaysOnTheWrittenSkeletonAsOnTheReference)
{
	SLocalPose reference;
	reference.Pivot = Game.Pivot;
	reference.Rotation = Game.Rotation;
	for (int frame = 0; frame <= 4; ++frame)
	{
		const SPose theirs = worldPose(Game.Parent, gameAnimation(Game, reference, frame));
		expectSameBoneDirections(worldPose(Game.Parent, gameAnimation(Game, Bind, frame)), theirs, 2.0, frame);
	}
}

TEST_P(FitScene, MeshSitsOnTheWrittenSkeleton)
{
	const SPose bind = worldPose(Game.Parent, Bind);
	double size = 0;
	for (int a = 0; a < FitSlotCount; ++a)
		size = std::max(size, length(Rest.Pos[(size_t)a] - Rest.Pos[0]));
	// The character's own proportions keep the mesh as it was bound.
	const bool own = GetParam().Proportions == EFitProportions::Own;
	EXPECT_EQ(Report.Vertices, own ? 0 : (int)Character.Vertices.size());
	for (size_t i = 0; i < Character.Vertices.size(); ++i)
	{
		const SBoundVertex& v = Character.Vertices[i];
		if (own)
		{
			EXPECT_NEAR(length(meshVertex(Character, (int)i) - v.Pos), 0.0, 1e-5 * size);
		}
		if (v.Weights.size() != 1)
			continue;
		const int s = v.Weights[0].first;
		EXPECT_NEAR(length(meshVertex(Character, (int)i) - bind.Pos[(size_t)s]), length(v.Pos - Rest.Pos[(size_t)s]), 1e-4 * size)
			<< irr::MeteorBoneNames[s];
	}
}

TEST_P(FitScene, OwnAnimationKeepsWorldBoneDirections)
{
	if (GetParam().Frames == 0)
		GTEST_SKIP() << "no animation";
	EXPECT_TRUE(Report.Animated);
	for (int frame = 0; frame < GetParam().Frames; ++frame)
	{
		const SPose before = characterFrame(Game, Rest, frame);
		expectSameBoneDirections(worldPose(Game.Parent, exported(Character, frame * 160)), before, 0.5, frame);
	}
}

// Skinned the game's way (bind pose: the inverse of the written rest), the
// fitted character moves as the scene's does in every frame, vertices
// blended over bones the fit turned apart too (a shoulder's skin between
// the chest and the upper arm). With the game's proportions the joints
// move, so only the bone directions can follow (above).
TEST_P(FitScene, EveryVertexMovesAsInTheScene)
{
	if (GetParam().Frames == 0 || GetParam().Proportions != EFitProportions::Own)
		GTEST_SKIP() << "no own motion to follow";
	const SPose bind = worldPose(Game.Parent, Bind);
	double size = 0;
	for (int a = 0; a < FitSlotCount; ++a)
		size = std::max(size, length(Rest.Pos[(size_t)a] - Rest.Pos[0]));
	size_t blended = 0;
	for (int frame = 0; frame < GetParam().Frames; ++frame)
	{
		const SPose scene = characterFrame(Game, Rest, frame);
		const SPose fitted = worldPose(Game.Parent, exported(Character, frame * 160));
		double worst = 0;
		for (size_t i = 0; i < Character.Vertices.size(); ++i)
		{
			SBoundVertex ours = Character.Vertices[i];
			ours.Pos = meshVertex(Character, (int)i);
			worst = std::max(worst, length(skin(ours, bind, fitted) - skin(Character.Vertices[i], Rest, scene)));
			blended += frame == 0 && ours.Weights.size() > 1;
		}
		EXPECT_LT(worst, 1e-4 * size) << "frame " << frame;
	}
	EXPECT_GT(blended, 0u);
}

INSTANTIATE_TEST_SUITE_P(Characters, FitScene,
	::testing::Values(SSceneCase{ERestPose::A, Frames}, SSceneCase{ERestPose::T, Frames}, SSceneCase{ERestPose::A, 0},
		SSceneCase{ERestPose::T, Frames, EFitProportions::Game}),
	[](const ::testing::TestParamInfo<SSceneCase>& info) {
		return std::string(info.param.Pose == ERestPose::A ? "APose" : "TPose") + (info.param.Frames ? "Animated" : "Still")
			+ (info.param.Proportions == EFitProportions::Game ? "GameProportions" : "");
	});

TEST(FitSceneHierarchy, SlotsHangAsInTheGameSkeleton)
{
	SGameSkeleton game;
	std::string error;
	ASSERT_TRUE(readGameSkeleton(referenceBnc(), game, error)) << error;
	// Thighs under the pelvis, the spine under the left thigh, clavicles
	// under bau_Spine1, d_base under b: the root and its ground swapped.
	SSceneCharacter c = sceneCharacter(game, ERestPose::T, 0, {{3, 1}, {7, 1}, {2, 3}, {14, 11}, {22, 11}, {30, 0}, {0, -1}});
	const SPose rest = characterRest(game, ERestPose::T);
	SFitReport report;
	ASSERT_TRUE(fitScene(*c.Scene, game, EFitProportions::Own, report, error)) << error;
	for (int s = 0; s < FitSlotCount; ++s)
	{
		const int p = game.Parent[(size_t)s];
		EXPECT_EQ(c.Nodes[(size_t)s]->parent(), p >= 0 ? c.Nodes[(size_t)p] : nullptr) << irr::MeteorBoneNames[s];
	}
	const SPose bind = worldPose(game.Parent, exported(c, 0));
	for (size_t i = 0; i < c.Vertices.size(); ++i)
		if (c.Vertices[i].Weights.size() == 1)
		{
			const int s = c.Vertices[i].Weights[0].first;
			EXPECT_NEAR(length(meshVertex(c, (int)i) - bind.Pos[(size_t)s]), length(c.Vertices[i].Pos - rest.Pos[(size_t)s]), 1e-5)
				<< irr::MeteorBoneNames[s];
		}
}

TEST(FitSceneErrors, MissingSlotsAreNamed)
{
	SGameSkeleton game;
	std::string error;
	ASSERT_TRUE(readGameSkeleton(referenceBnc(), game, error)) << error;
	maxsub::Scene scene;
	maxsub::Node& root = scene.addNode(L"b", maxsub::Kind::Bone);
	scene.addNode(L"bad_Pelvis", maxsub::Kind::Bone, &root);
	SFitReport report;
	EXPECT_FALSE(fitScene(scene, game, EFitProportions::Own, report, error));
	EXPECT_NE(error.find("bau_Spine, "), std::string::npos) << error;
	EXPECT_NE(error.find("d_wpnRP"), std::string::npos) << error;
	EXPECT_EQ(error.find("bad_Pelvis"), std::string::npos) << error;
}

} // namespace
