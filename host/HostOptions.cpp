/*
 * Turns the command line, and each line of a batch file, into the SHostOptions of one export, and
 * turns SHostOptions back into a command line. CParser declares every option on a CLI11 App whose
 * callbacks write straight into the options and keep only the first error sentence; parse() checks
 * the raw arguments first, then lets CLI11 parse, then sorts what is left into unknown options and
 * positionals. parseHostOptions() and parseBatchLine() each build a fresh CParser over their
 * options, then check flags that exclude each other and resolve OUTPUT's folder and format.
 * nearestOf() supplies the "did you mean" hints for unknown options and values, and
 * exportArguments() writes only the options that differ from their defaults.
 */
#include "host/HostOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <system_error>
#include <filesystem>

namespace halvex
{

// Only a process with this environment variable set may give --report; parseHostOptions() rejects
// the flag otherwise.
const char* const BatchWorkerVariable = "HALVEX_BATCH_WORKER";
// The position of a name here is the format code that --format stores, so the order must follow
// the Format constants that index irr::ExportFormats.
const char* const FormatNames[FormatCount] = {irr::ExportFormats[FormatAnt].Name, irr::ExportFormats[FormatSkin].Name,
	irr::ExportFormats[FormatGmc].Name, irr::ExportFormats[FormatGmb].Name};
// Likewise the position of a name is the coordinate code stored by --coord and compared with
// CoordZenthra and CoordMeteor.
const char* const CoordNames[CoordCount] = {"max", "directx", "opengl", "zenthra", "meteor"};

namespace
{

// Accepts only text that is wholly a base-10 integer within int's range: "12x" fails on the
// trailing character, and a value beyond long sets errno. `value` is left untouched on failure.
bool parseInt(const std::string& text, int& value)
{
	if (text.empty())
		return false;
	// strtol sets errno only on overflow and never clears it, so it is cleared first.
	errno = 0;
	char* end = nullptr;
	const long v = std::strtol(text.c_str(), &end, 10);
	if (errno || *end || v < INT_MIN || v > INT_MAX)
		return false;
	value = static_cast<int>(v);
	return true;
}

// Accepts only text that is wholly a finite float; "inf", "nan" and anything strtof flags with
// ERANGE fail, leaving `value` untouched.
bool parseFloat(const std::string& text, float& value)
{
	if (text.empty())
		return false;
	errno = 0;
	char* end = nullptr;
	const float v = std::strtof(text.c_str(), &end);
	if (errno || *end || !std::isfinite(v))
		return false;
	value = v;
	return true;
}

// The index of `name` in `names`, or -1.
template <size_t N>
int indexOf(const char* const (&names)[N], const std::string& name)
{
	// An exact, case-sensitive match: "Skin" does not find "skin".
	for (size_t i = 0; i < N; ++i)
		if (name == names[i])
			return static_cast<int>(i);
	return -1;
}

// Joins the names as "a, b or c"; a single name comes back alone, with no separator.
template <size_t N>
std::string alternatives(const char* const (&names)[N])
{
	std::string text;
	for (size_t i = 0; i < N; ++i)
		text += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + names[i];
	return text;
}

// Lowers ASCII letters only, so bytes of UTF-8 text pass through unchanged.
std::string lower(std::string s)
{
	for (char& c : s)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return s;
}

// "; did you mean "X"?" when `given` is a slip of one of `valid`.
std::string didYouMean(const std::string& given, const std::vector<std::string>& valid)
{
	// nearestOf() gives an empty string when no name is close enough, and then no hint is added.
	const std::string near = nearestOf(given, valid);
	return near.empty() ? std::string() : "; did you mean \"" + near + "\"?";
}

template <size_t N>
std::vector<std::string> namesOf(const char* const (&names)[N])
{
	return std::vector<std::string>(names, names + N);
}

// `--flag: unknown KIND "value"; did you mean "x"? (a, b or c)`.
std::string unknownValue(const std::string& flag, const std::string& kind, const std::string& value,
	const std::vector<std::string>& valid)
{
	// The same "a, b or c" joining as alternatives(), over a vector. For --press with "exprot" the
	// result reads `--press: unknown action "exprot"; did you mean "export"? (export, back or
	// close)`.
	std::string list;
	for (size_t i = 0; i < valid.size(); ++i)
		list += std::string(i == 0 ? "" : i + 1 == valid.size() ? " or " : ", ") + valid[i];
	return flag + ": unknown " + kind + " \"" + value + "\"" + didYouMean(value, valid) + " (" + list + ")";
}

// The help text's own layout: the usage lines, the options by group with the
// declared descriptions, and the footer.
class CHelpFormatter : public CLI::Formatter
{
public:
	// The width of the column that holds the option names in the help text.
	CHelpFormatter() { column_width(28); }

