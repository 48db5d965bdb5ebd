// Small vectors, unit quaternions and rigid transforms, shared by the rig
// mapping, the fitting and the posing of the viewer. Header only, and it
// includes nothing of ours.
//
// Vectors come in float (the scene's and the files' precision) and double
// (the fitting). Quaternions are double, written w, x, y, z, and rotate
// column vectors the usual way: v' = q v q*; a world rotation is parent *
// local. Rigid transforms are float and take row vectors, p' = p R + T, the
// convention of the scene's transforms.
//
// Every function here spells out its arithmetic in a fixed order: results of
// them are written to files, so a change of order is a change of output.
#pragma once

#include <cmath>

namespace halvex
{
namespace math
{

template <typename T>
struct TVec3
{
	T X = 0, Y = 0, Z = 0;
};

using SVec3f = TVec3<float>;
using SVec3d = TVec3<double>;

// The scalar of a vector type, for parameters that should not take part in
// deducing it (a float vector times 0.5 stays a float vector).
template <typename T>
struct SScalarOf
{
	using Type = T;
};
template <typename T>
using TScalar = typename SScalarOf<T>::Type;

inline SVec3f vec3(float x, float y, float z)
{
	SVec3f v;
	v.X = x;
	v.Y = y;
	v.Z = z;
	return v;
}

template <typename T>
inline TVec3<T> operator+(const TVec3<T>& a, const TVec3<T>& b)
{
	return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
template <typename T>
inline TVec3<T> operator-(const TVec3<T>& a, const TVec3<T>& b)
{
	return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
template <typename T>
inline TVec3<T> operator*(const TVec3<T>& a, TScalar<T> s)
{
	return {a.X * s, a.Y * s, a.Z * s};
}
template <typename T>
inline T dot(const TVec3<T>& a, const TVec3<T>& b)
{
	return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
template <typename T>
inline TVec3<T> cross(const TVec3<T>& a, const TVec3<T>& b)
{
	return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
template <typename T>
inline T length(const TVec3<T>& a)
{
	return std::sqrt(dot(a, a));
}

// `a` scaled to length 1 when it is longer than `least`, else `fallback`.
template <typename T>
inline TVec3<T> unitOr(const TVec3<T>& a, const TVec3<T>& fallback, TScalar<T> least)
{
	const T l = length(a);
	return l > least ? a * (T(1) / l) : fallback;
}

// `a` scaled to length 1; a zero vector (or one with a NaN) stays as it is.
template <typename T>
inline TVec3<T> normalized(const TVec3<T>& a)
{
	return unitOr(a, a, T(0));
}

// Angle in degrees between two directions; 0 when either is zero.
inline double angleBetween(const SVec3d& a, const SVec3d& b)
{
	const double la = length(a), lb = length(b);
	if (!(la > 1e-12) || !(lb > 1e-12))
		return 0.0;
	// atan2 keeps small angles exact where acos would lose them.
	return std::atan2(length(cross(a, b)), dot(a, b)) * 180.0 / 3.14159265358979323846;
}

struct SQuat
{
	double W = 1, X = 0, Y = 0, Z = 0;
};

inline SQuat operator*(const SQuat& a, const SQuat& b)
{
	return {a.W * b.W - a.X * b.X - a.Y * b.Y - a.Z * b.Z,
		a.W * b.X + a.X * b.W + a.Y * b.Z - a.Z * b.Y,
		a.W * b.Y - a.X * b.Z + a.Y * b.W + a.Z * b.X,
		a.W * b.Z + a.X * b.Y - a.Y * b.X + a.Z * b.W};
}
inline SQuat conjugate(const SQuat& q) { return {q.W, -q.X, -q.Y, -q.Z}; }

// `q` scaled to length 1; the identity for a zero quaternion.
inline SQuat normalized(const SQuat& q)
{
	const double l = std::sqrt(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z);
	return l > 0 ? SQuat{q.W / l, q.X / l, q.Y / l, q.Z / l} : SQuat();
}

inline SVec3d rotate(const SQuat& q, const SVec3d& v)
{
	// v + 2w (u x v) + 2 u x (u x v), u the vector part.
	const SVec3d u{q.X, q.Y, q.Z};
	const SVec3d t = cross(u, v) * 2.0;
	return v + t * q.W + cross(u, t);
}

// The shortest rotation that turns the direction of `from` into that of
// `to`; identity when either is (nearly) zero. Opposite directions turn by
// half a revolution about an axis square to `from`.
inline SQuat arc(const SVec3d& from, const SVec3d& to)
{
	const double lf = length(from), lt = length(to);
	if (!(lf > 1e-12) || !(lt > 1e-12))
		return SQuat();
	const SVec3d a = from * (1.0 / lf), b = to * (1.0 / lt);
	const double c = dot(a, b);
	if (c < -1.0 + 1e-12)
	{
		SVec3d axis = cross(a, SVec3d{1, 0, 0});
		if (length(axis) < 1e-6)
			axis = cross(a, SVec3d{0, 1, 0});
		axis = axis * (1.0 / length(axis));
		return {0, axis.X, axis.Y, axis.Z};
	}
	const SVec3d v = cross(a, b);
	return normalized(SQuat{1.0 + c, v.X, v.Y, v.Z});
}

// A rotation and a translation (no scale), for row vectors: p' = p R + T.
struct SRigid
{
	float R[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	SVec3f T;
};

inline SVec3f apply(const SRigid& m, const SVec3f& p)
{
	return vec3(p.X * m.R[0][0] + p.Y * m.R[1][0] + p.Z * m.R[2][0] + m.T.X,
		p.X * m.R[0][1] + p.Y * m.R[1][1] + p.Z * m.R[2][1] + m.T.Y,
		p.X * m.R[0][2] + p.Y * m.R[1][2] + p.Z * m.R[2][2] + m.T.Z);
}

// First `first`, then `then`: a child's local transform followed by its
// parent's world transform gives the child's world transform.
inline SRigid compose(const SRigid& first, const SRigid& then)
{
	SRigid out;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			out.R[i][j] = first.R[i][0] * then.R[0][j] + first.R[i][1] * then.R[1][j] + first.R[i][2] * then.R[2][j];
	out.T = apply(then, first.T);
	return out;
}

inline SRigid inverse(const SRigid& m)
{
	SRigid out;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			out.R[i][j] = m.R[j][i];
	const SVec3f t = m.T;
	out.T = vec3(-(t.X * out.R[0][0] + t.Y * out.R[1][0] + t.Z * out.R[2][0]),
		-(t.X * out.R[0][1] + t.Y * out.R[1][1] + t.Z * out.R[2][1]),
		-(t.X * out.R[0][2] + t.Y * out.R[1][2] + t.Z * out.R[2][2]));
	return out;
}

// The rigid transform of a quaternion (w, x, y, z; normalised first, in
// double) and a translation. In the row-vector layout the rotation matrix is
// the transpose of the quaternion's column matrix. A zero quaternion gives
// no rotation.
inline SRigid rigidFromQuaternion(const float wxyz[4], const float pos[3])
{
	double w = wxyz[0], x = wxyz[1], y = wxyz[2], z = wxyz[3];
	const double n = std::sqrt(w * w + x * x + y * y + z * z);
	SRigid m;
	if (n > 0)
	{
		w /= n; x /= n; y /= n; z /= n;
		m.R[0][0] = (float)(1 - 2 * (y * y + z * z));
		m.R[1][0] = (float)(2 * (x * y - z * w));
		m.R[2][0] = (float)(2 * (x * z + y * w));
		m.R[0][1] = (float)(2 * (x * y + z * w));
		m.R[1][1] = (float)(1 - 2 * (x * x + z * z));
		m.R[2][1] = (float)(2 * (y * z - x * w));
		m.R[0][2] = (float)(2 * (x * z - y * w));
		m.R[1][2] = (float)(2 * (y * z + x * w));
		m.R[2][2] = (float)(1 - 2 * (x * x + y * y));
	}
	m.T = vec3(pos[0], pos[1], pos[2]);
	return m;
}

} // namespace math
} // namespace halvex
