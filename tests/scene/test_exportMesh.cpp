// Mesh and skin extraction: vertex records, per-corner values written into
// shared vertices, skins, texture names, spaces and malformed faces.
#include "SceneFixture.h"

#include <chrono>

using namespace halvex_test;
using irr::core::stringw;

namespace
{

// Fixture for mesh extraction tests. It adds a cube builder on top of CSceneTest. Each test builds
// nodes in S, calls begin() and then exportNodes(), and reads the result back from Obj.Model.
class ExportMesh : public CSceneTest
{
protected:
	// A unit cube: vertex v sits at (v & 1, v >> 1 & 1, v >> 2 & 1). Two
	// triangles per side, sides in the order -Z, +Z, -Y, +Y, -X, +X; every
	// corner of a side uses the side's normal, colour and alpha (index =
	// side), so a vertex ends with the values of the last side touching it:
	// -X for even vertices, +X for odd ones.
	maxsub::Node& addCube(const wchar_t* name)
	{
		maxsub::Node& node = S.addNode(name, maxsub::Kind::Mesh);
		maxsub::Mesh& mesh = node.mesh();
		// The low three bits of v give x, y and z. For example, v = 5 (binary 101) sits at (1, 0,
		// 1), and v = 6 sits at (0, 1, 1).
		for (int v = 0; v < 8; ++v)
			mesh.addVertex(Point3((float)(v & 1), (float)(v >> 1 & 1), (float)(v >> 2 & 1)));
		// Each row holds one side as two triangles that share the row's first corner. Row 0, the
		// -Z side, uses vertices 0, 2, 3 and 0, 3, 1, which are exactly the four vertices with bit
		// 2 clear.
		const int sides[6][6] = {
			{ 0, 2, 3, 0, 3, 1 }, { 4, 5, 7, 4, 7, 6 }, { 0, 1, 5, 0, 5, 4 },
			{ 2, 6, 7, 2, 7, 3 }, { 0, 4, 6, 0, 6, 2 }, { 1, 3, 7, 1, 7, 5 } };
		const Point3 normals[6] = { Point3(0, 0, -1), Point3(0, 0, 1), Point3(0, -1, 0),
			Point3(0, 1, 0), Point3(-1, 0, 0), Point3(1, 0, 0) };
		// Only the -X and +X entries differ from white, and those two sides are written last. So
		// these are the only values that can survive on a shared vertex.
		const Point3 colours[6] = { Point3(1, 1, 1), Point3(1, 1, 1), Point3(1, 1, 1),
			Point3(1, 1, 1), Point3(0, 0, 1), Point3(1, 0.5f, 0) };
		// After scaling to 0..255, alpha 0.2 arrives as 51 and alpha 0.5 as 127.5, which is what
		// the first test expects.
		const float alphas[6] = { 1, 1, 1, 1, 0.2f, 0.5f };
		for (int s = 0; s < 6; ++s)
		{
			// Each side appends exactly one normal, colour and alpha. So side s owns list entry s,
			// which is why every corner below simply stores s as its index.
			mesh.addNormal(normals[s]);
			mesh.addColor(colours[s]);
			mesh.addAlpha(alphas[s]);
			for (int t = 0; t < 2; ++t)
			{
				// The fourth argument of addFace is the material id. Setting it to s makes
				// Faces[11], the second triangle of +X, carry material 5.
				FaceEx& f = mesh.face(mesh.addFace(sides[s][3 * t], sides[s][3 * t + 1], sides[s][3 * t + 2], s));
				for (int k = 0; k < 3; ++k)
					f.norm[k] = f.color[k] = f.alpha[k] = (DWORD)s;
			}
		}
		return node;
	}
};

TEST_F(ExportMesh, CubeGivesEightVerticesWithLastCornerValuesAndTwelveFaces)
{
	maxsub::Node& cube = addCube(L"cube");
	// Channel 1 gets one value per vertex, so vertex 3, for example, gets (0.3, 0.7). The loop
	// below checks that the same formula comes back unchanged.
	for (int v = 0; v < 8; ++v)
		cube.mesh().setMapVertex(1, v, 0.1f * (float)v, 1.f - 0.1f * (float)v);
	begin();
	exportNodes();

	// Corners with different normals do not split a vertex. The 36 face corners still produce only
	// the 8 scene vertices, each overwritten by whichever corner came last.
	ASSERT_EQ(Obj.Model.Verts.size(), 8u);
	ASSERT_EQ(Obj.Model.Faces.size(), 12u);
	EXPECT_EQ(Obj.Model.VertCount, 8u);
	EXPECT_EQ(Obj.Model.FaceCount, 12u);
	for (irr::u32 v = 0; v < 8; ++v)
	{
		SCOPED_TRACE(v);
		const irr::COstrel::SVert& vert = Obj.Model.Verts[v];
		EXPECT_TRUE(near3(vert.Pos, (float)(v & 1), (float)(v >> 1 & 1), (float)(v >> 2 & 1)));
		if (v & 1)
		{
			// Odd vertices have x = 1, so the last side touching them is +X, side 5. That side
			// carries colour (1, 0.5, 0) and alpha 0.5.
			EXPECT_TRUE(near3(vert.Normal, 1, 0, 0));
			// Scene colours and alpha 0..1 arrive as 0..255.
			EXPECT_TRUE(nearColour(vert.Color, 255.f, 127.5f, 0.f, 127.5f));
		}
		else
		{
			EXPECT_TRUE(near3(vert.Normal, -1, 0, 0));
			// Even vertices end with side 4 (-X): blue (0, 0, 1) gives 0, 0, 255, and alpha 0.2
			// gives 51.
			EXPECT_TRUE(nearColour(vert.Color, 0.f, 0.f, 255.f, 51.f));
		}
		EXPECT_NEAR(vert.TCoords.X, 0.1f * (float)v, 1e-5f);
		EXPECT_NEAR(vert.TCoords.Y, 1.f - 0.1f * (float)v, 1e-5f);
		// The cube has no skin, so no vertex gains any bone binding.
		EXPECT_EQ(vert.BoneIDs.size(), 0u);
		EXPECT_EQ(vert.Weights.size(), 0u);
	}
	// Face 0 is the first -Z triangle, {0, 2, 3}. Face 11 is the second +X triangle, {1, 7, 5},
	// which shows that faces keep the order they were added in.
	const irr::u32 first[3] = { 0, 2, 3 }, last[3] = { 1, 7, 5 };
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_EQ(Obj.Model.Faces[0].Indices[k], first[k]);
		EXPECT_EQ(Obj.Model.Faces[11].Indices[k], last[k]);
	}
	EXPECT_EQ(Obj.Model.Faces[0].MaterialID, 0);
	EXPECT_EQ(Obj.Model.Faces[11].MaterialID, 5);
}