	// The program name CLI11 passes is ignored; the usage lines are fixed and the description
	// follows them here, which is why make_description() returns nothing: otherwise it would
	// appear twice.
	std::string make_usage(const CLI::App* app, std::string) const override
	{
		return "Usage: halvex-max [options] SCENE OUTPUT\n"
			"       halvex-max [options] --batch FILE [-j N]\n\n" + app->get_description() + "\n\n";
	}
	std::string make_description(const CLI::App*) const override { return std::string(); }
	// Each group is its heading followed by its options, with no blank-line framing from CLI11's
	// default layout.
	std::string make_group(std::string group, bool, std::vector<const CLI::Option*> options) const override
	{
		std::string text = group + ":\n";
		for (const CLI::Option* option : options)
			text += make_option(option, false);
		return text;
	}
	// Shows only the value's type name, such as " N" or " START END", and not the defaults or
	// counts CLI11 would add; flags get nothing.
	std::string make_option_opts(const CLI::Option* option) const override
	{
		return option->get_type_name().empty() ? std::string() : " " + option->get_type_name();
	}
	// The "files" positional is described by the usage lines, so it gets no section of its own.
	std::string make_positionals(const CLI::App*) const override { return std::string(); }
};

// The App's description; make_usage() prints it below the usage lines.
const char* const HelpDescription =
	"Exports SCENE (any file Assimp reads) through the Halvex Exporter plug-in.\n"
	"OUTPUT is the export file name as picked in an export dialog (a folder means\n"
	"FOLDER/SCENE-NAME.skc, or the format's extension); the options window decides\n"
	"which files are written beside it. The window opens with the choices saved\n"
	"in the root's settings file plugins/HalvexExporter.xml and the flags below;\n"
	"every export saves its choices there. Unattended runs (--press,\n"
	"--suppress-prompts, --batch) ignore what an earlier run saved: they start\n"
	"from the defaults (the format OUTPUT's extension names, meteor axes, or\n"
	"zenthra for .ant, no merging) or from --settings FILE, then the flags.\n"
	"\n"
	"Examples:\n"
	"  halvex-max --suppress-prompts --scale game hero.fbx game/hero.skc\n"
	"  halvex-max --suppress-prompts --objects separate sword.gltf game/sword.gmb\n"
	"  halvex-max --list --json hero.fbx";

// The help's footer; footer() must find the %BONES% placeholder in it, which it replaces with the
// list of Meteor bones.
const char* const HelpFooter =
	"Formats (--format, shown in the window's format list):\n"
	"  ant    Zenthra text geometry: OUTPUT.ant\n"
	"  skin   Meteor character: skin OUTPUT.skc, skeleton OUTPUT.bnc and bone\n"
	"         animation OUTPUT.amb\n"
	"  gmc    Meteor static geometry as text: OUTPUT.gmc and scene description\n"
	"         OUTPUT.des\n"
	"  gmb    Meteor static geometry in binary form: OUTPUT.gmb and OUTPUT.des\n"
	"  Without --format, OUTPUT's extension decides (.skc, .bnc, .amb: skin; .gmc;\n"
	"  .gmb; .ant); a --format that contradicts it is an error, and so is any\n"
	"  other extension without --format. A skin export needs meteor or zenthra\n"
	"  axes.\n"
	"\n"
	"Coordinate systems (--coord): max (3ds Max, Z up), directx, opengl, zenthra,\n"
	"meteor (the game's own axes).\n"
	"\n"
	"Frames: the exported frames are the scene's animation range (--range, or the\n"
	"scene's animation). The window's start frame is the static frame that\n"
	"geometry and the bind pose are taken at (--start-frame); its end frame and\n"
	"FPS boxes are stored in the settings file but no step of the export reads\n"
	"them.\n"
	"\n"
	"Merging actions (--merge-action): a skin export puts its new frames behind\n"
	"the frames of an existing action.amb, which must lie in OUTPUT's directory;\n"
	"OUTPUT.amb then holds both. Without a usable action.amb the animation is\n"
	"written alone and the saved settings turn merging off.\n"
	"\n"
	"The Meteor skeleton: a skin export maps the scene's bones by name onto these\n"
	"36 bones (the last six are dummies; --list-meteor-bones prints one a line):\n"
	"%BONES%"
	"Before that, --rig makes the scene's skeleton this one: it renames the bones\n"
	"it maps, takes out the others (their skin weights go to the nearest mapped\n"
	"bone above them), makes missing fingers, bau_Spine1 and the dummies, and\n"
	"hangs everything as the game does. --rig auto recognises the presets and the\n"
	"game's own names (left as they are), else a humanoid by the parts of its\n"
	"bone names; a skeleton it does not recognise is left as it is, with a\n"
	"warning. Presets: biped (Bip01 Pelvis, Bip01 L Thigh, ...), mixamo\n"
	"(mixamorig:Hips, LeftUpLeg, ...), unreal (pelvis, thigh_l, ...), humanoid\n"
	"(Unity/VRM Hips, LeftUpperLeg, ...; Blender spine, thigh.L, with or without\n"
	"DEF-). A mapping FILE holds lines \"scene bone name = meteor name\" (# starts\n"
	"a comment). A preset or FILE that leaves slots missing ends the run (exit 1)\n"
	"before the window opens. Run halvex-max --list SCENE to see the mapping.\n"
	"\n"
	"Files: every export writes its log OUTPUT.log beside the output (with the\n"
	"extension replaced); standard output lists the files this run wrote, with\n"
	"their sizes, and ends with one summary line: format, axes, scale, height in\n"
	"game units, bones mapped/made/removed, textures written and the motion\n"
	"check's figure. OUTPUT's folder must exist (or give --mkdir). What the engine\n"
	"and the graphics driver print shows only with --verbose or when the export\n"
	"fails.\n"
	"\n"
	"Batch files: one export a line, SCENE<TAB>OUTPUT and optional flags after a\n"
	"further tab (--format, --coord, --select, --range, ...; separated by spaces).\n"
	"Empty lines and lines starting with # are skipped. Flags given on the command\n"
	"line apply to every line; a line's own flags win. Each export starts from its\n"
	"own copy of the settings, and a batch leaves the root's settings file alone.\n"
	"A batch exports without prompts unless --press says otherwise.\n"
	"\n"
	"Two paths: --suppress-prompts exports as a script does in 3ds Max: no\n"
	"window, no display, no X server, no OpenGL; a batch takes this path unless\n"
	"given --press. The window path opens the options window: without --press it\n"
	"waits for you (DISPLAY must be set); --press presses it, starting a virtual X\n"
	"server for the run when there is no display. Both export the same files with\n"
	"the same flags.\n"
	"\n"
	"Exit status: 0 exported, 1 export failed, 2 usage error, unreadable scene or\n"
	"missing plug-in, 3 cancelled in the options window. A batch exits with the\n"
	"worst status of its exports.\n";

// Lays out the rig slots' names as lines of at most 78 characters, each starting with two spaces,
// for the footer's placeholder.
std::string boneList()
{
	std::string text;
	std::string line = " ";
	for (int slot = 0; slot < RigSlotCount; ++slot)
	{
		const char* name = rigSlotName(slot);
		// A name that would push the line past 78 characters first flushes the line and starts a
		// new one.
		if (line.size() + 1 + std::string(name).size() > 78)
		{
			text += line + "\n";
			line = " ";
		}
		line += std::string(" ") + name;
	}
	return text + line + "\n";
}

// Precondition: HelpFooter holds "%BONES%"; without it find() returns npos and replace() throws.
// The 7 is that placeholder's length.
std::string footer()
{
	std::string text = HelpFooter;
	const size_t at = text.find("%BONES%");
	text.replace(at, 7, boneList());
	return text;
}

// The declared command line. Options that take values report a missing or
// bad value with their own sentence, which CLI11's generic messages would not.
class CParser
{
public:
	// Every option writes into `options` directly, so one parser serves one SHostOptions and must
	// be made anew for each command line or batch line.
	explicit CParser(SHostOptions& options) : Options(options), App(HelpDescription)
	{
		// Called with no names, this removes CLI11's own help flag, so that -h and --help can be
		// the ordinary flag declared below and the caller decides what to print.
		App.set_help_flag();
		// Unknown arguments are kept for App.remaining() instead of being thrown as errors, so
		// parse() can word its own "unknown option" message with a hint.
		App.allow_extras();
		App.formatter(std::make_shared<CHelpFormatter>());
		App.footer(footer());
		// Keeps the help from showing the current value of an option as its default.
		App.option_defaults()->always_capture_default(false);

		App.add_flag("-h,--help", Options.Help, "show this text")->group("General");
		App.add_flag("--version", Options.Version, "show the version")->group("General");
		App.add_flag("--list-meteor-bones", Options.ListMeteorBones,
			"print the 36 bones of the Meteor skeleton")->group("General");
		value("--root", "DIR", "a directory", "General",
			"3ds Max root whose plugins/ holds the plug-in\n"
			"(default: the maxroot beside this program's build)",
			[this](const std::string& v) { Options.Root = v; return std::string(); });
		// The lambda returns an error sentence or "", and value() stores a non-empty one as the
		// parse's error.
		value("--press", "ACTION", "export, back or close", "General",
			"open the options window and, once it is up, press\n"
			"\"export\" or \"back\", or \"close\" it; without a\n"
			"display a virtual X server is started for the run",
			[this](const std::string& v) {
				if (v == "export")
					Options.Press = EPress::Export;
				else if (v == "back")
					Options.Press = EPress::Back;
				else if (v == "close")
					Options.Press = EPress::Close;
				else
					return unknownValue("--press", "action", v, {"export", "back", "close"});
				return std::string();
			});
		App.add_flag("--verbose", Options.Verbose,
			"also show what the engine and the graphics driver\n"
			"print while the export runs")->group("General");
		App.add_flag("--mkdir", Options.MakeDirs,
			"create OUTPUT's folder when it does not exist")->group("General");
		App.add_flag("--json", Options.Json,
			"report on standard output as JSON: per export the\n"
			"scene, status, exit reason, files written with\n"
			"their sizes, warnings, the log's path and seconds")->group("General");
		value("--batch", "FILE", "a batch file", "General",
			"export every line of FILE (see Batch files below)",
			[this](const std::string& v) { Options.Batch = v; return std::string(); });
		// Outside 1..64, or not a number, the option fails with its own sentence; Options.Jobs
		// keeps its value.
		value("-j,--jobs", "N", "a number of exports", "General",
			"run N exports of a batch at once (default 1)",
			[this](const std::string& v) {
				int jobs = 0;
				if (!parseInt(v, jobs) || jobs < 1 || jobs > 64)
					return "-j: not a number of exports between 1 and 64: " + v;
				Options.Jobs = jobs;
				return std::string();
			});
		// An empty group hides --report from the help, and optionNames() leaves it out, so no hint
		// ever suggests it.
		value("--report", "FILE", "a file", "", "",
			[this](const std::string& v) { Options.Report = v; return std::string(); });

		value("--format", "FORMAT", alternatives(FormatNames), "Options window",
			"export format: ant, skin, gmc or gmb (see Formats)",
			[this](const std::string& v) {
				const int code = indexOf(FormatNames, v);
				if (code < 0)
					return unknownValue("--format", "format", v, namesOf(FormatNames));
				// The index found in FormatNames is the format code.
				Options.Window.ExportType = code;
				return std::string();
			});
		value("--coord", "SYSTEM", alternatives(CoordNames), "Options window",
			"coordinate system: max, directx, opengl, zenthra\n"
			"or meteor",
			[this](const std::string& v) {
				const int code = indexOf(CoordNames, v);
				if (code < 0)
					return unknownValue("--coord", "coordinate system", v, namesOf(CoordNames));
				Options.Window.CoordType = code;
				return std::string();
			});
		// Neither flag leaves the optional empty, so the settings file decides; when both are
		// given, the last one parsed wins.
		choice("--object-space", "--world-space",
			"vertices relative to their node (\"模型坐标系\")",
			"vertices in world space (\"世界坐标系\")", Options.Window.UseObjectSpace);
		choice("--merge-action", "--no-merge-action",
			"put the animation behind the frames of action.amb",
			"write the animation alone", Options.Window.MergeAction);
		// There is no opposite flag: without --selected, ExportSelected stays unset.
		App.add_flag_callback("--selected", [this] { Options.Window.ExportSelected = true; },
			"export only the nodes given with --select\n"
			"(\"导出结点\")")->group("Options window");
		// Any int is accepted, negative frames included.
		value("--start-frame", "N", "a frame number", "Options window",
			"the static frame: geometry and bind pose are\n"
			"taken at frame N",
			[this](const std::string& v) {
				int frame = 0;
				if (!parseInt(v, frame))
					return "--start-frame: not a whole frame number: " + v;
				Options.Window.StartFrame = frame;
				return std::string();
			});
		value("--settings", "FILE", "a settings file", "Options window",
			"start from this settings file instead of the\n"
			"root's plugins/HalvexExporter.xml (which an\n"
			"export still updates)",
			[this](const std::string& v) { Options.Window.SettingsFile = v; return std::string(); });

		// value() runs its callback on each occurrence, so each --select adds one name.
		value("--select", "NAME", "a node name", "Scene",
			"select the node NAME and export the selection\n"
			"only (repeatable); a bone the rig mapping renamed\n"
			"answers to its name in the file too",
			[this](const std::string& v) { Options.Select.push_back(v); return std::string(); });
		App.add_flag("--suppress-prompts", Options.SuppressPrompts,
			"export as a script does: no options window, no\n"
			"display; the settings and flags decide (the\n"
			"default of --batch)")->group("General");
		App.add_flag("--preview", Options.Preview,
			"after a successful export, render BASENAME.preview.png\n"
			"beside the files (halvex-view's contact sheet)")->group("Scene");
		// Only the exact words count; "Copy" is an unknown choice.
		value("--textures", "copy|none", "copy or none", "Scene",
			"copy (default): write every image the files name\n"
			"beside them, under names the game can load; none:\n"
			"name the scene's images as it does, write none",
			[this](const std::string& v) {
				if (v != "copy" && v != "none")
					return unknownValue("--textures", "choice", v, {"copy", "none"});
				Options.CopyTextures = v == "copy";
				return std::string();
			});
		value("--fps", "N", "a frame rate", "Scene", "frame rate of the scene (default 30)",
			[this](const std::string& v) {
				int fps = 0;
				if (!parseInt(v, fps) || fps <= 0 || fps > 4800)
					return "--fps: not a frame rate between 1 and 4800: " + v;
				Options.Import.FPS = fps;
				return std::string();
			});
		// Declared by hand because it takes two values; the callback keeps the first error from
		// any option, as value()'s do.
		CLI::Option* range = App.add_option_function<std::vector<std::string>>("--range",
			[this](const std::vector<std::string>& v) {
				if (!Error.empty())
					return;
				// Reached when the values were joined to the flag, as in "--range=5", which gives
				// one value; checkValues() only looks after a separate "--range".
				if (v.size() != 2)
				{
					Error = "--range needs a start and an end frame";
					return;
				}
				int start = 0, end = 0;
				if (!parseInt(v[0], start) || !parseInt(v[1], end))
					Error = "--range: not whole frame numbers: " + v[0] + " " + v[1];
				else if (end < start)
					Error = "--range: the end frame " + v[1] + " lies before the start frame " + v[0];
				else if ((double)end - start > irr::MaxAnimationFrames)
					Error = "--range " + v[0] + " " + v[1] + ": more frames than the limit of "
						+ std::to_string(irr::MaxAnimationFrames) + "; give a shorter range";
				else
				{
					Options.Import.HasRange = true;
					Options.Import.RangeStart = start;
					Options.Import.RangeEnd = end;
				}
			},
			"animation range in frames: the frames exported\n"
			"(default: the scene's animation); an animation\n"
			"longer than " + std::to_string(irr::MaxAnimationFrames) + " frames is refused");
		// trigger_on_parse runs the callback as soon as the option is read, and expected(0, 2)
		// with no extra arguments stops it taking more than two.
		range->expected(0, 2)->allow_extra_args(false)->trigger_on_parse()
			->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->type_name("START END")->group("Scene");
		value("--objects", "separate|merged", "separate or merged", "Scene",
			"geometry (gmc, gmb, ant): one object per mesh\n"
			"node, named after it, with the d_* helpers as\n"
			"dummies of the .des and node properties as\n"
			"their Custom lines (separate: weapons, props,\n"
			"levels), or all meshes as one object mBody\n"
			"(merged, default); given with each export, not\n"
			"kept in the settings file",
			[this](const std::string& v) {
				if (v != "separate" && v != "merged")
					return unknownValue("--objects", "choice", v, {"separate", "merged"});
				Options.SeparateObjects = v == "separate";
				return std::string();
			});
		value("--fit-skeleton", "FILE.bnc", "a game skeleton file", "Scene",
			"give the character this game skeleton's bone\n"
			"frames, so that it plays the game's own\n"
			"animations (see Use the game's animations)",
			[this](const std::string& v) { Options.Fit.Skeleton = v; return std::string(); });
		value("--fit-proportions", "own|game", "own or game", "Scene",
			"with --fit-skeleton: bone lengths of the\n"
			"character (own, default) or of the game skeleton\n"
			"at the character's height (game)",
			[this](const std::string& v) {
				if (v != "own" && v != "game")
					return unknownValue("--fit-proportions", "choice", v, {"own", "game"});
				Options.Fit.Proportions = v == "game" ? EFitProportions::Game : EFitProportions::Own;
				return std::string();
			});
		value("--tolerance", "F", "a share of the height", "Scene",
			"a character export fails when, skinned the\n"
			"game's way, its files depart from the scene by\n"
			"more than F times the character's height at\n"
			"any compared frame; without it a departure over\n"
			"0.01 is a warning",
			[this](const std::string& v) {
				// parseFloat already refused NaN and infinities; the negated comparison also
				// refuses negatives, so 0 is the smallest tolerance.
				float f = 0.f;
				if (!parseFloat(v, f) || !(f >= 0.f))
					return "--tolerance: not a share of the height such as 0.01: " + v;
				Options.Tolerance = f;
				// A given tolerance turns a departure past it from a warning into a failure of the
				// export.
				Options.StrictMotion = true;
				return std::string();
			});
		value("--take", "NAME|INDEX", "an animation name or index", "Scene",
			"animation that drives the bones (default: the\n"
			"first)",
			[this](const std::string& v) { Options.Import.Take = v; return std::string(); });
		value("--scale", "F|game", "a scale factor or game", "Scene",
			"uniform scale applied to the scene (default 1);\n"
			"game: the character's hips stand as high as the\n"
			"game's own (20.264 units above the ground) or,\n"
			"with --fit-skeleton, as the fitted skeleton's",
			[this](const std::string& v) {
				float scale = 0.f;
				// GameScale is set before the value is checked, so whichever --scale comes last
				// decides, and "game" puts the numeric scale back to 1.
				Options.Rig.GameScale = v == "game";
				if (Options.Rig.GameScale)
				{
					Options.Import.Scale = 1.f;
					return std::string();
				}
				// The negated comparison refuses 0 and negatives as well as text that is not a
				// number.
				if (!parseFloat(v, scale) || !(scale > 0.f))
					return "--scale: not a positive number or game: " + v;
				Options.Import.Scale = scale;
				return std::string();
			});
		value("--import-timeout", "S", "a number of seconds", "Scene",
			"seconds the scene's import may take before the\n"
			"file counts as damaged (default 60)",
			[this](const std::string& v) {
				int seconds = 0;
				if (!parseInt(v, seconds) || seconds <= 0 || seconds > 86400)
					return "--import-timeout: not a number of seconds between 1 and 86400: " + v;
				Options.ImportTimeout = seconds;
				return std::string();
			});
		value("--rig", "MODE", "auto, none, a preset name or a mapping file", "Scene",
			"how the skeleton becomes the game's (see The Meteor\n"
			"skeleton): auto (default), none, a preset (biped,\n"
			"mixamo, unreal, humanoid) or a mapping FILE",
			[this](const std::string& v) { Options.Rig.Rig = parseRigChoice(v); return std::string(); });
		value("--rig-template", "FILE", "a file name", "Scene",
			"with --list: write the mapping --rig gives as a\n"
			"mapping FILE to edit and give back with --rig FILE",
			[this](const std::string& v) { Options.RigTemplate = v; return std::string(); });
		App.add_flag("--list", Options.List,
			"print SCENE's nodes, animations and the Meteor\n"
			"mapping --rig gives, and with --fit-skeleton how\n"
			"far each bone is turned; no window, nothing\n"
			"written")->group("Scene");
		// Collects every positional argument, any number of them; parse() checks their count only
		// by what the caller does with them.
		App.add_option("files", Positional)->expected(0, -1);
	}

