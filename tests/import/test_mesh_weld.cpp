// Mesh welding of the scene import: the key set that numbers distinct
// vertices, and what the import joins and keeps apart.
#include "import/MeshWeld.h"
#include "import/SceneImport.h"
#include "import/ImportTestUtil.h"

#include <cstring>
#include <vector>

using halvex::CVertexWelder;
using namespace halvex_test;

namespace
{

uint32_t bits(float f)
{
	uint32_t u;
	std::memcpy(&u, &f, sizeof u);
	return u;
}

// One pair of keys offered in turn to a fresh welder; Joined says whether the second key must
// reuse the first one's number 0 instead of getting a new number 1.
struct SWeldCase
{
	const char* Name;
	std::vector<uint32_t> First, Second;
	bool Joined;
};

class WeldKeys : public ::testing::TestWithParam<SWeldCase>
{
};

// On an empty welder the first key gets number 0 with added set. The second key then either reuses
// 0 with added false, or gets 1 with added true. size() counts distinct keys, so it is 1 or 2.
TEST_P(WeldKeys, JoinOnlyKeysEqualBitForBit)
{
	const SWeldCase& c = GetParam();
	CVertexWelder welder;
	bool added = false;
	EXPECT_EQ(welder.weld(c.First.data(), (uint32_t)c.First.size(), added), 0u);
	EXPECT_TRUE(added);
	const uint32_t second = welder.weld(c.Second.data(), (uint32_t)c.Second.size(), added);
	EXPECT_EQ(second, c.Joined ? 0u : 1u);
	EXPECT_EQ(added, !c.Joined);
	EXPECT_EQ(welder.size(), c.Joined ? 1u : 2u);
}

// Keys are compared word for word. 0 and -0, floats one ulp apart, and a key that is a prefix of a
// longer one ending in 0 all stay apart. Two empty keys join, and so do two NaNs with the same
// bits, although NaN never equals itself as a float.
INSTANTIATE_TEST_SUITE_P(Cases, WeldKeys, ::testing::Values(
	SWeldCase{"same", {bits(1.f), bits(2.f), 7}, {bits(1.f), bits(2.f), 7}, true},
	SWeldCase{"zeroAndMinusZero", {bits(0.f)}, {bits(-0.f)}, false},
	SWeldCase{"oneUlpApart", {bits(1.f)}, {bits(1.f) + 1}, false},
	SWeldCase{"prefixOfTheOther", {1, 2}, {1, 2, 0}, false},
	SWeldCase{"emptyKeys", {}, {}, true},
	SWeldCase{"sameNaNBits", {0x7FC00001u}, {0x7FC00001u}, true}),
	[](const ::testing::TestParamInfo<SWeldCase>& info) { return std::string(info.param.Name); });

TEST(WeldKeys, NumbersStayInFirstSeenOrderWhileTheTableGrows)
{
	// Far more keys than the table was sized for, each offered twice with
	// other keys in between.
	CVertexWelder welder(4);
	const uint32_t count = 50000;
	bool added = false;
	for (uint32_t i = 0; i < count; ++i)
	{
		// The second word is i, so every key differs from all earlier ones and must get the next
		// number, i.
		const uint32_t key[3] = {i % 7, i, i * 2654435761u};
		// Numbers go out in first-seen order 0, 1, 2, …, so key i must still get i after the table
		// has grown many times.
		ASSERT_EQ(welder.weld(key, 3, added), i);
		ASSERT_TRUE(added);
		if (i >= 100)
		{
			// Rebuilds the key offered 100 rounds earlier. At i = 150 that is {1, 50, 50 *
			// 2654435761}, which must map back to 50 with added false, so old numbers survive
			// every growth.
			const uint32_t again[3] = {(i - 100) % 7, i - 100, (i - 100) * 2654435761u};
			ASSERT_EQ(welder.weld(again, 3, added), i - 100);
			ASSERT_FALSE(added);
		}
	}
	// Each key was offered twice but is counted once.
	EXPECT_EQ(welder.size(), count);
}

// ---- the import ----------------------------------------------------------

const char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Base64 with '=' padding: every 3 input bytes become 4 digits, and it feeds the glTF buffer's
// data URI so the scene needs no side file.
std::string base64(const std::vector<uint8_t>& data)
{
	std::string out;
	for (size_t i = 0; i < data.size(); i += 3)
	{
		uint32_t v = data[i] << 16;
		if (i + 1 < data.size())
			v |= data[i + 1] << 8;
		if (i + 2 < data.size())
			v |= data[i + 2];
		out += Base64Digits[(v >> 18) & 63];
		out += Base64Digits[(v >> 12) & 63];
		// A missing second or third byte turns its digit into '=', so 2 trailing bytes give three
		// digits and one '=', and 1 trailing byte gives two digits and "==".
		out += i + 1 < data.size() ? Base64Digits[(v >> 6) & 63] : '=';
		out += i + 2 < data.size() ? Base64Digits[v & 63] : '=';
	}
	return out;
}

// Appends the raw in-memory bytes of values, in host byte order and with no padding between views.
template <class T>
void put(std::vector<uint8_t>& buffer, const std::vector<T>& values)
{
	const uint8_t* p = reinterpret_cast<const uint8_t*>(values.data());
	buffer.insert(buffer.end(), p, p + values.size() * sizeof(T));
}

// A skinned glTF of three triangles over ten vertices: triangle A (vertices
// 0-2, bound to joint 0), triangle B (3-5: A's positions, normals and UVs,
// but bound to joint 1), triangle C (6-8: A exactly) and vertex 9, which no
// triangle uses.
std::string weldScene(const TempDir& dir)
{
	// The unit triangle's three corners in the z = 0 plane. Each group repeats them, and UVs take
	// each corner's x and y, so groups differ only in their joint binding.
	const std::vector<float> corner = {0, 0, 0, 1, 0, 0, 0, 1, 0};
	std::vector<float> pos, nrm, uv, weights;
	std::vector<uint8_t> joints;
	// Group 1 binds to joint 1 and groups 0 and 2 bind to joint 0, giving triangles A, B and C of
	// the comment above.
	for (int group = 0; group < 3; ++group)
		for (int k = 0; k < 3; ++k)
		{
			pos.insert(pos.end(), {corner[k * 3], corner[k * 3 + 1], corner[k * 3 + 2]});
			nrm.insert(nrm.end(), {0, 0, 1});
			uv.insert(uv.end(), {corner[k * 3], corner[k * 3 + 1]});
			joints.insert(joints.end(), {(uint8_t)(group == 1 ? 1 : 0), 0, 0, 0});
			weights.insert(weights.end(), {1, 0, 0, 0});
		}
	// Vertex 9 at (5, 5, 5) is why the position accessor's max is 5.
	pos.insert(pos.end(), {5, 5, 5});
	nrm.insert(nrm.end(), {0, 0, 1});
	uv.insert(uv.end(), {0, 0});
	joints.insert(joints.end(), {0, 0, 0, 0});
	weights.insert(weights.end(), {1, 0, 0, 0});
	// The index accessor below declares a count of 9, so the tenth entry only fills the view out
	// to 20 bytes. That places the matrices at offset 120+120+80+160+40+20 = 540, a multiple of 4.
	const std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0};
	// One identity inverse-bind matrix per joint, so binding moves no vertex.
	const std::vector<float> inverseBinds = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
		1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

