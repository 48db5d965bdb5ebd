/*
 * Works out the world-space box around every live mesh vertex at one frame, and a height as that
 * box's extent along Z.
 */
#include "rig/SceneSize.h"

#include <algorithm>

namespace halvex
{

SSceneBounds sceneBounds(const maxsub::Scene& scene, int frame)
{
	SSceneBounds bounds;
	// Frames become ticks through the scene's ticks per frame.
	const TimeValue time = frame * scene.ticksPerFrame();
	for (const auto& node : scene.nodes())
	{
		if (node->removed() || node->kind() != maxsub::Kind::Mesh)
			continue;
		// The mesh accessor needs a non-const node.
		maxsub::Mesh& mesh = const_cast<maxsub::Node&>(*node).mesh();
		const int count = mesh.GetNumberOfVerts();
		if (count == 0)
			continue;
		const GMatrix world = node->worldAt(time);
		for (int v = 0; v < count; ++v)
		{
			const Point3 p = world.PointTransform(mesh.vertexAt(v));
			// The first vertex seeds both corners, so no sentinel extremes are needed.
			if (bounds.Empty)
			{
				bounds.Min = bounds.Max = p;
				bounds.Empty = false;
				continue;
			}
			bounds.Min = Point3(std::min(bounds.Min.x, p.x), std::min(bounds.Min.y, p.y), std::min(bounds.Min.z, p.z));
			bounds.Max = Point3(std::max(bounds.Max.x, p.x), std::max(bounds.Max.y, p.y), std::max(bounds.Max.z, p.z));
		}
	}
	return bounds;
}

double heightInGameUnits(const maxsub::Scene& scene, int frame)
{
	// Z is taken because the box is in 3ds Max's axes, where Z is up.
	return static_cast<double>(sceneBounds(scene, frame).size().z);
}

} // namespace halvex
