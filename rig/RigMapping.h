// Mapping of a scene's skeleton onto the game's 36-slot character skeleton:
// which scene bone fills which Meteor slot, which slots have to be made and
// which scene bones go away (and where their skin weights go).
//
// The mapping works on a plain list of bones (name and parent), so that it
// serves any source of skeletons, not only an imported scene.
#pragma once

#include "reader/MeteorNames.h"

#include <array>
#include <string>
#include <vector>

namespace halvex
{

// The 36 slots in the game's order, named as irr::MeteorBoneNames: 0 to 29
// bones, 30 to 35 dummies.
constexpr int RigSlotCount = irr::MeteorSkeletonSize;
constexpr int RigBoneSlotCount = irr::MeteorBoneCount;
const char* rigSlotName(int slot);
// The slot of a Meteor name, -1 for any other text.
int rigSlotOf(const std::string& name);
// The slot a slot hangs from in the game's own skeleton; -1 for d_base.
int rigSlotParent(int slot);
// The 36 slots, every parent before its children.
extern const int RigSlotOrder[RigSlotCount];

// One bone of the skeleton to map; `Parent` indexes the same list (-1: none).
struct SRigBone
{
	std::string Name; // UTF-8
	int Parent = -1;
};

// What --rig asks for.
enum class ERigMode { Auto, None, Preset, File };

struct SRigChoice
{
	ERigMode Mode = ERigMode::Auto;
	std::string Preset;  // biped, mixamo, unreal or humanoid (Mode Preset)
	std::string File;    // mapping file (Mode File)
};

// The presets by name, for messages and --help.
const std::vector<std::string>& rigPresetNames();

// Reads the text of --rig: "auto", "none", a preset name, or else the name
// of a mapping file.
SRigChoice parseRigChoice(const std::string& text);

struct SRemovedBone
{
	int Bone = -1;      // index into the bone list
	int WeightsTo = -1; // slot that receives its skin weights
};

struct SRigMapping
{
	// How the mapping came about: "meteor" (the names already are the game's),
	// a preset name, "names" (recognised by name parts), "file", or "none".
	std::string Source = "none";
	// False: the skeleton is to be left as it is (--rig none, no bones, an
	// already-Meteor skeleton, or an unrecognised one under auto).
	bool Apply = false;
	std::array<int, RigSlotCount> SlotBone;  // bone index per slot, -1 when none
	std::array<bool, RigSlotCount> Created;  // the slot is to be made
	std::vector<std::string> Missing;        // "slot: reason", one per slot
	std::vector<SRemovedBone> Removed;       // in bone-list order

	SRigMapping() { SlotBone.fill(-1); Created.fill(false); }
	bool complete() const { return Missing.empty(); }
	// The slot a bone fills, -1 when none.
	int slotOf(int bone) const;
};

// Maps `bones` as `choice` asks. A mapping file that cannot be read or has
// a faulty line gives false with `error` naming the file and the line.
// With an explicit preset or file, `Missing` lists what could be neither
// found nor made; with auto an unrecognised skeleton gives Apply false and
// the missing slots (the caller warns).
bool mapRig(const std::vector<SRigBone>& bones, const SRigChoice& choice,
	SRigMapping& mapping, std::string& error);

// A mapping file for --rig FILE holding `m`'s guesses, to be edited: one
// line per slot that has a bone, the others commented out.
std::string rigTemplate(const std::vector<SRigBone>& bones, const SRigMapping& m, const std::string& scene);

// Slots of the game skeleton whose names appear nowhere in `bones`.
std::vector<int> absentMeteorSlots(const std::vector<SRigBone>& bones);

} // namespace halvex
