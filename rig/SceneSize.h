// How big a scene stands: the box around its meshes, and a character's
// height in the game's units.
#pragma once

#include "SubstituteScene.h"

namespace halvex
{

// The box around every mesh vertex of `scene` in world space (3ds Max's
// axes, Z up) at `frame`; `Empty` when the scene has no vertex.
struct SSceneBounds
{
	bool Empty = true;
	Point3 Min, Max;
	Point3 size() const
	{
		return Empty ? Point3() : Point3(Max.x - Min.x, Max.y - Min.y, Max.z - Min.z);
	}
};

SSceneBounds sceneBounds(const maxsub::Scene& scene, int frame = 0);

// The height a scene imported at the export's scale stands in the game: from
// its lowest vertex to its highest along the up axis. The export converts
// axes but never scales, so scene units at that scale are game units. 0
// for a scene without vertices.
double heightInGameUnits(const maxsub::Scene& scene, int frame = 0);

} // namespace halvex
