// Checks of an imported file before it becomes a scene: data the exporter
// could only write as garbage is refused with the first place it occurs.
#pragma once

#include <string>

struct aiScene;

namespace halvex
{

// Empty when every position, normal, texture coordinate, skin weight,
// transform and animation key of `scene` is a finite number; otherwise one
// line naming the first node (or mesh) and what is wrong, as in
// "node \"Hips\": a vertex position is NaN".
std::string findNonFiniteData(const aiScene& scene);

} // namespace halvex