TEST_F(ExportMesh, SecondMeshIsOffsetByTheVerticesBeforeIt)
{
	addCube(L"cube");
	maxsub::Node& quad = S.addNode(L"quad", maxsub::Kind::Mesh);
	// addQuad makes two triangles, (0, 1, 2) and (0, 2, 3), in the quad's own numbering. Adding
	// the cube's 8 vertices turns these into (8, 9, 10) and (8, 10, 11), for totals of 8 + 4 = 12
	// vertices and 12 + 2 = 14 faces.
	quad.mesh().addQuad(Point3(0, 0, 5), Point3(1, 0, 5), Point3(1, 1, 5), Point3(0, 1, 5));
	begin();
	exportNodes();

	EXPECT_EQ(Obj.Model.VertCount, 12u);
	EXPECT_EQ(Obj.Model.FaceCount, 14u);
	ASSERT_EQ(Obj.Model.Verts.size(), 12u);
	ASSERT_EQ(Obj.Model.Faces.size(), 14u);
	const irr::u32 expected[2][3] = { { 8, 9, 10 }, { 8, 10, 11 } };
	for (int f = 0; f < 2; ++f)
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(Obj.Model.Faces[12 + f].Indices[k], expected[f][k]);
	// Vertex 10 is the quad's third corner, local index 2, so its position shows that the offset
	// also applies to the vertex list.
	EXPECT_TRUE(near3(Obj.Model.Verts[10].Pos, 1, 1, 5));
	// A mesh without colour lists gives white, alpha 1: 255 throughout.
	EXPECT_TRUE(nearColour(Obj.Model.Verts[11].Color, 255.f, 255.f, 255.f, 255.f));
}

