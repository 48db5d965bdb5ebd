/*
 * Reads the file's axes from Assimp metadata and builds the signed permutation that maps them onto
 * 3ds Max axes. It then converts file transforms into 3ds Max matrices through the scaled change
 * of basis K.
 */
#include "import/ImportAxes.h"

namespace halvex
{

SFileAxes readAxes(const aiScene& scene)
{
	SFileAxes axes;
	const aiMetadata* meta = scene.mMetaData;
	if (!meta)
		return axes;
	SFileAxes read = axes;
	int32_t v;
	const auto axis = [&](const char* key, int& out) { if (meta->Get(key, v)) out = v; };
	const auto sign = [&](const char* key, int& out) { if (meta->Get(key, v)) out = v < 0 ? -1 : 1; };
	axis("UpAxis", read.Up);
	sign("UpAxisSign", read.UpSign);
	axis("FrontAxis", read.Front);
	sign("FrontAxisSign", read.FrontSign);
	axis("CoordAxis", read.Coord);
	sign("CoordAxisSign", read.CoordSign);
	// An index outside 0..2, or two roles on one axis, discards all six values read and keeps
	// Assimp's default.
	const bool valid = read.Up >= 0 && read.Up < 3 && read.Front >= 0 && read.Front < 3
		&& read.Coord >= 0 && read.Coord < 3 && read.Up != read.Front && read.Up != read.Coord
		&& read.Front != read.Coord;
	return valid ? read : axes;
}

aiMatrix3x3 toMaxAxes(const SFileAxes& a)
{
	aiMatrix3x3 m(0, 0, 0, 0, 0, 0, 0, 0, 0);
	m[0][a.Coord] = (float)a.CoordSign;
	// Row r selects the file axis that lands on Max axis r. For the default Y-up, Z-front axes,
	// file X goes to X, file Z to -Y and file Y to +Z.
	m[1][a.Front] = (float)-a.FrontSign;
	m[2][a.Up] = (float)a.UpSign;
	return m;
}

void SConversion::init(const aiMatrix3x3& axes, float scale)
{
	Axes = axes;
	Scale = scale;
	Mirror = axes.Determinant() < 0;
	aiMatrix3x3 inv = axes;
	inv.Transpose();
	K = aiMatrix4x4(axes);
	KInverse = aiMatrix4x4(inv);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
		{
			K[r][c] *= scale;
			// For a signed permutation the transpose is the inverse, and dividing by the scale
			// undoes the scale part.
			KInverse[r][c] /= scale;
		}
}

GMatrix SConversion::transform(const aiMatrix4x4& m) const
{
	const aiMatrix4x4 c = K * m * KInverse;
	GMatrix g;
	for (int r = 0; r < 4; ++r)
		for (int col = 0; col < 4; ++col)
			g.m[r][col] = c[col][r];
	return g;
}

} // namespace halvex
