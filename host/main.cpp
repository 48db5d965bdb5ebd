// halvex-max: the stand-in host. It plays 3ds Max for one export: loads a
// scene file into the substitute scene, loads the exporter plug-in, makes
// its class and calls DoExport as the export dialog would, and reports the
// outcome through its exit status.
#include "host/BatchRun.h"
#include "host/CProgress.h"
#include "display/CVirtualDisplay.h"
#include "display/CWindowPresser.h"
#include "host/ExportCheck.h"
#include "host/ExportReport.h"
#include "display/GLPreload.h"
#include "host/HostOptions.h"
#include "host/HostSettings.h"
#include "host/ImportGuard.h"
#include "host/ObjectLayout.h"
#include "host/ProcessStart.h"
#include "import/SceneImport.h"
#include "rig/SceneListing.h"
#include "rig/SceneSize.h"
#include "host/TextureList.h"
#include "host/Preview.h"

#include "model/ExportModes.h"
#include "io/Utf8.h"
#include "reader/ReadInput.h"

#include "SubstituteScene.h"
#include "max.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <utf8.h>

namespace fs = std::filesystem;

namespace
{

using namespace halvex;

// Reports why an export did not happen: one line on standard error, and the
// reason in the export's result.
int fail(SExportResult& result, int status, const std::string& message)
{
	CProgress::stopActive();
	std::fprintf(stderr, "halvex-max: %s\n", message.c_str());
	result.Exit = status;
	result.Reason = message;
	return status;
}

// UTF-8 to wide text; malformed sequences become U+FFFD.
std::wstring widen(const std::string& s)
{
	return irr::fromUtf8(s);
}

// The maxroot the build prepares beside bin/, where this program lives.
std::string defaultRoot()
{
	std::error_code ec;
	const fs::path self = fs::read_symlink("/proc/self/exe", ec);
	if (ec)
		return "maxroot";
	return (self.parent_path().parent_path() / "maxroot").string();
}

// The files an export to `output` may write: its base name (up to the first
// point of the file name, as the core splits it) with each extension the
// core writes.
std::vector<fs::path> exportFiles(const fs::path& output)
{
	const std::string name = output.filename().string();
	const std::string base = name.substr(0, name.find('.'));
	std::vector<fs::path> files;
	for (const char* ext : {".amb", ".ant", ".bnc", ".des", ".gmb", ".gmc", ".log", ".skc"})
		files.push_back(output.parent_path() / (base + ext));
	return files;
}

fs::path logOf(const fs::path& output)
{
	const std::string name = output.filename().string();
	return output.parent_path() / (name.substr(0, name.find('.')) + ".log");
}

// What tells a rewritten file from an untouched one.
struct SFileStamp
{
	bool Exists = false;
	dev_t Device = 0;
	ino_t Inode = 0;
	off_t Size = 0;
	struct timespec Modified = {0, 0};
	struct timespec Changed = {0, 0};

