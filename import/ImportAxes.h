// Axes and change of basis of the scene import: from the file's axes and
// units into 3ds Max's right-handed, Z-up system.
#pragma once

#include "IGame/IGame.h"

#include <assimp/matrix3x3.h>
#include <assimp/matrix4x4.h>
#include <assimp/scene.h>

namespace halvex
{

// The file's axes as Assimp reports them in the scene metadata (FBX gives
// UpAxis, FrontAxis, CoordAxis and their signs); Assimp's own system (Y up,
// Z towards the viewer, X right) where nothing or nothing sensible is given.
struct SFileAxes
{
	int Up = 1, UpSign = 1;
	int Front = 2, FrontSign = 1;
	int Coord = 0, CoordSign = 1;
};

SFileAxes readAxes(const aiScene& scene);

// Change of basis from the file into 3ds Max's right-handed Z-up system:
// the file's right axis becomes +X, its up axis +Z and its front (the side
// facing the viewer) -Y, where 3ds Max's front view looks from.
aiMatrix3x3 toMaxAxes(const SFileAxes& axes);

// The conversion of the whole scene: axes and uniform scale.
struct SConversion
{
	aiMatrix3x3 Axes;        // file -> 3ds Max, orthonormal
	float Scale = 1.f;
	bool Mirror = false;     // the axes change handedness
	aiMatrix4x4 K, KInverse; // Scale * Axes and its inverse

	void init(const aiMatrix3x3& axes, float scale);

	Point3 point(const aiVector3D& p) const
	{
		const aiVector3D q = Axes * p;
		return Point3(q.x * Scale, q.y * Scale, q.z * Scale);
	}

	Point3 normal(const aiVector3D& n) const
	{
		aiVector3D q = Axes * n;
		const float len = q.Length();
		if (len > 0)
			q /= len;
		return Point3(q.x, q.y, q.z);
	}

	// A file transform (column vectors) as a 3ds Max transform (row vectors):
	// K M K^-1 keeps node transforms and converted points in agreement.
	GMatrix transform(const aiMatrix4x4& m) const;
};

} // namespace halvex