// Many small meshes are extracted in time linear in their number: the room
// for the vertices and faces grows geometrically, not by one mesh at a
// time. (The sanitizer build is given ten times the time.)
TEST_F(ExportMesh, FiftyThousandOneTriangleMeshesInLinearTime)
{
	// Each mesh has 3 vertices and 1 face, so the expected totals are 150000 vertices and 50000
	// faces.
	const int count = 50000;
	maxsub::Node& root = S.addNode(L"root", maxsub::Kind::Helper);
	for (int i = 0; i < count; ++i)
	{
		// Every mesh hangs under one helper, and the index in each name keeps all 50000 names
		// distinct.
		maxsub::Mesh& mesh = S.addNode(L"n" + std::to_wstring(i), maxsub::Kind::Mesh, &root).mesh();
		mesh.addVertex(Point3((float)i, 0, 0));
		mesh.addVertex(Point3((float)i, 1, 0));
		mesh.addVertex(Point3((float)i, 0, 1));
		mesh.addFace(0, 1, 2, 0);
	}
	begin();
	// Only exportNodes() is timed; building the scene and calling begin() fall outside the
	// measurement.
	const auto start = std::chrono::steady_clock::now();
	exportNodes();
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
#if defined(__SANITIZE_ADDRESS__)
	EXPECT_LT(seconds, 20.0);
#else
	EXPECT_LT(seconds, 2.0);
#endif
	ASSERT_EQ(Obj.Model.Verts.size(), 3u * count);
	ASSERT_EQ(Obj.Model.Faces.size(), (irr::u32)count);
	// The last mesh's triangle points at its own vertices.
	for (int k = 0; k < 3; ++k)
		EXPECT_EQ(Obj.Model.Faces[count - 1].Indices[k], 3u * (count - 1) + k);
	// The last mesh was built with i = 49999, so its third vertex is (49999, 0, 1), and it lands
	// at global index 149999.
	EXPECT_TRUE(near3(Obj.Model.Verts[3 * count - 1].Pos, count - 1.f, 0, 1));
}

TEST_F(ExportMesh, SkinBindingsRigidBlendedAndUnbound)
{
	maxsub::Node& quad = S.addNode(L"quad", maxsub::Kind::Mesh);
	quad.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	maxsub::Skin& skin = quad.mesh().skin();
	skin.bind(0, { { 4, 0.7f } });                              // rigid: weight becomes 1.0
	skin.bind(1, { { 3, 0.25f }, { 5, 0.f }, { 3, 0.5f } });   // kept as the skin lists it
	// More bindings than a vertex holds in itself; not normalised.
	skin.bind(2, { { 6, 0.6f }, { 7, 0.6f }, { 8, 0.1f }, { 9, 0.1f }, { 10, 0.1f }, { 11, 0.1f } });
	// vertex 3 is not bound: nothing of vertex 2 stays with it
	begin();
	exportNodes();

	ASSERT_EQ(Obj.Model.Verts.size(), 4u);
	// Vertex 0 has one binding with weight 0.7, which becomes 1.0. Vertex 1 keeps both its
	// repeated bone 3 and its zero weight. Vertex 2 keeps all six bindings, whose weights sum to
	// 1.6.
	const struct { std::vector<int> Ids; std::vector<float> Weights; } expected[4] = {
		{ { 4 }, { 1.f } },
		{ { 3, 5, 3 }, { 0.25f, 0.f, 0.5f } },
		{ { 6, 7, 8, 9, 10, 11 }, { 0.6f, 0.6f, 0.1f, 0.1f, 0.1f, 0.1f } },
		{ {}, {} } };
	for (irr::u32 v = 0; v < 4; ++v)
	{
		SCOPED_TRACE(v);
		const irr::COstrel::SVert& vert = Obj.Model.Verts[v];
		// Both sizes are asserted before the loop, so the element comparisons never index past
		// either list.
		ASSERT_EQ(vert.BoneIDs.size(), expected[v].Ids.size());
		ASSERT_EQ(vert.Weights.size(), expected[v].Weights.size());
		for (irr::u32 j = 0; j < vert.BoneIDs.size(); ++j)
		{
			EXPECT_EQ(vert.BoneIDs[j], expected[v].Ids[j]);
			EXPECT_FLOAT_EQ(vert.Weights[j], expected[v].Weights[j]);
		}
	}
}

