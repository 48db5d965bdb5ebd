/*
 * Gathers what --list reports about an imported scene into an SSceneListing, then renders it as
 * text extras or as one JSON document. makeListing measures the scene through sceneBounds,
 * flattens the root materials and looks each bitmap up on disk, sorts live nodes into meshes,
 * helpers and bones, and reopens the file with Assimp to read its takes. printListingExtras and
 * listingJson only read the finished listing. listingJson also reads the rig report, because the
 * mapping's slots and removals hold indices into its Bones.
 */
#include "rig/SceneListing.h"

#include "import/ImportAnimation.h"
#include "rig/JsonText.h"
#include "rig/RigScene.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

// Where the exporter would find an image the scene names: beside the scene
// (a relative path), at the path itself, then by its file name in the
// scene's folder. Empty when nowhere.
std::string findImage(const std::string& name, const fs::path& sceneFolder)
{
	std::error_code ec;
	const fs::path path(name);
	// For an absolute name the first two candidates are the same path; for a relative one the
	// second is resolved against the working directory. Passing ec makes a failing filesystem
	// query count as not found instead of throwing.
	for (const fs::path& candidate : {path.is_relative() ? sceneFolder / path : path, path,
			sceneFolder / path.filename()})
		if (!candidate.empty() && fs::is_regular_file(candidate, ec))
			return candidate.string();
	return std::string();
}

void addMaterial(IGameMaterial& material, const fs::path& sceneFolder, std::vector<SListedMaterial>& out)
{
	// A multi-material adds no entry of its own, only its leaf sub-materials, depth first, with
	// null slots skipped.
	if (material.IsMultiType())
	{
		for (int i = 0; i < material.GetSubMaterialCount(); ++i)
			if (IGameMaterial* sub = material.GetSubMaterial(i))
				addMaterial(*sub, sceneFolder, out);
		return;
	}
	SListedMaterial listed;
	listed.Name = utf8(material.GetMaterialName());
	// Maps without a bitmap file name are left out, so a material may end with no textures, which
	// the text prints as "no texture".
	for (int i = 0; i < material.GetNumberOfTextureMaps(); ++i)
	{
		IGameTextureMap* map = material.GetIGameTextureMap(i);
		const MCHAR* file = map ? map->GetBitmapFileName() : nullptr;
		if (!file || !*file)
			continue;
		const std::string name = utf8(file);
		listed.Textures.push_back({name, findImage(name, sceneFolder)});
	}
	out.push_back(listed);
}

std::string number(double value)
{
	// JSON has no NaN or infinity, so such values are written as null.
	if (!std::isfinite(value))
		return "null";
	char text[64];
	std::snprintf(text, sizeof text, "%.6g", value);
	// snprintf follows the C locale's decimal separator; turning commas into points keeps the JSON
	// valid, e.g. "1,5" becomes "1.5".
	for (char* c = text; *c; ++c)
		if (*c == ',')
			*c = '.';
	return text;
}

std::string boundsJson(const SSceneBounds& b)
{
	// An empty box is written as null rather than as zeros.
	if (b.Empty)
		return "null";
	const Point3 size = b.size();
	return "{\"min\": [" + number(b.Min.x) + ", " + number(b.Min.y) + ", " + number(b.Min.z) + "], \"max\": ["
		+ number(b.Max.x) + ", " + number(b.Max.y) + ", " + number(b.Max.z) + "], \"size\": [" + number(size.x) + ", "
		+ number(size.y) + ", " + number(size.z) + "]}";
}

std::string sizeText(const SSceneBounds& b)
{
	const Point3 s = b.size();
	char text[160];
	std::snprintf(text, sizeof text, "%.4g x %.4g x %.4g (width x depth x height)", s.x, s.y, s.z);
	return text;
}

SSceneBounds scaled(SSceneBounds b, double factor)
{
	// Both corners are multiplied, so the size scales by the same factor; Empty is carried over.
	const float f = static_cast<float>(factor);
	b.Min = Point3(b.Min.x * f, b.Min.y * f, b.Min.z * f);
	b.Max = Point3(b.Max.x * f, b.Max.y * f, b.Max.z * f);
	return b;
}

} // namespace

