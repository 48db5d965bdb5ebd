// Meteor character skin (.skc) and skeleton (.bnc): 8-bit text with CR LF
// line ends. The driver writes them only beside an animation (writeAMB), so a
// character is never left with a skin that has no matching animation.
#include "meteor/MeteorOutput.h"
#include "meteor/MeteorSkeleton.h"

#include "model/Identity.h"
#include "io/TextLine.h"
#include "io/TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace irr
{

namespace
{

// The game skins a vertex with at most this many bones.
const u32 MaxSkinBones = 4;

struct SReference
{
	s32 Bone;
	f32 Weight;
};

// The bone a vertex without references is bound to: the root of the action
// (Meteor index 0) when the skeleton has it, else the first bone.
s32 skinRoot(const SExportModel& model)
{
	if (findMeteorBone(model.Bones, 0) >= 0 || model.Bones.empty())
		return 0;
	return model.Bones[0].MeteorIndex;
}

// The references a vertex is written with: those of a bone of the Meteor
// numbering (-1 for a bone outside the table; a node that is no exported
// bone is left out) with a weight above 0, heaviest first, renormalised to
// sum 1. The game reads a bone count for every vertex and expects the
// weights to sum to 1, heaviest first, as in its own skins; it skins with at
// most four bones a vertex and leaves a vertex with more unweighted, so only
// the four heaviest are kept (`trimmed` tells). False when none is left: the
// vertex is then bound to the root with weight 1.
bool skinReferences(const SExportModel::SVert& v, s32 root, std::vector<SReference>& refs, bool& trimmed)
{
	trimmed = false;
	refs.clear();
	double sum = 0.0;
	const u32 count = core::min_(v.BoneIDs.size(), v.Weights.size());
	for (u32 j = 0; j < count; ++j)
	{
		const f32 w = v.Weights[j];
		if (w > 0.f && std::isfinite(w) && v.BoneIDs[j] >= -1 && v.BoneIDs[j] < MeteorSkeletonSize)
		{
			refs.push_back(SReference{ v.BoneIDs[j], w });
			sum += w;
		}
	}
	if (refs.empty())
	{
		refs.push_back(SReference{ root, 1.f });
		return false;
	}
	std::stable_sort(refs.begin(), refs.end(),
		[](const SReference& a, const SReference& b) { return a.Weight > b.Weight; });
	if (refs.size() > MaxSkinBones)
	{
		trimmed = true;
		refs.resize(MaxSkinBones);
		sum = 0.0;
		for (const SReference& r : refs)
			sum += r.Weight;
	}
	for (SReference& r : refs)
		r.Weight = static_cast<f32>(r.Weight / sum);
	return true;
}

} // namespace

void writeSKC(const SExportModel& model, io::IOutputSink* file, io::IOutputSink* log,
	SWriterReport* report)
{
	core::stringc url("# URL:   ");
	url += HalvexDownloadPage;
	writeFormatted(file, "%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n", exportByLine().c_str(), url.c_str(),
		"Static Skins: 1 Dynamic Skins: 0", "Static Skin Skin01", "{");

	writeFormatted(file, "Materials: %d\r\n", static_cast<s32>(model.Materials.size()));
	for (u32 i = 0; i < model.Materials.size(); ++i)
	{
		const SExportModel::SMaterial& m = model.Materials[i];
		writeFormatted(file, "Material\r\n");
		writeFormatted(file, "    Texture %s\r\n", lineNameText(m.TextureName).c_str());
		writeFormatted(file, "    ColorKey %.0f %.0f %.0f %.0f\r\n",
			m.ColorKey.a, m.ColorKey.r, m.ColorKey.g, m.ColorKey.b);
		writeFormatted(file, "    Ambient %f %f %f\r\n",
			m.AmbientColor.r, m.AmbientColor.g, m.AmbientColor.b);
		writeFormatted(file, "    Diffuse %f %f %f\r\n",
			m.DiffuseColor.r, m.DiffuseColor.g, m.DiffuseColor.b);
		writeFormatted(file, "    Specular %f %f %f\r\n",
			m.SpecularColor.r, m.SpecularColor.g, m.SpecularColor.b);
		writeFormatted(file, "    Emissive %f %f %f\r\n",
			m.EmissiveColor.r, m.EmissiveColor.g, m.EmissiveColor.b);
		writeFormatted(file, "    Opacity %.1f\r\n", m.Opacity);
		writeFormatted(file, "    Option %s\r\n    TwoSide %s\r\n",
			m.Blend != SExportModel::EMB_OPAQUE ? "ALPHA" : "NONE", m.TwoSided ? "TRUE" : "FALSE");
	}

	writeFormatted(file, "Vertices: %d\r\n", static_cast<s32>(model.VertCount));
	const s32 root = skinRoot(model);
	std::vector<SReference> refs;
	s32 unbound = 0;
	s32 trimmedCount = 0;
	bool trimmed = false;
	CTextLine line(file);
	for (u32 i = 0; i < model.Verts.size(); ++i)
	{
		const SExportModel::SVert& v = model.Verts[i];
		line.text("    v ").fixed(v.Pos.X).text(" ").fixed(v.Pos.Y).text(" ").fixed(v.Pos.Z)
			.text(" vt ").fixed(v.TCoords.X).text("  ").fixed(v.TCoords.Y).text(" ");
		if (!skinReferences(v, root, refs, trimmed))
			++unbound;
		if (trimmed)
			++trimmedCount;
		line.text("Bones ").integer(static_cast<s32>(refs.size())).text(" ");
		for (const SReference& r : refs)
			line.integer(r.Bone).text(" ").fixed(r.Weight).text(" ");
		line.text("\r\n");
	}
	line.flush();
	if (unbound)
		writeFormatted(log, "Skin: %d vertices without bones bound to bone %d with weight 1.\r\n", unbound, root);
	if (trimmedCount)
	{
		char text[160];
		std::snprintf(text, sizeof text, "%d vertices were weighted to more than %d bones: each keeps its %d heaviest, "
			"renormalised (the game skins with at most %d)", trimmedCount, (int)MaxSkinBones, (int)MaxSkinBones,
			(int)MaxSkinBones);
		writeFormatted(log, "Skin: %s.\r\n", text);
		if (report)
			report->Warnings.push_back(text);
	}

	writeFormatted(file, "Triangles: %d\r\n", static_cast<s32>(model.FaceCount));
	for (u32 i = model.Faces.size(); i-- > 0;)
	{
		const SExportModel::SFace& f = model.Faces[i];
		line.text("    f 3 ").integer(f.MaterialID).text(" ").integer(static_cast<s32>(f.Indices[0]))
			.text(" ").integer(static_cast<s32>(f.Indices[1])).text(" ").integer(static_cast<s32>(f.Indices[2]))
			.text("\r\n");
	}
	line.flush();
	writeFormatted(file, "}\r\n");
}

void writeBNC(const SExportModel& model, const SWriterOptions& options, io::IOutputSink* file)
{
	core::stringc header = exportByLine();
	header += "\r\n# URL:   ";
	header += HalvexDownloadPage;
	header += "\r\n";
	writeFormatted(file, "%s", header.c_str());

	const bool meteor = options.CoordType == ECT_METEOR;
	if (meteor)
		writeFormatted(file, "Bones: 30   Dummey: 6\r\n");
	else
		writeFormatted(file, "Bones: %d   Dummey: 0\r\n", static_cast<s32>(model.Bones.size()));

	for (s32 k = 0; k < MeteorSkeletonSize; ++k)
	{
		const s32 found = findMeteorBone(model.Bones, k);
		if (found < 0)
			continue;
		const SExportModel::SBone& b = model.Bones[found];
		const bool dummy = meteor && k >= MeteorBoneCount;
		writeFormatted(file, dummy ? "Dummey %s\r\n{\r\n" : "bone %s\r\n{\r\n", b.Name.c_str());
		writeFormatted(file, "    parent %s\r\n    pivot %f %f %f\r\n    quaternion %f %f %f %f\r\n",
			b.ParentName.c_str(), b.Pivot.X, b.Pivot.Y, b.Pivot.Z,
			b.Rotation.W, b.Rotation.X, b.Rotation.Y, b.Rotation.Z);
		if (!meteor || dummy)
			writeFormatted(file, "}\r\n");
		else
			writeFormatted(file, "    children %d\r\n}\r\n", b.ChildCount);
	}
}

} // namespace irr