	std::vector<uint8_t> buffer;
	std::string views;
	// Appends values to the one shared buffer and adds a bufferView entry for it. The call order
	// below fixes view numbers 0 to 6, which the accessors use.
	const auto view = [&](auto values) {
		const size_t offset = buffer.size();
		put(buffer, values);
		if (!views.empty())
			views += ",";
		views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":"
			+ std::to_string(buffer.size() - offset) + "}";
	};
	view(pos);
	view(nrm);
	view(uv);
	view(weights);
	view(joints);
	view(indices);
	view(inverseBinds);
	// The scene's roots are node 0, which holds both joints, and node 3, the skinned body.
	// Component types 5126, 5121 and 5123 are glTF's float, unsigned byte and unsigned short.
	const std::string json = std::string("{\"asset\":{\"version\":\"2.0\"},\"scene\":0,")
		+ "\"scenes\":[{\"nodes\":[0,3]}],"
		"\"nodes\":[{\"name\":\"Root\",\"children\":[1,2]},{\"name\":\"J0\"},{\"name\":\"J1\"},"
		"{\"name\":\"Body\",\"mesh\":0,\"skin\":0}],"
		"\"skins\":[{\"joints\":[1,2],\"inverseBindMatrices\":6}],"
		"\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2,"
		"\"WEIGHTS_0\":3,\"JOINTS_0\":4},\"indices\":5}]}],"
		"\"accessors\":["
		"{\"bufferView\":0,\"componentType\":5126,\"count\":10,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[5,5,5]},"
		"{\"bufferView\":1,\"componentType\":5126,\"count\":10,\"type\":\"VEC3\"},"
		"{\"bufferView\":2,\"componentType\":5126,\"count\":10,\"type\":\"VEC2\"},"
		"{\"bufferView\":3,\"componentType\":5126,\"count\":10,\"type\":\"VEC4\"},"
		"{\"bufferView\":4,\"componentType\":5121,\"count\":10,\"type\":\"VEC4\"},"
		"{\"bufferView\":5,\"componentType\":5123,\"count\":9,\"type\":\"SCALAR\"},"
		"{\"bufferView\":6,\"componentType\":5126,\"count\":2,\"type\":\"MAT4\"}],"
		"\"bufferViews\":[" + views + "],"
		"\"buffers\":[{\"byteLength\":" + std::to_string(buffer.size())
		+ ",\"uri\":\"data:application/octet-stream;base64," + base64(buffer) + "\"}]}";
	return dir.write("weld.gltf", json);
}

