// Posing on the CPU from the files' own data: the rotation convention of the
// skeleton and animation files, bone hierarchies in any order, skinning with
// weights that do not sum to one, frame sampling, and loading the files of
// one base name.
#include "view/View.h"
#include "view/ViewModel.h"
#include "view/SourceScene.h"

#include "reader/MeteorReader.h"
#include "reader/SampleFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>

using namespace irr::view;
using namespace halvex_test;

namespace
{

void expectNear(const SVec3& actual, const SVec3& expected, const char* what)
{
	EXPECT_NEAR(actual.X, expected.X, 1e-5f) << what;
	EXPECT_NEAR(actual.Y, expected.Y, 1e-5f) << what;
	EXPECT_NEAR(actual.Z, expected.Z, 1e-5f) << what;
}

// The files hold the standard quaternion of a bone's rotation relative to
// its parent, in either sign, as the game's own skeleton does.
struct SRotationCase
{
	const char* Name;
	float Written[4];   // w, x, y, z as in the file
	SVec3 Point, Expected;
};

class FileRotation : public ::testing::TestWithParam<SRotationCase> {};

TEST_P(FileRotation, TurnsPointsAsTheSceneDid)
{
	const SRotationCase& c = GetParam();
	const float origin[3] = { 0, 0, 0 };
	expectNear(apply(fileTransform(c.Written, origin), c.Point), c.Expected, c.Name);
}

const float H = 0.70710678f;
INSTANTIATE_TEST_SUITE_P(View, FileRotation, ::testing::Values(
	SRotationCase{ "identity", { 1, 0, 0, 0 }, vec3(1, 2, 3), vec3(1, 2, 3) },
	SRotationCase{ "identity written as w -1", { -1, 0, 0, 0 }, vec3(1, 2, 3), vec3(1, 2, 3) },
	// A local quarter turn about +Z is written as w 0.7071, z 0.7071.
	SRotationCase{ "quarter turn about Z", { H, 0, 0, H }, vec3(1, 0, 0), vec3(0, 1, 0) },
	SRotationCase{ "the same, other sign", { -H, 0, 0, -H }, vec3(1, 0, 0), vec3(0, 1, 0) },
	SRotationCase{ "quarter turn about X", { H, H, 0, 0 }, vec3(0, 1, 0), vec3(0, 0, 1) },
	SRotationCase{ "half turn about Y", { 0, 0, 1, 0 }, vec3(1, 0, 0), vec3(-1, 0, 0) },
	SRotationCase{ "rounded to six decimals", { 0.707107f, 0, 0, 0.707107f }, vec3(2, 0, 0), vec3(0, 2, 0) }),
	[](const ::testing::TestParamInfo<SRotationCase>& info) {
		std::string name = info.param.Name;
		for (char& ch : name)
			if (!std::isalnum(static_cast<unsigned char>(ch)))
				ch = '_';
		return name;
	});

// The game's own skeleton, composed as the viewer composes every file:
// it stands on the ground, head up, hands at its sides, toes forward.
TEST(FileRotation, TheGamesOwnSkeletonStandsUpright)
{
	irr::reader::SModelFile file;
	irr::reader::SReadMessage error;
	ASSERT_TRUE(irr::reader::readModelFile(HALVEX_SOURCE_DIR "/tests/host/golden/meteor-reference.bnc", file, error))
		<< error.text();
	const irr::reader::SSkeleton& skeleton = file.Skeleton;
	std::vector<SViewBone> bones(skeleton.Bones.size());
	std::vector<SRigid> local(skeleton.Bones.size());
	for (std::size_t i = 0; i < bones.size(); ++i)
	{
		bones[i].Name = skeleton.Bones[i].Name;
		bones[i].Parent = irr::reader::parentOf(skeleton, i);
		local[i] = fileTransform(skeleton.Bones[i].Rotation, skeleton.Bones[i].Pivot);
	}
	const std::vector<SRigid> world = worldTransforms(bones, local);
	const auto at = [&](const char* name) {
		for (std::size_t i = 0; i < bones.size(); ++i)
			if (bones[i].Name == name)
				return world[i].T;
		ADD_FAILURE() << name;
		return SVec3();
	};
	EXPECT_NEAR(at("bbd_L_Toe0").Z, 0.f, 0.05f);
	EXPECT_NEAR(at("bbd_R_Toe0").Z, 0.f, 0.05f);
	EXPECT_NEAR(at("b").Z, 20.264f, 0.01f);
	EXPECT_GT(at("bau_Head").Z, at("bau_Spine1").Z + 5.f);
	EXPECT_GT(at("bau_Spine1").Z, at("b").Z + 5.f);
	EXPECT_GT(at("d_top").Z, at("bau_Head").Z);
	EXPECT_NEAR(at("bau_L_Hand").X, -at("bau_R_Hand").X, 0.01f);
	EXPECT_GT(std::fabs(at("bau_L_Hand").X), 10.f);
	EXPECT_NEAR(at("bau_L_Hand").Z, at("bau_R_Hand").Z, 0.01f);
}

// Two bones: a root at (0, 0, 1) and an arm one unit along +X from it.
class PoseTest : public ::testing::Test
{
protected:
	PoseTest()
	{
		const float identity[4] = { 1, 0, 0, 0 };
		const float rootAt[3] = { 0, 0, 1 }, armAt[3] = { 1, 0, 0 };
		SViewBone root, arm;
		root.Name = "b";
		root.MeteorIndex = 0;
		root.RestLocal = fileTransform(identity, rootAt);
		arm.Name = "bau_L_UpperArm";
		arm.Parent = 1;   // listed before its parent
		arm.MeteorIndex = 15;
		arm.RestLocal = fileTransform(identity, armAt);
		Model.Character = true;
		Model.Bones = { arm, root };
		// v0 on the arm; v1 on the arm by two weights of 0.3; v2 unbound;
		// v3 half on each bone.
		addVertex(vec3(2, 0, 1), { { 0, 1.f } });
		addVertex(vec3(2, 0, 1), { { 0, 0.3f }, { 0, 0.3f } });
		addVertex(vec3(2, 0, 1), {});
		addVertex(vec3(2, 0, 1), { { 1, 0.5f }, { 0, 0.5f } });

		// Frame 7: the root lifted to (0, 0, 2), the arm a quarter turn about +Z.
		const float turn[4] = { H, 0, 0, H }, lifted[3] = { 0, 0, 2 };
		SViewFrame frame;
		frame.Number = 7;
		frame.Local = { fileTransform(turn, armAt), fileTransform(identity, lifted) };
		Model.Frames.push_back(frame);
	}

