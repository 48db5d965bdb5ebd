// Throughput of the scene import's vertex welding on a skinned mesh of one
// million triangles: a grid of 501 x 1001 points, each point given as six
// corners (one per triangle around it, as a file with per-corner data
// has them) with normal, UV and two bone weights. Reports the corners
// welded per second.
#include "import/MeshWeld.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

const unsigned Columns = 501, Rows = 1001; // 500 x 1000 quads: 1,000,000 triangles

struct SGrid
{
	std::unique_ptr<aiScene> Scene;
	unsigned Corners = 0;

	SGrid()
	{
		Scene.reset(new aiScene());
		aiMesh* mesh = new aiMesh();
		const unsigned quads = (Columns - 1) * (Rows - 1);
		// Every triangle has its own three corners; corners at one point
		// differ in nothing, so they weld.
		Corners = quads * 6;
		mesh->mNumVertices = Corners;
		mesh->mVertices = new aiVector3D[Corners];
		mesh->mNormals = new aiVector3D[Corners];
		mesh->mTextureCoords[0] = new aiVector3D[Corners];
		mesh->mNumUVComponents[0] = 2;
		mesh->mNumFaces = quads * 2;
		mesh->mFaces = new aiFace[mesh->mNumFaces];
		mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
		unsigned v = 0, f = 0;
		for (unsigned r = 0; r + 1 < Rows; ++r)
			for (unsigned c = 0; c + 1 < Columns; ++c)
			{
				const unsigned corners[6][2] = {{c, r}, {c + 1, r}, {c, r + 1}, {c + 1, r}, {c + 1, r + 1}, {c, r + 1}};
				for (int t = 0; t < 2; ++t)
				{
					aiFace& face = mesh->mFaces[f++];
					face.mNumIndices = 3;
					face.mIndices = new unsigned[3];
					for (int k = 0; k < 3; ++k)
					{
						const unsigned x = corners[t * 3 + k][0], y = corners[t * 3 + k][1];
						mesh->mVertices[v] = aiVector3D(x * 0.01f, y * 0.01f, 0.f);
						mesh->mNormals[v] = aiVector3D(0.f, 0.f, 1.f);
						mesh->mTextureCoords[0][v] = aiVector3D(x / float(Columns), y / float(Rows), 0.f);
						face.mIndices[k] = v++;
					}
				}
			}
		mesh->mNumBones = 2;
		mesh->mBones = new aiBone*[2];
		for (unsigned b = 0; b < 2; ++b)
		{
			aiBone* bone = new aiBone();
			bone->mName = b ? "Upper" : "Lower";
			bone->mNumWeights = Corners;
			bone->mWeights = new aiVertexWeight[Corners];
			for (unsigned i = 0; i < Corners; ++i)
			{
				const float y = mesh->mVertices[i].y / (Rows * 0.01f);
				bone->mWeights[i] = aiVertexWeight(i, b ? y : 1.f - y);
			}
			mesh->mBones[b] = bone;
		}
		Scene->mNumMeshes = 1;
		Scene->mMeshes = new aiMesh*[1]{mesh};
		Scene->mRootNode = new aiNode("Grid");
		Scene->mRootNode->mNumMeshes = 1;
		Scene->mRootNode->mMeshes = new unsigned[1]{0};
	}
};

void BM_buildNodeMesh(benchmark::State& state)
{
	static SGrid grid;
	halvex::SConversion conversion;
	conversion.init(halvex::toMaxAxes(halvex::SFileAxes()), 1.f);
	for (auto _ : state)
	{
		maxsub::Scene scene;
		maxsub::Node& node = scene.addNode(L"Grid", maxsub::Kind::Mesh);
		halvex::buildNodeMesh(*grid.Scene, *grid.Scene->mRootNode, conversion,
			[](const aiBone& bone) { return bone.mName == aiString("Upper") ? 2 : 1; }, node.mesh());
		benchmark::DoNotOptimize(node.mesh().GetNumberOfVerts());
		if (node.mesh().GetNumberOfVerts() != (int)(Columns * Rows))
			state.SkipWithError("welded to the wrong number of vertices");
	}
	state.SetItemsProcessed(state.iterations() * grid.Corners);
}

} // namespace

BENCHMARK(BM_buildNodeMesh)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