SSceneListing makeListing(const std::string& path, const maxsub::Scene& scene, const SImportOptions& import,
	double scale)
{
	SSceneListing listing;
	listing.Scene = path;
	listing.Scale = scale;
	listing.FPS = import.FPS;
	// The scene was imported at import.Scale: the file's own size is that
	// undone, the game's that times the export's scale.
	const SSceneBounds imported = sceneBounds(scene);
	// Example: at import.Scale 2.54 a box 180 units tall stands 70.87 in the file's units, and at
	// scale 0.5 it stands 35.43 game units.
	listing.SceneUnits = scaled(imported, 1.0 / import.Scale);
	listing.GameUnits = scaled(listing.SceneUnits, scale);

	const fs::path sceneFolder = fs::path(path).parent_path();
	// The root material accessors are called through a non-const reference.
	maxsub::Scene& mutableScene = const_cast<maxsub::Scene&>(scene);
	for (int i = 0; i < mutableScene.GetRootMaterialCount(); ++i)
		if (IGameMaterial* material = mutableScene.GetRootMaterial(i))
			addMaterial(*material, sceneFolder, listing.Materials);

	for (const auto& node : scene.nodes())
	{
		// Removed nodes are not listed, and nodes of any other kind go in no list.
		if (node->removed())
			continue;
		if (node->kind() == maxsub::Kind::Mesh)
			listing.Objects.push_back(utf8(node->name()));
		else if (node->kind() == maxsub::Kind::Helper)
			listing.Dummies.push_back(utf8(node->name()));
		else if (node->kind() == maxsub::Kind::Bone)
			listing.Bones.push_back(utf8(node->name()));
	}

	Assimp::Importer importer;
	// The takes come from a second read of the file; if that read fails, src is null and the
	// listing has no takes.
	const aiScene* src = importer.ReadFile(path, 0);
	for (unsigned i = 0; src && i < src->mNumAnimations; ++i)
	{
		const aiAnimation& a = *src->mAnimations[i];
		// Ticks over ticks per second give seconds, times FPS gives frames, rounded: 100 ticks at
		// 25 per second and 30 fps make 120 frames.
		listing.Takes.push_back({a.mName.C_Str(), std::lround(a.mDuration / ticksPerSecond(a) * import.FPS)});
	}
	return listing;
}

void printListingExtras(std::FILE* out, const SSceneListing& listing)
{
	std::fprintf(out, "\nSize:\n");
	if (listing.SceneUnits.Empty)
		std::fprintf(out, "  no mesh\n");
	else
	{
		std::fprintf(out, "  %s scene units\n", sizeText(listing.SceneUnits).c_str());
		std::fprintf(out, "  %s game units at scale %.6g\n", sizeText(listing.GameUnits).c_str(), listing.Scale);
	}
	std::fprintf(out, "\nMaterials and their textures:\n");
	if (listing.Materials.empty())
		std::fprintf(out, "  none\n");
	for (const SListedMaterial& m : listing.Materials)
	{
		std::fprintf(out, "  %s%s\n", m.Name.c_str(), m.Textures.empty() ? "  no texture" : "");
		for (const SListedTexture& t : m.Textures)
			std::fprintf(out, "    %s  %s\n", t.Name.c_str(), t.Found.empty() ? "MISSING" : "found");
	}
	// The suffixes give "1 mesh" and "2 meshes", "1 dummy" and "0 dummies".
	std::fprintf(out, "\nObjects: %zu mesh%s, %zu dumm%s, %zu bone%s\n", listing.Objects.size(),
		listing.Objects.size() == 1 ? "" : "es", listing.Dummies.size(), listing.Dummies.size() == 1 ? "y" : "ies",
		listing.Bones.size(), listing.Bones.size() == 1 ? "" : "s");
}

