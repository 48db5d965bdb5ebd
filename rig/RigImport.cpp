/*
 * Turns an imported scene into a character the game can use. importCharacter imports the scene,
 * and rigScene maps its skeleton through mapCharacter, then applies that mapping and can stand
 * d_base at the origin. With --scale game, importCharacter measures the rigged scene and imports
 * and rigs it a second time at the corrected scale. printListing shows the unrigged scene, its
 * animations and the mapping that mapCharacter stored in the shared SCharacterReport.
 */
#include "rig/RigImport.h"
#include "import/ImportAnimation.h"
#include "rig/RigScene.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <functional>
#include <map>

namespace halvex
{

namespace
{

// Where a node stood as the meshes were bound to it, else at time 0.
Point3 boundPosition(const maxsub::Scene& scene, const maxsub::Node& node)
{
	GMatrix world = node.worldAt(0);
	scene.boundWorld(node, world);
	return world.Translation();
}

} // namespace

// The distance from "d_base" to "b" as a fitting measures it: each where
// the meshes were bound to it, else at time 0; 0 without them.
float rootHeightOverBase(const maxsub::Scene& scene)
{
	const maxsub::Node* root = scene.findNode(std::wstring(L"b"));
	const maxsub::Node* base = scene.findNode(std::wstring(L"d_base"));
	if (!root || !base)
		return 0.f;
	const Point3 a = boundPosition(scene, *root), b = boundPosition(scene, *base);
	// Straight-line distance: a root at (0, 0, 90) over a base at the origin gives 90.
	return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

namespace
{

std::string choiceText(const SRigChoice& c)
{
	switch (c.Mode)
	{
	case ERigMode::None: return "none";
	// Preset and File give what the user passed to --rig, so the messages repeat it.
	case ERigMode::Preset: return c.Preset;
	case ERigMode::File: return c.File;
	default: return "auto";
	}
}

std::string slotList(const std::vector<std::string>& missing)
{
	std::string names;
	for (const std::string& line : missing)
		names += (names.empty() ? "" : ", ") + line.substr(0, line.find(':'));
	return names;
}

// The first few names of slotList, and how many more.
std::string shortSlotList(const std::vector<std::string>& missing)
{
	constexpr size_t Shown = 4;
	if (missing.size() <= Shown)
		return slotList(missing);
	// With 6 missing slots this gives the first four names followed by " and 2 more".
	return slotList({missing.begin(), missing.begin() + Shown}) + " and " + std::to_string(missing.size() - Shown)
		+ " more";
}

const char* const WaysOut =
	"map the bones yourself with --rig FILE (lines \"scene bone name = meteor name\"; "
	"halvex-max --list shows both sides), or export the skeleton as it is with --rig none";

// The game stands every character on its ground dummy "d_base" at the
// origin. Moves the whole scene so that the character's d_base (where it
// stands as its meshes were bound, else at time 0) is there; says which
// ground it was.
void groundAtOrigin(maxsub::Scene& scene, const SceneMover& move, SCharacterReport& report)
{
	const maxsub::Node* base = scene.findNode(std::wstring(L"d_base"));
	if (!base)
		return;
	const Point3 at = boundPosition(scene, *base);
	// SlotParents gives slot 30 no parent, so it is d_base; when an applied mapping made it rather
	// than finding it, the report names the rest pose's lowest point as the ground.
	report.Ground = report.Mapping.Apply && report.Mapping.Created[30]
		? "the lowest point of the rest pose" : "the scene's own d_base";
	// Recorded even when the shift is zero, so the report always shows the move for a scene that
	// has d_base.
	report.GroundShift = {-at.x, -at.y, -at.z};
	if (at.x == 0.f && at.y == 0.f && at.z == 0.f)
		return;
	GMatrix shift;
	// The translation goes in row 3: a d_base at (5, 0, 2) gives a shift of (-5, 0, -2).
	shift.m[3][0] = -at.x;
	shift.m[3][1] = -at.y;
	shift.m[3][2] = -at.z;
	move(shift);
}

bool rigScene(maxsub::Scene& scene, const SRigOptions& rig, SCharacterReport& report, std::string& error)
{
	// This is false only when the mapping file is faulty, and the caller then drops the scene.
	if (!mapCharacter(scene, rig, report, error))
		return false;
	// A refused skeleton is left untouched and is not grounded; the refusal lines tell the caller
	// to stop.
	if (report.Refusal.empty())
	{
		// applyRig returns the mover that grounding needs, so grounding must come after the rig is
		// applied.
		const SceneMover move = applyRig(scene, sceneSkeleton(scene), report.Mapping);
		if (rig.Ground)
			groundAtOrigin(scene, move, report);
	}
	return true;
}

} // namespace

bool mapCharacter(const maxsub::Scene& scene, const SRigOptions& rig, SCharacterReport& report,
	std::string& error)
{
	const SSceneSkeleton skeleton = sceneSkeleton(scene);
	report.Bones = skeleton.Bones;
	report.Refusal.clear();
	report.Warnings.clear();
	if (!mapRig(skeleton.Bones, rig.Rig, report.Mapping, error))
		return false;
	const SRigMapping& m = report.Mapping;
	// With no bones or with --rig none there is nothing to check, so no refusal and no warning can
	// come.
	if (skeleton.Bones.empty() || rig.Rig.Mode == ERigMode::None)
		return true;
	// Auto mode is never refused; an incomplete auto mapping only gets the warning further down.
	if (rig.Rig.Mode != ERigMode::Auto && !m.complete())
	{
		// Two lines: what is missing, and the next step (--rig none would
		// write a skeleton the game cannot load either). --list shows every
		// slot with what was found for it.
		report.Refusal.push_back("the skeleton cannot be made into the game's with --rig " + choiceText(rig.Rig)
			+ ": " + std::to_string(m.Missing.size()) + " of the game's slots have no bone ("
			+ shortSlotList(m.Missing) + ")");
		report.Refusal.push_back(MappingNextStep);
		return true;
	}
	if (rig.Rig.Mode == ERigMode::File)
	{
		std::string made;
		// These nine slot numbers are the calves, feet, head, forearms and hands, which creatable
		// allows only for a mapping file.
		for (int slot : {4, 5, 8, 9, 13, 16, 17, 24, 25})
			if (m.Created[(size_t)slot])
				made += (made.empty() ? "" : ", ") + std::string(rigSlotName(slot));
		if (!made.empty())
			report.Warnings.push_back("note: made " + made + " along their limbs, without weights"
				" (the mapping file gives them no bone)");
	}
	// A skeleton already named as the game's is fine as it is; any other skeleton that auto mode
	// could not complete is left alone with a warning.
	if (rig.Rig.Mode == ERigMode::Auto && m.Source != "meteor" && !m.Apply)
		report.Warnings.push_back("warning: the skeleton is not recognised as a humanoid and is left as it is"
			" (missing: " + slotList(m.Missing) + "); " + WaysOut);
	return true;
}

std::unique_ptr<maxsub::Scene> importCharacter(const std::string& path, SImportOptions import,
	const SRigOptions& rig, SCharacterReport& report, std::string& error)
{
	// Starts from an empty report, so refusals and warnings from an earlier call cannot remain.
	report = SCharacterReport();
	report.Scale = import.Scale;
	std::unique_ptr<maxsub::Scene> scene = importScene(path, import, error);
	if (!scene || !rigScene(*scene, rig, report, error))
		return nullptr;
	// The game's size is only measured for a skeleton that was accepted.
	if (!rig.GameScale || !report.Refusal.empty())
		return scene;

	// The game's size: measured on the rigged scene, then imported again at
	// the scale that brings the root to the game's height.
	const float height = rig.HeightOverBase ? rootHeightOverBase(*scene) : rootHeight(*scene);
	// The negated test also catches NaN.
	if (!(height > 0.f) || !std::isfinite(height))
	{
		report.Warnings.push_back("warning: --scale game: no root bone \"b\" standing above the ground;"
			" the scene keeps its size");
		return scene;
	}
	import.Scale = import.Scale * rig.GameHeight / height;
	// mapCharacter clears Warnings, so the second rigScene call would drop the first pass's lines,
	// including its warnings.
	std::vector<std::string> warnings = report.Warnings;
	scene = importScene(path, import, error);
	if (!scene || !rigScene(*scene, rig, report, error))
		return nullptr;
	report.Scale = import.Scale;
	report.Warnings = warnings;
	return scene;
}

std::string lackingSlots(const SCharacterReport& report)
{
	const SRigMapping& m = report.Mapping;
	// Empty for a scene with no bones or with an applied mapping; only a skeleton left as it is
	// can lack slots.
	if (report.Bones.empty() || m.Apply)
		return "";
	std::string names;
	for (int slot : absentMeteorSlots(report.Bones))
		names += (names.empty() ? "" : ", ") + std::string(rigSlotName(slot));
	return names;
}

void printListing(std::FILE* out, const std::string& path, const maxsub::Scene& scene,
	const SImportOptions& import, const SRigOptions& rig, const SCharacterReport& report)
{
	std::fprintf(out, "Scene %s\n\nNodes:\n", path.c_str());
	// Vertices weighted per bone node id.
	std::map<int, int> weighted;
	for (const auto& n : scene.nodes())
		if (!n->removed() && n->kind() == maxsub::Kind::Mesh && n->mesh().IsObjectSkinned())
		{
			IGameSkin* skin = n->mesh().GetIGameSkin();
			for (int v = 0; v < skin->GetNumOfSkinnedVerts(); ++v)
				for (int k = 0; k < skin->GetNumberOfBones(v); ++k)
					++weighted[skin->GetBoneID(v, k)];
		}
	std::function<void(const maxsub::Node&, int)> print = [&](const maxsub::Node& node, int depth) {
		// Depth 0 is indented 2 spaces and depth 2 is indented 6.
		std::string line(2 + 2 * (size_t)depth, ' ');
		line += utf8(node.name());
		switch (node.kind())
		{
		case maxsub::Kind::Mesh:
		{
			maxsub::Mesh& mesh = const_cast<maxsub::Node&>(node).mesh();
			line += "  mesh, " + std::to_string(mesh.GetNumberOfVerts()) + " vertices";
			if (mesh.IsObjectSkinned())
			{
				IGameSkin* skin = mesh.GetIGameSkin();
				int weights = 0;
				for (int v = 0; v < skin->GetNumOfSkinnedVerts(); ++v)
					weights += skin->GetNumberOfBones(v);
				line += ", " + std::to_string(weights) + " weights";
			}
			break;
		}
		case maxsub::Kind::Bone:
		case maxsub::Kind::Helper:
		{
			line += node.kind() == maxsub::Kind::Bone ? "  bone" : "  helper";
			auto it = weighted.find(node.id());
			if (it != weighted.end())
				line += ", " + std::to_string(it->second) + " weights";
			break;
		}
		case maxsub::Kind::Light: line += "  light"; break;
		case maxsub::Kind::Camera: line += "  camera"; break;
		default: line += "  other"; break;
		}
		std::fprintf(out, "%s\n", line.c_str());
		for (const maxsub::Node* c : node.children())
			print(*c, depth + 1);
	};
	// Starts the tree from every parentless node that was not removed.
	for (const auto& n : scene.nodes())
		if (!n->parent() && !n->removed())
			print(*n, 0);

	std::fprintf(out, "\nAnimations (at %d fps):\n", import.FPS);
	Assimp::Importer importer;
	// Reads the file again with Assimp, with no post-processing, only for the animations' names
	// and lengths.
	const aiScene* src = importer.ReadFile(path, 0);
	if (!src || src->mNumAnimations == 0)
		std::fprintf(out, "  none\n");
	else
		for (unsigned i = 0; i < src->mNumAnimations; ++i)
		{
			const aiAnimation& a = *src->mAnimations[i];
			// Ticks become seconds and then frames: 48 ticks at 24 ticks per second and 30 fps
			// gives 60 frames.
			const long frames = std::lround(a.mDuration / ticksPerSecond(a) * import.FPS);
			std::fprintf(out, "  %u  \"%s\"  %ld frames\n", i, a.mName.C_Str(), frames);
		}

	const SRigMapping& m = report.Mapping;
	// File and Preset choices get no further explanation; the slot table below shows what they
	// found.
	std::string how = "--rig " + choiceText(rig.Rig);
	if (report.Bones.empty())
		how += ": the scene has no bones";
	else if (rig.Rig.Mode == ERigMode::None)
		how += ": the skeleton is left as it is";
	else if (m.Source == "meteor")
		how += ": the names already are the game's";
	else if (rig.Rig.Mode == ERigMode::Auto)
		how += m.Apply ? ": recognised as " + (m.Source == "names" ? std::string("a humanoid by its bone names")
			: m.Source + " names") : ": not recognised as a humanoid, left as it is";
	std::fprintf(out, "\nMeteor skeleton (%s):\n", how.c_str());
	for (int s = 0; s < RigSlotCount; ++s)
	{
		std::string from;
		const int bone = m.SlotBone[(size_t)s];
		// Each slot shows the scene bone that fills it, "created" for a slot the mapping makes, or
		// "missing".
		if (bone >= 0)
			from = "<- " + report.Bones[(size_t)bone].Name;
		else if (m.Created[(size_t)s])
			from = "created";
		else
			from = "missing";
		std::fprintf(out, "  %2d  %-15s %s\n", s, rigSlotName(s), from.c_str());
	}
	if (!m.Removed.empty())
	{
		std::fprintf(out, "\nRemoved bones (their weights go to):\n");
		for (const SRemovedBone& r : m.Removed)
			std::fprintf(out, "  %s -> %s\n", report.Bones[(size_t)r.Bone].Name.c_str(), rigSlotName(r.WeightsTo));
	}
	// Refusal lines close the listing, after the mapping that explains them.
	for (const std::string& line : report.Refusal)
		std::fprintf(out, "%s\n", line.c_str());
}

} // namespace halvex
