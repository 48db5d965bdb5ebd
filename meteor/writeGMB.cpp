// Meteor binary geometry (.gmb, magic "GMDL V1.00") and its scene description.
//
// Integers unsigned 32-bit unless marked, reals IEEE single, little-endian,
// no padding. A string is a 32-bit byte count and that many bytes.
//
//   10        "GMDL V1.00"
//   4         N, number of materials
//   N x str   texture file names, one byte per character
//   4         N
//   N x str.. shaders: i; "NORMAL"; two-side byte; blend ("DISABLE 1 0"
//             unless the material is transparent); opacity (real)
//   4, 4      1 scene object, 0 dummy objects
//   4, 4      V vertices, F faces (sizes of Verts and Faces)
//   9         "mBody"
//   4, 4      V, F
//   V x 36    position x y z, normal x y z (reals); colour r g b a (bytes,
//             rounded and clamped as in the text form); texture u v (reals)
//   F x 28    faces from the last to the first: material (signed), three
//             vertex indices, three zero words
//
// Total for materials that state neither sides nor transparency:
// 51 + 38 N + (sum of name lengths) + 36 V + 28 F bytes.
//
// With separate objects the counts are S objects and D dummies, the totals
// over the objects, and S objects follow, each laid out as "mBody" above
// (name, its own v and f, its vertices, its faces with indices counted from
// its first vertex). No dummy records: the scene description places them.
#include "meteor/CLittleEndianWriter.h"
#include "meteor/MeteorOutput.h"

#include "io/TextUtil.h"

#include <cmath>

namespace irr
{

namespace
{

// One object: its name, counts, the vertices firstVert.. and the faces
// firstFace.. last first, their corners counted from the object's first
// vertex.
void writeObject(const SExportModel& model, io::CLittleEndianWriter& out, const core::stringc& name,
	u32 firstVert, u32 vertCount, u32 firstFace, u32 faceCount)
{
	out.writeString(name);
	out.writeU32(vertCount);
	out.writeU32(faceCount);

	for (u32 i = firstVert; i < firstVert + vertCount; ++i)
	{
		const SExportModel::SVert& v = model.Verts[i];
		out.writeF32(v.Pos.X);
		out.writeF32(v.Pos.Y);
		out.writeF32(v.Pos.Z);
		out.writeF32(v.Normal.X);
		out.writeF32(v.Normal.Y);
		out.writeF32(v.Normal.Z);
		out.writeU8(colourByte(v.Color.r));
		out.writeU8(colourByte(v.Color.g));
		out.writeU8(colourByte(v.Color.b));
		out.writeU8(colourByte(v.Color.a));
		out.writeF32(v.TCoords.X);
		out.writeF32(v.TCoords.Y);
	}

	for (u32 i = firstFace + faceCount; i-- > firstFace;)
	{
		const SExportModel::SFace& f = model.Faces[i];
		out.writeS32(f.MaterialID);
		out.writeU32(f.Indices[0] - firstVert);
		out.writeU32(f.Indices[1] - firstVert);
		out.writeU32(f.Indices[2] - firstVert);
		out.writeU32(0);
		out.writeU32(0);
		out.writeU32(0);
	}
}

} // namespace

void writeGMB(const SExportModel& model, io::IOutputSink* file)
{
	writeFormatted(file, "%s", "GMDL V1.00");
	io::CLittleEndianWriter out(file);

	const u32 materialCount = model.Materials.size();
	out.writeU32(materialCount);
	for (u32 i = 0; i < materialCount; ++i)
		out.writeString(narrowLowByte(model.Materials[i].TextureName));

	const core::stringc normal("NORMAL");
	out.writeU32(materialCount);
	for (u32 i = 0; i < materialCount; ++i)
	{
		const SExportModel::SMaterial& m = model.Materials[i];
		out.writeU32(i);
		out.writeString(normal);
		out.writeU8(shaderTwoSideByte(m));
		out.writeString(core::stringc(shaderBlend(m)));
		out.writeF32(m.Opacity);
	}

	if (!model.SeparateObjects)
	{
		const u32 vertCount = model.Verts.size();
		const u32 faceCount = model.Faces.size();
		out.writeU32(1);
		out.writeU32(0);
		out.writeU32(vertCount);
		out.writeU32(faceCount);
		writeObject(model, out, core::stringc("mBody"), 0, vertCount, 0, faceCount);
		return;
	}

	// One object per mesh node. The dummies are counted here but, as in the
	// game's own files, only the scene description holds them.
	u32 vertTotal = 0, faceTotal = 0;
	for (u32 i = 0; i < model.Objects.size(); ++i)
	{
		vertTotal += model.Objects[i].VertCount;
		faceTotal += model.Objects[i].FaceCount;
	}
	out.writeU32(model.Objects.size());
	out.writeU32(model.Dummies.size());
	out.writeU32(vertTotal);
	out.writeU32(faceTotal);
	for (u32 i = 0; i < model.Objects.size(); ++i)
	{
		const SExportModel::SObject& o = model.Objects[i];
		writeObject(model, out, o.Name, o.FirstVert, o.VertCount, o.FirstFace, o.FaceCount);
	}
}

} // namespace irr
