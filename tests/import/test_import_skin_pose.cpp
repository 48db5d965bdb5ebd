// Skinned meshes posed at the first frame: a file's bind-pose mesh follows
// its skeleton into the pose of the take's first key before it becomes the
// substitute scene's plain mesh.
#include "import/ImportSkinPose.h"

#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace halvex_test
{
namespace
{

// A root holding a mesh node "Body" (at `holder`) and two bones at the
// root's level, "Arm" at (1, 0, 0) and "Still" at the origin. The mesh
// has three vertices at world (2, 0, 0): the first bound to Arm, the second
// half to Arm and half to Still, the third bound to nothing; every normal
// is +X.
struct SPoseScene
{
	aiScene Scene;

	explicit SPoseScene(const aiVector3D& holder)
	{
		aiNode* root = new aiNode("Root");
		aiNode* body = new aiNode("Body");
		aiNode* arm = new aiNode("Arm");
		aiNode* still = new aiNode("Still");
		aiMatrix4x4::Translation(holder, body->mTransformation);
		aiMatrix4x4::Translation(aiVector3D(1, 0, 0), arm->mTransformation);
		aiNode* children[] = {body, arm, still};
		root->addChildren(3, children);
		body->mNumMeshes = 1;
		body->mMeshes = new unsigned[1]{0};
		Scene.mRootNode = root;

		aiMesh* mesh = new aiMesh;
		mesh->mNumVertices = 3;
		mesh->mVertices = new aiVector3D[3];
		mesh->mNormals = new aiVector3D[3];
		for (int i = 0; i < 3; ++i)
		{
			mesh->mVertices[i] = aiVector3D(2, 0, 0) - holder;
			mesh->mNormals[i] = aiVector3D(1, 0, 0);
		}
		// Offsets: from the mesh's space to each bone's, as bound.
		aiMatrix4x4 toWorld;
		aiMatrix4x4::Translation(holder, toWorld);
		aiMatrix4x4 armBind;
		aiMatrix4x4::Translation(aiVector3D(-1, 0, 0), armBind);
		mesh->mNumBones = 2;
		mesh->mBones = new aiBone*[2]{new aiBone, new aiBone};
		mesh->mBones[0]->mName = "Arm";
		mesh->mBones[0]->mOffsetMatrix = armBind * toWorld;
		mesh->mBones[0]->mNumWeights = 2;
		mesh->mBones[0]->mWeights = new aiVertexWeight[2]{{0, 1.f}, {1, 0.5f}};
		mesh->mBones[1]->mName = "Still";
		mesh->mBones[1]->mOffsetMatrix = toWorld;
		mesh->mBones[1]->mNumWeights = 1;
		mesh->mBones[1]->mWeights = new aiVertexWeight[1]{{1, 0.5f}};
		Scene.mNumMeshes = 1;
		Scene.mMeshes = new aiMesh*[1]{mesh};
	}

	// A take whose first key turns Arm by `degrees` about +Z in place.
	void turnArm(float degrees)
	{
		aiNodeAnim* channel = new aiNodeAnim;
		channel->mNodeName = "Arm";
		channel->mNumRotationKeys = 2;
		const float r = degrees * 3.14159265f / 180.f;
		channel->mRotationKeys = new aiQuatKey[2]{{0.0, aiQuaternion(aiVector3D(0, 0, 1), r)},
			{10.0, aiQuaternion()}};
		aiAnimation* take = new aiAnimation;
		take->mDuration = 10;
		take->mNumChannels = 1;
		take->mChannels = new aiNodeAnim*[1]{channel};
		Scene.mNumAnimations = 1;
		Scene.mAnimations = new aiAnimation*[1]{take};
	}

	const aiMesh& mesh() const { return *Scene.mMeshes[0]; }
};

void expectNear(const aiVector3D& actual, const aiVector3D& expected)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-5f);
	EXPECT_NEAR(actual.y, expected.y, 1e-5f);
	EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

struct SPoseCase
{
	const char* Name;
	aiVector3D Holder;
	float Degrees;
	int Take;
	double Seconds; // the time posed at
	// World positions and normals of the three vertices afterwards.
	aiVector3D Positions[3];
	aiVector3D Normals[3];
};

class CSkinPoseTest : public ::testing::TestWithParam<SPoseCase> {};

TEST_P(CSkinPoseTest, VerticesFollowTheirBonesIntoTheFirstFrame)
{
	const SPoseCase& c = GetParam();
	SPoseScene scene(c.Holder);
	scene.turnArm(c.Degrees);
	EXPECT_EQ(halvex::poseSkinnedMeshes(scene.Scene, c.Take, c.Seconds), c.Take < 0 ? 0u : 1u);
	for (int i = 0; i < 3; ++i)
	{
		SCOPED_TRACE(i);
		expectNear(scene.mesh().mVertices[i] + c.Holder, c.Positions[i]);
		expectNear(scene.mesh().mNormals[i], c.Normals[i]);
	}
	// The mesh is bound where it now stands: posing again moves nothing.
	EXPECT_EQ(halvex::poseSkinnedMeshes(scene.Scene, c.Take, c.Seconds), 0u);
	expectNear(scene.mesh().mVertices[0] + c.Holder, c.Positions[0]);
}

const float Diagonal = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(Table, CSkinPoseTest, ::testing::Values(
	// Arm turned a quarter about its joint: its vertex swings from (2,0,0)
	// to (1,1,0), the shared one lands halfway, the unbound one stays.
	SPoseCase{"QuarterTurn", aiVector3D(0, 0, 0), 90.f, 0, 0.0,
		{aiVector3D(1, 1, 0), aiVector3D(1.5f, 0.5f, 0), aiVector3D(2, 0, 0)},
		{aiVector3D(0, 1, 0), aiVector3D(Diagonal, Diagonal, 0), aiVector3D(1, 0, 0)}},
	// The same with the mesh's node away from the origin: the result is
	// given in that node's space.
	SPoseCase{"HolderMoved", aiVector3D(0, 0, 5), 90.f, 0, 0.0,
		{aiVector3D(1, 1, 0), aiVector3D(1.5f, 0.5f, 0), aiVector3D(2, 0, 0)},
		{aiVector3D(0, 1, 0), aiVector3D(Diagonal, Diagonal, 0), aiVector3D(1, 0, 0)}},
	// Without a take the rest transforms hold, which are the bind pose.
	SPoseCase{"NoTake", aiVector3D(0, 0, 5), 90.f, -1, 0.0,
		{aiVector3D(2, 0, 0), aiVector3D(2, 0, 0), aiVector3D(2, 0, 0)},
		{aiVector3D(1, 0, 0), aiVector3D(1, 0, 0), aiVector3D(1, 0, 0)}},
	// A later static frame: halfway through the take (tick 5 of 10 at 25
	// ticks a second) the arm has turned back to 45 degrees.
	SPoseCase{"HalfwayThroughTheTake", aiVector3D(0, 0, 0), 90.f, 0, 0.2,
		{aiVector3D(1 + Diagonal, Diagonal, 0), aiVector3D(1.5f + Diagonal / 2, Diagonal / 2, 0), aiVector3D(2, 0, 0)},
		{aiVector3D(Diagonal, Diagonal, 0), aiVector3D(0.9238795f, 0.3826834f, 0), aiVector3D(1, 0, 0)}}),
	[](const ::testing::TestParamInfo<SPoseCase>& info) { return std::string(info.param.Name); });

// At the take's end, and after it, the arm is back where it was bound.
TEST(SkinPose, AStaticFrameInTheBindPoseChangesNothing)
{
	for (const double seconds : {0.4, 3.0})
	{
		SPoseScene scene(aiVector3D(0, 0, 0));
		scene.turnArm(90.f);
		EXPECT_EQ(halvex::poseSkinnedMeshes(scene.Scene, 0, seconds), 0u) << seconds;
		expectNear(scene.mesh().mVertices[0], aiVector3D(2, 0, 0));
	}
}

TEST(SkinPose, AMeshAlreadyInItsFirstFrameKeepsItsExactBits)
{
	// A tiny turn below the tolerance changes nothing at all.
	SPoseScene scene(aiVector3D(0.1f, 0.2f, 0.3f));
	scene.turnArm(1e-5f);
	const aiVector3D before = scene.mesh().mVertices[0];
	EXPECT_EQ(halvex::poseSkinnedMeshes(scene.Scene, 0), 0u);
	EXPECT_EQ(std::memcmp(&scene.mesh().mVertices[0], &before, sizeof before), 0);
}

// Nodes scaled to nothing have no inverse: nothing the posing writes may
// become NaN (the import would refuse the file as damaged).
TEST(SkinPose, NodesScaledToNothingLeaveNoNaN)
{
	for (const bool holderFlat : {true, false})
	{
		SCOPED_TRACE(holderFlat ? "mesh node flat" : "bone flat");
		SPoseScene scene(aiVector3D(0, 0, 0));
		scene.turnArm(90.f);
		aiNode* flat = scene.Scene.mRootNode->mChildren[holderFlat ? 0 : 1];
		flat->mTransformation = aiMatrix4x4(aiVector3D(0, 0, 0), aiQuaternion(), aiVector3D(1, 0, 0));
		halvex::poseSkinnedMeshes(scene.Scene, -1);
		const aiMesh& mesh = scene.mesh();
		for (unsigned v = 0; v < mesh.mNumVertices; ++v)
			for (int i = 0; i < 3; ++i)
			{
				EXPECT_TRUE(std::isfinite(mesh.mVertices[v][i])) << v;
				EXPECT_TRUE(std::isfinite(mesh.mNormals[v][i])) << v;
			}
		for (unsigned b = 0; b < mesh.mNumBones; ++b)
			for (int i = 0; i < 16; ++i)
				EXPECT_TRUE(std::isfinite(mesh.mBones[b]->mOffsetMatrix[i / 4][i % 4])) << b;
	}
}

TEST(SkinPose, WeightsThatDoNotAddUpToOneAreTakenAsShares)
{
	SPoseScene scene(aiVector3D(0, 0, 0));
	// The shared vertex bound 2 : 2 instead of 0.5 : 0.5.
	scene.Scene.mMeshes[0]->mBones[0]->mWeights[1].mWeight = 2.f;
	scene.Scene.mMeshes[0]->mBones[1]->mWeights[0].mWeight = 2.f;
	scene.turnArm(90.f);
	halvex::poseSkinnedMeshes(scene.Scene, 0);
	expectNear(scene.mesh().mVertices[1], aiVector3D(1.5f, 0.5f, 0));
}

} // namespace
} // namespace halvex_test
