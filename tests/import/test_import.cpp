// Scene import through Assimp: the shipped example character, axis
// conversion, failures and real models that nobody here made.
#include "import/SceneImport.h"
#include "import/ImportTestUtil.h"
#include "rig/RigTestUtil.h"
#include "reader/MeteorNames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

using halvex::importScene;
using halvex::SImportOptions;
using namespace halvex_test;

namespace
{

// HALVEX_SOURCE_DIR is a macro holding the source tree; the path is also compared with the scene's
// file name and reused by the failure cases named "example".
const std::string ExamplePath = std::string(HALVEX_SOURCE_DIR) + "/examples/walker.gltf";
// Assimp's own sample models; the channel and real-model tests load from here and fail rather than
// skip when they are absent.
const std::string ModelsDir = "/usr/share/assimp/models";

// The 30 bones of the game's skeleton (its dummies follow them in the table).
const std::vector<const char*> BoneNames(irr::MeteorBoneNames, irr::MeteorBoneNames + irr::MeteorBoneCount);

// Copies each char into a wchar_t, which matches findNode's wide names for ASCII names.
std::wstring wide(const std::string& s)
{
	return std::wstring(s.begin(), s.end());
}

// Throws instead of returning null, so a missing node ends the test with its name, and callers
// need no null check.
maxsub::Node& node(maxsub::Scene& scene, const std::string& name)
{
	maxsub::Node* n = scene.findNode(wide(name));
	if (!n)
		throw std::runtime_error("no node " + name);
	return *n;
}

// A load passes only with a scene and an empty error, so an import that succeeds but still reports
// a message fails; the scene is returned either way, so callers must ASSERT on it.
std::unique_ptr<maxsub::Scene> load(const std::string& path, const SImportOptions& options = SImportOptions())
{
	std::string error;
	auto scene = importScene(path, options, error);
	EXPECT_TRUE(scene) << error;
	EXPECT_EQ(error, "");
	return scene;
}

// A null name prints as "(null)", so a comparison fails readably instead of crashing in narrow.
std::string wideToString(const MCHAR* s)
{
	return s ? narrow(s) : std::string("(null)");
}

// ---- the example character --------------------------------------------------

class ExampleImport : public ::testing::Test
{
protected:
	// The example is imported once for the whole suite; release hands it to the raw static
	// pointer, which TearDownTestSuite deletes, so every test here shares one scene.
	static void SetUpTestSuite() { Scene = load(ExamplePath).release(); }
	static void TearDownTestSuite()
	{
		delete Scene;
		Scene = nullptr;
	}
	// Throws through node() when the name is missing.
	static maxsub::Node& at(const std::string& name) { return node(*Scene, name); }
	static maxsub::Mesh& body() { return at("Body").mesh(); }
	static maxsub::Scene* Scene;
};

maxsub::Scene* ExampleImport::Scene = nullptr;

TEST_F(ExampleImport, SkeletonNamesAreBonesAndDummiesAreHelpersUnderTheirParents)
{
	ASSERT_TRUE(Scene);
	// 37 nodes: the 30 bones, the six dummies below, and the Body mesh.
	EXPECT_EQ(Scene->nodes().size(), 37u);
	for (const char* name : BoneNames)
		EXPECT_EQ(at(name).kind(), maxsub::Kind::Bone) << name;

	struct SDummy { const char* Name; const char* Parent; };
	// A null parent means a top-level node; the weapon dummies nest two deep, d_wpnL under d_wpnLP
	// under the hand.
	const SDummy dummies[] = { { "d_base", nullptr }, { "d_top", "bau_Head" },
		{ "d_wpnLP", "bau_L_Hand" }, { "d_wpnL", "d_wpnLP" }, { "d_wpnRP", "bau_R_Hand" },
		{ "d_wpnR", "d_wpnRP" } };
	for (const SDummy& d : dummies)
	{
		maxsub::Node& n = at(d.Name);
		EXPECT_EQ(n.kind(), maxsub::Kind::Helper) << d.Name;
		// A missing parent prints as "-" on both sides, so a root and a null expectation compare
		// equal.
		EXPECT_EQ(n.parent() ? narrow(n.parent()->name()) : std::string("-"), d.Parent ? d.Parent : "-");
	}
	EXPECT_EQ(narrow(at("b").parent()->name()), "d_base");
	EXPECT_EQ(at("Body").kind(), maxsub::Kind::Mesh);
	EXPECT_EQ(at("Body").parent(), nullptr);
}

TEST_F(ExampleImport, RootChildrenAreTheTopLevelNodesWithIdsInWalkOrder)
{
	// InitialiseIGame must come before the top-level queries, and ReleaseIGame follows them.
	ASSERT_TRUE(Scene->InitialiseIGame(false));
	// Only two top-level nodes: d_base, carrying the whole skeleton, and Body.
	ASSERT_EQ(Scene->GetTopLevelNodeCount(), 2);
	EXPECT_EQ(wideToString(Scene->GetTopLevelNode(0)->GetName()), "d_base");
	EXPECT_EQ(wideToString(Scene->GetTopLevelNode(1)->GetName()), "Body");
	Scene->ReleaseIGame();
	// Ids start at 1 in pre-order, so d_base, b and bad_Pelvis take 1 to 3 and Body, walked last,
	// takes 37.
	EXPECT_EQ(at("d_base").id(), 1);
	EXPECT_EQ(at("b").id(), 2);
	EXPECT_EQ(at("bad_Pelvis").id(), 3);
	EXPECT_EQ(at("Body").id(), 37);
	// Pre-order: every parent has a smaller id than its children.
	for (const auto& n : Scene->nodes())
		if (n->parent())
		{
			EXPECT_LT(n->parent()->id(), n->id()) << narrow(n->name());
		}
	EXPECT_EQ(wideToString(Scene->GetSceneFileName()), ExamplePath);
}

TEST_F(ExampleImport, MaterialsFormOneMultiMaterialWithFaceIds)
{
	// All the file's materials sit under a single multi-material.
	ASSERT_EQ(Scene->GetRootMaterialCount(), 1);
	IGameMaterial* multi = Scene->GetRootMaterial(0);
	ASSERT_TRUE(multi->IsMultiType());
	ASSERT_EQ(multi->GetSubMaterialCount(), 2);
	// A sub-material's ID equals its index.
	EXPECT_EQ(multi->GetMaterialID(0), 0);
	EXPECT_EQ(multi->GetMaterialID(1), 1);

	IGameMaterial* cloth = multi->GetSubMaterial(0);
	IGameMaterial* skin = multi->GetSubMaterial(1);
	EXPECT_EQ(wideToString(cloth->GetMaterialName()), "Cloth");
	EXPECT_EQ(wideToString(skin->GetMaterialName()), "Skin");
	// The image is listed as diffuse and base colour; it is one map.
	ASSERT_EQ(cloth->GetNumberOfTextureMaps(), 1);
	EXPECT_TRUE(cloth->GetIGameTextureMap(0)->IsEntitySupported());
	EXPECT_EQ(wideToString(cloth->GetIGameTextureMap(0)->GetBitmapFileName()), "walker.png");
	EXPECT_EQ(skin->GetNumberOfTextureMaps(), 0);
	Point3 c;
	ASSERT_TRUE(skin->GetDiffuseData());
	skin->GetDiffuseData()->GetPropertyValue(c);
	expectNear(c, Point3(0.85f, 0.65f, 0.5f));

	EXPECT_EQ(at("Body").GetMaterialIndex(), 0);
	EXPECT_EQ(at("Body").GetNodeMaterial(), multi);
	maxsub::Mesh& mesh = body();
	std::map<int, int> facesPerId;
	for (int f = 0; f < mesh.GetNumberOfFaces(); ++f)
		++facesPerId[mesh.GetFace(f)->matID];
	// 216 + 144 = 360, every face of the mesh.
	EXPECT_EQ(facesPerId, (std::map<int, int>{ { 0, 216 }, { 1, 144 } }));
	// The first face uses Cloth, the last Skin.
	EXPECT_EQ(mesh.GetMaterialFromFace(mesh.GetFace(0)), cloth);
	EXPECT_EQ(mesh.GetMaterialFromFace(mesh.GetFace(mesh.GetNumberOfFaces() - 1)), skin);
}

TEST_F(ExampleImport, GeometryStandsAlongZWithNormalsUvsAndColours)
{
	maxsub::Mesh& mesh = body();
	// 720 vertices and 360 faces are 30 boxes of 24 corners and 12 triangles each.
	ASSERT_EQ(mesh.GetNumberOfVerts(), 720);
	ASSERT_EQ(mesh.GetNumberOfFaces(), 360);
	// Sentinels far beyond the model, replaced by the first vertex.
	float top = -1e9f, front = 1e9f;
	for (int i = 0; i < mesh.GetNumberOfVerts(); ++i)
	{
		const Point3 p = vertexOf(mesh, i);
		top = std::max(top, p.z);
		front = std::min(front, p.y);
	}
	// The mesh as it stands at the first frame, where the walk holds the
	// pelvis 0.02 above its rest (the arms and head ride along).
	EXPECT_NEAR(top, 1.82f, 1e-5f);   // the head, Y up in the file
	EXPECT_NEAR(front, -0.18f, 1e-5f); // the toes face the viewer (-Y)

	// The first box (bone "b"): its +X face, then -X, +Y (up) and +Z (front).
	expectNear(vertexOf(mesh, 0), Point3(0.03f, -0.03f, 0.94f));
	// The file's (x, y, z) lands at (x, -z, y): its Y up becomes Z, and its +Z front becomes -Y,
	// as vertex 16's normal shows.
	expectNear(normalOf(mesh, 0), Point3(1, 0, 0));
	expectNear(normalOf(mesh, 4), Point3(-1, 0, 0));
	expectNear(normalOf(mesh, 8), Point3(0, 0, 1));
	expectNear(normalOf(mesh, 16), Point3(0, -1, 0));

	// Exactly one UV channel, numbered 1; channel 2 is refused below.
	Tab<int> channels = mesh.GetActiveMapChannelNum();
	ASSERT_EQ(channels.Count(), 1);
	EXPECT_EQ(channels[0], 1);
	Point3 uv;
	ASSERT_TRUE(mesh.GetMapVertex(1, 0, uv));
	EXPECT_FLOAT_EQ(uv.x, 0.f); // the face's lower left corner, V up
	EXPECT_FLOAT_EQ(uv.y, 0.f);
	ASSERT_TRUE(mesh.GetMapVertex(1, 2, uv));
	EXPECT_FLOAT_EQ(uv.x, 1.f);
	EXPECT_FLOAT_EQ(uv.y, 1.f);
	EXPECT_FALSE(mesh.GetMapVertex(2, 0, uv));

	Point3 colour;
	float alpha = 0;
	// Colour and alpha are read through the face's first-corner indices.
	mesh.GetColorVertex(mesh.GetFace(0)->color[0], colour);
	mesh.GetAlphaVertex(mesh.GetFace(0)->alpha[0], alpha);
	expectNear(colour, Point3(1, 1, 1));
	EXPECT_EQ(alpha, 1.f);

	// Faces keep their outward winding: the corner order agrees with the normal.
	for (int f = 0; f < mesh.GetNumberOfFaces(); ++f)
	{
		const FaceEx& face = *mesh.GetFace(f);
		const Point3 a = vertexOf(mesh, (int)face.vert[0]), b = vertexOf(mesh, (int)face.vert[1]),
			c = vertexOf(mesh, (int)face.vert[2]), n = normalOf(mesh, (int)face.norm[0]);
		// The cross product of the two edges from corner a, dotted with corner a's normal, is
		// positive when the corners run counter-clockwise seen from outside.
		const Point3 e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(c.x - a.x, c.y - a.y, c.z - a.z);
		const float dot = (e1.y * e2.z - e1.z * e2.y) * n.x + (e1.z * e2.x - e1.x * e2.z) * n.y
			+ (e1.x * e2.y - e1.y * e2.x) * n.z;
		ASSERT_GT(dot, 0.f) << "face " << f;
	}
}

TEST_F(ExampleImport, SkinBindsEveryBoneByNodeIdRigidOrBlended)
{
	maxsub::Mesh& mesh = body();
	IGameSkin* skin = mesh.GetIGameSkin();
	ASSERT_TRUE(skin);
	std::set<int> bound;
	int rigid = 0, blended = 0;
	for (int v = 0; v < mesh.GetNumberOfVerts(); ++v)
	{
		float sum = 0;
		// Each vertex's weights must sum to 1 within 1e-6.
		for (int j = 0; j < skin->GetNumberOfBones(v); ++j)
		{
			bound.insert(skin->GetBoneID(v, j));
			sum += skin->GetWeight(v, j);
		}
		EXPECT_NEAR(sum, 1.f, 1e-6f) << "vertex " << v;
		if (skin->GetVertexType(v) == IGameSkin::IGAME_RIGID)
			++rigid;
		else
			++blended;
	}
	// Ten limb boxes blend their joint end: 12 of their 24 corners each.
	EXPECT_EQ(rigid, 600);
	// 600 + 120 = 720: ten blended boxes with 12 corners each, all other corners rigid.
	EXPECT_EQ(blended, 120);
	std::set<int> bones;
	for (const char* name : BoneNames)
		bones.insert(at(name).id());
	// Exactly the bones are bound, by node id; no dummy and no other node.
	EXPECT_EQ(bound, bones);

	// Vertex 0 sits in the box of "b"; the upper arm's top corners blend
	// with the clavicle.
	EXPECT_EQ(skin->GetVertexType(0), IGameSkin::IGAME_RIGID);
	EXPECT_EQ(skin->GetBoneID(0, 0), at("b").id());
	EXPECT_EQ(skin->GetWeight(0, 0), 1.f);
	// Bones keep the file's order: the clavicle comes before the upper arm.
	const int upperArm = at("bau_L_UpperArm").id(), clavicle = at("bau_L_Clavicle").id();
	// Counts vertices whose two bones come as clavicle then upper arm, in that order; the upper
	// arm's 12 top corners match.
	int checked = 0;
	for (int v = 0; v < mesh.GetNumberOfVerts(); ++v)
		if (skin->GetNumberOfBones(v) == 2 && skin->GetBoneID(v, 1) == upperArm
			&& skin->GetBoneID(v, 0) == clavicle)
		{
			// The top corners take 0.4 of the clavicle and 0.6 of the upper arm, and stand at
			// height 1.46.
			EXPECT_NEAR(skin->GetWeight(v, 0), 0.4f, 1e-6f);
			EXPECT_NEAR(skin->GetWeight(v, 1), 0.6f, 1e-6f);
			EXPECT_NEAR(vertexOf(mesh, v).z, 1.46f, 1e-5f);
			++checked;
		}
	EXPECT_EQ(checked, 12);
}

TEST_F(ExampleImport, AnimationIsSampledBetweenKeysAndRestIsKeptWithoutChannel)
{
	// At 30 frames a second a frame is 160 ticks, so the 30-frame walk ends at 4800 ticks, one
	// second.
	EXPECT_EQ(Scene->frameRate(), 30);
	EXPECT_EQ(Scene->animRange().Start(), 0);
	EXPECT_EQ(Scene->animRange().End(), 30 * 160);

	// "b" bobs: 0.97 at 0 s, 0.95 at 1/8 s; halfway lies between linearly.
	struct SCase { TimeValue T; float Height; };
	// 300 ticks lie halfway between the keys at 0 and 600, hence 0.96; times before the start and
	// past the end still give 0.97.
	const SCase heights[] = { { 0, 0.97f }, { 300, 0.96f }, { 600, 0.95f }, { 4800, 0.97f },
		{ -500, 0.97f }, { 9600, 0.97f } };
	for (const SCase& c : heights)
		expectNear(at("b").GetLocalTM(c.T).Translation(), Point3(0, 0, c.Height), 1e-5f);

	// The left thigh swings about X: keys 0 and -17.68 degrees, slerped.
	const double angle = -25.0 * std::sin(3.14159265358979 / 4) / 2 * 3.14159265358979 / 180;
	const GMatrix thigh = at("bad_L_Thigh").GetLocalTM(300);
	// A turn about X leaves the X axis in place, so m[0][0] stays 1.
	EXPECT_NEAR(thigh.m[0][0], 1.f, 1e-5f);
	EXPECT_NEAR(thigh.m[1][1], std::cos(angle), 1e-5);
	EXPECT_NEAR(thigh.m[1][2], std::sin(angle), 1e-5);
	EXPECT_NEAR(thigh.m[2][1], -std::sin(angle), 1e-5);
	expectNear(thigh.Translation(), Point3(0.10f, 0, -0.03f), 1e-5f);

	// No channel: the rest transform at any time.
	for (TimeValue t : { 0, 1234, 4800 })
	{
		// bau_Head has no channel, so each time below gives its rest transform.
		const GMatrix head = at("bau_Head").GetLocalTM(t);
		expectNear(head.Translation(), Point3(0, 0, 0.10f), 1e-5f);
		EXPECT_NEAR(head.m[2][2], 1.f, 1e-6f);
	}
}

// ---- options ------------------------------------------------------------------

TEST(ImportOptions, TakeByNameOrIndexFrameRateRangeAndScale)
{
	SImportOptions byName;
	// The take is chosen by name; at 60 frames a second a frame is 80 ticks, so the same
	// one-second walk still ends at 4800.
	byName.Take = "Walk";
	byName.FPS = 60;
	auto named = load(ExamplePath, byName);
	ASSERT_TRUE(named);
	EXPECT_EQ(named->frameRate(), 60);
	EXPECT_EQ(named->animRange().End(), 60 * 80);

	SImportOptions ranged;
	// A take may also be chosen by index; the range is given in frames, so 5 to 20 becomes 800 to
	// 3200 ticks, while sampling at 300 ticks still gives 0.96.
	ranged.Take = "0";
	ranged.HasRange = true;
	ranged.RangeStart = 5;
	ranged.RangeEnd = 20;
	auto indexed = load(ExamplePath, ranged);
	ASSERT_TRUE(indexed);
	EXPECT_EQ(indexed->animRange().Start(), 5 * 160);
	EXPECT_EQ(indexed->animRange().End(), 20 * 160);
	expectNear(node(*indexed, "b").GetLocalTM(300).Translation(), Point3(0, 0, 0.96f), 1e-5f);

	SImportOptions scaled;
	// Scale multiplies positions and translations, e.g. (0.03, -0.03, 0.94) becomes (3, -3, 94),
	// and leaves the transforms' own scaling at 1.
	scaled.Scale = 100.f;
	auto big = load(ExamplePath, scaled);
	ASSERT_TRUE(big);
	expectNear(vertexOf(node(*big, "Body").mesh(), 0), Point3(3, -3, 94), 1e-3f);
	const GMatrix thigh = node(*big, "bad_L_Thigh").GetLocalTM(300);
	expectNear(thigh.Translation(), Point3(10, 0, -3), 1e-3f);
	expectNear(thigh.Scaling(), Point3(1, 1, 1), 1e-5f);
	expectNear(node(*big, "b").GetLocalTM(300).Translation(), Point3(0, 0, 96), 1e-3f);
}

// ---- failures -----------------------------------------------------------------

struct SFailure
{
	const char* Case;
	// Read as a path inside the temporary folder, except the two special names handled in the
	// test.
	const char* File;    // created in the temp folder unless null content
	const char* Content; // null: the file is not created
	const char* Take;
	int FPS;
	float Scale;
	// Matched as a prefix right after "<path>: ".
	const char* Reason;  // the message after "<path>: ", a prefix
};

class ImportFailure : public ::testing::TestWithParam<SFailure> {};

TEST_P(ImportFailure, GivesNullAndOneLineNamingFileAndReason)
{
	const SFailure& c = GetParam();
	TempDir dir;
	// The path is formed whether or not the file is written, so the missing case names a file that
	// is not there.
	std::string path = dir.file(c.File);
	if (c.Content)
		dir.write(c.File, c.Content);
	// "." stands for the temporary folder itself; "example" for the shipped file, so take, rate
	// and scale errors are raised on a scene that reads.
	if (std::string(c.File) == ".")
		path = dir.path();
	if (std::string(c.File) == "example")
		path = ExamplePath;
	SImportOptions options;
	options.Take = c.Take;
	options.FPS = c.FPS;
	options.Scale = c.Scale;
	std::string error;
	auto scene = importScene(path, options, error);
	EXPECT_FALSE(scene);
	// rfind at position 0 succeeds only when the message starts with path, colon and reason.
	EXPECT_EQ(error.rfind(path + ": " + c.Reason, 0), 0u) << error;
	// The message must hold no line break.
	EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// An unknown take lists the file's takes with index and name.
INSTANTIATE_TEST_SUITE_P(Cases, ImportFailure, ::testing::Values(
	SFailure{ "Missing", "nothing.fbx", nullptr, "", 30, 1.f, "no such file" },
	SFailure{ "Directory", ".", nullptr, "", 30, 1.f, "is a directory" },
	SFailure{ "NotAScene", "notes.txt", "just some words\nand more\n", "", 30, 1.f,
		"cannot be read as a scene" },
	SFailure{ "BrokenGltf", "broken.gltf", "{ \"asset\": { \"version\": \"2.0\" }, \"nodes\": [", "", 30, 1.f,
		"cannot be read as a scene" },
	SFailure{ "NoNodes", "empty.gltf",
		"{ \"asset\": { \"version\": \"2.0\" }, \"scene\": 0, \"scenes\": [ { \"nodes\": [] } ] }", "", 30, 1.f,
		"the scene holds no nodes" },
	SFailure{ "UnknownTake", "example", nullptr, "Run", 30, 1.f, "no animation take \"Run\" (the file has 1: 0 \"Walk\")" },
	SFailure{ "TakeIndexTooLarge", "example", nullptr, "1", 30, 1.f, "no animation take \"1\"" },
	SFailure{ "ZeroFrameRate", "example", nullptr, "", 0, 1.f, "the frame rate must be positive" },
	SFailure{ "NegativeScale", "example", nullptr, "", 30, -2.f, "the scale must be a positive number" }),
	[](const ::testing::TestParamInfo<SFailure>& info) { return std::string(info.param.Case); });

// ---- axes -----------------------------------------------------------------------

TEST(ImportAxes, YUpObjStandsAlongZFacingTheViewer)
{
	TempDir dir;
	// A Y-up quad: its corner (1, 2, 0) must land at (1, 0, 2), its +Z normal at -Y, and it splits
	// into two triangles.
	const std::string path = dir.write("quad.obj",
		"v 0 0 0\nv 1 0 0\nv 1 2 0\nv 0 2 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n");
	auto scene = load(path);
	ASSERT_TRUE(scene);
	ASSERT_EQ(scene->nodes().size(), 1u);
	maxsub::Mesh& mesh = scene->nodes()[0]->mesh();
	ASSERT_EQ(mesh.GetNumberOfVerts(), 4);
	ASSERT_EQ(mesh.GetNumberOfFaces(), 2);
	expectNear(vertexOf(mesh, 2), Point3(1, 0, 2));
	expectNear(normalOf(mesh, 2), Point3(0, -1, 0));
	EXPECT_EQ(mesh.GetIGameSkin(), nullptr);
	// A file with no animation gives a range ending at 0.
	EXPECT_EQ(scene->animRange().End(), 0);
}

struct SAxesCase
{
	const char* Case;
	// FBX axis indices are 0 for X, 1 for Y and 2 for Z, with signs of ±1.
	int Up, UpSign, Front, FrontSign, Coord, CoordSign;
	Point3 Top;       // where the file's point (1, 0, 2) lands
	bool Reversed;    // the corner order is turned round
};

class ImportFbxAxes : public ::testing::TestWithParam<SAxesCase> {};

// The file's quad lies in its XZ plane, its corner (1, 0, 2) highest in Z.
TEST_P(ImportFbxAxes, MetadataAxesDecideWhereThePointsLand)
{
	const SAxesCase& c = GetParam();
	char settings[512];
	std::snprintf(settings, sizeof settings,
		"\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",%d\n\t\tP: \"UpAxisSign\", \"int\", \"Integer\", \"\",%d\n"
		"\t\tP: \"FrontAxis\", \"int\", \"Integer\", \"\",%d\n\t\tP: \"FrontAxisSign\", \"int\", \"Integer\", \"\",%d\n"
		"\t\tP: \"CoordAxis\", \"int\", \"Integer\", \"\",%d\n\t\tP: \"CoordAxisSign\", \"int\", \"Integer\", \"\",%d\n",
		c.Up, c.UpSign, c.Front, c.FrontSign, c.Coord, c.CoordSign);
	// A minimal ASCII FBX: four vertices, one polygon whose last index, -4, marks the end of the
	// polygon as FBX does, and the geometry linked to a model under the root.
	const std::string fbx = std::string("; FBX 7.4.0 project file\n"
		"FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
		"GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n") + settings + "\t}\n}\n"
		"Objects:  {\n\tGeometry: 100, \"Geometry::Quad\", \"Mesh\" {\n"
		"\t\tVertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,0,2,0,0,2\n\t\t}\n"
		"\t\tPolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4\n\t\t}\n\t}\n"
		"\tModel: 200, \"Model::Quad\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\n"
		"Connections:  {\n\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n}\n";
	TempDir dir;
	auto scene = load(dir.write("quad.fbx", fbx));
	ASSERT_TRUE(scene);
	maxsub::Node& quad = node(*scene, "Quad");
	ASSERT_EQ(quad.kind(), maxsub::Kind::Mesh);
	maxsub::Mesh& mesh = quad.mesh();
	ASSERT_EQ(mesh.GetNumberOfVerts(), 4);
	// The node's world transform at time 0 is applied to vertex 2, the file's point (1, 0, 2).
	expectNear(quad.worldAt(0).PointTransform(vertexOf(mesh, 2)), c.Top);
	const FaceEx& f = *mesh.GetFace(0);
	const std::vector<DWORD> corners = { f.vert[0], f.vert[1], f.vert[2] };
	// A mirrored axis set turns the winding round, so corners 1 and 2 swap.
	const std::vector<DWORD> expected = c.Reversed ? std::vector<DWORD>{ 0, 2, 1 } : std::vector<DWORD>{ 0, 1, 2 };
	EXPECT_EQ(corners, expected);
}

// Z up with front -Y needs no change; TurnedRound flips two axes, keeping handedness; LeftHanded
// flips one, so points stay but the winding turns; an up axis equal to the front gives the Y-up
// result.
INSTANTIATE_TEST_SUITE_P(Cases, ImportFbxAxes, ::testing::Values(
	SAxesCase{ "ZUpFrontMinusY", 2, 1, 1, -1, 0, 1, Point3(1, 0, 2), false },
	SAxesCase{ "YUpFrontZ", 1, 1, 2, 1, 0, 1, Point3(1, -2, 0), false },
	SAxesCase{ "ZUpTurnedRound", 2, 1, 1, 1, 0, -1, Point3(-1, 0, 2), false },
	SAxesCase{ "ZUpLeftHanded", 2, 1, 1, 1, 0, 1, Point3(1, 0, 2), true },
	SAxesCase{ "UpEqualsFrontIsIgnored", 1, 1, 1, 1, 0, 1, Point3(1, -2, 0), false }),
	[](const ::testing::TestParamInfo<SAxesCase>& info) { return std::string(info.param.Case); });

// ---- meshes ------------------------------------------------------------------------

TEST(ImportMeshes, MeshesOfOneNodeMergeWithMaterialIdsAndShareVertices)
{
	TempDir dir;
	// Blue carries an opacity of 0.5, which must reach the material.
	dir.write("two.mtl", "newmtl Red\nKd 1 0 0\nnewmtl Blue\nKd 0 0 1\nd 0.5\n");
	const std::string path = dir.write("plate.obj",
		"mtllib two.mtl\no Plate\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\n"
		"usemtl Red\nf 1//1 2//1 3//1\nusemtl Blue\nf 1//1 3//1 4//1\n");
	auto scene = load(path);
	ASSERT_TRUE(scene);
	ASSERT_EQ(scene->nodes().size(), 1u);
	maxsub::Node& plate = node(*scene, "Plate");
	maxsub::Mesh& mesh = plate.mesh();
	// Two Assimp meshes (one per material); the diagonal's ends are shared.
	ASSERT_EQ(mesh.GetNumberOfVerts(), 4);
	ASSERT_EQ(mesh.GetNumberOfFaces(), 2);
	const FaceEx& a = *mesh.GetFace(0);
	const FaceEx& b = *mesh.GetFace(1);
	EXPECT_EQ(std::vector<DWORD>({ a.vert[0], a.vert[1], a.vert[2] }), std::vector<DWORD>({ 0, 1, 2 }));
	EXPECT_EQ(std::vector<DWORD>({ b.vert[0], b.vert[1], b.vert[2] }), std::vector<DWORD>({ 0, 2, 3 }));

	// The reader's DefaultMaterial comes first; IDs are the file's indices.
	IGameMaterial* multi = scene->GetRootMaterial(0);
	// Three sub-materials, Assimp's default first, so Red and Blue take IDs 1 and 2.
	ASSERT_EQ(multi->GetSubMaterialCount(), 3);
	EXPECT_EQ(wideToString(multi->GetSubMaterial(1)->GetMaterialName()), "Red");
	EXPECT_EQ(a.matID, 1);
	EXPECT_EQ(b.matID, 2);
	IGameMaterial* blue = mesh.GetMaterialFromFace(mesh.GetFace(1));
	EXPECT_EQ(wideToString(blue->GetMaterialName()), "Blue");
	Point3 d;
	float opacity = 0;
	blue->GetDiffuseData()->GetPropertyValue(d);
	blue->GetOpacityData()->GetPropertyValue(opacity);
	expectNear(d, Point3(0, 0, 1));
	EXPECT_FLOAT_EQ(opacity, 0.5f);
	EXPECT_EQ(blue->GetNumberOfTextureMaps(), 0);
}

TEST(ImportMeshes, GeometryOnTheRootBecomesOneTopLevelMeshNode)
{
	TempDir dir;
	// An STL gives bare geometry on the root node; its corner (0, 1, 0) is read as Y up and lands
	// at (0, 0, 1).
	const std::string path = dir.write("tri.stl", "solid tri\nfacet normal 0 0 1\nouter loop\n"
		"vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid tri\n");
	auto scene = load(path);
	ASSERT_TRUE(scene);
	ASSERT_EQ(scene->nodes().size(), 1u);
	maxsub::Node& n = *scene->nodes()[0];
	EXPECT_EQ(n.kind(), maxsub::Kind::Mesh);
	EXPECT_EQ(n.id(), 1);
	EXPECT_EQ(n.mesh().GetNumberOfFaces(), 1);
	expectNear(vertexOf(n.mesh(), 2), Point3(0, 0, 1));
}

// Node metadata (here glTF extras) becomes the node's "User Defined" text,
// one "key = value" line an entry, as 3ds Max keeps it; the exporter reads
// it back through the node's user-property buffer.
TEST(ImportProperties, ExtrasBecomeUserDefinedLines)
{
	TempDir dir;
	// hbox's extras mix a number, a text with a line break, a real, a boolean and a nested object;
	// plain has no extras; text holds non-ASCII letters.
	const std::string path = dir.write("props.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0,"
		" \"scenes\": [{\"nodes\": [0, 1, 2]}], \"nodes\": ["
		"{\"name\": \"hbox\", \"extras\": {\"visible\": 0, \"note\": \"two\\nlines\", \"scale\": 1.5,"
		" \"on\": true, \"nested\": {\"a\": 1}}},"
		" {\"name\": \"plain\"}, {\"name\": \"text\", \"extras\": {\"kind\": \"\u00e9p\u00e9e\"}}]}");
	auto scene = load(path);
	ASSERT_TRUE(scene);
	MSTR text;
	// Entries are joined by "\r\n", true becomes 1, and the nested object gives no line.
	scene->findNode(L"hbox")->GetMaxNode()->GetUserPropBuffer(text);
	// A line break in a value stays: the exporter refuses it.
	EXPECT_EQ(text, L"visible = 0\r\nnote = two\nlines\r\nscale = 1.5\r\non = 1");
	scene->findNode(L"plain")->GetMaxNode()->GetUserPropBuffer(text);
	EXPECT_EQ(text, L"");
	// userProps returns the same text directly, non-ASCII letters kept.
	EXPECT_EQ(scene->findNode(L"text")->userProps(), L"kind = \u00e9p\u00e9e");
}

struct SChannelsCase
{
	const char* File;
	std::vector<int> Channels;
	bool Coloured;
};

class ImportChannels : public ::testing::TestWithParam<SChannelsCase> {};

TEST_P(ImportChannels, EveryUvChannelAndVertexColoursArrive)
{
	const SChannelsCase& c = GetParam();
	auto scene = load(ModelsDir + "/" + c.File);
	ASSERT_TRUE(scene);
	maxsub::Mesh* mesh = nullptr;
	// The last mesh node found is the one checked.
	for (const auto& n : scene->nodes())
		if (n->kind() == maxsub::Kind::Mesh)
			mesh = &n->mesh();
	ASSERT_TRUE(mesh);
	Tab<int> active = mesh->GetActiveMapChannelNum();
	std::vector<int> channels;
	for (int i = 0; i < active.Count(); ++i)
		channels.push_back(active[i]);
	EXPECT_EQ(channels, c.Channels);
	// With two channels, at least one vertex must differ between them, so a copied channel fails.
	if (channels.size() == 2)
	{
		// The two channels are two different layouts.
		bool differ = false;
		for (int v = 0; v < mesh->GetNumberOfVerts(); ++v)
		{
			Point3 a, b;
			ASSERT_TRUE(mesh->GetMapVertex(1, v, a));
			ASSERT_TRUE(mesh->GetMapVertex(2, v, b));
			differ = differ || !(a == b);
		}
		EXPECT_TRUE(differ);
	}
	int coloured = 0;
	for (int v = 0; v < mesh->GetNumberOfVerts(); ++v)
	{
		Point3 col;
		mesh->GetColorVertex(v, col);
		// A colour of pure white counts as none; Coloured says whether any other colour appears.
		coloured += !(col == Point3(1, 1, 1));
	}
	EXPECT_EQ(coloured > 0, c.Coloured);
}

INSTANTIATE_TEST_SUITE_P(Models, ImportChannels, ::testing::Values(
	SChannelsCase{ "Collada/cube_with_2UVs.DAE", { 1, 2 }, false },
	SChannelsCase{ "Collada/kwxport_test_vcolors.dae", { 1 }, true },
	SChannelsCase{ "X/kwxport_test_cubewithvcolors.x", { 1 }, true }));

// ---- real models ------------------------------------------------------------------

TEST(ImportRealModels, XAnimTestHasSkinnedCylinderJointsAndAnimation)
{
	auto scene = load(ModelsDir + "/X/anim_test.x");
	ASSERT_TRUE(scene);
	maxsub::Node& cylinder = node(*scene, "pCylinder1");
	EXPECT_EQ(cylinder.kind(), maxsub::Kind::Mesh);
	// The file's skin also names joint3 and joint4, which no node carries:
	// their influences cannot be bound.
	EXPECT_EQ(scene->findNode(L"joint3"), nullptr);
	// Only joint1 and joint2 exist as nodes; both must come in as bones.
	std::set<int> joints;
	for (const char* name : { "joint1", "joint2" })
	{
		EXPECT_EQ(node(*scene, name).kind(), maxsub::Kind::Bone) << name;
		joints.insert(node(*scene, name).id());
	}
	// The IK handle becomes a helper, not a bone.
	EXPECT_EQ(node(*scene, "ikHandle1").kind(), maxsub::Kind::Helper);

	maxsub::Mesh& mesh = cylinder.mesh();
	EXPECT_EQ(mesh.GetNumberOfFaces(), 840);
	IGameSkin* skin = mesh.GetIGameSkin();
	ASSERT_TRUE(skin);
	std::set<int> bound;
	int blended = 0;
	for (int v = 0; v < mesh.GetNumberOfVerts(); ++v)
	{
		for (int j = 0; j < skin->GetNumberOfBones(v); ++j)
			bound.insert(skin->GetBoneID(v, j));
		blended += skin->GetVertexType(v) != IGameSkin::IGAME_RIGID;
	}
	// Influences on the missing joints are dropped, leaving exactly the two present joints bound.
	EXPECT_EQ(bound, joints);
	EXPECT_GT(blended, 0);

	// 24 ticks at 24 per second: one second, 30 frames.
	EXPECT_EQ(scene->animRange().End(), 30 * 160);
	// 2400 ticks is half a second, by which joint2 must have moved.
	const GMatrix a = node(*scene, "joint2").GetLocalTM(0), b = node(*scene, "joint2").GetLocalTM(2400);
	EXPECT_FALSE(a == b);
	ASSERT_EQ(scene->GetRootMaterialCount(), 1);
	// The file's single material still comes under one multi-material.
	EXPECT_EQ(scene->GetRootMaterial(0)->GetSubMaterialCount(), 1);
}

TEST(ImportRealModels, ObjSpiderHasSeveralTexturedMaterials)
{
	auto scene = load(ModelsDir + "/OBJ/spider.obj");
	ASSERT_TRUE(scene);
	// Every one of the 19 nodes is a mesh using root material 0.
	EXPECT_EQ(scene->nodes().size(), 19u);
	ASSERT_EQ(scene->GetRootMaterialCount(), 1);
	IGameMaterial* multi = scene->GetRootMaterial(0);
	ASSERT_EQ(multi->GetSubMaterialCount(), 6);
	std::map<std::string, std::string> textures;
	for (int i = 0; i < multi->GetSubMaterialCount(); ++i)
	{
		EXPECT_EQ(multi->GetMaterialID(i), i);
		IGameMaterial* m = multi->GetSubMaterial(i);
		textures[wideToString(m->GetMaterialName())] = m->GetNumberOfTextureMaps() > 0
			? wideToString(m->GetIGameTextureMap(0)->GetBitmapFileName()) : "";
	}
	// Texture paths are kept as the file spells them, backslash included.
	EXPECT_EQ(textures["Skin"], ".\\wal67ar_small.jpg");
	EXPECT_EQ(textures["HLeibTex"], ".\\SpiderTex.jpg");
	EXPECT_EQ(textures["BeinTex"], ".\\drkwood2.jpg");

	for (const auto& n : scene->nodes())
	{
		EXPECT_EQ(n->kind(), maxsub::Kind::Mesh);
		EXPECT_EQ(n->GetMaterialIndex(), 0);
	}
	// Faces carry the index of their material.
	maxsub::Mesh& body = node(*scene, "HLeib01").mesh();
	// The material is found by name, since its index is not assumed.
	IGameMaterial* expected = nullptr;
	for (int i = 0; i < multi->GetSubMaterialCount(); ++i)
		if (wideToString(multi->GetSubMaterial(i)->GetMaterialName()) == "HLeibTex")
			expected = multi->GetSubMaterial(i);
	ASSERT_GT(body.GetNumberOfFaces(), 0);
	EXPECT_EQ(body.GetMaterialFromFace(body.GetFace(0)), expected);
	Point3 d;
	static_cast<IGameMaterial*>(expected)->GetDiffuseData()->GetPropertyValue(d);
	expectNear(d, Point3(0.690196f, 0.639216f, 0.615686f));
}

TEST(ImportRealModels, ZUpColladaKeepsItsHeightAndLightsAreLights)
{
	auto scene = load(ModelsDir + "/Collada/lights.dae");
	ASSERT_TRUE(scene);
	maxsub::Node& sun = node(*scene, "Sun");
	EXPECT_EQ(sun.kind(), maxsub::Kind::Light);
	// A Z-up Collada keeps its coordinates: the light's height stays in Z.
	expectNear(sun.worldAt(0).Translation(), Point3(7.076701f, -5.572294f, 5.147222f));
	for (const auto& n : scene->nodes())
		EXPECT_NE(n->kind(), maxsub::Kind::Bone) << narrow(n->name());
}

// A bone's bound world transform is where the file binds the mesh to it:
// kept as the file gives it when skins are not posed (a fitting starts
// there), the first frame when they are (the mesh is bound anew there).
// At the first frame of the T-posed rig's walk its hips bob and its
// forearms bend.
TEST(SceneImportBinding, BonesKnowWhereTheMeshWasBound)
{
	TempDir dir;
	// makeRig builds the T-posed rig with python3; an empty path means it could not, and the test
	// skips.
	const std::string path = makeRig("mixamo", dir.path(), "T");
	if (path.empty())
		GTEST_SKIP() << "python3 is not available";
	// Both modes are run on fresh imports of the same file.
	for (const bool posed : {false, true})
	{
		SCOPED_TRACE(posed ? "posed" : "as the file binds");
		SImportOptions options;
		options.PoseSkins = posed;
		std::string error;
		std::unique_ptr<maxsub::Scene> scene = importScene(path, options, error);
		ASSERT_TRUE(scene) << error;
		for (const auto& bone : {std::make_pair("mixamorig:LeftHand", Point3(0.73f, 0.f, 1.42f)),
				 std::make_pair("mixamorig:RightForeArm", Point3(-0.48f, 0.f, 1.42f))})
		{
			SCOPED_TRACE(bone.first);
			const maxsub::Node& n = node(*scene, bone.first);
			GMatrix bound;
			// boundWorld succeeds for bones the skin binds.
			ASSERT_TRUE(scene->boundWorld(n, bound));
			// The file's Y up is 3ds Max's Z.
			const Point3 at = bound.Translation(), first = n.worldAt(0).Translation();
			const Point3 expected = posed ? first : bone.second;
			EXPECT_NEAR(at.x, expected.x, 1e-4f);
			EXPECT_NEAR(at.y, expected.y, 1e-4f);
			EXPECT_NEAR(at.z, expected.z, 1e-4f);
			if (!posed)
			{
				// Unposed, the bind must sit measurably away from the first frame, more than 0.01
				// in summed coordinates, or the comparison above proves nothing.
				EXPECT_GT(std::fabs(first.x - at.x) + std::fabs(first.y - at.y) + std::fabs(first.z - at.z), 0.01f);
			}
		}
		GMatrix none;
		// Body is not a bone, so it has no bound transform.
		EXPECT_FALSE(scene->boundWorld(node(*scene, "Body"), none));
	}
}

} // namespace
