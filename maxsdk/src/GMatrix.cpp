/*
 * Implements GMatrix, a 4x4 float matrix in row-vector form: a point multiplies as p * M, the
 * translation sits in row 3, and row i holds the image of axis i. It provides products, affine
 * inverses, point and vector transforms, and a split into translation, scale and rotation.
 * Rotation builds on Scaling by dividing each row by its signed length. FromTRS uses the same
 * quaternion convention and the same row-by-row scaling as Rotation, so each mirrors the other.
 */
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include "IGame/IGame.h"

#include <cmath>

// Starts as identity. Inverse relies on this: it leaves column 3 at (0, 0, 0, 1) and returns the
// identity when the matrix is singular.
GMatrix::GMatrix()
{
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			m[r][c] = r == c ? 1.f : 0.f;
}

// Because of the row-vector form, p * (A * B) applies A first and then B, so a child-to-parent
// chain multiplies local * parent.
GMatrix GMatrix::operator*(const GMatrix& o) const
{
	// Each element adds its four products in double, in the order k = 0..3;
	// with SSE2 two elements at a time, the same operations lane by lane.
	GMatrix out;
#ifdef __SSE2__
	// Each row of o is widened to double and split in two: lane pair [0] holds columns 0 and 1,
	// lane pair [1] holds columns 2 and 3.
	__m128d b[4][2];
	for (int k = 0; k < 4; ++k)
	{
		const __m128 row = _mm_loadu_ps(o.m[k]);
		b[k][0] = _mm_cvtps_pd(row);
		// movehl moves the upper two floats down, so that the widening converts columns 2 and 3.
		b[k][1] = _mm_cvtps_pd(_mm_movehl_ps(row, row));
	}
	for (int r = 0; r < 4; ++r)
	{
		// Broadcasts each element of row r, so one multiply scales two columns of row k of o.
		const __m128d a0 = _mm_set1_pd(m[r][0]), a1 = _mm_set1_pd(m[r][1]);
		const __m128d a2 = _mm_set1_pd(m[r][2]), a3 = _mm_set1_pd(m[r][3]);
		// From +0, as the sums start: a product of -0 then gives +0.
		__m128d s01 = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(a0, b[0][0]));
		__m128d s23 = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(a0, b[0][1]));
		s01 = _mm_add_pd(s01, _mm_mul_pd(a1, b[1][0]));
		s23 = _mm_add_pd(s23, _mm_mul_pd(a1, b[1][1]));
		s01 = _mm_add_pd(s01, _mm_mul_pd(a2, b[2][0]));
		s23 = _mm_add_pd(s23, _mm_mul_pd(a2, b[2][1]));
		s01 = _mm_add_pd(s01, _mm_mul_pd(a3, b[3][0]));
		s23 = _mm_add_pd(s23, _mm_mul_pd(a3, b[3][1]));
		// Narrows both halves back to float and joins them into the four columns of row r.
		_mm_storeu_ps(out.m[r], _mm_movelh_ps(_mm_cvtpd_ps(s01), _mm_cvtpd_ps(s23)));
	}
#else
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
		{
			// Sums in double and rounds once to float, which is the same result the SSE2 path
			// gives.
			double s = 0;
			for (int k = 0; k < 4; ++k)
				s += (double)m[r][k] * o.m[k][c];
			out.m[r][c] = (float)s;
		}
#endif
	return out;
}

// An exact float comparison: -0 equals +0, and a matrix containing NaN is never equal to itself.
bool GMatrix::operator==(const GMatrix& o) const
{
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			if (m[r][c] != o.m[r][c])
				return false;
	return true;
}

Point3 GMatrix::Translation() const
{
	return Point3(m[3][0], m[3][1], m[3][2]);
}

// The length of the row's first three entries, which is the scale along that axis.
static double rowLength(const float* row)
{
	return std::sqrt((double)row[0] * row[0] + (double)row[1] * row[1] + (double)row[2] * row[2]);
}

// The determinant of the upper-left 3x3, in double. Its sign shows whether the transform mirrors.
static double determinant3(const float a[4][4])
{
	return (double)a[0][0] * ((double)a[1][1] * a[2][2] - (double)a[1][2] * a[2][1])
		- (double)a[0][1] * ((double)a[1][0] * a[2][2] - (double)a[1][2] * a[2][0])
		+ (double)a[0][2] * ((double)a[1][0] * a[2][1] - (double)a[1][1] * a[2][0]);
}

// Example: rows (-2,0,0), (0,3,0), (0,0,1) have lengths 2, 3 and 1, and the determinant is -6, so
// the result is (-2, 3, 1).
Point3 GMatrix::Scaling() const
{
	Point3 s((float)rowLength(m[0]), (float)rowLength(m[1]), (float)rowLength(m[2]));
	// A mirroring transform carries its reflection in the X scale.
	if (determinant3(m) < 0)
		s.x = -s.x;
	return s;
}

