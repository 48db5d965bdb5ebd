// A rig mapping applied to an imported scene, so that the exporter finds
// exactly the game's skeleton: mapped bones renamed, every other bone and
// helper taken out, missing slots made, and the hierarchy that of the game.
#pragma once

#include "rig/RigMapping.h"

#include "SubstituteScene.h"

#include <functional>
#include <string>
#include <vector>

namespace halvex
{

// The nodes the exporter reads as bones (bone and helper nodes), in its
// depth-first order, with their names and parents as the mapping sees them.
struct SSceneSkeleton
{
	std::vector<SRigBone> Bones;
	std::vector<maxsub::Node*> Nodes; // parallel to Bones
};

SSceneSkeleton sceneSkeleton(const maxsub::Scene& scene);

// Applies a mapping with Apply set; a mapping without does nothing.
//
// Every kept bone keeps its world transform at every time: its new local
// transform is its old world transform over its new parent's. A removed
// bone's skin weights go to the slot the mapping names (weights of one
// vertex on one bone are added, each vertex's weights then sum to 1).
// Made slots carry no weight and follow their parents; they are placed by
// the game skeleton's proportions, measured on the character at time 0.
//
// Returns the way to move the whole rigged scene afterwards by a world
// transform at every time (the kept bones' new tracks are worked out from
// the scene as imported, so a move of their new parents alone would not
// reach them). It refers to `scene`: call it while the scene lives.
typedef std::function<void(const GMatrix& shift)> SceneMover;
SceneMover applyRig(maxsub::Scene& scene, const SSceneSkeleton& skeleton, const SRigMapping& mapping);

// Height of the root bone "b" above the ground at time 0, measured along the
// character's up (from "b" to "bau_Head"); the ground is the lowest point of
// the skinned meshes, else of all meshes, else of the feet. 0 without "b".
float rootHeight(const maxsub::Scene& scene);

// The height at which the game's own character carries its root.
constexpr float GameRootHeight = 20.264f;

// UTF-8 text of a scene name.
std::string utf8(const std::wstring& text);

} // namespace halvex