TEST(ImportWeld, JoinsEqualVerticesKeepsOtherBindingsApartAndDropsUnusedOnes)
{
	TempDir dir;
	std::string error;
	auto scene = halvex::importScene(weldScene(dir), halvex::SImportOptions(), error);
	ASSERT_TRUE(scene) << error;
	maxsub::Node* body = scene->findNode(L"Body");
	maxsub::Node* j0 = scene->findNode(L"J0");
	maxsub::Node* j1 = scene->findNode(L"J1");
	ASSERT_TRUE(body && j0 && j1);
	maxsub::Mesh& mesh = body->mesh();

	// A's and C's corners are one set; B's corners, bound elsewhere, are
	// another; vertex 9 is gone.
	ASSERT_EQ(mesh.GetNumberOfVerts(), 6);
	// Three faces survive; only unused vertex 9 is dropped.
	ASSERT_EQ(mesh.GetNumberOfFaces(), 3);
	const auto corners = [&mesh](int f) {
		const FaceEx& face = *mesh.GetFace(f);
		return std::vector<DWORD>{face.vert[0], face.vert[1], face.vert[2]};
	};
	// A keeps numbers 0-2, B's differently bound corners get new numbers 3-5, and C reuses A's.
	EXPECT_EQ(corners(0), (std::vector<DWORD>{0, 1, 2}));
	EXPECT_EQ(corners(1), (std::vector<DWORD>{3, 4, 5}));
	EXPECT_EQ(corners(2), corners(0));

	IGameSkin* skin = mesh.GetIGameSkin();
	ASSERT_TRUE(skin);
	// Each of the six vertices has exactly one bone: J0 for 0-2 and J1 for 3-5. Vertex v sits
	// where v % 3 sits, because B copies A's positions.
	for (int v = 0; v < 6; ++v)
	{
		ASSERT_EQ(skin->GetNumberOfBones(v), 1) << v;
		EXPECT_EQ(skin->GetBoneID(v, 0), v < 3 ? j0->id() : j1->id()) << v;
		expectNear(vertexOf(mesh, v), vertexOf(mesh, v % 3));
	}
}

// Two triangles over the same three positions whose corners carry normals
// `offset` apart: a writer's rounding is one vertex, a crease is two.
struct SCloseCase
{
	// Vertices is the count after import: 3 when the two triangles' corners join, 6 when they stay
	// apart.
	const char* Name;
	const char* SecondNormal;
	int Vertices;
};

class ImportCloseCorners : public ::testing::TestWithParam<SCloseCase>
{
};

// Both faces use positions 1-3 but normals 1 and 2, so their corners differ only by the second
// normal.
TEST_P(ImportCloseCorners, JoinWithinTheToleranceOnly)
{
	TempDir dir;
	const std::string path = dir.write("pair.obj", std::string("o Pair\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
		"vn 0 0 1\nvn ") + GetParam().SecondNormal + "\nf 1//1 2//1 3//1\nf 1//2 2//2 3//2\n");
	std::string error;
	auto scene = halvex::importScene(path, halvex::SImportOptions(), error);
	ASSERT_TRUE(scene) << error;
	maxsub::Mesh& mesh = scene->findNode(L"Pair")->mesh();
	EXPECT_EQ(mesh.GetNumberOfVerts(), GetParam().Vertices);
	ASSERT_EQ(mesh.GetNumberOfFaces(), 2);
	// The first corner's values stay (the file's +Z faces 3ds Max's -Y).
	expectNear(normalOf(mesh, 0), Point3(0, -1, 0), 0);
}

// The tolerance lies between 0.000001, which joins, and 0.00002, which does not. Unlike the
// welder's bit-exact keys, -0 joins 0 here.
INSTANTIATE_TEST_SUITE_P(Cases, ImportCloseCorners, ::testing::Values(
	SCloseCase{"equal", "0 0 1", 3},
	SCloseCase{"roundedApart", "0.000001 0 1", 3},
	SCloseCase{"minusZero", "-0 -0 1", 3},
	SCloseCase{"justOutside", "0.00002 0 1", 6},
	SCloseCase{"crease", "0 1 0", 6}),
	[](const ::testing::TestParamInfo<SCloseCase>& info) { return std::string(info.param.Name); });

} // namespace