	// Parses the arguments before "--"; those after it are positional.
	bool parse(std::vector<std::string> args, std::string& error)
	{
		// Arguments after the first "--" are held back from CLI11 entirely, so a scene named
		// "-x.fbx" there is never read as an option.
		std::vector<std::string> tail;
		for (size_t i = 0; i < args.size(); ++i)
			if (args[i] == "--")
			{
				tail.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
				args.resize(i);
				break;
			}
		// Runs before CLI11 so that "--NAME=" and a --range without two numbers get their own
		// messages instead of the generic parser taking SCENE as the value.
		if (!checkValues(args, error))
			return false;
		// CLI11's parse() of a vector takes the arguments in reverse order, popping them from the
		// back.
		std::reverse(args.begin(), args.end());
		try
		{
			App.parse(args);
		}
		catch (const CLI::ParseError& e)
		{
			// A callback may have recorded its sentence before CLI11 threw, and that sentence
			// names the actual problem, so it is preferred.
			error = Error.empty() ? e.what() : Error;
			return false;
		}
		if (!Error.empty())
		{
			error = Error;
			return false;
		}
		// With allow_extras, whatever CLI11 did not consume arrives here. Anything longer than "-"
		// that starts with a dash is an unknown option, hinted by its name without the part from
		// "=" on: "--scael=2" suggests "--scale".
		for (const std::string& extra : App.remaining())
		{
			if (extra.size() > 1 && extra[0] == '-')
			{
				error = "unknown option " + extra + didYouMean(extra.substr(0, extra.find('=')), optionNames());
				return false;
			}
			Positional.push_back(extra);
		}
		// The held-back arguments come last, after the positionals CLI11 found.
		Positional.insert(Positional.end(), tail.begin(), tail.end());
		return true;
	}