std::string listingJson(const SSceneListing& l, const SRigOptions& rig, const SCharacterReport& report)
{
	std::string out = "{\n  \"scene\": " + jsonString(l.Scene) + ",\n";
	out += "  \"size\": {\"scene_units\": " + boundsJson(l.SceneUnits) + ",\n    \"game_units\": "
		+ boundsJson(l.GameUnits) + ", \"scale\": " + number(l.Scale) + "},\n";
	out += "  \"materials\": [";
	for (size_t i = 0; i < l.Materials.size(); ++i)
	{
		out += std::string(i ? "," : "") + "\n    {\"name\": " + jsonString(l.Materials[i].Name) + ", \"textures\": [";
		for (size_t t = 0; t < l.Materials[i].Textures.size(); ++t)
		{
			const SListedTexture& tex = l.Materials[i].Textures[t];
			out += std::string(t ? ", " : "") + "{\"name\": " + jsonString(tex.Name) + ", \"found\": "
				+ (tex.Found.empty() ? "false" : "true") + ", \"path\": "
				+ (tex.Found.empty() ? std::string("null") : jsonString(tex.Found)) + "}";
		}
		out += "]}";
	}
	out += std::string(l.Materials.empty() ? "" : "\n  ") + "],\n";
	std::vector<std::string> textures;
	for (const SListedMaterial& m : l.Materials)
		for (const SListedTexture& t : m.Textures)
			textures.push_back(t.Name);
	// A flat list of every texture name in material order; a name used by several materials
	// appears once per use.
	out += "  \"textures\": " + jsonList(textures) + ",\n";
	out += "  \"objects\": " + jsonList(l.Objects) + ",\n";
	out += "  \"dummies\": " + jsonList(l.Dummies) + ",\n";
	out += "  \"bones\": " + jsonList(l.Bones) + ",\n";
	out += "  \"fps\": " + std::to_string(l.FPS) + ",\n  \"takes\": [";
	for (size_t i = 0; i < l.Takes.size(); ++i)
		out += std::string(i ? ", " : "") + "{\"index\": " + std::to_string(i) + ", \"name\": " + jsonString(l.Takes[i].Name)
			+ ", \"frames\": " + std::to_string(l.Takes[i].Frames) + "}";
	out += "],\n";

	const SRigMapping& m = report.Mapping;
	// The rig is named by its mode: "none", "auto", the preset's name or the mapping file's path.
	out += "  \"mapping\": {\"rig\": " + jsonString(rig.Rig.Mode == ERigMode::None ? "none"
		: rig.Rig.Mode == ERigMode::Auto ? "auto" : rig.Rig.Mode == ERigMode::Preset ? rig.Rig.Preset : rig.Rig.File)
		+ ", \"source\": " + jsonString(m.Source) + ", \"applied\": " + (m.Apply ? "true" : "false") + ",\n    \"slots\": [";
	for (int s = 0; s < RigSlotCount; ++s)
	{
		const int bone = m.SlotBone[(size_t)s];
		// A slot with a bone index is mapped; otherwise it is created or missing by the Created
		// flag, and only a mapped slot names its source bone.
		const std::string state = bone >= 0 ? "mapped" : m.Created[(size_t)s] ? "created" : "missing";
		out += std::string(s ? "," : "") + "\n      {\"slot\": " + std::to_string(s) + ", \"name\": "
			+ jsonString(rigSlotName(s)) + ", \"state\": " + jsonString(state) + ", \"from\": "
			+ (bone >= 0 ? jsonString(report.Bones[(size_t)bone].Name) : std::string("null")) + "}";
	}
	out += "],\n    \"removed\": [";
	// Each removed bone is named through report.Bones and paired with the slot that receives its
	// weights.
	for (size_t i = 0; i < m.Removed.size(); ++i)
		out += std::string(i ? ", " : "") + "{\"bone\": " + jsonString(report.Bones[(size_t)m.Removed[i].Bone].Name)
			+ ", \"weights_to\": " + jsonString(rigSlotName(m.Removed[i].WeightsTo)) + "}";
	out += "],\n    \"refusal\": " + jsonList(report.Refusal) + "}\n}\n";
	return out;
}

} // namespace halvex
