// Linear blend skinning, the three coordinates of a point at once. Each lane
// does the scalar row-vector transform's arithmetic term for term, in the
// same order ((x * r0 + y * r1) + z * r2) + t, so the results are those of
// the scalar code bit for bit, in a third of the instructions.
#pragma once

#include "math/Vec.h"

namespace irr
{
namespace view
{

typedef float SLanes __attribute__((vector_size(16)));

// A row-vector transform's three rotation rows and its translation, the
// fourth lane unused.
struct SSkinRows
{
	SLanes Row[4];
};

inline SSkinRows skinRows(const float (&r)[3][3], float tx, float ty, float tz)
{
	SSkinRows rows;
	for (int i = 0; i < 3; ++i)
		rows.Row[i] = SLanes{ r[i][0], r[i][1], r[i][2], 0.f };
	rows.Row[3] = SLanes{ tx, ty, tz, 0.f };
	return rows;
}

inline SLanes transformPoint(const SSkinRows& m, float x, float y, float z)
{
	return ((x * m.Row[0] + y * m.Row[1]) + z * m.Row[2]) + m.Row[3];
}

} // namespace view
} // namespace irr
