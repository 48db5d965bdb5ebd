// The source scene of an export as the host imports it, posed the way the
// exported character is: the meshes in the order the export walks them, in
// Meteor coordinates, each skinned vertex moved by its bones relative to the
// export's bind pose (the scene at its static frame, as the skeleton file
// records it), each unskinned mesh moved with its node.
#pragma once

#include "view/ViewModel.h"
#include "host/SceneImport.h"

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
	std::unique_ptr<maxsub::Scene> Scene;
	SViewModel Model;                     // rest pose, triangles, bones (no frames)
	std::vector<maxsub::Node*> BoneNodes; // parallel to Model.Bones
	std::vector<maxsub::Node*> VertexNode; // the mesh node of each vertex
	std::vector<std::uint32_t> FirstBinding, BindingCount;
	std::vector<SSourceBinding> Bindings;
};

// Imports `path`; false with a one-line reason when it cannot be read.
bool loadSourceScene(const std::string& path, const halvex::SImportOptions& options,
	SSourceScene& source, std::string& error);

// The scene at frame `frame` (frames counted from time 0, as the export
// samples them); -1 is the static frame, the bind pose.
SPose poseSourceScene(const SSourceScene& source, int frame);

} // namespace view
} // namespace irr
