// The shared vector header: rigid transforms that undo each other, the
// shortest rotation between directions at and near half a turn, and what
// zero vectors and zero quaternions become.
#include "math/Vec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <type_traits>

using namespace halvex::math;

namespace
{

// A float vector times a double literal stays a float vector: the scalar
// takes no part in choosing the type.
static_assert(std::is_same<decltype(SVec3f() * 0.5), SVec3f>::value, "float vectors stay float");
static_assert(std::is_same<decltype(SVec3d() * 0.5f), SVec3d>::value, "double vectors stay double");

template <typename T>
void expectNear(const TVec3<T>& actual, const TVec3<T>& expected, double tolerance, const char* what)
{
	EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
	EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
	EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

SRigid rigid(double w, double x, double y, double z, SVec3f at)
{
	const float q[4] = { (float)w, (float)x, (float)y, (float)z };
	const float t[3] = { at.X, at.Y, at.Z };
	return rigidFromQuaternion(q, t);
}

struct SRigidCase
{
	const char* Name;
	SRigid First, Then;
};

class RigidTransform : public ::testing::TestWithParam<SRigidCase> {};

// Composing applies `first`, then `then`; the inverse undoes either and
// their composition, on both sides.
TEST_P(RigidTransform, ComposeAndInverseRoundTrip)
{
	const SRigidCase& c = GetParam();
	const SVec3f points[] = { vec3(0, 0, 0), vec3(1, 0, 0), vec3(-3.5f, 2.25f, 7), vec3(100, -40, 0.125f) };
	const SRigid both = compose(c.First, c.Then);
	for (const SVec3f& p : points)
	{
		expectNear(apply(both, p), apply(c.Then, apply(c.First, p)), 1e-4, "compose is first, then");
		expectNear(apply(inverse(c.First), apply(c.First, p)), p, 1e-4, "inverse after");
		expectNear(apply(c.First, apply(inverse(c.First), p)), p, 1e-4, "inverse before");
		expectNear(apply(inverse(both), apply(both, p)), p, 1e-4, "inverse of the composition");
	}
	const SRigid identity = compose(both, inverse(both));
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			EXPECT_NEAR(identity.R[i][j], i == j ? 1.f : 0.f, 1e-5) << i << j;
	expectNear(identity.T, SVec3f(), 1e-4, "no translation left");
}

const double H = std::sqrt(0.5);
INSTANTIATE_TEST_SUITE_P(Math, RigidTransform, ::testing::Values(
	SRigidCase{ "identities", SRigid(), SRigid() },
	SRigidCase{ "translations only", rigid(1, 0, 0, 0, vec3(1, 2, 3)), rigid(1, 0, 0, 0, vec3(-4, 0, 9)) },
	SRigidCase{ "quarter turns about different axes",
		rigid(H, 0, 0, H, vec3(0, 5, 0)), rigid(H, H, 0, 0, vec3(2, 0, -1)) },
	SRigidCase{ "half turn and an oblique turn",
		rigid(0, 0, 1, 0, vec3(0, 0, 0)), rigid(0.9, 0.1, -0.3, 0.2, vec3(10, 20, 30)) }),
	[](const ::testing::TestParamInfo<SRigidCase>& info) {
		std::string name;
		for (const char* p = info.param.Name; *p; ++p)
			name += std::isalnum((unsigned char)*p) ? *p : '_';
		return name;
	});

TEST(RigidTransform, RowVectorsTurnTheWayTheQuaternionDoes)
{
	// A quarter turn about +Z takes +X to +Y; a zero quaternion turns nothing;
	// a quaternion that is not of unit length turns as its unit does.
	const float origin[3] = { 0, 0, 0 }, at[3] = { 1, 2, 3 };
	const float quarter[4] = { (float)H, 0, 0, (float)H }, zero[4] = { 0, 0, 0, 0 };
	const float twice[4] = { 2 * (float)H, 0, 0, 2 * (float)H };
	expectNear(apply(rigidFromQuaternion(quarter, origin), vec3(1, 0, 0)), vec3(0, 1, 0), 1e-6, "quarter turn");
	expectNear(apply(rigidFromQuaternion(zero, at), vec3(1, 0, 0)), vec3(2, 2, 3), 0, "zero quaternion");
	expectNear(apply(rigidFromQuaternion(twice, at), vec3(1, 0, 0)), vec3(1, 3, 3), 1e-6, "twice as long");
}

struct SArcCase
{
	const char* Name;
	SVec3d From, To;
};

class ShortestArc : public ::testing::TestWithParam<SArcCase> {};

// The rotation is of unit length, takes the direction of `from` onto that
// of `to`, and is the shortest one: its angle is the angle between them.
TEST_P(ShortestArc, TurnsFromOntoTo)
{
	const SArcCase& c = GetParam();
	const SQuat q = arc(c.From, c.To);
	EXPECT_NEAR(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z, 1.0, 1e-12);
	const SVec3d turned = rotate(q, c.From * (1.0 / length(c.From)));
	expectNear(turned, c.To * (1.0 / length(c.To)), 2e-9, c.Name);
	const double angle = 2.0 * std::acos(std::min(1.0, std::fabs(q.W))) * 180.0 / 3.14159265358979323846;
	EXPECT_NEAR(angle, angleBetween(c.From, c.To), 1e-5) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Math, ShortestArc, ::testing::Values(
	SArcCase{ "same direction", { 0, 0, 2 }, { 0, 0, 5 } },
	SArcCase{ "quarter turn", { 1, 0, 0 }, { 0, 3, 0 } },
	SArcCase{ "oblique", { 1, 2, 3 }, { -2, 0.5, 1 } },
	// Opposite directions: any axis square to `from` will do; along X the
	// first choice (square to X) fails and the second is taken.
	SArcCase{ "opposite along X", { 1, 0, 0 }, { -1, 0, 0 } },
	SArcCase{ "opposite along Z", { 0, 0, 1 }, { 0, 0, -4 } },
	SArcCase{ "opposite oblique", { 1, 1, 1 }, { -2, -2, -2 } },
	// Within rounding of half a turn, and just far enough from it that the
	// general formula has to hold on its own.
	SArcCase{ "opposite but for rounding", { 1, 0, 0 }, { -1, 1e-9, 0 } },
	SArcCase{ "a little short of half a turn", { 0, 1, 0 }, { 1e-5, -1, 0 } }),
	[](const ::testing::TestParamInfo<SArcCase>& info) {
		std::string name;
		for (const char* p = info.param.Name; *p; ++p)
			name += std::isalnum((unsigned char)*p) ? *p : '_';
		return name;
	});

TEST(ShortestArc, ZeroDirectionsGiveNoTurnAndNoAngle)
{
	for (const auto& pair : { std::make_pair(SVec3d{}, SVec3d{1, 0, 0}), std::make_pair(SVec3d{0, 1, 0}, SVec3d{}),
		std::make_pair(SVec3d{1e-13, 0, 0}, SVec3d{0, 1, 0}) })
	{
		const SQuat q = arc(pair.first, pair.second);
		EXPECT_EQ(q.W, 1.0);
		EXPECT_EQ(q.X, 0.0);
		EXPECT_EQ(q.Y, 0.0);
		EXPECT_EQ(q.Z, 0.0);
		EXPECT_EQ(angleBetween(pair.first, pair.second), 0.0);
	}
	// atan2 keeps a tiny angle that acos would round to zero.
	EXPECT_NEAR(angleBetween(SVec3d{1, 0, 0}, SVec3d{1, 1e-9, 0}), 1e-9 * 180.0 / 3.14159265358979323846, 1e-20);
}

TEST(Normalise, ZeroQuaternionIsTheIdentityAndZeroVectorsStay)
{
	const SQuat zero = normalized(SQuat{0, 0, 0, 0});
	EXPECT_EQ(zero.W, 1.0);
	EXPECT_EQ(zero.X + zero.Y + zero.Z, 0.0);
	const SQuat half = normalized(SQuat{0, 0, 0, 2});
	EXPECT_EQ(half.Z, 1.0);
	EXPECT_EQ(half.W, 0.0);

	expectNear(normalized(SVec3f()), SVec3f(), 0, "zero vector stays zero");
	expectNear(normalized(vec3(0, 3, 4)), vec3(0, 0.6f, 0.8f), 1e-7, "a vector");
	// Below the least length the fallback is taken, whatever the vector.
	expectNear(unitOr(SVec3d{1e-13, 0, 0}, SVec3d{0, 0, 7}, 1e-12), SVec3d{0, 0, 7}, 0, "too short");
	expectNear(unitOr(SVec3d{2e-12, 0, 0}, SVec3d{0, 0, 7}, 1e-12), SVec3d{1, 0, 0}, 1e-15, "just long enough");
}

// Quaternion products compose rotations, parent * local, and a unit
// quaternion times its conjugate is the identity.
TEST(Quaternion, ProductComposesAndConjugateUndoes)
{
	const SQuat a = normalized(SQuat{0.9, 0.1, -0.3, 0.2}), b = arc(SVec3d{1, 0, 0}, SVec3d{0, 0, 1});
	const SVec3d v{0.5, -2, 3};
	expectNear(rotate(a * b, v), rotate(a, rotate(b, v)), 1e-12, "a * b turns by b, then a");
	const SQuat none = a * conjugate(a);
	EXPECT_NEAR(none.W, 1.0, 1e-15);
	expectNear(rotate(none, v), v, 1e-12, "identity");
}

} // namespace