	bool operator==(const SFileStamp& o) const
	{
		return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size
			&& Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec
			&& Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
	}
};

std::map<fs::path, SFileStamp> stampFiles(const std::vector<fs::path>& files)
{
	std::map<fs::path, SFileStamp> stamps;
	for (const fs::path& file : files)
	{
		struct stat st;
		SFileStamp& stamp = stamps[file];
		if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
			continue;
		stamp.Exists = true;
		stamp.Device = st.st_dev;
		stamp.Inode = st.st_ino;
		stamp.Size = st.st_size;
		stamp.Modified = st.st_mtim;
		stamp.Changed = st.st_ctim;
	}
	return stamps;
}

std::string readText(const fs::path& path)
{
	std::FILE* f = std::fopen(path.c_str(), "rb");
	std::string text;
	if (!f)
		return text;
	char buffer[65536];
	for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
		text.append(buffer, n);
	std::fclose(f);
	return text;
}

// Warnings worth a script's attention, from what the export wrote.
void collectWarnings(SExportResult& result, const SSettings& before, const SSettings& after,
	const fs::path& output)
{
	if (result.Format == FormatNames[FormatSkin] && before.MergeAction && !after.MergeAction)
		result.Warnings.push_back("no usable action.amb in " + output.parent_path().string()
			+ ": the animation was written alone and merging is now off");
	if (result.Log.empty())
		return;
	const std::string log = readText(result.Log);
	int missing = 0;
	for (size_t at = log.find(" ---> not found."); at != std::string::npos; at = log.find(" ---> not found.", at + 1))
		++missing;
	if (missing > 0)
		result.Warnings.push_back(std::to_string(missing) + " of the 36 Meteor bones are not in the scene"
			" (see the log)");
}

// A Meteor export (coordinate system 3 or 4) of a skeleton left as it is
// whose names are not all the game's: the slots it lacks, on stderr.
void warnLackingSlots(SExportResult& result, const SSettings& saved, const SCharacterReport& character)
{
	const std::string lacking = lackingSlots(character);
	// Geometry has no skeleton for the game to look bones up in.
	if (lacking.empty() || saved.ExportType != FormatSkin
		|| (saved.CoordType != CoordZenthra && saved.CoordType != CoordMeteor))
		return;
	const std::string warning = "warning: the Meteor skeleton lacks " + lacking
		+ "; the game finds no bone there (see halvex-max --list SCENE and --rig)";
	std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
	result.Warnings.push_back(warning);
}

// What the engine and the graphics driver print while an export runs (the
// engine's banner, the driver's notes): on standard error with `verbose`,
// kept aside otherwise and shown only when the export did not succeed.
// Standard output carries this program's report only, either way.
class CEngineOutput
{
public:
	explicit CEngineOutput(bool verbose) : Verbose(verbose)
	{
		std::fflush(stdout);
		std::fflush(stderr);
		SavedOut = dup(STDOUT_FILENO);
		SavedErr = dup(STDERR_FILENO);
		if (!Verbose)
		{
			Aside = open(fs::temp_directory_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
			if (Aside < 0)
				Aside = open("/dev/null", O_WRONLY | O_CLOEXEC);
		}
		// The progress line still reaches the terminal.
		CProgress::drawOn(SavedErr);
		dup2(Aside >= 0 ? Aside : STDERR_FILENO, STDOUT_FILENO);
		if (Aside >= 0)
			dup2(Aside, STDERR_FILENO);
	}
	~CEngineOutput() { end(true); }

	void end(bool succeeded)
	{
		if (SavedOut < 0 && SavedErr < 0)
			return;
		std::fflush(stdout);
		std::fflush(stderr);
		CProgress::drawOn(STDERR_FILENO);
		if (SavedOut >= 0)
			dup2(SavedOut, STDOUT_FILENO), close(SavedOut);
		if (SavedErr >= 0)
			dup2(SavedErr, STDERR_FILENO), close(SavedErr);
		SavedOut = SavedErr = -1;
		if (Aside < 0)
			return;
		if (!succeeded && lseek(Aside, 0, SEEK_SET) == 0)
		{
			char buffer[4096];
			for (ssize_t n; (n = read(Aside, buffer, sizeof buffer)) > 0;)
				if (write(STDERR_FILENO, buffer, static_cast<size_t>(n)) < 0)
					break;
		}
		close(Aside);
		Aside = -1;
	}

private:
	bool Verbose;
	int SavedOut = -1, SavedErr = -1, Aside = -1;
};

// "; did you mean "X"?" for a node name that is a slip of one in the scene.
std::string didYouMeanNode(const maxsub::Scene& scene, const std::string& name)
{
	std::vector<std::string> names;
	for (const auto& node : scene.nodes())
		if (!node->removed())
			names.push_back(halvex::utf8(node->name()));
	const std::string near = nearestOf(name, names);
	return near.empty() ? std::string() : "; did you mean \"" + near + "\"?";
}

// A character export's selection holds a skinned mesh. False with a
// reason that names the skinned meshes to select.
bool selectionHasSkin(const maxsub::Scene& scene, std::string& error)
{
	std::string selected, candidates;
	bool found = false;
	for (const auto& node : scene.nodes())
	{
		if (node->removed())
			continue;
		const bool skinned = node->kind() == maxsub::Kind::Mesh
			&& const_cast<maxsub::Node&>(*node).mesh().IsObjectSkinned();
		if (node->selected())
		{
			selected += (selected.empty() ? "" : ", ") + halvex::utf8(node->name());
			found = found || skinned;
		}
		else if (skinned)
			candidates += (candidates.empty() ? "" : ", ") + halvex::utf8(node->name());
	}
	if (found)
		return true;
	error = "--select " + selected + " selects no skinned mesh, which a character export needs"
		+ (candidates.empty() ? std::string(" (the scene has none)") : "; select one of: " + candidates);
	return false;
}

// The bones the summary line counts: mapped onto the game's skeleton, made
// for it and taken out; for a skeleton left as it is, the game's names it
// has already.
void summariseBones(const SCharacterReport& character, SExportResult& result)
{
	if (character.Bones.empty())
		return;
	const SRigMapping& m = character.Mapping;
	if (!m.Apply)
	{
		result.BonesMapped = RigSlotCount - static_cast<int>(absentMeteorSlots(character.Bones).size());
		result.BonesMade = result.BonesRemoved = 0;
		return;
	}
	result.BonesMapped = static_cast<int>(std::count_if(m.SlotBone.begin(), m.SlotBone.end(), [](int b) { return b >= 0; }));
	result.BonesMade = static_cast<int>(std::count(m.Created.begin(), m.Created.end(), true));
	result.BonesRemoved = static_cast<int>(m.Removed.size());
}

// A batch worker's report, into the file its batch named: made new, never
// through a link or over another file.
void writeWorkerReport(const std::string& path, const std::string& text)
{
	const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	bool written = fd >= 0;
	for (size_t at = 0; written && at < text.size();)
	{
		const ssize_t n = write(fd, text.data() + at, text.size() - at);
		written = n > 0;
		at += written ? static_cast<size_t>(n) : 0;
	}
	if (fd >= 0 && close(fd) != 0)
		written = false;
	if (!written)
		std::fprintf(stderr, "halvex-max: cannot write the report %s: %s\n", path.c_str(), std::strerror(errno));
}

// A name as a message can show it: bytes that are not UTF-8 as \xHH.
std::string visibleName(const std::string& name)
{
	std::string out;
	for (auto it = name.begin(); it != name.end();)
	{
		auto next = it;
		if (::utf8::internal::validate_next(next, name.end()) == ::utf8::internal::UTF8_OK)
		{
			out.append(it, next);
			it = next;
			continue;
		}
		char hex[8];
		std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(*it));
		out += hex;
		++it;
	}
	return out;
}

// OUTPUT names a file the export may make or replace: a name in UTF-8 (the
// name the files get is the one asked for), with a base name before its
// first point, in a folder, and no device, pipe or folder.
bool checkOutputName(const std::string& given, std::string& error)
{
	if (!::utf8::is_valid(given.begin(), given.end()))
	{
		error = visibleName(given) + ": the name is not valid UTF-8; the exported files would get another"
			" name (rename it in UTF-8)";
		return false;
	}
	std::error_code ec;
	const fs::path output = fs::absolute(given, ec);
	if (ec || output.filename().empty() || given.back() == '/')
	{
		error = given + ": not a file name";
		return false;
	}
	const std::string name = output.filename().string();
	if (name.find('.') == 0 || name == "..")
	{
		error = given + ": the file name has no base name before its first point (the exported files are"
			" named BASE.skc, BASE.log, ...)";
		return false;
	}
	struct stat st;
	if (stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
	{
		error = given + (S_ISDIR(st.st_mode) ? ": is a directory" : ": not a regular file")
			+ "; OUTPUT names a file to write (BASE.skc, BASE.gmc, ...)";
		return false;
	}
	return true;
}

int failImport(SExportResult& result, const SHostOptions& options, std::string error)
{
	if (error.empty())
		error = "not a scene file Assimp can read";
	return fail(result, ExitUsage, error.compare(0, options.Scene.size(), options.Scene) == 0
		? error : options.Scene + ": " + error);
}

// --fit-skeleton's game skeleton, read; the game's size for --scale game is
// then the fitted skeleton's, measured as the fitting measures the
// character. True without fitting.
bool readFitSkeleton(SHostOptions& options, halvex::SGameSkeleton& game, std::string& error)
{
	if (options.Fit.Skeleton.empty())
		return true;
	if (!halvex::readGameSkeleton(options.Fit.Skeleton, game, error))
	{
		error = "--fit-skeleton: " + error;
		return false;
	}
	options.Rig.GameHeight = (float)halvex::fittedRootHeight(game);
	options.Rig.HeightOverBase = true;
	return true;
}

// A fitted character starts from the pose its meshes were bound in; any
// other from its static frame, where its skeleton is exported (the one the
// window opens with).
SImportOptions characterImport(const SHostOptions& options, int staticFrame = 0)
{
	SImportOptions import = options.Import;
	import.PoseSkins = options.Fit.Skeleton.empty();
	import.PoseFrame = staticFrame;
	return import;
}

// The rig an export applies: geometry of separate objects keeps the scene's
// own nodes (a mapping would add the game skeleton's dummies to its
// description), unless --rig or --scale game asks for the character.
SRigOptions exportRig(const SRigOptions& rig, bool separateObjects)
{
	SRigOptions out = rig;
	if (separateObjects && rig.Rig.Mode == ERigMode::Auto && !rig.GameScale)
		out.Rig.Mode = ERigMode::None;
	return out;
}

// A character export the game cannot load: no root "b", or no skinned
// vertex weighted to a bone of the game's skeleton. Empty when usable.
std::string unusableCharacter(const maxsub::Scene& scene, const SCharacterReport& character)
{
	const std::string next = MappingNextStep;
	const int missing = (int)character.Mapping.Missing.size();
	const std::string slots = missing > 0 ? " (" + std::to_string(missing) + " game slots unmapped)" : "";
	if (!scene.findNode(std::wstring(L"b")))
		return "the skeleton has no root bone \"b\" the game can load" + slots + ": " + next;
	bool skinned = false;
	for (const auto& n : scene.nodes())
	{
		if (n->removed() || n->kind() != maxsub::Kind::Mesh || !n->mesh().IsObjectSkinned())
			continue;
		skinned = true;
		IGameSkin* skin = n->mesh().GetIGameSkin();
		for (int v = 0; v < skin->GetNumOfSkinnedVerts(); ++v)
			for (int k = 0; k < skin->GetNumberOfBones(v); ++k)
			{
				const maxsub::Node* bone = scene.findNode(skin->GetBoneID(v, k));
				const int slot = bone ? rigSlotOf(halvex::utf8(bone->name())) : -1;
				if (slot >= 0 && slot < RigBoneSlotCount && skin->GetWeight(v, k) > 0.f)
					return std::string();
			}
	}
	if (!skinned)
		return std::string();
	return "the skin is weighted to no bone of the game's skeleton" + slots + ": " + next;
}

// The scene the command line names, as an input: a regular file of bounded
// size that this program may read. False with the reason, naming the file.
bool sceneReadable(const std::string& scene, std::string& error)
{
	std::string reason;
	if (irr::reader::checkInputFile(scene, irr::reader::MaxSceneFileBytes, reason))
		return true;
	std::error_code ec;
	if (!fs::exists(scene, ec))
		error = scene + ": no such file";
	else if (fs::is_directory(scene, ec))
		error = scene + ": is a directory, not a scene file";
	else
		error = scene + ": cannot read: " + reason;
	return false;
}

// --list's text, written to `out` as it is made.
int writeListing(const SHostOptions& given, std::string& out, SExportResult& result)
{
	std::string error;
	SHostOptions options = given;
	if (!sceneReadable(options.Scene, error))
		return fail(result, ExitUsage, error);
	halvex::SGameSkeleton game;
	if (!readFitSkeleton(options, game, error))
		return fail(result, ExitUsage, error);
	std::unique_ptr<maxsub::Scene> scene = importScene(options.Scene, options.Import, error);
	if (!scene)
		return failImport(result, options, error);
	SCharacterReport report;
	if (!mapCharacter(*scene, options.Rig, report, error))
		return failImport(result, options, error);
	const auto line = [&out](const std::string& text) { out += text + "\n"; };
	// The game's size: --scale F, or what --scale game works out for the
	// character the mapping makes.
	double scale = options.Import.Scale;
	if (options.Rig.GameScale)
	{
		SCharacterReport character;
		if (importCharacter(options.Scene, characterImport(options), options.Rig, character, error))
			scale = character.Scale;
	}
	const SSceneListing listing = makeListing(options.Scene, *scene, options.Import, scale);
	if (options.Json)
	{
		out = listingJson(listing, options.Rig, report);
		result.Exit = ExitExported;
		return ExitExported;
	}
	{
		// The listing writes to a stream; it is kept until the whole of it
		// is made.
		char* text = nullptr;
		size_t size = 0;
		std::FILE* stream = open_memstream(&text, &size);
		if (!stream)
			return fail(result, ExitFailed, std::string("cannot make the listing: ") + std::strerror(errno));
		printListing(stream, options.Scene, *scene, options.Import, options.Rig, report);
		printListingExtras(stream, listing);
		std::fclose(stream);
		out.append(text, size);
		std::free(text);
	}
	if (!options.RigTemplate.empty())
	{
		std::string reason;
		if (!commitBytes(options.RigTemplate, rigTemplate(report.Bones, report.Mapping, options.Scene), &reason))
			return fail(result, ExitFailed, options.RigTemplate + ": cannot write the mapping template: " + reason);
		line("\nMapping template written to " + options.RigTemplate + ": edit it, then export with --rig "
			+ options.RigTemplate);
	}
	if (options.SeparateObjects)
	{
		line("\nGeometry objects (--objects separate):");
		for (const std::string& object : objectLayoutLines(sceneObjectLayout(*scene)))
			line("  " + object);
	}
	if (!options.Fit.Skeleton.empty())
	{
		line("\nFitting (--fit-skeleton):");
		SCharacterReport character;
		scene = importCharacter(options.Scene, characterImport(options), options.Rig, character, error);
		if (!scene)
			return failImport(result, options, error);
		halvex::SFitReport fitted;
		if (!character.Refusal.empty())
			line("  none: the skeleton cannot be made into the game's");
		else if (!halvex::fitScene(*scene, game, options.Fit.Proportions, fitted, error))
			line("  none: " + error);
		else
			for (const std::string& fit : halvex::fitReportLines(fitted, true))
				line("  " + fit);
	}
	result.Exit = ExitExported;
	return ExitExported;
}

// --list: the scene as imported and the mapping --rig would give; with
// --fit-skeleton, the fitting of the mapped character. It runs contained
// as an export does: an importer that crashes or hangs on a damaged scene
// is refused with exit status 2, and the listing is printed only whole.
int listScene(const SHostOptions& options, SExportResult& result)
{
	const int status = runContained(options.Scene, options.ImportTimeout, [&options](SExportResult& r) {
		r.Scene = options.Scene;
		std::string listing;
		const int listed = writeListing(options, listing, r);
		// Every import is done: the rest is this program's own.
		halvex::importFinished();
		if (listed == ExitExported)
		{
			std::fputs(listing.c_str(), stdout);
			std::fflush(stdout);
		}
		return listed;
	}, result);
	if (halvex::interruption())
	{
		std::fprintf(stderr, "halvex-max: %s\n", result.Reason.c_str());
		halvex::endByInterruption();
	}
	return status;
}

// The exporter plug-in, loaded as 3ds Max loads plug-ins.
class CPlugin
{
public:
	~CPlugin()
	{
		if (Module)
		{
			if (Shutdown)
				Shutdown();
			FreeLibrary(Module);
		}
	}

	bool load(const std::string& path, std::string& error)
	{
		std::error_code ec;
		if (!fs::is_regular_file(path, ec))
		{
			error = path + ": plug-in not found";
			return false;
		}
		Module = LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
		if (!Module)
		{
			error = path + ": cannot load the plug-in: " + GetLastLoaderError();
			return false;
		}
		auto version = reinterpret_cast<ULONG (*)()>(GetProcAddress(Module, "LibVersion"));
		auto initialize = reinterpret_cast<int (*)()>(GetProcAddress(Module, "LibInitialize"));
		auto classDesc = reinterpret_cast<ClassDesc* (*)(int)>(GetProcAddress(Module, "LibClassDesc"));
		Shutdown = reinterpret_cast<int (*)()>(GetProcAddress(Module, "LibShutdown"));
		if (!version || !classDesc)
		{
			error = path + ": not a 3ds Max plug-in (LibVersion or LibClassDesc missing)";
			return false;
		}
		if (version() != VERSION_3DSMAX)
		{
			error = path + ": plug-in built for another 3ds Max version";
			return false;
		}
		if (initialize && !initialize())
		{
			error = path + ": the plug-in refused to initialise";
			return false;
		}
		Desc = classDesc(0);
		if (!Desc || Desc->SuperClassID() != SCENE_EXPORT_CLASS_ID)
		{
			error = path + ": the plug-in offers no scene exporter";
			return false;
		}
		return true;
	}

	SceneExport* createExporter() const { return static_cast<SceneExport*>(Desc->Create(FALSE)); }

private:
	HMODULE Module = nullptr;
	int (*Shutdown)() = nullptr;
	ClassDesc* Desc = nullptr;
};

// The settings file the window of this export opens with: the root's (or
// --settings), with the command line's window options applied. Empty when
// there is none to give.
bool settingsForWindow(const SHostOptions& options, const fs::path& root, std::string& bytes,
	SExportResult& result)
{
	const fs::path source = options.Window.SettingsFile.empty()
		? root / "plugins" / "HalvexExporter.xml" : fs::path(options.Window.SettingsFile);
	std::error_code ec;
	if (!options.Window.SettingsFile.empty())
	{
		if (!fs::exists(source, ec))
			return fail(result, ExitUsage, source.string() + ": no such settings file"), false;
		if (!fs::is_regular_file(source, ec) || access(source.c_str(), R_OK) != 0)
			return fail(result, ExitUsage, source.string() + ": cannot read the settings file"), false;
	}
	// An unattended run writes the same files whatever an earlier run saved:
	// it starts from the project's defaults for OUTPUT's format.
	if (isUnattended(options) && options.Window.SettingsFile.empty())
	{
		// A malformed file is still kept aside before the export's save
		// replaces it.
		std::string problem;
		readSettingsFile(source, true, problem);
		if (!problem.empty())
		{
			std::fprintf(stderr, "halvex-max: warning: %s\n", problem.c_str());
			result.Warnings.push_back(problem);
		}
		SSettings settings = unattendedSettings(options.Window.ExportType.value_or(FormatSkin));
		applyWindowOptions(options.Window, settings);
		bytes = formatSettings(settings);
		return true;
	}
	// The core checks its settings file too; the host checks the one it
	// hands over, since a file it rewrites with the command line's options
	// would otherwise replace a broken one silently.
	std::string problem;
	bytes = readSettingsFile(source, options.Window.SettingsFile.empty(), problem);
	if (!bytes.empty())
	{
		const std::string used = savedValuesUsed(readSettings(bytes), options.Window);
		if (!used.empty())
			std::fprintf(stderr, "halvex-max: %s %s from %s\n", isUnattended(options) ? "exporting with"
				: "the options window opens with", used.c_str(), source.c_str());
	}
	if (!problem.empty())
	{
		std::fprintf(stderr, "halvex-max: warning: %s\n", problem.c_str());
		result.Warnings.push_back(problem);
	}
	if (setsWindowOptions(options.Window))
	{
		SSettings settings = readSettings(bytes);
		applyWindowOptions(options.Window, settings);
		bytes = formatSettings(settings);
	}
	return true;
}

// An export that ran but did not write every file of its format: one line
// a reason on standard error, each naming the log that holds it.
int exportFailed(SExportResult& result, const fs::path& output, const std::vector<std::string>& failures)
{
	const std::string log = result.Log.empty() ? std::string("no log was written") : "see " + result.Log;
	std::string reasons;
	for (const std::string& failure : failures)
	{
		std::fprintf(stderr, "halvex-max: %s: export failed: %s (%s)\n", output.string().c_str(),
			failure.c_str(), log.c_str());
		reasons += (reasons.empty() ? "" : "; ") + failure;
	}
	result.Exit = ExitFailed;
	result.Reason = reasons;
	return ExitFailed;
}

// A settings file the core found malformed was kept aside in the private
// root; the user's root keeps it too, beside the settings the export saves.
void keepBrokenSettings(const CPrivateRoot& privateRoot, const std::string& root, SExportResult& result)
{
	const fs::path aside = privateRoot.settingsPath().string() + ".bad";
	std::error_code ec;
	if (!fs::is_regular_file(aside, ec))
		return;
	const fs::path target = fs::path(root) / "plugins" / "HalvexExporter.xml.bad";
	if (!replaceFile(aside, target))
		result.Warnings.push_back("cannot keep the malformed settings as " + target.string());
}

struct SRunContext
{
	// A batch's exports never save into the root's settings file.
	bool SaveSettings = true;
	// Where the export's private root is made (the temporary directory when
	// empty).
	fs::path RootParent;
};

int exportOne(const SHostOptions& given, const SRunContext& context, SExportResult& result)
{
	SHostOptions options = given;
	result.Scene = options.Scene;
	result.Output = options.Output;
	if (options.Window.ExportType)
		result.Format = FormatNames[*options.Window.ExportType];
	std::string error;

	const std::string root = options.Root.empty() ? defaultRoot() : options.Root;
	const std::string pluginPath = (fs::path(root) / "plugins" / "HalvexExporter-64.dle").string();
	std::error_code ec;
	if (!fs::is_regular_file(pluginPath, ec))
		return fail(result, ExitUsage, pluginPath + ": plug-in not found (check --root"
			+ std::string(options.Root.empty() ? "; halvex-max finds maxroot/ beside its own bin/ folder: run it where"
				" the build or cmake --install put it" : "") + ")");

	std::string settingsBytes;
	if (!settingsForWindow(options, root, settingsBytes, result))
		return result.Exit;
	// A fitted character's bind pose stands before its first frame: this
	// export's window opens on frame -1, while the settings it saves keep
	// the user's own static frame for the exports to come.
	const bool fitStartFrame = !options.Fit.Skeleton.empty() && !options.Window.StartFrame;
	SSettings opening = readSettings(settingsBytes);
	const int userStartFrame = opening.StartFrame;
	if (fitStartFrame)
	{
		opening.StartFrame = -1;
		settingsBytes = formatSettings(opening);
	}
	result.Format = opening.ExportType >= 0 && opening.ExportType < FormatCount
		? FormatNames[opening.ExportType] : "";
	// No window to change them in: a settings file's axes the format cannot
	// use end the run before anything is read.
	if (isUnattended(options) && !coordFitsFormat(opening.ExportType, opening.CoordType, error))
		return fail(result, ExitUsage, (options.Window.SettingsFile.empty() ? std::string("the settings")
			: options.Window.SettingsFile) + ": " + error);

	// The scene first: an unreadable scene must leave nothing beside OUTPUT.
	if (!sceneReadable(options.Scene, error))
		return fail(result, ExitUsage, error);
	if (!checkOutputName(options.Output, error))
		return fail(result, ExitUsage, error);
	halvex::SGameSkeleton gameSkeleton;
	if (!readFitSkeleton(options, gameSkeleton, error))
		return fail(result, ExitUsage, error);
	// An export without prompts opens no window: it needs no display, no X
	// server and no OpenGL. A pressed window without a display starts its
	// own X server while the scene is read; it takes about as long.
	const bool withWindow = !options.SuppressPrompts;
	halvex::CVirtualDisplay virtualDisplay;
	const char* display = std::getenv("DISPLAY");
	const bool needDisplay = withWindow && (!display || !*display);
	halvex::CGLPreload glPreload;
	if (needDisplay && options.Press != halvex::EPress::Wait)
	{
		virtualDisplay.launch();
		glPreload.start();
	}
	CProgress progress(CProgress::terminal());
	progress.phase("reading " + options.Scene);
	SCharacterReport character;
	SImportOptions import = characterImport(options, opening.StartFrame);
	import.MediaParent = context.RootParent.string();
	long takeFrames = -1;
	import.TakeFrames = &takeFrames;
	// A Meteor character: the game loads it on its own skeleton and ground.
	const bool gameCharacter = opening.ExportType == FormatSkin && opening.CoordType == CoordMeteor;
	SRigOptions rig = exportRig(options.Rig, options.SeparateObjects && opening.ExportType != FormatSkin);
	rig.Ground = gameCharacter;
	std::unique_ptr<maxsub::Scene> scene = importCharacter(options.Scene, import, rig, character, error);
	halvex::importFinished();
	if (!scene)
		return failImport(result, options, error);
	if (!character.Refusal.empty())
	{
		// Nothing is written for a skeleton that cannot become the game's.
		for (size_t i = 0; i + 1 < character.Refusal.size(); ++i)
			std::fprintf(stderr, "halvex-max: %s\n", character.Refusal[i].c_str());
		return fail(result, ExitFailed, character.Refusal.back());
	}
	if (options.Import.HasRange && takeFrames >= 0 && options.Import.RangeEnd > takeFrames)
	{
		const std::string warning = "warning: --range " + std::to_string(options.Import.RangeStart) + " "
			+ std::to_string(options.Import.RangeEnd) + " runs past the take's last frame " + std::to_string(takeFrames)
			+ ": frames " + std::to_string(std::max<long>(takeFrames + 1, options.Import.RangeStart)) + " to "
			+ std::to_string(options.Import.RangeEnd) + " hold the last pose";
		std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
		result.Warnings.push_back(warning);
	}
	if (gameCharacter)
	{
		const std::string unusable = unusableCharacter(*scene, character);
		if (!unusable.empty())
			return fail(result, ExitFailed, unusable);
	}
	// Geometry has no skeleton: what the mapping found wrong with one is no
	// concern of it.
	for (const std::string& warning : character.Warnings)
	{
		if (opening.ExportType != FormatSkin && !options.Rig.GameScale)
			continue;
		std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
		result.Warnings.push_back(warning);
	}

	halvex::CMotionReference motionReference;
	halvex::SExportChecks checks;
	std::string sizeWarning;
	if (gameCharacter)
	{
		result.Scale = character.Scale;
		result.Height = rootHeightOverBase(*scene);
		if (!character.Ground.empty())
		{
			char line[240];
			std::snprintf(line, sizeof line, "Ground: d_base at the origin, on %s (the scene moved by %g %g %g)",
				character.Ground.c_str(), character.GroundShift[0], character.GroundShift[1],
				character.GroundShift[2]);
			checks.Notes.push_back(line);
		}
		if (result.Height > 0.0)
		{
			char line[160];
			std::snprintf(line, sizeof line, "Size: scale %g, the root b %.3f game units above the ground "
				"(the game's characters: %.3f)", result.Scale, result.Height, (double)GameRootHeight);
			checks.Notes.push_back(line);
		}
		const double ratio = result.Height / GameRootHeight;
		if (!options.Rig.GameScale && options.Fit.Skeleton.empty() && result.Height > 0.0
			&& (ratio > 2.0 || ratio < 0.5))
		{
			char warning[240];
			std::snprintf(warning, sizeof warning, "warning: the character's root stands %.3g units above its "
				"ground, the game's characters' 20.264: it will be %.2g times their size in the game; "
				"--scale game makes it theirs", result.Height, ratio);
			sizeWarning = warning;
		}
	}

	DWORD exportOptions = 0;
	for (const std::string& name : options.Select)
	{
		maxsub::Node* node = scene->findNode(widen(name));
		// A bone the mapping renamed answers to its name in the file too.
		for (size_t b = 0; !node && character.Mapping.Apply && b < character.Bones.size(); ++b)
		{
			const int slot = character.Mapping.slotOf((int)b);
			if (slot >= 0 && character.Bones[b].Name == name)
				node = scene->findNode(widen(rigSlotName(slot)));
		}
		if (!node)
			return fail(result, ExitUsage, options.Scene + ": no node named \"" + name + "\" to select"
				+ didYouMeanNode(*scene, name));
		node->select();
		exportOptions |= SCENE_EXPORT_SELECTED;
	}
	if (!options.Select.empty() && opening.ExportType == FormatSkin)
	{
		std::string error;
		if (!selectionHasSkin(*scene, error))
			return fail(result, ExitUsage, options.Scene + ": " + error);
	}
	if (options.SeparateObjects)
		exportOptions |= irr::EXPORT_SEPARATE_OBJECTS;

	// The character as the mapping left it, before any fitting: what a
	// character export must move like, skinned the game's way.
	checks.MotionOptions.Tolerance = options.Tolerance;
	checks.Strict = options.StrictMotion;
	checks.MotionOptions.Fitted = !options.Fit.Skeleton.empty();
	if (opening.ExportType == FormatSkin && !options.Import.HasRange
		&& static_cast<long long>(scene->animRange().End()) - scene->animRange().Start() < scene->ticksPerFrame())
	{
		// A character needs no motion of its own to play the game's: its
		// rest pose becomes an animation of one frame.
		scene->setAnimRange(0, 1);
		const std::string note = "note: the scene has no animation: its rest pose is exported as one frame "
			"(put the game's actions behind it with --merge-action)";
		std::fprintf(stderr, "halvex-max: %s\n", note.c_str());
		checks.Notes.push_back(note);
	}
	{
		const Interval range = scene->animRange();
		const int ticks = scene->ticksPerFrame();
		checks.OwnFrames = ticks > 0 ? (int)((static_cast<long long>(range.End()) - range.Start()) / ticks) : 0;
	}
	if (opening.ExportType == FormatSkin)
	{
		scene->SetStaticFrame(userStartFrame);
		motionReference.capture(*scene, exportOptions & SCENE_EXPORT_SELECTED, checks.OwnFrames, checks.MotionOptions);
		checks.Motion = &motionReference;
	}

	halvex::SFitReport fitted;
	if (!options.Fit.Skeleton.empty())
	{
		if (!halvex::fitScene(*scene, gameSkeleton, options.Fit.Proportions, fitted, error))
			return fail(result, ExitFailed, error);
		std::fprintf(stderr, "halvex-max: %s\n", halvex::fitReportLines(fitted, false).front().c_str());
		for (const std::string& line : halvex::fitReportLines(fitted, true))
			checks.Notes.push_back("Fit: " + line);
		if (fitted.Lift != 0)
		{
			char line[160];
			std::snprintf(line, sizeof line, "Fit: the fitted rest pose moved by %g along the character's up, "
				"to stand on the ground as the scene's rest does", fitted.Lift);
			checks.Notes.push_back(line);
		}
		if (fitted.Animated && given.Window.StartFrame && *given.Window.StartFrame >= 0)
		{
			const std::string warning = "warning: --start-frame " + std::to_string(*given.Window.StartFrame)
				+ " takes the bind pose from the animation, not the fitted skeleton's rest (frame -1)";
			std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
			result.Warnings.push_back(warning);
		}
	}

	if (!options.CopyTextures)
		exportOptions |= irr::EXPORT_NO_TEXTURES;

	// The export dialog hands over a full path; the core splits it into the
	// output directory and the base name.
	const fs::path output = fs::absolute(options.Output, ec);
	if (ec || output.filename().empty())
		return fail(result, ExitUsage, options.Output + ": not a file name");

	if (options.MakeDirs)
	{
		fs::create_directories(output.parent_path(), ec);
		if (ec)
			return fail(result, ExitUsage, "--mkdir: cannot create " + output.parent_path().string() + ": " + ec.message());
	}

	CPlugin plugin;
	if (!plugin.load(pluginPath, error))
		return fail(result, ExitUsage, error);
	std::unique_ptr<SceneExport> exporter(plugin.createExporter());
	if (!exporter)
		return fail(result, ExitUsage, pluginPath + ": the plug-in made no exporter");

	// The export's own root, holding the settings its window opens with.
	CPrivateRoot privateRoot;
	if (!privateRoot.create(root, settingsBytes, error, context.RootParent))
		return fail(result, ExitFailed, error);

	if (needDisplay)
	{
		if (options.Press == halvex::EPress::Wait)
			return fail(result, ExitUsage, "no X display for the options window (set DISPLAY, or use --press for an"
				" unattended run); --press export presses its export button");
		if (!virtualDisplay.start(error))
			return fail(result, ExitUsage, error);
	}

	glPreload.join();
	std::unique_ptr<halvex::CWindowPresser> presser;
	if (withWindow && options.Press != halvex::EPress::Wait)
	{
		presser.reset(new halvex::CWindowPresser(options.Press));
		if (!presser->start(error))
			return fail(result, ExitUsage, error);
	}

	const std::vector<fs::path> candidates = exportFiles(output);
	const auto before = stampFiles(candidates);
	progress.phase(!withWindow ? "exporting" : options.Press == EPress::Wait ? "the options window is open"
		: "pressing the options window");
	progress.watch(candidates, logOf(output));
	maxsub::Host host(widen(privateRoot.path().string()));
	ExpInterface exportInterface;
	int exported = 0;
	{
		// Standard output carries this program's report only; what the engine
		// and the graphics driver print while the export runs goes to standard
		// error with --verbose, and is kept aside otherwise, to be shown only
		// when the export did not succeed.
		CEngineOutput engineOutput(options.Verbose);
		maxsub::ScopedCurrentScene current(*scene, &host);
		// Every set of files is read back and, for a character, checked in
		// motion before it replaces anything.
		halvex::CFilesReadyCheck check(checks);
		exported = exporter->DoExport(widen(output.string()).c_str(), &exportInterface, &host,
			options.SuppressPrompts ? TRUE : FALSE, exportOptions);
		engineOutput.end(exported == 1);
	}
	progress.stop();
	const bool windowSeen = presser && presser->windowSeen();
	if (presser)
		presser->stop();
	exporter.reset();
	// The server ends while the written files are checked.
	virtualDisplay.stopSoon();
	// What the summary line tells: the axes, the scale, the height and what
	// the mapping did to the skeleton.
	result.Coord = opening.CoordType >= 0 && opening.CoordType < CoordCount ? CoordNames[opening.CoordType] : "";
	if (!(result.Scale > 0))
		result.Scale = options.Rig.GameScale ? character.Scale : options.Import.Scale;
	result.ModelHeight = heightInGameUnits(*scene, userStartFrame);
	summariseBones(character, result);
	// The scene has served: reading the written files back below must not
	// hold it in memory as well.
	scene.reset();

	// What this export wrote: the files of its base name that changed.
	const auto after = stampFiles(candidates);
	for (const fs::path& file : candidates)
	{
		const SFileStamp& stamp = after.at(file);
		if (!stamp.Exists || stamp == before.at(file))
			continue;
		result.Files.push_back({file.string(), static_cast<uintmax_t>(stamp.Size)});
		if (file.extension() == ".log")
			result.Log = file.string();
	}

	// What the exporter told the user: warnings, and the reasons an export
	// that ran wrote less than its format's files.
	std::vector<std::string> failures;
	for (const maxsub::Host::Problem& problem : host.problems())
	{
		if (problem.Severity == PROBLEM_ERROR)
			failures.push_back(problem.Text);
		else
		{
			std::fprintf(stderr, "halvex-max: warning: %s\n", problem.Text.c_str());
			result.Warnings.push_back(problem.Text);
		}
	}
	keepBrokenSettings(privateRoot, root, result);

	if (!sizeWarning.empty() && failures.empty())
	{
		std::fprintf(stderr, "halvex-max: %s\n", sizeWarning.c_str());
		result.Warnings.push_back(sizeWarning);
	}
	if (!checks.Warning.empty())
	{
		std::fprintf(stderr, "halvex-max: warning: %s\n", checks.Warning.c_str());
		result.Warnings.push_back(checks.Warning);
	}
	if (checks.MotionResult.Checked)
	{
		result.MotionChecked = true;
		result.MotionWorst = checks.MotionResult.Worst;
		result.MotionShare = checks.MotionResult.share();
		result.MotionFrame = checks.MotionResult.WorstFrame;
	}
	std::string unreadable;
	if (exported == 1 && !checks.Ran && !checkExportedFiles(result, unreadable))
		return fail(result, ExitFailed, unreadable);
	if (exported == 1 && options.SeparateObjects)
		result.Layout = writtenObjectLayout(result);
	const size_t filesBeforeTextures = result.Files.size();
	listWrittenTextures(result, output);
	result.Textures = static_cast<int>(result.Files.size() - filesBeforeTextures);
	if (exported == 1 || (exported == 0 && !failures.empty()))
	{
		// The window saved what it showed; that is the root's settings now,
		// as when the plug-in runs inside 3ds Max.
		SSettings saved = opening;
		if (privateRoot.settingsSaved())
		{
			saved = readSettings(readText(privateRoot.settingsPath()));
			bool rewritten = true;
			if (fitStartFrame && saved.StartFrame == -1)
			{
				saved.StartFrame = userStartFrame;
				std::ofstream out(privateRoot.settingsPath(), std::ios::binary | std::ios::trunc);
				out << formatSettings(saved);
				rewritten = static_cast<bool>(out.flush());
			}
			std::string why = "cannot rewrite " + privateRoot.settingsPath().string();
			if (context.SaveSettings
				&& (!rewritten
					|| !replaceFile(privateRoot.settingsPath(), fs::path(root) / "plugins" / "HalvexExporter.xml", &why)))
			{
				const std::string warning = "cannot save the settings in "
					+ (fs::path(root) / "plugins" / "HalvexExporter.xml").string() + ": " + why;
				std::fprintf(stderr, "halvex-max: warning: %s\n", warning.c_str());
				result.Warnings.push_back(warning);
			}
		}
		result.Format = saved.ExportType >= 0 && saved.ExportType < FormatCount ? FormatNames[saved.ExportType] : "";
		result.Coord = saved.CoordType >= 0 && saved.CoordType < CoordCount ? CoordNames[saved.CoordType] : "";
		collectWarnings(result, opening, saved, output);
		warnLackingSlots(result, saved, character);
		if (!failures.empty())
			return exportFailed(result, output, failures);
		result.Exit = ExitExported;
		return ExitExported;
	}
	if (exported == 2)
	{
		if (presser && !windowSeen)
			return fail(result, ExitCancelled, "the options window did not open (no OpenGL display?); nothing exported");
		return fail(result, ExitCancelled, "export cancelled in the options window; nothing written");
	}
	if (!fs::is_directory(output.parent_path(), ec))
		return fail(result, ExitFailed, output.string() + ": export failed: the directory "
			+ output.parent_path().string() + " does not exist");
	if (!fs::is_regular_file(fs::path(root) / "plugins" / "Ostrel-64.dll", ec))
		return fail(result, ExitFailed, (fs::path(root) / "plugins" / "Ostrel-64.dll").string()
			+ ": export failed: core library not found");
	// The plug-in loads the core and says nothing when it cannot: loading it
	// here tells why.
	const fs::path core = fs::path(root) / "plugins" / "Ostrel-64.dll";
	if (void* library = dlopen(core.c_str(), RTLD_NOW | RTLD_LOCAL))
		dlclose(library);
	else
	{
		const char* why = dlerror();
		return fail(result, ExitFailed, output.string() + ": export failed: the core library cannot be loaded: "
			+ (why ? why : core.string()));
	}
	return fail(result, ExitFailed, output.string() + ": export failed: the export log could not be created"
		" or the core library could not be used");
}

// One export as the command line asks for it, reported on standard output
// (and in --report's file); the exit status. An interrupt ends the program
// by its signal here.
int exportAndReport(const SHostOptions& options)
{
	const auto start = std::chrono::steady_clock::now();
	SExportResult result;
	SRunContext context;
	// A batch's worker: the batch reads its report; the root's settings are
	// the user's, not the batch's.
	context.SaveSettings = options.Report.empty();
	// The scene's importer runs in a child with a time limit: a damaged file
	// that crashes or hangs it is refused like any unreadable scene.
	// The export's private root lies in a folder of this process, which
	// removes it also when an interrupt ends the export half-way.
	// From before the folder is made until the preview is written, a stop
	// signal (a batch's worker may get two: the terminal's and the batch's)
	// is noted, and the program ends by it once nothing of it is left.
	halvex::CStopSignals stopSignals;
	std::error_code ec;
	std::string runFolder = (fs::temp_directory_path(ec) / "halvex-max-run-XXXXXX").string();
	if (!ec && mkdtemp(runFolder.data()))
		context.RootParent = runFolder;
	const int status = runContained(options.Scene, options.ImportTimeout,
		[&options, &context](SExportResult& r) { return exportOne(options, context, r); }, result);
	if (!context.RootParent.empty())
		fs::remove_all(context.RootParent, ec);
	if (options.Preview && status == ExitExported && !halvex::interruption())
		irr::view::writeExportPreview(result);
	if (halvex::interruption())
	{
		std::fprintf(stderr, "halvex-max: %s\n", halvex::interruptionReason().c_str());
		halvex::endByInterruption();
		return status;
	}
	result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	if (!options.Report.empty())
		writeWorkerReport(options.Report, formatReport(result));
	if (options.Json)
		std::fputs(jsonReport({result}, status).c_str(), stdout);
	else
	{
		std::fputs(fileList(result).c_str(), stdout);
		if (status == ExitExported)
			std::printf("%s\n", summaryLine(result).c_str());
	}
	return status;
}

// --json among the arguments before "--", however the rest parsed.
bool asksForJson(int argc, char** argv)
{
	for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
		if (std::strcmp(argv[i], "--json") == 0)
			return true;
	return false;
}

// The JSON report of a run that ended on a usage error: one entry with the
// reason and the scene and output as far as they were read.
std::string jsonUsageError(const SHostOptions& options, const std::string& error)
{
	SExportResult result;
	result.Scene = options.Scene;
	result.Output = options.Output;
	result.Exit = ExitUsage;
	result.Reason = error;
	return jsonReport({result}, ExitUsage);
}

} // namespace

int main(int argc, char** argv)
{
	SHostOptions options;
	std::string error;
	if (!parseHostOptions(argc, argv, options, error))
	{
		std::fprintf(stderr, "halvex-max: %s (see halvex-max --help)\n", error.c_str());
		if (asksForJson(argc, argv))
			std::fputs(jsonUsageError(options, error).c_str(), stdout);
		return ExitUsage;
	}
	if (options.Help)
	{
		std::fputs(hostUsage().c_str(), stdout);
		return ExitExported;
	}
	if (options.Version)
	{
		std::printf("halvex-max %s\n", HALVEX_VERSION);
		return ExitExported;
	}
	if (options.ListMeteorBones)
	{
		for (int slot = 0; slot < RigSlotCount; ++slot)
			std::printf("%s\n", rigSlotName(slot));
		return ExitExported;
	}
	// Everything below reads scenes, which large ones fill memory with; a
	// batch's workers each decide for their own scene.
	if (options.Batch.empty() && halvex::sceneBytes(options.Scene) >= halvex::HugePageSceneBytes)
		halvex::restartWithHugePages(argv);
	if (options.List && options.Batch.empty())
	{
		SExportResult result;
		result.Scene = options.Scene;
		const int status = listScene(options, result);
		// --json answers for a listing that failed too.
		if (options.Json && status != ExitExported)
			std::fputs(jsonReport({result}, status).c_str(), stdout);
		return status;
	}

	if (!options.Batch.empty())
	{
		std::vector<SExportResult> results;
		int status = ExitExported;
		// The exports that run in copies of this process find the plug-in
		// and the core loaded and bound already: each copy spares that.
		if (options.Press == EPress::Wait)
		{
			const fs::path plugins = fs::path(options.Root.empty() ? defaultRoot() : options.Root) / "plugins";
			for (const char* library : {"HalvexExporter-64.dle", "Ostrel-64.dll"})
				dlopen((plugins / library).c_str(), RTLD_NOW | RTLD_LOCAL);
		}
		if (!runBatch(options, results, status, error, exportAndReport))
		{
			std::fprintf(stderr, "halvex-max: %s\n", error.c_str());
			if (options.Json)
				std::fputs(jsonUsageError(options, error).c_str(), stdout);
			return ExitUsage;
		}
		if (halvex::interruption())
		{
			std::fprintf(stderr, "halvex-max: %s\n", halvex::interruptionReason().c_str());
			halvex::endByInterruption();
		}
		if (options.Json)
			std::fputs(jsonReport(results, status).c_str(), stdout);
		else
			std::fputs(summaryTable(results).c_str(), stderr);
		return status;
	}

	return exportAndReport(options);
}
