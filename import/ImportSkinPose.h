// Skinned meshes as they stand at the static frame. The substitute scene
// keeps a mesh as plain vertices that ride with their node, and the
// exporter writes them beside the skeleton as it stands at the static frame
// (the first, unless the user picks another); a file's mesh, though, is
// stored in its bind pose, which an animated character seldom holds there.
// The import therefore deforms each skinned mesh through its skin into the
// pose of that frame, as 3ds Max's evaluated mesh would stand there.
#pragma once

#include <assimp/scene.h>

namespace halvex
{

// Deforms, in place, every mesh with bones of `scene` into the pose its
// skeleton takes `seconds` into the take at `takeIndex` (-1: the nodes' rest
// transforms; a time outside the take's keys takes its first or last): position = sum over the vertex's bones of weight × (bone's
// global transform × bone's offset matrix) × bind position, divided by the
// sum of the weights, then taken back into the space of the node that holds
// the mesh; each bone's offset matrix then binds the mesh where it now
// stands. Normals, tangents and bitangents turn with it. Vertices without
// weights, and meshes whose every bone already stands where it was bound
// (within 1e-5), are left exactly as they are. Returns the number of meshes
// changed.
unsigned poseSkinnedMeshes(aiScene& scene, int takeIndex, double seconds = 0.0);

// Keeps every mesh with bones in its bind pose, taken into the space of the
// node that holds it (its global transform `seconds` into the take): a
// renderer skins a vertex as (bone's global × offset × position) whatever
// that node's transform, so the bind pose lies in the scene's space, while
// the substitute carries a mesh with its node. Offsets follow. Returns the
// number of meshes changed.
unsigned holdSkinnedMeshesAtBind(aiScene& scene, int takeIndex, double seconds = 0.0);

} // namespace halvex
