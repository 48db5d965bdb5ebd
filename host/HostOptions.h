// The command line of the stand-in host program halvex-max.
#pragma once

#include "display/CWindowPresser.h"
#include "fit/FitScene.h"
#include "import/SceneImport.h"
#include "rig/RigImport.h"

#include "model/ExportFormats.h"
#include "model/Limits.h"

#include <optional>
#include <string>
#include <vector>

namespace halvex
{

// The export formats by their rows (model/ExportFormats.h, the order of the
// window's format list), and the coordinate systems in the order of its
// coordinate list.
enum EFormat { FormatAnt = irr::EET_ANT, FormatSkin = irr::EET_SKC, FormatGmc = irr::EET_GMC, FormatGmb = irr::EET_GMB,
	FormatCount = irr::ExportFormatCount };
enum ECoord { CoordMax = 0, CoordDirectX = 1, CoordOpenGL = 2, CoordZenthra = 3, CoordMeteor = 4, CoordCount };

// Set in the environment of a batch's worker process, which alone may be
// given --report.
extern const char* const BatchWorkerVariable;

// The command-line names of the formats and coordinate systems, by code.
extern const char* const FormatNames[FormatCount];
extern const char* const CoordNames[CoordCount];

// The format OUTPUT's extension names (.skc, .bnc and .amb: skin; .gmc;
// .gmb; .ant), or -1 for any other extension.
int formatOfOutput(const std::string& output);

// The extension a file of format `format` is named with (".skc" for skin).
const char* formatExtension(int format);

// The coordinate system an unattended export of `format` starts from:
// the game's own axes for Meteor formats, Zenthra's for .ant.
int defaultCoordOf(int format);

// False with a one-line reason naming the systems `format` can use and the
// flag to give when it cannot be written in coordinate system `coord`.
bool coordFitsFormat(int format, int coord, std::string& error);

// The one of `valid` nearest to `given` by edit distance, when near enough
// to be a slip of the keyboard; empty otherwise.
std::string nearestOf(const std::string& given, const std::vector<std::string>& valid);

// What the options window opens with, as far as the command line says;
// everything left unset comes from the settings file.
struct SWindowOptions
{
	std::string SettingsFile;          // start from this file instead of the root's
	std::optional<int> ExportType;     // EFormat
	std::optional<int> CoordType;      // ECoord
	std::optional<bool> UseObjectSpace;
	std::optional<bool> MergeAction;
	std::optional<bool> ExportSelected;
	std::optional<int> StartFrame;     // the static frame
};

struct SHostOptions
{
	std::string Root;                 // 3ds Max root; empty: the build's maxroot
	std::vector<std::string> Select;  // node names; any makes the export "selected"
	bool SuppressPrompts = false;
	SImportOptions Import;            // --fps, --range, --take, --scale
	SFitOptions Fit;                  // --fit-skeleton, --fit-proportions
	int ImportTimeout = 60;           // seconds the scene's import may take
	double Tolerance = 0.01;          // the motion check's limit, a share of the character's height
	bool StrictMotion = false;        // --tolerance given: beyond it the export fails
	SRigOptions Rig;                  // --rig, --scale game
	SWindowOptions Window;
	// Geometry keeps one object per mesh node and the "d_..." helpers as
	// dummies (--objects separate); handed to the exporter with the export
	// request, not kept in the settings file.
	bool SeparateObjects = false;
	EPress Press = EPress::Wait;
	bool Json = false;                // report on standard output as JSON
	bool Verbose = false;             // let the engine's own lines through
	bool MakeDirs = false;            // --mkdir: create OUTPUT's folder when missing
	bool Preview = false;             // a picture of the export beside its files
	bool CopyTextures = true;         // --textures copy (default) or none
	std::string Batch;                // file with one export a line
	int Jobs = 1;                     // exports of a batch run at once
	std::string Report;               // internal: a batch worker's report file
	bool Help = false;
	bool Version = false;
	bool ListMeteorBones = false;
	bool List = false;                // print the scene and its mapping, export nothing
	std::string RigTemplate;          // --list --rig-template: the mapping as a file to edit
	std::string Scene;
	std::string Output;
};

// Reads argv[1..]. False with a one-line reason in `error` on a usage error.
// With --help, --version or --list-meteor-bones the positional arguments are
// not required, --list needs SCENE only; with --batch they are not allowed.
bool parseHostOptions(int argc, const char* const* argv, SHostOptions& options, std::string& error);

// Completes the window options of a single export once OUTPUT is known: the
// format its extension names, unless --format says otherwise, which is an
// error when the two disagree; an extension no format has needs --format;
// a coordinate system the format cannot use is an error; --selected needs
// a selection.
bool resolveWindowOptions(SHostOptions& options, std::string& error);

// OUTPUT as the file system has it: an existing folder (one whose name has
// no format's extension, or any given with a trailing slash) stands for
// FOLDER/SCENE-BASENAME with the format's extension (.skc without
// --format); a folder that does not exist is an error unless --mkdir is
// given. False with a one-line reason naming the fix.
bool resolveOutputPath(SHostOptions& options, std::string& error);

// An unattended run (--press, --suppress-prompts, a batch or its worker)
// starts from the project's defaults, not from what an earlier run saved.
bool isUnattended(const SHostOptions& options);

// The arguments that make parseHostOptions give back `options` for one
// export (window options, scene options, root and press; not --batch, -j,
// --json or --report), ending in "--", SCENE and OUTPUT.
std::vector<std::string> exportArguments(const SHostOptions& options);

// One line of a batch file: SCENE<TAB>OUTPUT, then optionally a tab and
// flags separated by blanks. `base` holds the command line's options, which
// the line's flags override. False with a one-line reason on a bad line.
bool parseBatchLine(const std::string& line, const SHostOptions& base, SHostOptions& options, std::string& error);

// The text --help prints.
std::string hostUsage();

} // namespace halvex
