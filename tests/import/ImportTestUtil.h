// Helpers shared by the scene import tests: small readers for the
// substitute scene.
#pragma once

#include "SubstituteScene.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace halvex_test
{

inline std::string narrow(const std::wstring& w)
{
	std::string s;
	for (wchar_t c : w)
		s.push_back(c < 0x80 ? (char)c : '?');
	return s;
}

// Object-space position of a mesh vertex, unconverted (no current scene).
inline Point3 vertexOf(maxsub::Mesh& mesh, int i)
{
	Point3 p;
	mesh.GetVertex(i, p, true);
	return p;
}

inline Point3 normalOf(maxsub::Mesh& mesh, int i)
{
	Point3 p;
	mesh.GetNormal(i, p, true);
	return p;
}

inline void expectNear(const Point3& actual, const Point3& expected, float tol = 1e-4f)
{
	EXPECT_NEAR(actual.x, expected.x, tol);
	EXPECT_NEAR(actual.y, expected.y, tol);
	EXPECT_NEAR(actual.z, expected.z, tol);
}

} // namespace halvex_test
