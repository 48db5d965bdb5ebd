// The outcome of one export as the host reports it: on standard output as
// a list of written files or as JSON, in a batch's summary table, and
// between a batch and its workers as a small line-based file.
#pragma once

#include "rig/JsonText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace halvex
{

// Exit statuses; a batch exits with the worst (highest) of its exports.
enum EExit { ExitExported = 0, ExitFailed = 1, ExitUsage = 2, ExitCancelled = 3 };

struct SWrittenFile
{
	std::string Path;
	uintmax_t Bytes = 0;
};

// The objects of geometry kept apart (--objects separate) and what the
// game's weapon loader finds in them.
struct SObjectLayout
{
	std::vector<std::string> Objects;    // in the files' order
	std::vector<std::string> Dummies;
	std::vector<std::string> HitBoxes;   // objects with Custom visible=0 or named "...Box"
	bool RightTrail = false;             // d_wpnRS and d_wpnRE
	bool LeftTrail = false;              // d_wpnLS and d_wpnLE
	bool WeaponDummies = false;          // some dummy named "d_wpn..."
};

struct SExportResult
{
	std::string Scene;
	std::string Output;
	std::string Format;                 // "ant", "skin", "gmc", "gmb"; empty when unknown
	int Exit = ExitExported;
	std::string Reason;                 // why it did not export; empty when it did
	std::vector<SWrittenFile> Files;    // files this export wrote, by name
	std::vector<std::string> Warnings;
	std::string Log;                    // the export log's path; empty when none was written
	// A character's motion check: the largest vertex difference between its
	// files, skinned the game's way, and the scene, and its frame (-1 rest).
	bool MotionChecked = false;
	double MotionWorst = 0;
	double MotionShare = 0;             // the same as a share of the character's height
	int MotionFrame = -1;
	// A character's scale and the height of its root above its ground, in
	// the exported units; 0 when not measured.
	double Scale = 0;
	double Height = 0;
	double Seconds = 0;
	std::optional<SObjectLayout> Layout; // geometry of separate objects only
	// What the summary line tells beyond the format and the scale: the axes
	// ("meteor"), the model's height from its lowest to its highest vertex
	// in game units (< 0 unknown), the bones mapped onto the game's skeleton,
	// made for it and taken out (-1: no skeleton), and the images written
	// beside the files.
	std::string Coord;
	double ModelHeight = -1;
	int BonesMapped = -1, BonesMade = -1, BonesRemoved = -1;
	int Textures = 0;
};

// "exported", "failed", "usage", "cancelled".
const char* statusName(int exit);

// The JSON report of a run: {"exports": [...], "exit": N}.
std::string jsonReport(const std::vector<SExportResult>& results, int exit);

// The list of written files, "PATH (N bytes)" a line; a name with a line
// break or another control character is shown quoted with C escapes.
std::string fileList(const SExportResult& result);

// The one line that ends a successful export's output: "skin, meteor axes,
// scale 1, height 18.2 game units, bones 30 mapped/6 made/2 removed, 1
// texture written, motion check 0.0012 of the height".
std::string summaryLine(const SExportResult& result);

// The summary table of a batch: file, format, status, seconds, warnings.
std::string summaryTable(const std::vector<SExportResult>& results);

// The line-based form a batch worker hands its batch; `parseReport` reads it
// back and is false for anything else.
std::string formatReport(const SExportResult& result);
bool parseReport(const std::string& text, SExportResult& result);

} // namespace halvex
