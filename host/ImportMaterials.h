// Materials of the scene import: all materials of the file become
// sub-materials (IDs 0 to N-1) of one multi-material, the scene's only root
// material. Texture paths become bitmap maps, diffuse first; ambient,
// diffuse, specular and emissive colours and opacity are set where the file
// has them.
#pragma once

#include "SubstituteScene.h"

#include <assimp/scene.h>

namespace halvex
{

// The multi-material added to `dst`, or null when the file has no material
// of its own (a reader's unused default material does not count).
maxsub::Material* buildMaterials(const aiScene& src, maxsub::Scene& dst);

} // namespace halvex