// Dividing each row by its signed scale leaves a pure rotation. A row whose scale is zero is
// replaced by the identity row.
Quat GMatrix::Rotation() const
{
	const Point3 s = Scaling();
	double r[3][3];
	const float sc[3] = { s.x, s.y, s.z };
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			r[i][j] = sc[i] != 0.f ? m[i][j] / sc[i] : (i == j ? 1.0 : 0.0);

	// r is the row-vector matrix; the standard rotation matrix is its
	// transpose, R[i][j] = r[j][i].
	double x, y, z, w;
	const double trace = r[0][0] + r[1][1] + r[2][2];
	// Takes the branch whose s4 is largest, so the divisions never use a small value. Example: the
	// identity has trace 3, which gives s4 = 4, w = 1 and x = y = z = 0.
	if (trace > 0)
	{
		const double s4 = std::sqrt(trace + 1.0) * 2.0;
		w = 0.25 * s4;
		x = (r[1][2] - r[2][1]) / s4;
		y = (r[2][0] - r[0][2]) / s4;
		z = (r[0][1] - r[1][0]) / s4;
	}
	else if (r[0][0] > r[1][1] && r[0][0] > r[2][2])
	{
		const double s4 = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
		w = (r[1][2] - r[2][1]) / s4;
		x = 0.25 * s4;
		y = (r[0][1] + r[1][0]) / s4;
		z = (r[0][2] + r[2][0]) / s4;
	}
	else if (r[1][1] > r[2][2])
	{
		const double s4 = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
		w = (r[2][0] - r[0][2]) / s4;
		x = (r[0][1] + r[1][0]) / s4;
		y = 0.25 * s4;
		z = (r[1][2] + r[2][1]) / s4;
	}
	else
	{
		const double s4 = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
		w = (r[0][1] - r[1][0]) / s4;
		x = (r[0][2] + r[2][0]) / s4;
		y = (r[1][2] + r[2][1]) / s4;
		z = 0.25 * s4;
	}
	// Renormalises to absorb rounding and any skew left in r. A zero length leaves the components
	// as they are.
	const double len = std::sqrt(x * x + y * y + z * z + w * w);
	if (len > 0)
	{
		x /= len; y /= len; z /= len; w /= len;
	}
	// 3ds Max's quaternions turn the other way round: the one of a
	// rotation is the conjugate of the standard one.
	return Quat((float)-x, (float)-y, (float)-z, (float)w);
}

// Inverts only the affine part. The 3x3 is inverted through its adjugate over the determinant, and
// the projective column is ignored. A zero determinant returns the identity.
GMatrix GMatrix::Inverse() const
{
	const double det = determinant3(m);
	GMatrix out;
	if (det == 0)
		return out;
	const double inv = 1.0 / det;
	double a[3][3];
	a[0][0] = ((double)m[1][1] * m[2][2] - (double)m[1][2] * m[2][1]) * inv;
	a[0][1] = ((double)m[0][2] * m[2][1] - (double)m[0][1] * m[2][2]) * inv;
	a[0][2] = ((double)m[0][1] * m[1][2] - (double)m[0][2] * m[1][1]) * inv;
	a[1][0] = ((double)m[1][2] * m[2][0] - (double)m[1][0] * m[2][2]) * inv;
	a[1][1] = ((double)m[0][0] * m[2][2] - (double)m[0][2] * m[2][0]) * inv;
	a[1][2] = ((double)m[0][2] * m[1][0] - (double)m[0][0] * m[1][2]) * inv;
	a[2][0] = ((double)m[1][0] * m[2][1] - (double)m[1][1] * m[2][0]) * inv;
	a[2][1] = ((double)m[0][1] * m[2][0] - (double)m[0][0] * m[2][1]) * inv;
	a[2][2] = ((double)m[0][0] * m[1][1] - (double)m[0][1] * m[1][0]) * inv;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			out.m[r][c] = (float)a[r][c];
	// The new translation is -t * A^-1. Example: a pure translation (5,0,0) has A = I, which gives
	// (-5, 0, 0).
	for (int c = 0; c < 3; ++c)
		out.m[3][c] = (float)-(m[3][0] * a[0][c] + m[3][1] * a[1][c] + m[3][2] * a[2][c]);
	return out;
}

// Treats p as (x, y, z, 1), so the translation is added; there is no perspective divide.
Point3 GMatrix::PointTransform(const Point3& p) const
{
	return Point3(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
		p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
		p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
}

// Treats v as (x, y, z, 0), so the translation is ignored.
Point3 GMatrix::VectorTransform(const Point3& v) const
{
	return Point3(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
		v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
		v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
}

GMatrix GMatrix::FromTRS(const Point3& t, const Quat& q, const Point3& s)
{
	// 3ds Max's quaternion q is the standard quaternion of the conjugate
	// rotation; its rows as irr::core::quaternion::getMatrix lays out the
	// standard one.
	const float X = -q.x, Y = -q.y, Z = -q.z, W = q.w;
	// With the identity quaternion (0,0,0,1), r is the identity.
	float r[3][3] = {
		{ 1.f - 2.f * Y * Y - 2.f * Z * Z, 2.f * X * Y + 2.f * Z * W, 2.f * X * Z - 2.f * Y * W },
		{ 2.f * X * Y - 2.f * Z * W, 1.f - 2.f * X * X - 2.f * Z * Z, 2.f * Z * Y + 2.f * X * W },
		{ 2.f * X * Z + 2.f * Y * W, 2.f * Z * Y - 2.f * X * W, 1.f - 2.f * X * X - 2.f * Y * Y } };
	GMatrix out;
	const float sc[3] = { s.x, s.y, s.z };
	// Row i is scaled by s[i], which is the reverse of the division in Rotation. A negative s.x
	// mirrors row 0.
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			out.m[i][j] = sc[i] * r[i][j];
	out.m[3][0] = t.x;
	out.m[3][1] = t.y;
	out.m[3][2] = t.z;
	return out;
}
