/*
 * Checks the maxsub scene model through the IGame-style interface an exporter reads. It covers
 * coordinate conversion of points, normals, transforms and texture coordinates, selection-filtered
 * hierarchies, frame timing, bounds-checked mesh lookups, skin weights and bind poses,
 * multi-materials, reparenting and the GMatrix product. Each test builds a maxsub::Scene with
 * addNode, mesh, skin and material calls. Where global functions such as GetIGameInterface or
 * GetTicksPerFrame must answer from that scene, the test installs it with ScopedCurrentScene for
 * its scope. Top-level and child counts are zero before InitialiseIGame and after ReleaseIGame,
 * and InitialiseIGame's flag chooses the whole scene or only the selected nodes.
 */
#include "SubstituteScene.h"

#include <irrlicht.h>
#include <gtest/gtest.h>
#include <cstring>
#include <random>

#include <chrono>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

void expectPoint(const Point3& actual, const Point3& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

struct ConversionCase
{
	const char* Name;
	bool User;
	IGameConversionManager::CoordSystem System;
	UserCoord Record;
	Point3 Point;   // (1, 2, 3) converted
	Point3 UV;      // (0.25, 0.75) converted
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// A node one unit along 3ds Max X, rotated 90 degrees about Z, carrying a
// mesh vertex at (1, 2, 3) with normal +X and a texture coordinate.
TEST_P(Conversion, PointsNormalsTransformsAndTextureCoordinatesAgree)
{
	const ConversionCase& c = GetParam();
	maxsub::Scene scene;
	const float h = std::sqrt(0.5f);
	maxsub::Node& node = scene.addNode(L"box", maxsub::Kind::Mesh);
	// In this quaternion convention Quat(0, 0, -h, h) is a quarter turn about +Z taking X onto Y.
	// So the vertex (1, 2, 3) turns to (-2, 1, 3), and the unit translation along X gives (-1, 1,
	// 3) in world space.
	node.setLocal(GMatrix::FromTRS(Point3(1, 0, 0), Quat(0, 0, -h, h)));
	maxsub::Mesh& mesh = node.mesh();
	mesh.addVertex(Point3(1, 2, 3));
	mesh.addNormal(Point3(1, 0, 0));
	mesh.setMapVertex(1, 0, 0.25f, 0.75f);
	maxsub::ScopedCurrentScene current(scene);

	if (c.User)
		scene.conversion().SetUserCoordSystem(c.Record);
	else
		scene.conversion().SetCoordSystem(c.System);

	Point3 p, n, uv;
	// With true the vertex comes back in object space and converted. The directx case swaps Y and
	// Z to give (1, 3, 2), and opengl also negates the new Z, giving (1, 3, -2).
	ASSERT_TRUE(mesh.GetVertex(0, p, true));
	expectPoint(p, c.Point, "object-space point");
	ASSERT_TRUE(mesh.GetNormal(0, n, true));
	// The normal is checked against the conversion's own vector mapping, so one expectation covers
	// every case.
	expectPoint(n, scene.conversion().vector(Point3(1, 0, 0)), "object-space normal");
	ASSERT_TRUE(mesh.GetMapVertex(1, 0, uv));
	EXPECT_NEAR(uv.x, c.UV.x, 1e-6f);
	EXPECT_NEAR(uv.y, c.UV.y, 1e-6f);

	// World space: the converted transform applied to the converted point
	// gives the converted world point.
	Point3 world;
	ASSERT_TRUE(mesh.GetVertex(0, world, false));
	// worldAt(0) stays in the scene's own axes, which is why its result is converted before the
	// comparisons below.
	const Point3 maxWorld = node.worldAt(0).PointTransform(Point3(1, 2, 3)); // (-1, 1, 3)
	expectPoint(maxWorld, Point3(-1, 1, 3), "3ds Max world point");
	expectPoint(world, scene.conversion().point(maxWorld), "world point");
	expectPoint(node.GetWorldTM(0).PointTransform(p), world, "converted transform on converted point");

	Point3 worldNormal;
	ASSERT_TRUE(mesh.GetNormal(0, worldNormal, false));
	// The quarter turn takes the +X normal to +Y, and the translation does not move a normal.
	expectPoint(worldNormal, scene.conversion().vector(Point3(0, 1, 0)), "world normal");
}

const UserCoord Zenthra = { 1, 1, 4, 2, 1, 1 };
const UserCoord Mirror = { 0, 0, 2, 5, 0, 0 };

// The uv column shows that only the two user records change texture coordinates: one maps v from
// 0.75 to 0.25, the other maps u from 0.25 to 0.75.
INSTANTIATE_TEST_SUITE_P(Table, Conversion, ::testing::Values(
	ConversionCase{ "max", false, IGameConversionManager::IGAME_MAX, {}, Point3(1, 2, 3), Point3(0.25f, 0.75f, 0) },
	ConversionCase{ "directx", false, IGameConversionManager::IGAME_D3D, {}, Point3(1, 3, 2), Point3(0.25f, 0.75f, 0) },
	ConversionCase{ "opengl", false, IGameConversionManager::IGAME_OGL, {}, Point3(1, 3, -2), Point3(0.25f, 0.75f, 0) },
	ConversionCase{ "zenthra", true, IGameConversionManager::IGAME_USER, Zenthra, Point3(1, 2, 3), Point3(0.25f, 0.25f, 0) },
	ConversionCase{ "user-left-up-out", true, IGameConversionManager::IGAME_USER, Mirror, Point3(-1, 3, -2), Point3(0.75f, 0.75f, 0) }),
	[](const ::testing::TestParamInfo<ConversionCase>& info) {
		// Test names may hold only letters, digits and underscores, so hyphens become underscores.
		std::string n = info.param.Name;
		for (char& ch : n)
			if (ch == '-')
				ch = '_';
		return n;
	});

// 3ds Max's quaternions turn the other way round than the standard ones:
// the engine's matrix of the conjugate is the transform's rotation, and a
// quarter turn about +Z (X onto Y) is z = -0.7071.
TEST(GMatrixRotation, TurnsAs3dsMaxQuaternionsTurn)
{
	const float h = std::sqrt(0.5f);
	expectPoint(GMatrix::FromTRS(Point3(0, 0, 0), Quat(0, 0, -h, h)).PointTransform(Point3(1, 0, 0)),
		Point3(0, 1, 0), "quarter turn about +Z");
	const Quat cases[] = { Quat(0, 0, 0, 1), Quat(0, 0, h, h),
		Quat(0.5f, 0.5f, 0.5f, 0.5f), Quat(1, 0, 0, 0), Quat(0.1825742f, 0.3651484f, 0.5477226f, 0.7302967f) };
	for (const Quat& q : cases)
	{
		// With uniform scale 2, each element of the upper-left 3x3 is twice the engine's rotation
		// matrix of the conjugate, as the check below requires.
		const GMatrix m = GMatrix::FromTRS(Point3(4, 5, 6), q, Point3(2, 2, 2));
		irr::core::matrix4 e;
		// irr::core::quaternion takes x, y, z, w, so negating x, y and z gives the conjugate. The
		// matrix e is read row by row as e[r * 4 + col].
		irr::core::quaternion(-q.x, -q.y, -q.z, q.w).getMatrix(e, irr::core::vector3df(0, 0, 0));
		for (int r = 0; r < 3; ++r)
			for (int col = 0; col < 3; ++col)
				EXPECT_NEAR(m[r][col], 2.f * e[r * 4 + col], 1e-5f);
		const Quat back = m.Rotation();
		// q and -q give the same rotation, so Rotation() may return either. The sign of the dot
		// product flips the result to q's side before comparing.
		const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0 ? -1.f : 1.f;
		EXPECT_NEAR(sign * back.x, q.x, 1e-5f);
		EXPECT_NEAR(sign * back.y, q.y, 1e-5f);
		EXPECT_NEAR(sign * back.z, q.z, 1e-5f);
		EXPECT_NEAR(sign * back.w, q.w, 1e-5f);
		expectPoint(m.Translation(), Point3(4, 5, 6), "translation");
		expectPoint(m.Scaling(), Point3(2, 2, 2), "scaling");
		const GMatrix id = m * m.Inverse();
		for (int r = 0; r < 4; ++r)
			for (int col = 0; col < 4; ++col)
				EXPECT_NEAR(id[r][col], r == col ? 1.f : 0.f, 1e-5f);
	}
}

// root(sel) -> a -> b(sel) -> c(sel); root -> d(sel); e (unselected, top level) -> f(sel)
class Selection : public ::testing::Test
{
protected:
	// Selected are root, b, c, d and f. a and e are unselected, and e is a second top-level node.
	void SetUp() override
	{
		Root = &Scene.addNode(L"root", maxsub::Kind::Helper);
		A = &Scene.addNode(L"a", maxsub::Kind::Helper, Root);
		B = &Scene.addNode(L"b", maxsub::Kind::Helper, A);
		C = &Scene.addNode(L"c", maxsub::Kind::Helper, B);
		D = &Scene.addNode(L"d", maxsub::Kind::Helper, Root);
		E = &Scene.addNode(L"e", maxsub::Kind::Helper);
		F = &Scene.addNode(L"f", maxsub::Kind::Helper, E);
		Root->select();
		B->select();
		C->select();
		D->select();
		F->select();
	}
	maxsub::Scene Scene;
	maxsub::Node *Root, *A, *B, *C, *D, *E, *F;
};

TEST_F(Selection, WholeSceneShowsEveryNode)
{
	ASSERT_TRUE(Scene.InitialiseIGame(false));
	ASSERT_EQ(Scene.GetTopLevelNodeCount(), 2);
	EXPECT_EQ(Scene.GetTopLevelNode(0), Root);
	EXPECT_EQ(Scene.GetTopLevelNode(1), E);
	EXPECT_EQ(Root->GetChildCount(), 2);
	EXPECT_EQ(A->GetNodeParent(), Root);
	EXPECT_EQ(Scene.GetTopLevelNode(2), nullptr);
}

TEST_F(Selection, SelectedNodesHangUnderTheirNearestSelectedAncestor)
{
	// With the selection filter, a and e drop out. b moves up under root beside d, c stays under
	// b, and f, with no selected ancestor, becomes top-level with no parent.
	ASSERT_TRUE(Scene.InitialiseIGame(true));
	ASSERT_EQ(Scene.GetTopLevelNodeCount(), 2);
	EXPECT_EQ(Scene.GetTopLevelNode(0), Root);
	EXPECT_EQ(Scene.GetTopLevelNode(1), F);
	EXPECT_EQ(F->GetNodeParent(), nullptr);
	ASSERT_EQ(Root->GetChildCount(), 2);
	EXPECT_EQ(Root->GetNodeChild(0), B);
	EXPECT_EQ(Root->GetNodeChild(1), D);
	EXPECT_EQ(B->GetNodeParent(), Root);
	EXPECT_EQ(B->GetNodeChild(0), C);
}

TEST_F(Selection, LifeCycle)
{
	EXPECT_EQ(Scene.GetTopLevelNodeCount(), 0);
	Scene.InitialiseIGame(true);
	EXPECT_TRUE(Scene.initialised());
	Scene.ReleaseIGame();
	EXPECT_FALSE(Scene.initialised());
	// After release, both the top-level list and each node's children are empty again.
	EXPECT_EQ(Scene.GetTopLevelNodeCount(), 0);
	EXPECT_EQ(Root->GetChildCount(), 0);
	// A second initialisation builds the view anew.
	Scene.InitialiseIGame(false);
	EXPECT_EQ(Scene.GetTopLevelNodeCount(), 2);
	EXPECT_EQ(Scene.initialiseCount(), 2);
	EXPECT_EQ(Scene.releaseCount(), 1);
}

TEST(SceneTime, TicksFollowTheFrameRate)
{
	maxsub::Scene scene;
	scene.setFrameRate(25);
	scene.setAnimRange(10, 50);
	// At 25 frames per second a frame is 192 ticks, so frame 10 starts at 1920 and frame 50 ends
	// at 9600.
	EXPECT_EQ(scene.GetSceneTicks(), 192);
	EXPECT_EQ(scene.GetSceneStartTime(), 1920);
	EXPECT_EQ(scene.GetSceneEndTime(), 9600);
	maxsub::Host host(L"/opt/max");
	// Given a host, the scope also makes GetCOREInterface return it, and GetDir gives back the
	// root path the host was made with.
	maxsub::ScopedCurrentScene current(scene, &host);
	EXPECT_EQ(GetTicksPerFrame(), 192);
	EXPECT_EQ(GetFrameRate(), 25);
	EXPECT_EQ(GetCOREInterface(), &host);
	EXPECT_EQ(std::wstring(GetCOREInterface()->GetDir(APP_MAXROOT_DIR)), L"/opt/max");
	EXPECT_EQ(GetCOREInterface()->GetAnimRange().End(), 9600);
	EXPECT_EQ(GetIGameInterface(), &scene);
}

class RecordingCallback : public IGameErrorCallBack
{
public:
	void ErrorProc(IGameError error) override { Errors.push_back(error); }
	std::vector<IGameError> Errors;
};

TEST(MeshLookups, FailSafelyWithDefinedValues)
{
	maxsub::Scene scene;
	maxsub::Node& node = scene.addNode(L"tri", maxsub::Kind::Mesh);
	maxsub::Mesh& mesh = node.mesh();
	mesh.addVertex(Point3(0, 0, 0));
	mesh.addVertex(Point3(1, 0, 0));
	mesh.addVertex(Point3(0, 1, 0));
	mesh.addFace(0, 1, 2);
	maxsub::ScopedCurrentScene current(scene);
	RecordingCallback cb;
	SetErrorCallBack(&cb);

	ASSERT_TRUE(mesh.InitializeData());
	Point3 n;
	ASSERT_TRUE(mesh.GetNormal(0, n, true));
	// The generated normal follows the winding 0, 1, 2: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1).
	expectPoint(n, Point3(0, 0, 1), "generated normal");

	Point3 col(9, 9, 9);
	float alpha = 9;
	// Without a colour list every vertex reads as white with alpha 1, and the call succeeds.
	EXPECT_TRUE(mesh.GetColorVertex(2, col)); // no colour list: white
	expectPoint(col, Point3(1, 1, 1), "default colour");
	EXPECT_TRUE(mesh.GetAlphaVertex(2, alpha));
	EXPECT_EQ(alpha, 1.f);

	Point3 p(9, 9, 9);
	// A failed vertex or normal lookup zeroes its output and a failed colour lookup gives white. A
	// missing map channel leaves the output as it was.
	EXPECT_FALSE(mesh.GetVertex(3, p));
	expectPoint(p, Point3(0, 0, 0), "out-of-range vertex");
	EXPECT_FALSE(mesh.GetNormal(-1, n));
	expectPoint(n, Point3(0, 0, 0), "out-of-range normal");
	mesh.addColor(Point3(0.5f, 0.5f, 0.5f));
	EXPECT_FALSE(mesh.GetColorVertex(7, col));
	expectPoint(col, Point3(1, 1, 1), "out-of-range colour");
	Point3 uv(5, 5, 5);
	EXPECT_FALSE(mesh.GetMapVertex(1, 0, uv));
	expectPoint(uv, Point3(5, 5, 5), "missing channel leaves the output");
	EXPECT_EQ(mesh.GetFace(1), nullptr);
	EXPECT_EQ(cb.Errors.size(), 3u);
	EXPECT_STRNE(GetLastIGameErrorText(), L"");
	// cb is about to go out of scope, so the callback is cleared before any later code could
	// report to it.
	SetErrorCallBack(nullptr);

	mesh.setInitializeFails(true);
	EXPECT_FALSE(mesh.InitializeData());
}

TEST(Skin, RigidAndBlendedVertices)
{
	maxsub::Scene scene;
	maxsub::Node& bone = scene.addNode(L"b", maxsub::Kind::Bone);
	maxsub::Node& mesh = scene.addNode(L"m", maxsub::Kind::Mesh);
	maxsub::Skin& skin = mesh.mesh().skin();
	// bind takes a vertex index and its bone id and weight pairs. One bone makes the vertex rigid,
	// several make it blended.
	skin.bind(0, { { bone.id(), 1.f } });
	skin.bind(1, { { 5, 0.25f }, { bone.id(), 0.75f } });
	EXPECT_EQ(skin.GetVertexType(0), IGameSkin::IGAME_RIGID);
	EXPECT_EQ(skin.GetVertexType(1), IGameSkin::IGAME_RIGID_BLENDED);
	EXPECT_EQ(skin.GetNumberOfBones(1), 2);
	// Bone id 5 belongs to no node, yet its id and weight are reported as bound. Asking past the
	// last bone of a vertex gives -1.
	EXPECT_EQ(skin.GetBoneID(1, 0), 5);
	EXPECT_FLOAT_EQ(skin.GetWeight(1, 1), 0.75f);
	EXPECT_EQ(skin.GetIGameBone(0, 0), &bone);
	EXPECT_EQ(skin.GetBoneID(1, 2), -1);
	EXPECT_TRUE(mesh.GetIGameObject()->IsObjectSkinned());
}

// The bind poses of all bones at once agree with asking bone by bone: the
// first skinned mesh that knows a bone gives it, placed as the mesh stands;
// a bone no skin knows has none. Asked of a hundred thousand bones, one
// walk over the scene answers in well under a second.
TEST(Skin, BoundWorldsOfAllBonesAgreeWithEachBone)
{
	maxsub::Scene scene;
	const int count = 100000;
	std::vector<maxsub::Node*> bones;
	for (int i = 0; i < count; ++i)
		bones.push_back(&scene.addNode(L"bone" + std::to_wstring(i), maxsub::Kind::Bone));
	maxsub::Node& first = scene.addNode(L"first", maxsub::Kind::Mesh);
	maxsub::Node& second = scene.addNode(L"second", maxsub::Kind::Mesh);
	first.setLocal(GMatrix::FromTRS(Point3(1, 0, 0), Quat(0, 0, 0, 1)));
	second.setLocal(GMatrix::FromTRS(Point3(0, 7, 0), Quat(0, 0, 0, 1)));
	maxsub::Skin& a = first.mesh().skin();
	maxsub::Skin& b = second.mesh().skin();
	a.bind(0, { { bones[0]->id(), 1.f } });
	b.bind(0, { { bones[1]->id(), 1.f } });
	// Both skins record bone 0, but the first mesh, added earlier, supplies its pose: (0, 0, 1)
	// moved by (1, 0, 0) gives (1, 0, 1).
	a.setBoneBind(bones[0]->id(), GMatrix::FromTRS(Point3(0, 0, 1), Quat(0, 0, 0, 1)));
	b.setBoneBind(bones[0]->id(), GMatrix::FromTRS(Point3(0, 0, 2), Quat(0, 0, 0, 1)));
	// The second skin gives bone i the offset (0, 0, i), which its mesh at (0, 7, 0) turns into
	// (0, 7, i), for example (0, 7, 5) for bone 5.
	for (int i = 1; i < count; ++i)
		b.setBoneBind(bones[(size_t)i]->id(), GMatrix::FromTRS(Point3(0, 0, (float)i), Quat(0, 0, 0, 1)));
	// The timer covers only boundWorlds. Builds with the address sanitizer run far slower and are
	// allowed ten seconds instead of one.
	const auto start = std::chrono::steady_clock::now();
	const std::unordered_map<int, GMatrix> all = scene.boundWorlds();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
	EXPECT_LT(seconds, 10.0);
#else
	EXPECT_LT(seconds, 1.0);
#endif
	EXPECT_EQ(all.size(), (size_t)count);
	for (int i : { 0, 1, 2, count / 2, count - 1 })
	{
		SCOPED_TRACE(i);
		GMatrix one;
		ASSERT_TRUE(scene.boundWorld(*bones[(size_t)i], one));
		ASSERT_EQ(all.count(bones[(size_t)i]->id()), 1u);
		expectPoint(all.at(bones[(size_t)i]->id()).Translation(), one.Translation(), "bound");
	}
	// Bone 0: the first mesh's record, moved with the first mesh.
	expectPoint(all.at(bones[0]->id()).Translation(), Point3(1, 0, 1), "first mesh");
	expectPoint(all.at(bones[5]->id()).Translation(), Point3(0, 7, 5), "second mesh");
	// A bone added after all the binds, known to no skin, has no bound pose in either query.
	maxsub::Node& loose = scene.addNode(L"loose", maxsub::Kind::Bone);
	GMatrix none;
	EXPECT_FALSE(scene.boundWorld(loose, none));
	EXPECT_EQ(scene.boundWorlds().count(loose.id()), 0u);
}

TEST(Materials, MultiMaterialFaces)
{
	maxsub::Scene scene;
	maxsub::Material& multi = scene.addMaterial(L"multi");
	// The second argument is the sub-material's ID, which a face's matID selects below.
	maxsub::Material& wood = multi.addSubMaterial(L"wood", 3);
	maxsub::Material& stone = multi.addSubMaterial(L"stone", 7);
	maxsub::Node& node = scene.addNode(L"m", maxsub::Kind::Mesh);
	node.setMaterial(&multi, scene.rootIndex(&multi));
	node.mesh().addVertex(Point3());
	// The last argument, 7, is the face's material ID and picks stone. Setting matID to 3 then
	// picks wood.
	const int f = node.mesh().addFace(0, 0, 0, 7);
	EXPECT_EQ(node.GetMaterialIndex(), 0);
	EXPECT_EQ(node.mesh().GetMaterialFromFace(node.mesh().GetFace(f)), &stone);
	node.mesh().face(f).matID = 3;
	EXPECT_EQ(node.mesh().GetMaterialFromFace(node.mesh().GetFace(f)), &wood);
	EXPECT_EQ(multi.GetMaterialID(1), 7);
	EXPECT_EQ(multi.GetDiffuseData(), nullptr);
	wood.setDiffuse(Point3(0.5f, 0.25f, 1.f)).setOpacity(0.5f).addProceduralMap().addBitmap(L"C:\\maps\\wood.dds");
	Point3 d;
	ASSERT_NE(wood.GetDiffuseData(), nullptr);
	wood.GetDiffuseData()->GetPropertyValue(d);
	expectPoint(d, Point3(0.5f, 0.25f, 1.f), "diffuse");
	EXPECT_FALSE(wood.GetIGameTextureMap(0)->IsEntitySupported());
	EXPECT_EQ(wood.GetIGameTextureMap(0)->GetBitmapFileName(), nullptr);
	EXPECT_EQ(std::wstring(wood.GetIGameTextureMap(1)->GetBitmapFileName()), L"C:\\maps\\wood.dds");
}

} // namespace

TEST(Reparenting, WorldTransformFollowsTheNewParent)
{
	maxsub::Scene scene;
	maxsub::Node& a = scene.addNode(L"a", maxsub::Kind::Helper);
	maxsub::Node& b = scene.addNode(L"b", maxsub::Kind::Helper);
	maxsub::Node& child = scene.addNode(L"child", maxsub::Kind::Helper, &a);
	// a sits at (1, 0, 0) and b at (0, 5, 0). The child's (0, 0, 2) gives (1, 0, 2) under a and
	// (0, 5, 2) under b.
	a.setLocal(GMatrix::FromTRS(Point3(1, 0, 0), Quat(0, 0, 0, 1)));
	b.setLocal(GMatrix::FromTRS(Point3(0, 5, 0), Quat(0, 0, 0, 1)));
	child.setLocal(GMatrix::FromTRS(Point3(0, 0, 2), Quat(0, 0, 0, 1)));

	// Read once under the first parent, so that a stale cached world would show.
	expectPoint(child.worldAt(0).PointTransform(Point3(0, 0, 0)), Point3(1, 0, 2), "under a");
	child.setParent(&b);
	expectPoint(child.worldAt(0).PointTransform(Point3(0, 0, 0)), Point3(0, 5, 2), "under b");
}

// The product every transform of the scene goes through: each element the
// sum of its four products in double, in order, from +0 (so that a product
// of -0 gives +0), rounded once to float. Compared bit for bit.
TEST(GMatrixProduct, EveryElementIsTheOrderedDoubleSum)
{
	// Accumulates in double from s = 0 in k order and rounds to float once per element, which the
	// product must match bit for bit.
	auto reference = [](const GMatrix& a, const GMatrix& b) {
		GMatrix out;
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
			{
				double s = 0;
				for (int k = 0; k < 4; ++k)
					s += (double)a.m[r][k] * b.m[k][c];
				out.m[r][c] = (float)s;
			}
		return out;
	};
	// A row of -0: every product is -0, the sums +0.
	GMatrix negativeZeros;
	for (int c = 0; c < 4; ++c)
		negativeZeros.m[0][c] = -0.f;
	// Times finite entries, the products from the -0 row are signed zeros. A sum started at +0
	// over zeros stays +0 under round-to-nearest, so no element may keep the sign bit.
	const GMatrix zeroRow = negativeZeros * GMatrix();
	for (int c = 0; c < 4; ++c)
		EXPECT_FALSE(std::signbit(zeroRow.m[0][c])) << c;

	std::mt19937 random(7);
	std::uniform_real_distribution<float> value(-1000.f, 1000.f);
	// 3.4e38 lies near float's largest value, so products leave float's range while double still
	// holds them. 1e-30 and the two zeros probe the small end and the sign of zero.
	const float specials[] = { 0.f, -0.f, 1e-30f, -1e30f, 3.4e38f, 1.f };
	for (int round = 0; round < 2000; ++round)
	{
		GMatrix a, b;
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
			{
				// Every third round fills a from the specials and every fifth round fills b. Most
				// rounds therefore mix specials with random values, and every fifteenth uses
				// specials on both sides.
				a.m[r][c] = round % 3 == 0 ? specials[(r * 4 + c + round) % 6] : value(random);
				b.m[r][c] = round % 5 == 0 ? specials[(r + c * 4 + round) % 6] : value(random);
			}
		const GMatrix got = a * b, expected = reference(a, b);
		// memcmp compares the bits, so +0 and -0, which compare equal with ==, count as different
		// here.
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				ASSERT_EQ(std::memcmp(&got.m[r][c], &expected.m[r][c], sizeof(float)), 0)
					<< "round " << round << " element " << r << "," << c << ": " << got.m[r][c] << " instead of "
					<< expected.m[r][c];
	}
}
