// Text geometry: Meteor .gmc (with its scene description .des) and Zenthra
// .ant, the same text under two extensions. All meshes of the export form
// the single object "mBody"; each material is one texture and one shader.
#include "meteor/MeteorOutput.h"

#include "core/Identity.h"
#include "core/TextLine.h"
#include "core/TextUtil.h"

namespace irr
{

core::stringc exportByLine()
{
	core::stringc line("# Export by ");
	line += HalvexAuthor;
	return line;
}

void writeSceneDescription(io::IOutputSink* file, bool textForm)
{
	const core::stringc exportBy = exportByLine();
	if (textForm)
		writeFormatted(file, "%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n",
			exportBy.c_str(), "# just make fun", "SceneObjects 1 DummeyObjects 0", "Object mBody", "{",
			"    Position:  0.000 -0.000  0.000", "    Quaternion: -1.000 0.000 0.000 0.000",
			"    TextureAnimation: 0 0.000 0.000", "    Custom:", "    {", "    }", "}");
	else
		writeFormatted(file, "%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n",
			exportBy.c_str(), "SceneObjects 1 DummeyObjects 0", "Object mBody", "{",
			"    Position:  0.000 -0.000  0.000", "    Quaternion: -1.000 0.000 0.000 0.000",
			"    TextureAnimation: 0 0.000 0.000", "    Custom:", "    {", "    }", "}");
}

u8 colourByte(f32 value)
{
	// Written so that NaN fails both comparisons and gives 0.
	if (!(value > 0.f))
		return 0;
	if (!(value < 255.f))
		return 255;
	return static_cast<u8>(value + 0.5f);
}

void writeGeometryText(const SExportModel& model, io::IOutputSink* file)
{
	const s32 materialCount = static_cast<s32>(model.Materials.size());
	writeFormatted(file, "%s\r\nTextures %d\r\n{\r\n", exportByLine().c_str(), materialCount);
	for (s32 i = 0; i < materialCount; ++i)
		writeFormatted(file, "    %s\r\n", narrowLowByte(model.Materials[i].TextureName).c_str());

	writeFormatted(file, "}\r\nShaders %d\r\n", materialCount);
	for (s32 i = 0; i < materialCount; ++i)
	{
		// Each shader uses its own texture: the binary form stores i there too.
		writeFormatted(file, "shader %d\r\n{\r\n", i);
		writeFormatted(file, "    Texture %d NORMAL\r\n", i);
		writeFormatted(file, "    TwoSide 0\r\n");
		writeFormatted(file, "    Blend   DISABLE 1 0\r\n");
		writeFormatted(file, "    Opaque %f\r\n", model.Materials[i].Opacity);
		writeFormatted(file, "}\r\n");
	}

	const s32 vertCount = static_cast<s32>(model.VertCount);
	const s32 faceCount = static_cast<s32>(model.FaceCount);
	writeFormatted(file, "SceneObjects 1 DummeyObjects 0\r\nVertices %d  Faces: %d\r\n", vertCount, faceCount);
	writeFormatted(file, "Object  mBody\r\n{\r\n    Vertices %d  Faces: %d\r\n", vertCount, faceCount);

	// The bulk of the file: the same text as
	// "    v %f %f %f n %f %f %f c %3d %3d %3d %3d t %f  %f\r\n" and
	// "    f %d %d %d %d %f %f %f\r\n" give, without printf's parsing.
	CTextLine line(file);
	for (u32 i = 0; i < model.Verts.size(); ++i)
	{
		const SExportModel::SVert& v = model.Verts[i];
		line.text("    v ").fixed(v.Pos.X).text(" ").fixed(v.Pos.Y).text(" ").fixed(v.Pos.Z)
			.text(" n ").fixed(v.Normal.X).text(" ").fixed(v.Normal.Y).text(" ").fixed(v.Normal.Z)
			.text(" c ").integer(colourByte(v.Color.r), 3).text(" ").integer(colourByte(v.Color.g), 3)
			.text(" ").integer(colourByte(v.Color.b), 3).text(" ").integer(colourByte(v.Color.a), 3)
			.text(" t ").fixed(v.TCoords.X).text("  ").fixed(v.TCoords.Y).text("\r\n");
	}

	for (u32 i = model.Faces.size(); i-- > 0;)
	{
		const SExportModel::SFace& f = model.Faces[i];
		line.text("    f ").integer(f.MaterialID).text(" ").integer(static_cast<s32>(f.Indices[0]))
			.text(" ").integer(static_cast<s32>(f.Indices[1])).text(" ").integer(static_cast<s32>(f.Indices[2]))
			.text(" 0.000000 0.000000 0.000000\r\n");
	}
	line.flush();
	writeFormatted(file, "}\r\n");
}

} // namespace irr