TEST_F(ExportMesh, TextureCoordinatesComeFromTheFirstChannelThatSuppliesThem)
{
	maxsub::Node& quad = S.addNode(L"quad", maxsub::Kind::Mesh);
	quad.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	// Channel 1 sets only vertices 0 and 3, while channel 2 sets all four. The choice is made per
	// vertex, so vertices 1 and 2 fall through to channel 2's (9, 8), and vertices 0 and 3 keep
	// channel 1's values.
	quad.mesh().setMapVertex(1, 0, 0.25f, 0.75f);
	quad.mesh().setMapVertex(1, 3, 0.5f, 0.5f);
	for (int v = 0; v < 4; ++v)
		quad.mesh().setMapVertex(2, v, 9.f, 8.f);
	// A mesh with no channel at all leaves every coordinate at 0.
	maxsub::Node& bare = S.addNode(L"no channels", maxsub::Kind::Mesh);
	bare.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	maxsub::Node& gaps = S.addNode(L"channel without values", maxsub::Kind::Mesh);
	gaps.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	gaps.mesh().setMapVertex(3, 9, 1.f, 1.f); // active, but for no vertex of the mesh
	begin();
	exportNodes();

	// There are three quads of 4 vertices each. Vertices 4 to 7 belong to "no channels" and
	// vertices 8 to 11 to "channel without values", and all of those stay at (0, 0).
	ASSERT_EQ(Obj.Model.Verts.size(), 12u);
	const float expected[4][2] = { { 0.25f, 0.75f }, { 9.f, 8.f }, { 9.f, 8.f }, { 0.5f, 0.5f } };
	for (irr::u32 v = 0; v < 4; ++v)
	{
		EXPECT_FLOAT_EQ(Obj.Model.Verts[v].TCoords.X, expected[v][0]) << v;
		EXPECT_FLOAT_EQ(Obj.Model.Verts[v].TCoords.Y, expected[v][1]) << v;
	}
	for (irr::u32 v = 4; v < 12; ++v)
	{
		EXPECT_EQ(Obj.Model.Verts[v].TCoords.X, 0.f) << v;
		EXPECT_EQ(Obj.Model.Verts[v].TCoords.Y, 0.f) << v;
	}
}

