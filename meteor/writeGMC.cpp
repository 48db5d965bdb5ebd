// Text geometry: Meteor .gmc (with its scene description .des) and Zenthra
// .ant, the same text under two extensions. All meshes of the export form
// the single object "mBody"; each material is one texture and one shader.
#include "meteor/MeteorOutput.h"

#include "model/Identity.h"
#include "io/TextLine.h"
#include "io/TextUtil.h"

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

void writeSceneDescription(const SExportModel& model, io::IOutputSink* file, bool textForm)
{
	if (!model.SeparateObjects)
	{
		writeSceneDescription(file, textForm);
		return;
	}
	writeFormatted(file, "%s\r\n", exportByLine().c_str());
	if (textForm)
		writeFormatted(file, "# just make fun\r\n");
	writeFormatted(file, "SceneObjects %d DummeyObjects %d\r\n", static_cast<s32>(model.Objects.size()),
		static_cast<s32>(model.Dummies.size()));
	// The game takes the first entries for the geometry's objects, in their
	// order, and the rest for dummies; all of them are "Object" entries.
	for (u32 i = 0; i < model.Objects.size() + model.Dummies.size(); ++i)
	{
		const bool dummy = i >= model.Objects.size();
		const SExportModel::SObject& o = dummy ? model.Dummies[i - model.Objects.size()] : model.Objects[i];
		writeFormatted(file, "Object %s\r\n{\r\n", o.Name.c_str());
		if (o.Placed)
		{
			writeFormatted(file, "    Position: %f %f %f\r\n", o.Position.X, o.Position.Y, o.Position.Z);
			writeFormatted(file, "    Quaternion: %f %f %f %f\r\n", o.Rotation.W, o.Rotation.X, o.Rotation.Y,
				o.Rotation.Z);
		}
		else
			writeFormatted(file, "%s\r\n%s\r\n", "    Position:  0.000 -0.000  0.000",
				"    Quaternion: -1.000 0.000 0.000 0.000");
		writeFormatted(file, "    TextureAnimation: 0 0.000 0.000\r\n    Custom:\r\n    {\r\n");
		for (u32 k = 0; k < o.Custom.size(); ++k)
			writeFormatted(file, "        %s\r\n", o.Custom[k].c_str());
		writeFormatted(file, "    }\r\n}\r\n");
	}
}

bool isHitBox(const SExportModel::SObject& object)
{
	for (u32 k = 0; k < object.Custom.size(); ++k)
		if (object.Custom[k] == "visible=0")
			return true;
	const u32 n = object.Name.size();
	return n >= 3 && object.Name[n - 3] == 'B' && object.Name[n - 2] == 'o' && object.Name[n - 1] == 'x';
}

SWeaponReadiness weaponReadiness(const SExportModel& model)
{
	SWeaponReadiness r;
	for (u32 i = 0; i < model.Objects.size(); ++i)
		if (isHitBox(model.Objects[i]))
			r.HitBoxes.push_back(model.Objects[i].Name);
	bool rs = false, re = false, ls = false, le = false;
	for (u32 i = 0; i < model.Dummies.size(); ++i)
	{
		const core::stringc& name = model.Dummies[i].Name;
		rs = rs || name == "d_wpnRS";
		re = re || name == "d_wpnRE";
		ls = ls || name == "d_wpnLS";
		le = le || name == "d_wpnLE";
		r.WeaponDummies = r.WeaponDummies || name.equalsn("d_wpn", 5);
	}
	r.RightTrail = rs && re;
	r.LeftTrail = ls && le;
	return r;
}

const c8* shaderBlend(const SExportModel::SMaterial& material)
{
	// The game's notation: enabled or not, then the source and destination
	// factors, "s" the source alpha.
	switch (material.Blend)
	{
	case SExportModel::EMB_ALPHA: return "ENABLE s 1-s";
	case SExportModel::EMB_ADDITIVE: return "ENABLE s 1";
	case SExportModel::EMB_SUBTRACTIVE: return "ENABLE 0 1-s";
	default: return "DISABLE 1 0";
	}
}