	std::vector<std::string> Positional;
	CLI::App& app() { return App; }

	// Every long and short option name, with its dashes.
	std::vector<std::string> optionNames() const
	{
		std::vector<std::string> names;
		for (const CLI::Option* option : App.get_options())
		{
			// "report" is left out so that a slip is never told about the hidden option.
			for (const std::string& name : option->get_lnames())
				if (name != "report")
					names.push_back("--" + name);
			for (const std::string& name : option->get_snames())
				names.push_back("-" + name);
		}
		return names;
	}

	// What the generic parser would get wrong: "--NAME=" with nothing after
	// it would take the next argument (SCENE) as its value, and so would
	// --range, which needs two whole frame numbers.
	bool checkValues(const std::vector<std::string>& args, std::string& error) const
	{
		for (size_t i = 0; i < args.size(); ++i)
		{
			const std::string& arg = args[i];
			const size_t equals = arg.find('=');
			// An empty value after "=": "--fps=" gives `--fps needs a frame rate after the "="`,
			// and a flag without a declared value, such as "--verbose=", gives "a value".
			if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos && equals + 1 == arg.size())
			{
				const auto what = Needs.find(arg.substr(0, equals));
				error = arg.substr(0, equals) + " needs " + (what == Needs.end() ? std::string("a value") : what->second)
					+ " after the \"=\"";
				return false;
			}
			// Only a separate "--range" is checked here; "--range=5" is left to the option's
			// callback.
			if (arg == "--range")
			{
				int frame = 0;
				// Both following arguments must be whole numbers: "--range 0 x" gives `--range
				// needs a start and an end frame, as in --range 0 30, not "x"`, and a missing one
				// gives the sentence without the "not" part.
				for (size_t k = 1; k <= 2; ++k)
					if (i + k >= args.size() || !parseInt(args[i + k], frame))
					{
						error = "--range needs a start and an end frame, as in --range 0 30"
							+ (i + k < args.size() ? ", not \"" + args[i + k] + "\"" : std::string());
						return false;
					}
				// Skips the two frame numbers so that a negative one such as "-5" is not looked at
				// as an argument of its own.
				i += 2;
			}
		}
		return true;
	}

private:
	// An option with one value; `apply` returns an error sentence or "".
	// Without a value (or with an empty one) the error is "NAME needs WHAT".
	void value(const std::string& names, const std::string& typeName, const std::string& what,
		const std::string& group, const std::string& description,
		std::function<std::string(const std::string&)> apply)
	{
		// The name used in messages is the part after the comma, so "-j,--jobs" speaks of
		// "--jobs", and Needs is keyed by that same name.
		const std::string shown = names.substr(names.find(',') == std::string::npos ? 0 : names.find(',') + 1);
		Needs[shown] = what;
		CLI::Option* option = App.add_option_function<std::vector<std::string>>(names,
			[this, shown, what, apply](const std::vector<std::string>& v) {
				if (!Error.empty())
					return;
				if (v.empty() || v[0].empty())
					Error = shown + " needs " + what;
				else
					Error = apply(v[0]);
			}, description);
		// At most the one following argument is taken, and the callback runs once for each
		// occurrence, so a later occurrence overrides an earlier one for every option except
		// --select.
		option->expected(0, 1)->allow_extra_args(false)->trigger_on_parse()
			->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)->type_name(typeName)->group(group);
	}