	void addVertex(const SVec3& p, const std::vector<SViewWeight>& weights)
	{
		Model.Positions.push_back(p);
		Model.FirstWeight.push_back(static_cast<std::uint32_t>(Model.Weights.size()));
		Model.WeightCount.push_back(static_cast<std::uint32_t>(weights.size()));
		Model.Weights.insert(Model.Weights.end(), weights.begin(), weights.end());
	}

	SViewModel Model;
};

TEST_F(PoseTest, RestPoseKeepsTheFilesPositionsAndPlacesBonesThroughTheirParents)
{
	const SPose rest = poseModel(Model, -1);
	ASSERT_EQ(rest.Positions.size(), 4u);
	for (const SVec3& p : rest.Positions)
		expectNear(p, vec3(2, 0, 1), "rest vertex");
	expectNear(rest.BoneWorld[0].T, vec3(1, 0, 1), "arm joint");
	expectNear(rest.BoneWorld[1].T, vec3(0, 0, 1), "root joint");
}

TEST_F(PoseTest, FrameMovesEachVertexWithItsNormalisedWeights)
{
	const SPose pose = poseModel(Model, 0);
	expectNear(pose.BoneWorld[0].T, vec3(1, 0, 2), "arm joint follows the root");
	expectNear(pose.Positions[0], vec3(1, 1, 2), "vertex on the turned arm");
	expectNear(pose.Positions[1], vec3(1, 1, 2), "weights 0.3 + 0.3 act as one");
	expectNear(pose.Positions[2], vec3(2, 0, 1), "unbound vertex stays");
	expectNear(pose.Positions[3], vec3(1.5f, 0.5f, 2), "half root, half arm");
}

TEST_F(PoseTest, ParentCycleEndsAndKeepsLocalTransforms)
{
	Model.Bones[1].Parent = 0;   // arm -> root -> arm
	const std::vector<SRigid> world = worldTransforms(Model.Bones, { Model.Bones[0].RestLocal, Model.Bones[1].RestLocal });
	ASSERT_EQ(world.size(), 2u);
	for (const SRigid& bone : world)
		EXPECT_TRUE(std::isfinite(bone.T.X) && std::isfinite(bone.T.Z));
	expectNear(world[0].T, vec3(1, 0, 1), "arm under the root");
	expectNear(world[1].T, vec3(0, 0, 1), "root cut from the cycle");
}

TEST_F(PoseTest, FramesAreFoundByTheirNumbers)
{
	EXPECT_EQ(findFrame(Model, 7), 0);
	EXPECT_EQ(findFrame(Model, 0), -1);
}

struct SSampleCase
{
	int Total, Count;
	std::vector<int> Expected;
};

class SampleFrames : public ::testing::TestWithParam<SSampleCase> {};

TEST_P(SampleFrames, SpreadEvenlyFromFirstToLast)
{
	SViewModel model;
	model.Frames.resize(static_cast<std::size_t>(GetParam().Total));
	EXPECT_EQ(sampleFrames(model, GetParam().Count), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(View, SampleFrames, ::testing::Values(
	SSampleCase{ 30, 6, { 0, 6, 12, 17, 23, 29 } },
	SSampleCase{ 5, 6, { 0, 1, 2, 3, 4 } },
	SSampleCase{ 10, 2, { 0, 9 } },
	SSampleCase{ 10, 1, { 0 } },
	SSampleCase{ 0, 6, {} }));

class LoadModelTest : public ::testing::Test
{
protected:
	std::string put(const std::string& name, const std::string& bytes)
	{
		const std::string path = (Dir.path() / name).string();
		writeFile(path, bytes);
		return path;
	}
	TempDir Dir;
};

TEST_F(LoadModelTest, CharacterResolvesWeightsToSkeletonBlocksAndReadsItsAnimation)
{
	const std::string skin = put("hero.skc", skinText());
	put("hero.bnc", crlf(skeletonText(false)));
	put("hero.amb", animationBytes(3));
	SViewModel model;
	std::string error;
	ASSERT_TRUE(loadModel({ skin }, "", model, error)) << error;
	EXPECT_TRUE(model.Character);
	EXPECT_EQ(model.Name, "hero");
	ASSERT_EQ(model.Bones.size(), 6u);
	ASSERT_EQ(model.Positions.size(), 3u);
	// Vertex 1 is bound to Meteor indices 17 and 25: blocks 2 and 3.
	ASSERT_EQ(model.WeightCount[1], 2u);
	EXPECT_EQ(model.Bones[static_cast<std::size_t>(model.Weights[model.FirstWeight[1]].Bone)].Name, "bau_L_Hand");
	EXPECT_EQ(model.Bones[static_cast<std::size_t>(model.Weights[model.FirstWeight[1] + 1].Bone)].Name, "bau_R_Hand");
	EXPECT_FLOAT_EQ(model.Weights[model.FirstWeight[1]].Weight, 0.75f);
	// d_top's parent is the code b13, bau_Head.
	EXPECT_EQ(model.Bones[static_cast<std::size_t>(model.Bones[5].Parent)].Name, "bau_Head");
	ASSERT_EQ(model.Frames.size(), 3u);
	EXPECT_EQ(model.Frames[2].Number, 2);
	// The root's position comes from the frame, the others keep their pivots.
	expectNear(model.Frames[2].Local[0].T, vec3(1, 2, 2), "root position of frame 2");
	expectNear(model.Frames[2].Local[1].T, vec3(0, 0, 2), "bau_Head keeps its pivot");
}

TEST_F(LoadModelTest, GeometryIsPlacedWhereTheSceneDescriptionSays)
{
	const std::string geometry = put("room.gmc", geometryText());
	put("room.des", replaced(descriptionText(), "Position:  0.000 -0.000  0.000", "Position:  1.000 2.000  3.000"));
	SViewModel model;
	std::string error;
	ASSERT_TRUE(loadModel({ geometry }, "", model, error)) << error;
	EXPECT_FALSE(model.Character);
	ASSERT_EQ(model.Positions.size(), 3u);
	expectNear(model.Positions[1], vec3(11, 13, 15), "vertex 1 moved by the description");
	ASSERT_EQ(model.Triangles.size(), 1u);
}

// The game's own kinds of files: a weapon whose description places its
// trail dummies and hides its hit box, a level piece whose binary geometry
// has no dummy records.
TEST_F(LoadModelTest, GameWeaponShowsItsDummiesAndItsHitBox)
{
	const std::string geometry = put("w7_15.gmc", weaponGeometryText());
	put("w7_15.des", weaponDescriptionText());
	SViewModel model;
	std::string error;
	ASSERT_TRUE(loadModel({ geometry }, "", model, error)) << error;
	ASSERT_EQ(model.Triangles.size(), 2u);
	EXPECT_FALSE(model.Triangles[0].HitBox);
	EXPECT_TRUE(model.Triangles[1].HitBox);
	ASSERT_EQ(model.Bones.size(), 2u);
	EXPECT_EQ(model.Bones[0].Name, "d_wpnRS");
	EXPECT_TRUE(model.Bones[1].Dummy);
	const SPose pose = poseModel(model, -1);
	expectNear(pose.BoneWorld[0].T, vec3(0, 0, 5), "d_wpnRS");
	expectNear(pose.BoneWorld[1].T, vec3(0, 0, 60), "d_wpnRE");
}

TEST_F(LoadModelTest, GameLevelPieceIsPlacedObjectByObject)
{
	const std::string geometry = put("Stove01.gmb", levelGeometryBytes());
	put("Stove01.des", levelDescriptionText());
	SViewModel model;
	std::string error;
	ASSERT_TRUE(loadModel({ geometry }, "", model, error)) << error;
	ASSERT_EQ(model.Positions.size(), 9u);
	// Vertex 0 of each object is (1, 0, 0), moved to (100, 0, 20).
	expectNear(model.Positions[6], vec3(101, 0, 20), "third object's first vertex");
	ASSERT_EQ(model.Bones.size(), 1u);
	EXPECT_EQ(model.Bones[0].Name, "d_fire");
}

struct SLoadError
{
	const char* Name;
	std::vector<std::string> Files;   // relative to the test folder
	const char* Says;
};

class LoadModelErrors : public LoadModelTest, public ::testing::WithParamInterface<SLoadError> {};

TEST_P(LoadModelErrors, NameTheProblem)
{
	put("hero.skc", skinText());
	put("other.bnc", crlf(skeletonText(false)));
	put("notes.txt", "hello");
	std::vector<std::string> files;
	for (const std::string& f : GetParam().Files)
		files.push_back((Dir.path() / f).string());
	SViewModel model;
	std::string error;
	EXPECT_FALSE(loadModel(files, "", model, error));
	EXPECT_NE(error.find(GetParam().Says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(View, LoadModelErrors, ::testing::Values(
	SLoadError{ "MixedBaseNames", { "hero.skc", "other.bnc" }, "share one base name" },
	SLoadError{ "UnknownKind", { "notes.txt" }, "not a file halvex-view shows" },
	SLoadError{ "SkinWithoutSkeleton", { "hero.skc" }, "hero.bnc" },
	SLoadError{ "NoFiles", {}, "no file" },
	SLoadError{ "DescriptionWithoutGeometry", { "room.des" }, "no geometry file" }),
	[](const ::testing::TestParamInfo<SLoadError>& info) { return std::string(info.param.Name); });

// Usage errors and unreadable files stop halvex-view before anything is
// drawn, with a distinct exit status and without touching any file.
struct SUsageCase
{
	const char* Name;
	std::vector<std::string> Args;   // "@" stands for the test folder
	int Status;
	const char* Says;
};

class ViewUsage : public LoadModelTest, public ::testing::WithParamInterface<SUsageCase> {};

TEST_P(ViewUsage, StopsBeforeDrawing)
{
	put("hero.skc", skinText());
	put("hero.bnc", crlf(skeletonText(false)));
	put("hero.amb", animationBytes(3));
	put("hero skin.jpg", "not really a picture");
	std::vector<std::string> args;
	for (std::string arg : GetParam().Args)
	{
		if (arg[0] == '@')
			arg = (Dir.path() / arg.substr(1)).string();
		args.push_back(arg);
	}
	std::ostringstream out, err;
	EXPECT_EQ(irr::view::runView(args, out, err), GetParam().Status) << err.str();
	EXPECT_NE(err.str().find(GetParam().Says), std::string::npos) << err.str();
	EXPECT_FALSE(std::filesystem::exists(Dir.path() / "out.png"));
	EXPECT_EQ(readFile(Dir.path() / "hero skin.jpg"), "not really a picture");
}

INSTANTIATE_TEST_SUITE_P(View, ViewUsage, ::testing::Values(
	SUsageCase{ "NoOutput", { "@hero.skc" }, 2, "--output is required" },
	SUsageCase{ "DiffWithoutCompare", { "@hero.skc", "--diff", "-o", "@out.png" }, 2, "--diff needs --compare" },
	SUsageCase{ "BadSize", { "@hero.skc", "--size", "640x", "-o", "@out.png" }, 2, "--size 640x" },
	SUsageCase{ "TinySize", { "@hero.skc", "--size", "8x8", "-o", "@out.png" }, 2, "between 16x16" },
	SUsageCase{ "PictureOverTexture", { "@hero.skc", "-o", "@hero skin.jpg" }, 2, "is a texture of the model" },
	SUsageCase{ "FrameOutsideAnimation", { "@hero.skc", "--frame", "5", "-o", "@out.png" }, 2, "frames 0 to 2" },
	SUsageCase{ "MissingFile", { "@absent.skc", "-o", "@out.png" }, 3, "absent.skc" },
	SUsageCase{ "UnreadableScene", { "@hero.skc", "--compare", "@absent.gltf", "-o", "@out.png" }, 3, "absent.gltf" }),
	[](const ::testing::TestParamInfo<SUsageCase>& info) { return std::string(info.param.Name); });

} // namespace

namespace
{

// The source scene of a skeleton of 50,000 helpers with a skinned mesh is
// described in time linear in its nodes: the bind poses of all bones come
// from one walk over the scene, not one walk per bone. (The sanitizer build
// is given ten times the time.)
TEST(SourceScene, ManyBonesAreDescribedInLinearTime)
{
	maxsub::Scene scene;
	const int count = 50000;
	maxsub::Node& root = scene.addNode(L"root", maxsub::Kind::Helper);
	for (int i = 1; i < count; ++i)
		scene.addNode(L"h" + std::to_wstring(i), maxsub::Kind::Helper, &root);
	maxsub::Node& body = scene.addNode(L"body", maxsub::Kind::Mesh);
	maxsub::Mesh& mesh = body.mesh();
	mesh.addVertex(Point3(0, 0, 0));
	mesh.addVertex(Point3(1, 0, 0));
	mesh.addVertex(Point3(0, 1, 0));
	mesh.addFace(0, 1, 2, 0);
	for (int v = 0; v < 3; ++v)
		mesh.skin().bind(v, { { root.id(), 1.f } });
	mesh.skin().setBoneBind(root.id(), GMatrix::FromTRS(Point3(0, 0, 3), Quat(0, 0, 0, 1)));
	TempDir dir;
	SSourceScene source;
	const auto start = std::chrono::steady_clock::now();
	describeSourceScene(scene, false, dir.path(), source);
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
	EXPECT_LT(seconds, 20.0);
#else
	EXPECT_LT(seconds, 2.0);
#endif
	ASSERT_EQ(source.BoneNodes.size(), (size_t)count);
	ASSERT_EQ(source.BindWorld.size(), (size_t)count);
	EXPECT_EQ(source.Model.Bones[1].Parent, 0);
}

} // namespace