u8 shaderTwoSideByte(const SExportModel::SMaterial& material)
{
	// The binary form always carried 1 here; a material that states its
	// sides or its transparency says what the text form says.
	if (!material.statesOptions())
		return 1;
	return material.TwoSided ? 1 : 0;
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

namespace
{

// One object block: the vertices firstVert.. and the faces firstFace.. of
// the model, the faces last first, their corners counted from the object's
// first vertex. The counts printed are given (the merged object prints the
// running totals).
void writeObjectText(const SExportModel& model, io::IOutputSink* file, const c8* name, u32 firstVert,
	u32 vertCount, u32 firstFace, u32 faceCount, s32 printedVerts, s32 printedFaces)
{
	writeFormatted(file, "Object  %s\r\n{\r\n    Vertices %d  Faces: %d\r\n", name, printedVerts, printedFaces);

	// The bulk of the file: the same text as
	// "    v %f %f %f n %f %f %f c %3d %3d %3d %3d t %f  %f\r\n" and
	// "    f %d %d %d %d %f %f %f\r\n" give, without printf's parsing.
	CTextLine line(file);
	for (u32 i = firstVert; i < firstVert + vertCount; ++i)
	{
		const SExportModel::SVert& v = model.Verts[i];
		line.text("    v ").fixed(v.Pos.X).text(" ").fixed(v.Pos.Y).text(" ").fixed(v.Pos.Z)
			.text(" n ").fixed(v.Normal.X).text(" ").fixed(v.Normal.Y).text(" ").fixed(v.Normal.Z)
			.text(" c ").integer(colourByte(v.Color.r), 3).text(" ").integer(colourByte(v.Color.g), 3)
			.text(" ").integer(colourByte(v.Color.b), 3).text(" ").integer(colourByte(v.Color.a), 3)
			.text(" t ").fixed(v.TCoords.X).text("  ").fixed(v.TCoords.Y).text("\r\n");
	}

	const s32 base = static_cast<s32>(firstVert);
	for (u32 i = firstFace + faceCount; i-- > firstFace;)
	{
		const SExportModel::SFace& f = model.Faces[i];
		line.text("    f ").integer(f.MaterialID).text(" ").integer(static_cast<s32>(f.Indices[0]) - base)
			.text(" ").integer(static_cast<s32>(f.Indices[1]) - base).text(" ").integer(static_cast<s32>(f.Indices[2]) - base)
			.text(" 0.000000 0.000000 0.000000\r\n");
	}
	line.flush();
	writeFormatted(file, "}\r\n");
}

} // namespace

void writeGeometryText(const SExportModel& model, io::IOutputSink* file)
{
	const s32 materialCount = static_cast<s32>(model.Materials.size());
	writeFormatted(file, "%s\r\nTextures %d\r\n{\r\n", exportByLine().c_str(), materialCount);
	for (s32 i = 0; i < materialCount; ++i)
		writeFormatted(file, "    %s\r\n", lineNameText(model.Materials[i].TextureName).c_str());

	writeFormatted(file, "}\r\nShaders %d\r\n", materialCount);
	for (s32 i = 0; i < materialCount; ++i)
	{
		// Each shader uses its own texture: the binary form stores i there too.
		writeFormatted(file, "shader %d\r\n{\r\n", i);
		writeFormatted(file, "    Texture %d NORMAL\r\n", i);
		writeFormatted(file, "    TwoSide %d\r\n", model.Materials[i].TwoSided ? 1 : 0);
		writeFormatted(file, "    Blend   %s\r\n", shaderBlend(model.Materials[i]));
		writeFormatted(file, "    Opaque %f\r\n", model.Materials[i].Opacity);
		writeFormatted(file, "}\r\n");
	}

	if (!model.SeparateObjects)
	{
		const s32 vertCount = static_cast<s32>(model.VertCount);
		const s32 faceCount = static_cast<s32>(model.FaceCount);
		writeFormatted(file, "SceneObjects 1 DummeyObjects 0\r\nVertices %d  Faces: %d\r\n", vertCount, faceCount);
		writeObjectText(model, file, "mBody", 0, model.Verts.size(), 0, model.Faces.size(), vertCount, faceCount);
		return;
	}

	// One object per mesh node; the dummies live in the scene description
	// only, as in the game's own files.
	u32 vertTotal = 0, faceTotal = 0;
	for (u32 i = 0; i < model.Objects.size(); ++i)
	{
		vertTotal += model.Objects[i].VertCount;
		faceTotal += model.Objects[i].FaceCount;
	}
	writeFormatted(file, "SceneObjects %d DummeyObjects %d\r\nVertices %d  Faces: %d\r\n",
		static_cast<s32>(model.Objects.size()), static_cast<s32>(model.Dummies.size()),
		static_cast<s32>(vertTotal), static_cast<s32>(faceTotal));
	for (u32 i = 0; i < model.Objects.size(); ++i)
	{
		const SExportModel::SObject& o = model.Objects[i];
		writeObjectText(model, file, o.Name.c_str(), o.FirstVert, o.VertCount, o.FirstFace, o.FaceCount,
			static_cast<s32>(o.VertCount), static_cast<s32>(o.FaceCount));
	}
}

} // namespace irr