	void choice(const std::string& on, const std::string& off, const std::string& onText,
		const std::string& offText, std::optional<bool>& target)
	{
		// The lambdas hold references into the SHostOptions, which must outlive the App's parse.
		App.add_flag_callback(on, [&target] { target = true; }, onText)->group("Options window");
		App.add_flag_callback(off, [&target] { target = false; }, offText)->group("Options window");
	}

	SHostOptions& Options;
	CLI::App App;
	// The first error sentence from any option's callback; empty while all is well.
	std::string Error;
	std::map<std::string, std::string> Needs; // what each option with a value needs
};

} // namespace

// Returns the candidate nearest to `given`, or "" when even the nearest is more than a slip away.
// Ties go to the earliest candidate, since only a strictly smaller distance replaces the best.
std::string nearestOf(const std::string& given, const std::vector<std::string>& valid)
{
	std::string best;
	size_t bestDistance = std::string::npos;
	for (const std::string& candidate : valid)
	{
		// Edit distance counting a swap of two neighbours as one slip,
		// letter case aside.
		const std::string a = lower(given), b = lower(candidate);
		std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
		for (size_t i = 0; i <= a.size(); ++i)
			d[i][0] = i;
		for (size_t j = 0; j <= b.size(); ++j)
			d[0][j] = j;
		for (size_t i = 1; i <= a.size(); ++i)
			for (size_t j = 1; j <= b.size(); ++j)
			{
				// Standard edit distance: deleting, inserting or replacing one letter each cost
				// one.
				d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
				// Two neighbouring letters in swapped order also cost one, so "skni" is one slip
				// from "skin".
				if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
					d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
			}
		const std::vector<size_t> row = d[a.size()];
		if (row[b.size()] < bestDistance)
		{
			bestDistance = row[b.size()];
			best = candidate;
		}
	}
	// A slip: a third of the letters at most, and never the whole word.
	const size_t letters = given.size() - std::min<size_t>(given.size(), given.find_first_not_of('-'));
	// An exact match, case aside, suggests nothing. Otherwise the distance may be at most a third
	// of the letters (at least 1) and must stay below their count: "skn" (3 letters) gets "skin"
	// at distance 1, while "x" gets no "y", since 1 is all of its letters.
	if (best.empty() || bestDistance == 0 || bestDistance > std::max<size_t>(1, letters / 3) || bestDistance >= letters)
		return std::string();
	return best;
}

