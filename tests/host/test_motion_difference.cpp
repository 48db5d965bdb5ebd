// The motion check's largest difference: the figure and the vertex a search
// that takes every vertex's distance finds, whatever the values.
#include "host/MotionCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using irr::view::SVec3;

namespace
{

// Every vertex's distance, in order; a NaN is the worst there is.
double everyDistance(const std::vector<SVec3>& a, const std::vector<SVec3>& b, std::size_t& where)
{
	// Starting at zero makes an empty pair of lists, or all-equal vertices, give 0 with vertex 0
	// named.
	double worst = 0;
	where = 0;
	// Only the shorter list's length is walked, so extra vertices in the longer list are never
	// compared: in UnevenLengths, three vertices against one give only vertex 0's distance, 1.
	for (std::size_t v = 0; v < a.size() && v < b.size(); ++v)
	{
		const SVec3 d = a[v] - b[v];
		// The root is taken after the squares are summed, so two squares that differ can still
		// round to one distance, as the Tie constant shows.
		const double distance = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
		// The negated test is true for a NaN as well as for a strictly larger distance, while an
		// equal distance keeps the earlier vertex.
		if (!(distance <= worst))
		{
			// A NaN raises the worst to HUGE_VAL; later finite distances never pass, but another
			// NaN does, so the last NaN is named (vertex 2 in TwoNaNsLastNamed).
			worst = std::isnan(distance) ? HUGE_VAL : distance;
			where = v;
		}
	}
	return worst;
}

SVec3 at(float x, float y, float z)
{
	return irr::view::vec3(x, y, z);
}

struct SDifferenceCase
{
	const char* Name;
	std::vector<SVec3> A, B;
};

class LargestDifference : public ::testing::TestWithParam<SDifferenceCase>
{
};

// (1, 0.00035, 0) squared is the float after 1, whose root rounds to 1: two
// vertices whose squares differ and whose distances tie, the first named.
const float Tie = 0.00035f;

// Checks the premise of the RootsTie cases: the square really exceeds 1, yet its float root is
// exactly 1.
TEST(LargestDifferenceTie, TheTieIsReal)
{
	const float square = 1.f + Tie * Tie;
	EXPECT_GT(square, 1.f);
	EXPECT_EQ(std::sqrt(square), 1.f);
}

TEST_P(LargestDifference, IsEveryVertexSearchesFigureAndVertex)
{
	const SDifferenceCase& c = GetParam();
	// The two sentinels differ, so a search that never writes its vertex index fails even when the
	// expected vertex is 0.
	std::size_t expectedWhere = 99, where = 77;
	const double expected = everyDistance(c.A, c.B, expectedWhere);
	const double got = halvex::largestDifference(c.A, c.B, where);
	// The bytes are compared, so infinities and matching zero signs must agree exactly, beyond
	// what == would show.
	EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << got << " instead of " << expected;
	EXPECT_EQ(where, expectedWhere);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();


INSTANTIATE_TEST_SUITE_P(Cases, LargestDifference, ::testing::Values(
	SDifferenceCase{ "Empty", {}, {} },
	SDifferenceCase{ "AllEqual", { at(1, 2, 3), at(4, 5, 6) }, { at(1, 2, 3), at(4, 5, 6) } },
	SDifferenceCase{ "LaterLarger", { at(0, 0, 0), at(0, 0, 0), at(0, 0, 0) }, { at(1, 0, 0), at(0, 3, 0), at(0, 2, 0) } },
	SDifferenceCase{ "EqualTwiceFirstNamed", { at(0, 0, 0), at(0, 0, 0) }, { at(0, 3, 0), at(3, 0, 0) } },
	SDifferenceCase{ "RootsTieLargerSquareLater", { at(0, 0, 0), at(0, 0, 0), at(0, 0, 0) },
		{ at(0.5f, 0, 0), at(1, 0, 0), at(1, Tie, 0) } },
	SDifferenceCase{ "RootsTieLargerSquareFirst", { at(0, 0, 0), at(0, 0, 0) }, { at(1, Tie, 0), at(1, 0, 0) } },
	SDifferenceCase{ "Infinite", { at(0, 0, 0), at(0, 0, 0), at(0, 0, 0) }, { at(1, 0, 0), at(Inf, 0, 0), at(2, 0, 0) } },
	SDifferenceCase{ "NaNIsWorst", { at(0, 0, 0), at(0, 0, 0), at(0, 0, 0) }, { at(5, 0, 0), at(NaN, 0, 0), at(9, 0, 0) } },
	SDifferenceCase{ "TwoNaNsLastNamed", { at(0, 0, 0), at(0, 0, 0), at(0, 0, 0) }, { at(NaN, 0, 0), at(1, 0, 0), at(0, NaN, 0) } },
	SDifferenceCase{ "UnevenLengths", { at(0, 0, 0), at(0, 0, 0), at(0, 0, 0) }, { at(1, 0, 0) } }),
	[](const ::testing::TestParamInfo<SDifferenceCase>& info) { return std::string(info.param.Name); });

// Many vertices at noise level, as a check that passes sees them.
TEST(LargestDifferenceNoise, AgreesOnManyRandomVertices)
{
	// The fixed seed makes every run see the same 50 rounds.
	std::mt19937 random(5);
	// Noise of at most 1e-6 on coordinates within ±1 keeps the differences near float rounding,
	// where an inexact search would most likely disagree.
	std::uniform_real_distribution<float> place(-1.f, 1.f), noise(-1e-6f, 1e-6f);
	for (int round = 0; round < 50; ++round)
	{
		std::vector<SVec3> a, b;
		for (int v = 0; v < 2000; ++v)
		{
			const SVec3 p = at(place(random), place(random), place(random));
			a.push_back(p);
			b.push_back(at(p.X + noise(random), p.Y + noise(random), p.Z + noise(random)));
		}
		std::size_t expectedWhere = 0, where = 0;
		const double expected = everyDistance(a, b, expectedWhere);
		// Exact equality: the result must be the same double, not merely a close one.
		ASSERT_EQ(halvex::largestDifference(a, b, where), expected) << round;
		ASSERT_EQ(where, expectedWhere) << round;
	}
}

} // namespace
