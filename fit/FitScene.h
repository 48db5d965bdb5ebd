// --fit-skeleton on an imported scene whose skeleton already is the game's
// 36 slots by name (after --rig): the skeleton takes the game skeleton's
// bone frames, the skinned meshes are turned onto it through their skin
// weights and become the new bind pose, and the scene's own animation is
// re-expressed in the new frames.
//
// The scene's rest is the pose its skinned meshes were bound in (the scene
// file's bind pose; where a bone has none, its place at time 0 relative to
// its parent). With an animation, the bone tracks give the fitted rest
// before time 0 and the re-expressed motion from time 0 on, so the export
// takes its bind pose at a static frame of -1.
#pragma once

#include "fit/FitSkeleton.h"

#include "SubstituteScene.h"

#include <string>
#include <vector>

namespace halvex
{

struct SFitOptions
{
	std::string Skeleton;                               // --fit-skeleton FILE.bnc; empty: no fitting
	EFitProportions Proportions = EFitProportions::Own; // --fit-proportions own|game
};

struct SFitReport
{
	std::string Skeleton;
	EFitProportions Proportions = EFitProportions::Own;
	std::array<double, FitSlotCount> Angle{};   // degrees each bone was turned
	int Largest = -1;                           // slot of the largest turn
	bool Animated = false;                      // the scene's animation was re-expressed
	int Vertices = 0;                           // skinned vertices moved
};

// Fits the scene onto `game`. False with a one-line reason when the scene
// lacks slots of the game skeleton (each named).
bool fitScene(maxsub::Scene& scene, const SGameSkeleton& game, EFitProportions proportions,
	SFitReport& report, std::string& error);

// The height of the game skeleton's root "b" over the slot it hangs from.
double fittedRootHeight(const SGameSkeleton& game);

// "--fit-proportions" text: "own" or "game".
const char* proportionsName(EFitProportions proportions);

// What --list, the run and the export log say of a fitting: which skeleton,
// the proportions and the largest turn, then (`perBone`) each bone's turn.
// Numbers with a point, whatever the locale.
std::vector<std::string> fitReportLines(const SFitReport& report, bool perBone);

} // namespace halvex