// An unknown format code falls back to the skin row's extension; the table must have a skin row.
const char* formatExtension(int format)
{
	const irr::SExportFormat* row = irr::exportFormat(format);
	return (row ? row : irr::exportFormat(FormatSkin))->Extension;
}

int defaultCoordOf(int format)
{
	// Ant geometry defaults to zenthra axes and every other format to meteor.
	return format == FormatAnt ? CoordZenthra : CoordMeteor;
}

bool coordFitsFormat(int format, int coord, std::string& error)
{
	// The character files hold the game's bone indices, which only the
	// two game systems give.
	if (format != FormatSkin || coord == CoordZenthra || coord == CoordMeteor)
		return true;
	// A code outside CoordNames is named by its number in the message.
	const std::string name = coord >= 0 && coord < CoordCount ? CoordNames[coord] : std::to_string(coord);
	error = std::string("a skin export cannot use the ") + name
		+ " coordinate system, only meteor or zenthra (give --coord meteor)";
	return false;
}

// True for any run that does not wait for a person at the options window: no prompts, a --press
// action, a batch, or a batch worker reporting to a file.
bool isUnattended(const SHostOptions& options)
{
	return options.SuppressPrompts || options.Press != EPress::Wait || !options.Batch.empty()
		|| !options.Report.empty();
}

bool resolveOutputPath(SHostOptions& options, std::string& error)
{
	namespace fs = std::filesystem;
	std::error_code ec;
	// Precondition: OUTPUT is not empty, as both parsers check before they call this; back() would
	// be undefined otherwise.
	const std::string& given = options.Output;
	// A folder named like an export file (out/hero.skc/) is no folder to
	// write into but a name given by mistake; the export refuses it.
	if (given.back() == '/' || (fs::is_directory(given, ec) && formatOfOutput(given) < 0))
	{
		// A trailing slash, or an existing folder whose name is no export file's, means
		// FOLDER/SCENE-NAME plus the format's extension: "out/" with "hero.v2.fbx" becomes
		// "out/hero" plus the extension, the base being cut at the scene name's first dot.
		const std::string sceneName = fs::path(options.Scene).filename().string();
		std::string base = sceneName.substr(0, sceneName.find('.'));
		// A scene name that starts with a dot, such as ".fbx", leaves no base, so "export" stands
		// in.
		if (base.empty())
			base = "export";
		// Without --format the name takes the skin extension.
		const int format = options.Window.ExportType.value_or(FormatSkin);
		options.Output = given + (given.back() == '/' ? "" : "/") + base + formatExtension(format);
	}
	const fs::path parent = fs::path(options.Output).parent_path();
	if (parent.empty())
		return true;
	// The error_code versions report a folder that cannot be examined as not being one instead of
	// throwing.
	if (fs::is_directory(parent, ec))
		return true;
	if (fs::exists(parent, ec))
	{
		error = "OUTPUT's folder " + parent.string() + " is not a folder";
		return false;
	}
	// With --mkdir a missing folder is accepted here; it is not made in this function.
	if (options.MakeDirs)
		return true;
	error = "OUTPUT's folder " + parent.string() + " does not exist (create it, or give --mkdir)";
	return false;
}

