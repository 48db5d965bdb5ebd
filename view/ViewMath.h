// Small rigid-transform arithmetic for posing characters on the CPU, in the
// files' own coordinates (right-handed, Z up). Row vectors: p' = p R + T,
// the convention of the scene's transforms.
#pragma once

#include <cmath>

namespace irr
{
namespace view
{

struct SVec3
{
	float X = 0, Y = 0, Z = 0;
};

inline SVec3 vec3(float x, float y, float z) { SVec3 v; v.X = x; v.Y = y; v.Z = z; return v; }
inline SVec3 operator+(const SVec3& a, const SVec3& b) { return vec3(a.X + b.X, a.Y + b.Y, a.Z + b.Z); }
inline SVec3 operator-(const SVec3& a, const SVec3& b) { return vec3(a.X - b.X, a.Y - b.Y, a.Z - b.Z); }
inline SVec3 operator*(const SVec3& a, float s) { return vec3(a.X * s, a.Y * s, a.Z * s); }
inline float dot(const SVec3& a, const SVec3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
inline SVec3 cross(const SVec3& a, const SVec3& b)
{
	return vec3(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}
inline float length(const SVec3& a) { return std::sqrt(dot(a, a)); }
inline SVec3 normalized(const SVec3& a)
{
	const float l = length(a);
	return l > 0 ? a * (1.f / l) : a;
}

// A rotation and a translation (scale is not part of the files).
struct SRigid
{
	float R[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
	SVec3 T;
};

inline SVec3 apply(const SRigid& m, const SVec3& p)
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
	const SVec3 t = m.T;
	out.T = vec3(-(t.X * out.R[0][0] + t.Y * out.R[1][0] + t.Z * out.R[2][0]),
		-(t.X * out.R[0][1] + t.Y * out.R[1][1] + t.Z * out.R[2][1]),
		-(t.X * out.R[0][2] + t.Y * out.R[1][2] + t.Z * out.R[2][2]));
	return out;
}

// The local transform of a bone as the skeleton and animation files hold
// it: the standard quaternion (written w, x, y, z) of the bone's rotation
// relative to its parent, and the bone's position in its parent; a bone's
// world transform is its parent's after its own, as the game composes them
// (the game's own skeleton stands upright so). In the row-vector layout
// used here the rotation matrix is the transpose of the quaternion's
// column matrix (normalised first: the files round to six decimals).
inline SRigid fileTransform(const float wxyz[4], const float pos[3])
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

} // namespace view
} // namespace irr