TEST_F(ExportMesh, FaceTextureNameIsTheLastBitmapAndLaterMapsAreLogged)
{
	maxsub::Material& material = S.addMaterial(L"layered");
	// A bitmap, then a procedural map, then a second bitmap. The face name becomes the file part
	// of the last bitmap, and the directory is cut at either a backslash or a forward slash.
	material.addBitmap(L"C:\\maps\\wood.dds").addProceduralMap().addBitmap(L"maps/stone.tga");
	maxsub::Node& tri = S.addNode(L"tri", maxsub::Kind::Mesh);
	// The second argument of setMaterial is the material index that shows up in the log lines
	// checked below.
	tri.setMaterial(&material, 0);
	tri.mesh().addVertex(Point3(0, 0, 0));
	tri.mesh().addVertex(Point3(1, 0, 0));
	tri.mesh().addVertex(Point3(0, 1, 0));
	tri.mesh().addFace(0, 1, 2);

	maxsub::Material& single = S.addMaterial(L"single");
	single.addBitmap(L"C:\\maps\\only.dds");
	maxsub::Node& other = S.addNode(L"other", maxsub::Kind::Mesh);
	other.setMaterial(&single, 1);
	other.mesh().addVertex(Point3(0, 0, 0));
	other.mesh().addVertex(Point3(1, 0, 0));
	other.mesh().addVertex(Point3(0, 1, 0));
	other.mesh().addFace(0, 1, 2);
	begin();
	exportNodes();

	ASSERT_EQ(Obj.Model.Faces.size(), 2u);
	EXPECT_EQ(Obj.Model.textureName(Obj.Model.Faces[0]), stringw(L"stone.tga"));
	EXPECT_EQ(Obj.Model.textureName(Obj.Model.Faces[1]), stringw(L"only.dds"));
	// Under material index 0, the layered material adds one line naming stone.tga. The
	// single-bitmap material at index 1 adds nothing after its index line.
	EXPECT_EQ(finishLog(),
		"Material Index: 0\r\n"
		"stone.tga >1\r\n"
		"Material Index: 1\r\n");
}

TEST_F(ExportMesh, FaceWithoutBitmapCarriesThePreviousFacesTextureName)
{
	maxsub::Material& multi = S.addMaterial(L"multi");
	// Sub-material 0 has a bitmap and sub-material 1 has none. Face 1 is then moved to
	// sub-material 1.
	multi.addSubMaterial(L"textured", 0).addBitmap(L"tex/brick.png");
	multi.addSubMaterial(L"plain", 1);
	maxsub::Node& quad = S.addNode(L"quad", maxsub::Kind::Mesh);
	quad.setMaterial(&multi, 0);
	quad.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	quad.mesh().face(1).matID = 1;
	maxsub::Node& untextured = S.addNode(L"untextured", maxsub::Kind::Mesh);
	untextured.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	begin();
	exportNodes();

	ASSERT_EQ(Obj.Model.Faces.size(), 4u);
	EXPECT_EQ(Obj.Model.textureName(Obj.Model.Faces[0]), stringw(L"brick.png"));
	// Face 1's material has no bitmap, so the face keeps face 0's name, even though its MaterialID
	// has changed to 1.
	EXPECT_EQ(Obj.Model.textureName(Obj.Model.Faces[1]), stringw(L"brick.png"));
	EXPECT_EQ(Obj.Model.Faces[1].MaterialID, 1);
	// A new mesh starts with an empty name.
	EXPECT_EQ(Obj.Model.textureName(Obj.Model.Faces[2]), stringw(L""));
	// Faces 2 and 3 belong to the untextured quad. The name carried over from the previous mesh is
	// reset for the first of them.
	EXPECT_EQ(Obj.Model.Faces[2].MaterialID, 0);
}