bool resolveWindowOptions(SHostOptions& options, std::string& error)
{
	const int implied = formatOfOutput(options.Output);
	std::optional<int>& format = options.Window.ExportType;
	// An extension that names a format fixes it: --format gmc with "hero.gmb" is refused, while
	// --format gmc with the same extension, or no --format, sets it.
	if (implied >= 0)
	{
		if (format && *format != implied)
		{
			const size_t dot = options.Output.rfind('.');
			error = std::string("--format ") + FormatNames[*format] + " contradicts OUTPUT's extension "
				+ options.Output.substr(dot) + " (a " + FormatNames[implied] + " export)";
			return false;
		}
		format = implied;
	}
	else if (!format)
	{
		const std::string name = std::filesystem::path(options.Output).filename().string();
		const size_t dot = name.rfind('.');
		error = "OUTPUT " + name + (dot == std::string::npos ? std::string(" has no extension")
			: " has the extension " + name.substr(dot) + ", which no format has")
			+ ": name it .skc (or .bnc, .amb: skin), .gmc, .gmb or .ant, or give --format ant|skin|gmc|gmb";
		return false;
	}
	// A --coord that was given must suit the format; the coordinate check's sentence is prefixed
	// with the flag and its value.
	if (options.Window.CoordType && !coordFitsFormat(*format, *options.Window.CoordType, error))
	{
		error = std::string("--coord ") + CoordNames[*options.Window.CoordType] + ": " + error;
		return false;
	}
	// --selected with no --select would export an empty selection, so it is refused.
	if (options.Window.ExportSelected.value_or(false) && options.Select.empty())
	{
		error = "--selected needs --select NAME for the nodes to export";
		return false;
	}
	return true;
}

int formatOfOutput(const std::string& output)
{
	// Only the last path component counts, so a dot in a folder name, as in "my.dir/hero", is no
	// extension.
	const size_t slash = output.find_last_of("/\\");
	const std::string name = output.substr(slash == std::string::npos ? 0 : slash + 1);
	const size_t dot = name.rfind('.');
	if (dot == std::string::npos)
		return -1;
	// The extension is lowered first, so "Hero.SKC" finds the same row as "hero.skc".
	const irr::SExportFormat* row = irr::formatOfExtension(lower(name.substr(dot)).c_str());
	return row ? row->Type : -1;
}

// Writes a command line that parses back to the same export: only options that differ from their
// defaults, in CParser's spellings. Help, listing, batch, jobs, JSON and report options are never
// written.
std::vector<std::string> exportArguments(const SHostOptions& o)
{
	std::vector<std::string> args;
	if (!o.Root.empty())
		args.insert(args.end(), {"--root", o.Root});
	if (o.Press != EPress::Wait)
		args.insert(args.end(), {"--press", o.Press == EPress::Export ? "export" : o.Press == EPress::Back ? "back" : "close"});
	for (const std::string& name : o.Select)
		args.insert(args.end(), {"--select", name});
	if (o.SuppressPrompts)
		args.push_back("--suppress-prompts");
	if (o.Preview)
		args.push_back("--preview");
	if (o.Verbose)
		args.push_back("--verbose");
	if (o.MakeDirs)
		args.push_back("--mkdir");
	if (o.SeparateObjects)
		args.insert(args.end(), {"--objects", "separate"});
	if (!o.CopyTextures)
		args.insert(args.end(), {"--textures", "none"});
	// A default-constructed SImportOptions is the reference for what "differs from the default"
	// means for the import values.
	const SImportOptions defaults;
	if (!o.Fit.Skeleton.empty())
		args.insert(args.end(), {"--fit-skeleton", o.Fit.Skeleton, "--fit-proportions", proportionsName(o.Fit.Proportions)});
	if (!o.Import.Take.empty())
		args.insert(args.end(), {"--take", o.Import.Take});
	if (o.Import.FPS != defaults.FPS)
		args.insert(args.end(), {"--fps", std::to_string(o.Import.FPS)});
	if (o.StrictMotion)
	{
		char text[32];
		// Nine significant digits give the same float back when parsed, as for the scale below.
		std::snprintf(text, sizeof text, "%.9g", o.Tolerance);
		args.insert(args.end(), {"--tolerance", text});
	}
	if (o.ImportTimeout != SHostOptions().ImportTimeout)
		args.insert(args.end(), {"--import-timeout", std::to_string(o.ImportTimeout)});
	if (o.Import.HasRange)
		args.insert(args.end(), {"--range", std::to_string(o.Import.RangeStart), std::to_string(o.Import.RangeEnd)});
	if (o.Rig.GameScale)
		args.insert(args.end(), {"--scale", "game"});
	else if (o.Import.Scale != defaults.Scale)
	{
		// Nine digits give the very float back.
		char text[32];
		std::snprintf(text, sizeof text, "%.9g", static_cast<double>(o.Import.Scale));
		args.insert(args.end(), {"--scale", text});
	}
	// Auto is the default; any other mode is written as "none", the preset's name or the mapping
	// file's path.
	if (o.Rig.Rig.Mode != ERigMode::Auto)
		args.insert(args.end(), {"--rig", o.Rig.Rig.Mode == ERigMode::None ? "none"
			: o.Rig.Rig.Mode == ERigMode::Preset ? o.Rig.Rig.Preset : o.Rig.Rig.File});
	const SWindowOptions& w = o.Window;
	if (!w.SettingsFile.empty())
		args.insert(args.end(), {"--settings", w.SettingsFile});
	if (w.ExportType)
		args.insert(args.end(), {"--format", FormatNames[*w.ExportType]});
	if (w.CoordType)
		args.insert(args.end(), {"--coord", CoordNames[*w.CoordType]});
	// The optionals are written only when set, so an option the settings file should decide stays
	// undecided.
	if (w.UseObjectSpace)
		args.push_back(*w.UseObjectSpace ? "--object-space" : "--world-space");
	if (w.MergeAction)
		args.push_back(*w.MergeAction ? "--merge-action" : "--no-merge-action");
	if (w.ExportSelected.value_or(false))
		args.push_back("--selected");
	if (w.StartFrame)
		args.insert(args.end(), {"--start-frame", std::to_string(*w.StartFrame)});
	// SCENE and OUTPUT follow "--", so names that start with a dash remain positional when parsed
	// again.
	args.insert(args.end(), {"--", o.Scene, o.Output});
	return args;
}

