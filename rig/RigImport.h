// The character road of the host: import a scene, make its skeleton the
// game's (--rig), bring it to the game's size (--scale game), and the
// listing that shows all of it without exporting (--list).
#pragma once

#include "rig/RigMapping.h"
#include "rig/RigScene.h"
#include "import/SceneImport.h"

#include <cstdio>
#include <memory>
#include <array>
#include <string>
#include <vector>

namespace halvex
{

struct SRigOptions
{
	SRigChoice Rig;         // --rig
	bool GameScale = false; // --scale game
	// The root's height above the ground --scale game brings the character
	// to: the game's own character's, or the fitted skeleton's.
	float GameHeight = GameRootHeight;
	// The height measured as a fitting measures it: from "d_base" to "b",
	// not from the lowest point of the meshes.
	bool HeightOverBase = false;
	// Stands the character's ground "d_base" at the origin, as the game
	// stands its characters (a character export).
	bool Ground = false;
};

struct SCharacterReport
{
	std::vector<SRigBone> Bones; // the skeleton as imported
	SRigMapping Mapping;
	float Scale = 1.f;           // the scale the scene was imported at
	// The skeleton cannot become the game's (explicit preset or file):
	// what is missing and the next step; the run must end.
	std::vector<std::string> Refusal;
	// Lines for standard error that do not end the run.
	std::vector<std::string> Warnings;
	// The ground the character was put on at the origin ("" when it has no
	// d_base) and the move that put it there, in scene units.
	std::string Ground;
	std::array<float, 3> GroundShift{};
};

// What to do with a skeleton the game cannot use: see the mapping, then
// map the bones by hand.
constexpr const char* MappingNextStep = "see the mapping with --list, then map the bones with --rig FILE "
	"(--list --rig-template FILE writes one to edit)";

// Imports `path` and applies `rig`. Null with `error` set when the scene or
// the mapping file cannot be read; a refused skeleton gives the scene with
// `Refusal` filled and nothing applied.
std::unique_ptr<maxsub::Scene> importCharacter(const std::string& path, SImportOptions import,
	const SRigOptions& rig, SCharacterReport& report, std::string& error);

// How far the root "b" stands above the ground "d_base", in scene units,
// where the meshes were bound to them, else at time 0; 0 without them.
float rootHeightOverBase(const maxsub::Scene& scene);

// Maps the skeleton of `scene` without changing it: the report's bones,
// mapping, refusal and warnings. False with `error` for a faulty mapping file.
bool mapCharacter(const maxsub::Scene& scene, const SRigOptions& rig, SCharacterReport& report,
	std::string& error);

// The slots a Meteor export of this scene lacks ("" when none): for a
// skeleton left as it is with names that are not all the game's.
std::string lackingSlots(const SCharacterReport& report);

// --list: the imported scene's nodes as a tree, its animations and the
// mapping --rig gives. `scene` is the scene as imported (no rig applied).
void printListing(std::FILE* out, const std::string& path, const maxsub::Scene& scene,
	const SImportOptions& import, const SRigOptions& rig, const SCharacterReport& report);

} // namespace halvex
