// The source scene of an export as the host imports it, posed the way the
// exported character is: the meshes in the order the export walks them, in
// Meteor coordinates, each skinned vertex moved by its bones relative to the
// export's bind pose (the scene at its static frame, as the skeleton file
// records it), each unskinned mesh moved with its node.
#pragma once

#include "view/ViewModel.h"
#include "import/SceneImport.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace irr
{
namespace view
{

struct SSourceBinding
{
	std::int32_t Bone;   // into SSourceScene::BoneNodes
	float Weight;
};

struct SSourceScene
{
	std::unique_ptr<maxsub::Scene> Scene; // the scene read by loadSourceScene
	maxsub::Scene* View = nullptr;        // the scene described
	std::vector<GMatrix> BindWorld;       // parallel to BoneNodes
	SViewModel Model;                     // rest pose, triangles, bones (no frames)
	std::vector<maxsub::Node*> BoneNodes; // parallel to Model.Bones
	std::vector<maxsub::Node*> VertexNode; // the mesh node of each vertex
	std::vector<std::uint32_t> FirstBinding, BindingCount;
	std::vector<SSourceBinding> Bindings;
};

// Imports `path`; false with a one-line reason when it cannot be read.
bool loadSourceScene(const std::string& path, const halvex::SImportOptions& options,
	SSourceScene& source, std::string& error);

// Describes a scene already in memory, as the export walks it (the selected
// nodes only, when `selected`); textures are looked for in `dir`. The scene
// must outlive `source`.
void describeSourceScene(maxsub::Scene& scene, bool selected, const std::filesystem::path& dir, SSourceScene& source);

// What posing a frame needs of the scene, taken at once: the scene may
// change afterwards (a fitting moves its skeleton and meshes).
struct SSourceFrame
{
	std::vector<SRigid> BoneWorld;
	std::vector<GMatrix> Skinning;             // parallel to BoneNodes
	std::map<maxsub::Node*, GMatrix> MeshMotion;
};
// How the bones are posed: as the scene moves them, or as the game can
// move them (every bone at its rest pivot, turned as in the scene; the root
// "b" and the dummies moved; "d_base" on the ground where it rests).
enum ESourcePose { ESP_SCENE, ESP_GAME };
SSourceFrame captureSourceFrame(const SSourceScene& source, int frame, ESourcePose rule = ESP_SCENE);
// The same for many frames at once: what the bind pose gives is read once.
std::vector<SSourceFrame> captureSourceFrames(const SSourceScene& source, const std::vector<int>& frames,
	ESourcePose rule = ESP_SCENE);
SPose poseSourceFrame(const SSourceScene& source, const SSourceFrame& captured);

// The skinning of one captured frame, as poseSourceFrame poses it, and one
// vertex posed with it: what poseSourceFrame does, vertex by vertex, for a
// caller that walks the vertices its own way.
struct SSourceFrameSkin
{
	std::vector<SSkinRows> Rows;              // parallel to BoneNodes
	const SSourceFrame* Captured = nullptr;   // for the vertices no bone moves
};
SSourceFrameSkin sourceFrameSkin(const SSourceFrame& captured);
SVec3 poseUnskinnedVertex(const SSourceScene& source, const SSourceFrame& captured, std::size_t v);
inline SVec3 poseSourceVertex(const SSourceScene& source, const SSourceFrameSkin& skin, std::size_t v)
{
	const SVec3& rest = source.Model.Positions[v];
	SLanes sum = { 0.f, 0.f, 0.f, 0.f };
	float total = 0;
	const std::uint32_t first = source.FirstBinding[v], end = first + source.BindingCount[v];
	for (std::uint32_t b = first; b < end; ++b)
	{
		const SSourceBinding& binding = source.Bindings[b];
		if (binding.Bone < 0)
			continue;
		sum = sum + transformPoint(skin.Rows[static_cast<std::size_t>(binding.Bone)], rest.X, rest.Y, rest.Z)
			* binding.Weight;
		total += binding.Weight;
	}
	if (total != 0)
		return vec3(sum[0] / total, sum[1] / total, sum[2] / total);
	return poseUnskinnedVertex(source, *skin.Captured, v);
}

// The scene at frame `frame` (frames counted from time 0, as the export
// samples them); -1 is the static frame, the bind pose.
SPose poseSourceScene(const SSourceScene& source, int frame);

} // namespace view
} // namespace irr
