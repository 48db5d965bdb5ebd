// Materials of the scene import: all materials of the file become
// sub-materials (IDs 0 to N-1) of one multi-material, the scene's only root
// material. Texture paths become bitmap maps in their standard slots,
// diffuse first; ambient, diffuse, specular and emissive colours, opacity,
// two-sidedness and an additive blend are set where the file has them; a
// glTF material that is masked or blended gets its colour's image as its
// opacity map too.
#pragma once

#include "SubstituteScene.h"

#include <assimp/scene.h>

namespace halvex
{

// The multi-material added to `dst`, or null when the file has no material
// of its own (a reader's unused default material does not count). Images
// the file carries itself are written into a folder below `mediaParent`
// (the temporary directory when empty) that `dst` removes when it goes; the
// bitmaps name those files.
maxsub::Material* buildMaterials(const aiScene& src, maxsub::Scene& dst, const std::string& mediaParent = "");

} // namespace halvex