TEST_F(ExportMesh, ObjectSpaceIgnoresTheNodeTransformWorldSpaceAppliesIt)
{
	// The scene is rebuilt on each pass, so neither mode sees nodes or state left over from the
	// other.
	for (bool objectSpace : { true, false })
	{
		SCOPED_TRACE(objectSpace);
		maxsub::Scene scene;
		maxsub::Node& parent = scene.addNode(L"parent", maxsub::Kind::Helper);
		// The parent moves everything up by 5 along Z. In world space this adds to the child's own
		// shift of 10 along X.
		parent.setLocal(GMatrix::FromTRS(Point3(0, 0, 5), Quat()));
		maxsub::Node& node = scene.addNode(L"moved", maxsub::Kind::Mesh, &parent);
		// A quarter turn about Z and a shift along X.
		node.setLocal(GMatrix::FromTRS(Point3(10, 0, 0), Quat(0, 0, -0.70710678f, 0.70710678f)));
		maxsub::Mesh& mesh = node.mesh();
		mesh.addVertex(Point3(1, 0, 0));
		mesh.addVertex(Point3(0, 2, 0));
		mesh.addVertex(Point3(0, 0, 3));
		mesh.addNormal(Point3(1, 0, 0));
		mesh.addFace(0, 1, 2);
		for (int k = 0; k < 3; ++k)
			mesh.face(0).norm[k] = 0;

		// A local exporter is used so that UseObjectSpace can differ per pass. Its counts are
		// zeroed before the single export that follows.
		irr::COstrel obj;
		obj.UseObjectSpace = objectSpace;
		obj.Model.VertCount = obj.Model.FaceCount = 0;
		// This makes the local scene current for the pass, using the fixture's Host. It must be in
		// place before InitialiseIGame and the export run.
		maxsub::ScopedCurrentScene current(scene, Host.get());
		scene.InitialiseIGame(false);
		// Top-level node 0 is the parent helper, so the mesh is reached as its child through the
		// walk.
		obj.exportNode(scene.GetTopLevelNode(0));

		ASSERT_EQ(obj.Model.Verts.size(), 3u);
		if (objectSpace)
		{
			EXPECT_TRUE(near3(obj.Model.Verts[0].Pos, 1, 0, 0));
			EXPECT_TRUE(near3(obj.Model.Verts[1].Pos, 0, 2, 0));
			EXPECT_TRUE(near3(obj.Model.Verts[2].Pos, 0, 0, 3));
			EXPECT_TRUE(near3(obj.Model.Verts[0].Normal, 1, 0, 0));
		}
		else
		{
			EXPECT_TRUE(near3(obj.Model.Verts[0].Pos, 10, 1, 5));
			EXPECT_TRUE(near3(obj.Model.Verts[1].Pos, 8, 0, 5));
			EXPECT_TRUE(near3(obj.Model.Verts[2].Pos, 10, 0, 8));
			// The normal gets the same quarter turn as the positions, (1, 0, 0) to (0, 1, 0), but
			// no translation.
			EXPECT_TRUE(near3(obj.Model.Verts[0].Normal, 0, 1, 0));
		}
	}
}

TEST_F(ExportMesh, VerticesWithoutFacesKeepTheirDefaults)
{
	maxsub::Node& cloud = S.addNode(L"cloud", maxsub::Kind::Mesh);
	cloud.mesh().addVertex(Point3(1, 2, 3));
	cloud.mesh().addVertex(Point3(4, 5, 6));
	// The cloud has a channel 1 value for vertex 0, yet the check below expects 0 there. A value
	// only reaches a vertex through a face corner.
	cloud.mesh().setMapVertex(1, 0, 0.5f, 0.5f);
	maxsub::Node& tri = S.addNode(L"tri with spare vertex", maxsub::Kind::Mesh);
	for (int v = 0; v < 4; ++v)
		tri.mesh().addVertex(Point3((float)v, 0, 0));
	tri.mesh().addFace(0, 1, 2);
	begin();
	exportNodes();

	EXPECT_EQ(Obj.Model.VertCount, 6u);
	EXPECT_EQ(Obj.Model.FaceCount, 1u);
	ASSERT_EQ(Obj.Model.Verts.size(), 6u);
	// Vertices 0 and 1 are the cloud's; vertex 5 is the triangle mesh's unused fourth vertex.
	// Their defaults are black with alpha 255, unlike the white that a used corner without colour
	// lists receives.
	for (irr::u32 v : { 0u, 1u, 5u })
	{
		SCOPED_TRACE(v);
		EXPECT_TRUE(near3(Obj.Model.Verts[v].Normal, 0, 0, 0));
		EXPECT_TRUE(nearColour(Obj.Model.Verts[v].Color, 0, 0, 0, 255.f));
		EXPECT_EQ(Obj.Model.Verts[v].TCoords.X, 0.f);
		EXPECT_EQ(Obj.Model.Verts[v].TCoords.Y, 0.f);
	}
	EXPECT_TRUE(near3(Obj.Model.Verts[1].Pos, 4, 5, 6));
	// The triangle's first index is offset by the cloud's 2 vertices, even though the cloud has no
	// faces.
	EXPECT_EQ(Obj.Model.Faces[0].Indices[0], 2u);
}

