// --list's answers to a modder's questions beyond the node tree: how big the
// scene stands in its own units and in the game's, its materials and
// whether their images are found, its objects and dummies, its takes and
// the game-skeleton mapping; as text or as one JSON document.
#pragma once

#include "rig/RigImport.h"
#include "rig/SceneSize.h"

#include <cstdio>
#include <string>
#include <vector>

namespace halvex
{

struct SListedTexture
{
	std::string Name;    // as the scene names the image
	std::string Found;   // where it was found; empty when missing
};

struct SListedMaterial
{
	std::string Name;
	std::vector<SListedTexture> Textures;
};

struct SListedTake
{
	std::string Name;
	long Frames = 0;
};

struct SSceneListing
{
	std::string Scene;
	SSceneBounds SceneUnits;     // at the file's own size
	SSceneBounds GameUnits;      // at the export's scale
	double Scale = 1;            // scene units to game units
	int FPS = 30;
	std::vector<SListedMaterial> Materials;
	std::vector<std::string> Objects;  // mesh nodes
	std::vector<std::string> Dummies;  // helpers
	std::vector<std::string> Bones;
	std::vector<SListedTake> Takes;
};

// The listing of `scene`, imported from `path` at `import`'s scale; `scale`
// turns the file's units into the game's (--scale F, or what --scale game
// works out).
SSceneListing makeListing(const std::string& path, const maxsub::Scene& scene, const SImportOptions& import,
	double scale);

// The size, materials and objects as text, after printListing's tree.
void printListingExtras(std::FILE* out, const SSceneListing& listing);

// Everything --list tells, with the mapping --rig gives, as JSON.
std::string listingJson(const SSceneListing& listing, const SRigOptions& rig, const SCharacterReport& report);

} // namespace halvex
