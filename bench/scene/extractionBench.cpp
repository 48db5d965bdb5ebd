// Throughput of mesh and skin extraction: one skinned, textured mesh node of
// 531,441 vertices and 1,000,000 triangles (a 729 x 729 grid) read into the
// export model, as the node walk does for every mesh. Reports triangles per
// second.
#include "core/COstrel.h"
#include "SubstituteScene.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace irr;

namespace
{

const int Side = 729;                          // vertices along each edge
const int Quads = Side - 1;
const int TriangleCount = 2 * Quads * Quads;   // 1,059,968: just over a million

// The scene, its host and the exporter, made once for all runs.
class CBenchScene
{
public:
	CBenchScene() : Host(L"/tmp")
	{
		maxsub::Node* bones[4];
		for (int b = 0; b < 4; ++b)
			bones[b] = &S.addNode(L"bone" + std::to_wstring(b), maxsub::Kind::Bone);
		maxsub::Material& material = S.addMaterial(L"skin");
		material.addBitmap(L"C:\\maps\\character_diffuse.dds");
		maxsub::Node& node = S.addNode(L"body", maxsub::Kind::Mesh);
		node.setMaterial(&material, 0);

		maxsub::Mesh& mesh = node.mesh();
		mesh.reserve(static_cast<size_t>(Side) * Side, static_cast<size_t>(TriangleCount));
		maxsub::Skin& skin = mesh.skin();
		std::vector<std::pair<int, float>> bindings;
		for (int y = 0; y < Side; ++y)
			for (int x = 0; x < Side; ++x)
			{
				const int v = mesh.addVertex(Point3(x * 0.01f, y * 0.01f, (x ^ y) * 0.001f));
				mesh.addNormal(Point3(0.f, 0.f, 1.f));
				mesh.addColor(Point3(0.8f, 0.6f, 0.4f));
				mesh.addAlpha(1.f);
				mesh.setMapVertex(1, v, x / float(Quads), y / float(Quads));
				// Two bones for most vertices, one for every fourth.
				bindings.assign({ { bones[x % 4]->id(), 0.75f }, { bones[y % 4]->id(), 0.25f } });
				if (x % 4 == 0)
					bindings.assign({ { bones[0]->id(), 1.f } });
				skin.bind(v, bindings);
			}
		for (int y = 0; y < Quads; ++y)
			for (int x = 0; x < Quads; ++x)
			{
				const int a = y * Side + x;
				mesh.addFace(a, a + 1, a + Side + 1, 0);
				mesh.addFace(a, a + Side + 1, a + Side, 0);
			}

		Current.reset(new maxsub::ScopedCurrentScene(S, &Host));
		S.InitialiseIGame(false);
		Obj.Scene = &S;
		Obj.LogFile = &Log;
		Node = S.GetTopLevelNode(S.GetTopLevelNodeCount() - 1);
	}

	maxsub::Scene S;
	maxsub::Host Host;
	std::unique_ptr<maxsub::ScopedCurrentScene> Current;
	COstrel Obj;
	io::COutputBuffer Log;
	IGameNode* Node = 0;
};

CBenchScene& scene()
{
	static CBenchScene s;
	return s;
}

void BM_exportMesh(benchmark::State& state)
{
	CBenchScene& s = scene();
	for (auto _ : state)
	{
		state.PauseTiming();
		s.Obj.Model.Verts.clear();
		s.Obj.Model.Faces.clear();
		s.Obj.Model.VertCount = 0;
		s.Obj.Model.FaceCount = 0;
		s.Log.clear();
		state.ResumeTiming();
		s.Obj.exportNode(s.Node);
		s.Node->ReleaseIGameObject();
	}
	if (s.Obj.Model.FaceCount != static_cast<u32>(TriangleCount))
		state.SkipWithError("not every triangle was extracted");
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TriangleCount);
}

} // namespace

BENCHMARK(BM_exportMesh)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