TEST_F(ExportMesh, FaceWithAnInvalidVertexIndexIsSkippedAndLogged)
{
	maxsub::Node& quad = S.addNode(L"broken quad", maxsub::Kind::Mesh);
	maxsub::Mesh& mesh = quad.mesh();
	for (int v = 0; v < 4; ++v)
		mesh.addVertex(Point3((float)v, 0, 0));
	mesh.addNormal(Point3(0, 0, 1));
	mesh.addColor(Point3(0.5f, 0.5f, 0.5f));
	mesh.addAlpha(0.5f);
	mesh.addFace(0, 1, 2);
	for (int k = 0; k < 3; ++k)
		mesh.face(0).norm[k] = mesh.face(0).color[k] = mesh.face(0).alpha[k] = 0;
	mesh.addFace(1, 4, 3);         // 4 is past the mesh (would be the next mesh's vertex)
	mesh.face(mesh.addFace(3, 2, 0)).vert[2] = 0xFFFFFFFFu; // far past everything
	mesh.addFace(3, 2, 1);         // normal, colour and alpha indices 3, 2, 1: only 0 exists
	maxsub::Node& next = S.addNode(L"next", maxsub::Kind::Mesh);
	next.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
	begin();
	exportNodes();

	// Skipped faces still leave their vertices counted: 4 + 4 = 8 vertices. The face count is 2
	// kept + 2 from the next quad = 4.
	EXPECT_EQ(Obj.Model.VertCount, 8u);
	EXPECT_EQ(Obj.Model.FaceCount, 4u);
	ASSERT_EQ(Obj.Model.Faces.size(), 4u);
	const irr::u32 kept[2][3] = { { 0, 1, 2 }, { 3, 2, 1 } };
	for (int f = 0; f < 2; ++f)
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(Obj.Model.Faces[f].Indices[k], kept[f][k]);
	// The next mesh's first face still starts at vertex 4, because the offset counts the broken
	// mesh's vertices, not its kept faces.
	EXPECT_EQ(Obj.Model.Faces[2].Indices[0], 4u);
	// The next mesh's first vertex was not touched by the skipped face.
	EXPECT_TRUE(near3(Obj.Model.Verts[4].Normal, 0, 0, 1));
	EXPECT_TRUE(nearColour(Obj.Model.Verts[4].Color, 255.f, 255.f, 255.f, 255.f));
	// Lookups past the lists give the scene's defaults: normal 0, white, alpha 1.
	EXPECT_TRUE(near3(Obj.Model.Verts[3].Normal, 0, 0, 0));
	// Vertex 3 was last written by face 3's first corner, whose lookup index 3 lies past the
	// one-entry lists.
	EXPECT_TRUE(nearColour(Obj.Model.Verts[3].Color, 255.f, 255.f, 255.f, 255.f));
	// Vertex 0 is written only by face 0, so its grey 0.5 gives 127.5 in every channel.
	EXPECT_TRUE(nearColour(Obj.Model.Verts[0].Color, 127.5f, 127.5f, 127.5f, 127.5f));
	// The face numbers in these lines are positions within the mesh's own face list, counted from
	// 0.
	EXPECT_EQ(finishLog(),
		"Mesh broken quad: face 1 skipped, vertex index out of range\r\n"
		"Mesh broken quad: face 2 skipped, vertex index out of range\r\n");
}

} // namespace