namespace
{

// --press drives the options window, which an export without prompts does
// not open.
bool checkPromptFlags(const SHostOptions& options, std::string& error)
{
	// Only the combination of --suppress-prompts with a --press action is refused.
	if (!options.SuppressPrompts || options.Press == EPress::Wait)
		return true;
	error = "--press presses the options window, which --suppress-prompts does not open";
	return false;
}

} // namespace

namespace
{

// OUTPUT's folder and format: what the name itself gets wrong is told
// before what the file system does.
bool resolveOutput(SHostOptions& options, std::string& error)
{
	// The folder is resolved first because it may rewrite OUTPUT to FOLDER/NAME plus an extension,
	// and the format is taken from that full name. An error in the name or format is returned
	// before the folder's.
	std::string folderError;
	const bool folderFound = resolveOutputPath(options, folderError);
	if (!resolveWindowOptions(options, error))
		return false;
	// `error` ends up empty when the folder is fine.
	error = folderError;
	return folderFound;
}

} // namespace

// A batch line is SCENE<TAB>OUTPUT[<TAB>FLAGS]; its flags are parsed over a copy of `base`, so the
// command line's flags apply and the line's own override them.
bool parseBatchLine(const std::string& line, const SHostOptions& base, SHostOptions& options, std::string& error)
{
	const size_t tab = line.find('\t');
	if (tab == std::string::npos)
	{
		error = "not SCENE<TAB>OUTPUT";
		return false;
	}
	const size_t flagsTab = line.find('\t', tab + 1);
	std::string scene = line.substr(0, tab);
	std::string output = line.substr(tab + 1, flagsTab == std::string::npos ? std::string::npos : flagsTab - tab - 1);
	// A batch file with CRLF line ends leaves '\r' at the end of OUTPUT when no flags follow.
	if (!output.empty() && output.back() == '\r')
		output.pop_back();
	std::vector<std::string> flags;
	if (flagsTab != std::string::npos)
	{
		const std::string rest = line.substr(flagsTab + 1);
		// Flags split at spaces, tabs and CR with no quoting, so a value cannot hold a space.
		for (size_t at = rest.find_first_not_of(" \t\r"); at != std::string::npos;)
		{
			const size_t end = rest.find_first_of(" \t\r", at);
			flags.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
			at = end == std::string::npos ? end : rest.find_first_not_of(" \t\r", end);
		}
	}
	// A flag that concerns the whole run is refused in its bare form, in its "--flag=value" form,
	// and for -j in any "-jN" form.
	for (const std::string& flag : flags)
		for (const char* whole : {"--root", "--press", "--batch", "-j", "--jobs", "--json", "--report", "-h", "--help",
			"--version", "--list-meteor-bones", "--list"})
			if (flag == whole || flag.compare(0, std::string(whole).size() + 1, std::string(whole) + "=") == 0
				|| (std::string(whole) == "-j" && flag.compare(0, 2, "-j") == 0))
			{
				error = std::string(whole) + " applies to the whole batch, not to one line";
				return false;
			}

	// The whole-batch settings are reset so that the worker's options describe a single export.
	options = base;
	options.Batch.clear();
	options.Jobs = 1;
	options.Json = false;
	CParser parser(options);
	if (!parser.parse(flags, error))
		return false;
	// Positionals are refused here because SCENE and OUTPUT come from the line's tab-separated
	// fields.
	if (!parser.Positional.empty())
	{
		error = "unexpected argument \"" + parser.Positional[0] + "\" among the flags";
		return false;
	}
	if (scene.empty() || output.empty())
	{
		error = "SCENE and OUTPUT must not be empty";
		return false;
	}
	if (!checkPromptFlags(options, error))
		return false;
	options.Scene = scene;
	options.Output = output;
	// The same OUTPUT checks as a single export's, run once the line's SCENE and OUTPUT are in
	// place.
	return resolveOutput(options, error);
}

std::string hostUsage()
{
	// A fresh set of options, so the help shows no state from any parse.
	SHostOptions options;
	CParser parser(options);
	return parser.app().help();
}

bool parseHostOptions(int argc, const char* const* argv, SHostOptions& options, std::string& error)
{
	CParser parser(options);
	std::vector<std::string> args;
	// argv[0], the program's own name, is skipped.
	for (int i = 1; i < argc; ++i)
		args.push_back(argv[i]);
	if (!parser.parse(args, error))
		return false;
	// A batch's worker reports to the file its batch made for it; nobody
	// else names that file.
	if (!options.Report.empty() && !std::getenv(BatchWorkerVariable))
	{
		error = "unknown option --report";
		return false;
	}
	const std::vector<std::string>& positional = parser.Positional;
	// Help, version and the bone list need no SCENE or OUTPUT, so their checks are skipped.
	if (options.Help || options.Version || options.ListMeteorBones)
		return true;
	if (!checkPromptFlags(options, error))
		return false;
	if (!options.RigTemplate.empty() && !options.List)
	{
		error = "--rig-template is written by --list: halvex-max --list --rig-template FILE SCENE";
		return false;
	}
	// --list with --batch falls through to the batch case below.
	if (options.List && options.Batch.empty())
	{
		if (positional.size() != 1 || positional[0].empty())
		{
			error = "--list takes SCENE alone";
			return false;
		}
		options.Scene = positional[0];
		return true;
	}
	if (!options.Batch.empty())
	{
		if (!positional.empty())
		{
			error = "--batch takes SCENE and OUTPUT from its file, not from the command line: " + positional[0];
			return false;
		}
		return true;
	}
	// Jobs is still 1 unless -j was given, so any -j without --batch is refused.
	if (options.Jobs != 1)
	{
		error = "-j runs the exports of a --batch at once; a single export has no use for it";
		return false;
	}
	// An empty positional such as '' counts toward the two but is refused just after.
	if (positional.size() != 2)
	{
		error = positional.size() < 2 ? "SCENE and OUTPUT are required"
			: "too many arguments: " + positional[2];
		return false;
	}
	if (positional[0].empty() || positional[1].empty())
	{
		error = "SCENE and OUTPUT must not be empty";
		return false;
	}
	options.Scene = positional[0];
	options.Output = positional[1];
	return resolveOutput(options, error);
}

} // namespace halvex
