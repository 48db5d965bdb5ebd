// Small double-precision vectors and unit quaternions for fitting a rig onto
// a game skeleton. Quaternions are w, x, y, z and rotate column vectors the
// usual way: v' = q v q*; a world rotation is parent * local.
#pragma once

#include <cmath>

namespace halvex
{

struct SVec
{
	double X = 0, Y = 0, Z = 0;
};

inline SVec operator+(const SVec& a, const SVec& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
inline SVec operator-(const SVec& a, const SVec& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
inline SVec operator*(const SVec& a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }
inline double dot(const SVec& a, const SVec& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline SVec cross(const SVec& a, const SVec& b)
{
	return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
inline double length(const SVec& a) { return std::sqrt(dot(a, a)); }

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
inline SQuat normalized(const SQuat& q)
{
	const double l = std::sqrt(q.W * q.W + q.X * q.X + q.Y * q.Y + q.Z * q.Z);
	return l > 0 ? SQuat{q.W / l, q.X / l, q.Y / l, q.Z / l} : SQuat();
}
inline SVec rotate(const SQuat& q, const SVec& v)
{
	// v + 2w (u x v) + 2 u x (u x v), u the vector part.
	const SVec u{q.X, q.Y, q.Z};
	const SVec t = cross(u, v) * 2.0;
	return v + t * q.W + cross(u, t);
}

// The shortest rotation that turns the direction of `from` into that of
// `to`; identity when either is (nearly) zero. Opposite directions turn by
// half a revolution about an axis square to `from`.
inline SQuat arc(const SVec& from, const SVec& to)
{
	const double lf = length(from), lt = length(to);
	if (!(lf > 1e-12) || !(lt > 1e-12))
		return SQuat();
	const SVec a = from * (1.0 / lf), b = to * (1.0 / lt);
	const double c = dot(a, b);
	if (c < -1.0 + 1e-12)
	{
		SVec axis = cross(a, SVec{1, 0, 0});
		if (length(axis) < 1e-6)
			axis = cross(a, SVec{0, 1, 0});
		axis = axis * (1.0 / length(axis));
		return {0, axis.X, axis.Y, axis.Z};
	}
	const SVec v = cross(a, b);
	return normalized({1.0 + c, v.X, v.Y, v.Z});
}

// Angle in degrees between two directions; 0 when either is zero.
inline double angleBetween(const SVec& a, const SVec& b)
{
	const double la = length(a), lb = length(b);
	if (!(la > 1e-12) || !(lb > 1e-12))
		return 0.0;
	// atan2 keeps small angles exact where acos would lose them.
	return std::atan2(length(cross(a, b)), dot(a, b)) * 180.0 / 3.14159265358979323846;
}

} // namespace halvex
