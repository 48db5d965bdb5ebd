#include "host/ExportRun.h"
#include "host/CProgress.h"
#include "host/ImportGuard.h"
#include "host/ObjectLayout.h"
#include "host/ProcessStart.h"
#include "host/ReadWholeFile.h"
#include "host/TextureList.h"
#include "rig/SceneListing.h"
#include "rig/SceneSize.h"

#include "model/ExportModes.h"
#include "io/StepTimes.h"
#include "io/Utf8.h"
#include "reader/ReadInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utf8.h>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

// The problem the core reports for the game's bones a scene lacks, after
// the count.
const std::string MissingBonesText = " of the 36 Meteor bones are not in the scene (see the log)";

// UTF-8 to wide text; malformed sequences become U+FFFD.
std::wstring widen(const std::string& s)
{
	return irr::fromUtf8(s);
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
bool usableOutputName(const std::string& given, std::string& error)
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

} // namespace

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

namespace
{

// Where an export's private root goes (see makeRunFolder).
fs::path runFolderParent(const std::string& scene)
{
	std::error_code ec;
	const char* tmpdir = std::getenv("TMPDIR");
	struct statvfs room;
	if (!(tmpdir && *tmpdir) && access("/dev/shm", W_OK | X_OK) == 0 && statvfs("/dev/shm", &room) == 0)
	{
		const unsigned long long free = (unsigned long long)room.f_bavail * room.f_frsize;
		const unsigned long long spare = (1ull << 30) + 4 * sceneBytes(scene);
		if (free >= spare)
			return "/dev/shm";
	}
	return fs::temp_directory_path(ec);
}

} // namespace

std::string makeRunFolder(const std::string& scene)
{
	std::string folder = (runFolderParent(scene) / "halvex-max-run-XXXXXX").string();
	return mkdtemp(folder.data()) ? folder : std::string();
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
bool readFitSkeleton(SHostOptions& options, SGameSkeleton& game, std::string& error)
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
SImportOptions characterImport(const SHostOptions& options, int staticFrame)
{
	SImportOptions import = options.Import;
	import.PoseSkins = options.Fit.Skeleton.empty();
	import.PoseFrame = staticFrame;
	return import;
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

int missingBonesIn(const std::string& problem)
{
	const size_t digits = problem.find_first_not_of("0123456789");
	if (digits == 0 || digits == std::string::npos || digits > 9 || problem.compare(digits, std::string::npos,
		MissingBonesText) != 0)
		return 0;
	return std::atoi(problem.substr(0, digits).c_str());
}

bool SFileStamp::operator==(const SFileStamp& o) const
{
	return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size
		&& Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec
		&& Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
}

CPlugin::~CPlugin()
{
	if (Module)
	{
		if (Shutdown)
			Shutdown();
		FreeLibrary(Module);
	}
}

bool CPlugin::load(const std::string& path, std::string& error)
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

SceneExport* CPlugin::createExporter() const
{
	return static_cast<SceneExport*>(Desc->Create(FALSE));
}

CExportRun::CExportRun(const SHostOptions& options, const SRunContext& context, SExportResult& result)
	: Options(options), Context(context), Result(result)
{
	Result.Scene = Options.Scene;
	Result.Output = Options.Output;
	if (Options.Window.ExportType)
		Result.Format = FormatNames[*Options.Window.ExportType];
}

CExportRun::~CExportRun() = default;

int CExportRun::run()
{
	struct SStep
	{
		const char* Name;
		bool (CExportRun::*Run)();
	};
	static const SStep Steps[] = {
		// Refusals that need nothing read: the plug-in, the settings, the
		// scene and the output's name.
		{"findPlugin", &CExportRun::findPlugin},
		{"chooseSettings", &CExportRun::chooseSettings},
		{"checkAxesForFormat", &CExportRun::checkAxesForFormat},
		// The scene first: an unreadable scene must leave nothing beside
		// OUTPUT.
		{"checkScene", &CExportRun::checkScene},
		{"checkOutputName", &CExportRun::checkOutputName},
		{"readFitSkeleton", &CExportRun::readFitSkeleton},
		// The scene as the export sees it, and what the export checks it by.
		{"launchDisplay", &CExportRun::launchDisplay},
		{"importScene", &CExportRun::importScene},
		{"warnRangePastTake", &CExportRun::warnRangePastTake},
		{"checkCharacterUsable", &CExportRun::checkCharacterUsable},
		{"passMappingWarnings", &CExportRun::passMappingWarnings},
		{"measureCharacter", &CExportRun::measureCharacter},
		{"selectNodes", &CExportRun::selectNodes},
		{"prepareMotionCheck", &CExportRun::prepareMotionCheck},
		{"fitCharacter", &CExportRun::fitCharacter},
		// The export as the export dialog runs it.
		{"prepareOutputFolder", &CExportRun::prepareOutputFolder},
		{"loadPlugin", &CExportRun::loadPlugin},
		{"makePrivateRoot", &CExportRun::makePrivateRoot},
		{"startDisplay", &CExportRun::startDisplay},
		{"startPresser", &CExportRun::startPresser},
		{"callPlugin", &CExportRun::callPlugin},
		// What it wrote and said.
		{"collectWrittenFiles", &CExportRun::collectWrittenFiles},
		{"collectProblems", &CExportRun::collectProblems},
		{"collectCheckResults", &CExportRun::collectCheckResults},
		{"checkWrittenFiles", &CExportRun::checkWrittenFiles},
		{"report", &CExportRun::report},
	};
	for (const SStep& step : Steps)
	{
		irr::io::CStepTime timed(step.Name);
		if (!(this->*step.Run)())
			break;
	}
	return Result.Exit;
}

bool CExportRun::findPlugin()
{
	Root = Options.Root.empty() ? defaultRoot() : Options.Root;
	PluginPath = (fs::path(Root) / "plugins" / "HalvexExporter-64.dle").string();
	std::error_code ec;
	if (fs::is_regular_file(PluginPath, ec))
		return true;
	fail(Result, ExitUsage, PluginPath + ": plug-in not found (check --root"
		+ std::string(Options.Root.empty() ? "; halvex-max finds maxroot/ beside its own bin/ folder: run it where"
			" the build or cmake --install put it" : "") + ")");
	return false;
}

bool CExportRun::chooseSettings()
{
	if (!settingsForWindow(Options, Root, SettingsBytes, Result))
		return false;
	// A fitted character's bind pose stands before its first frame: this
	// export's window opens on frame -1, while the settings it saves keep
	// the user's own static frame for the exports to come.
	FitStartFrame = !Options.Fit.Skeleton.empty() && !Options.Window.StartFrame;
	Opening = readSettings(SettingsBytes);
	UserStartFrame = Opening.StartFrame;
	if (FitStartFrame)
	{
		Opening.StartFrame = -1;
		SettingsBytes = formatSettings(Opening);
	}
	Result.Format = Opening.ExportType >= 0 && Opening.ExportType < FormatCount
		? FormatNames[Opening.ExportType] : "";
	return true;
}

bool CExportRun::checkAxesForFormat()
{
	// No window to change them in: a settings file's axes the format cannot
	// use end the run before anything is read.
	if (!isUnattended(Options) || coordFitsFormat(Opening.ExportType, Opening.CoordType, Error))
		return true;
	fail(Result, ExitUsage, (Options.Window.SettingsFile.empty() ? std::string("the settings")
		: Options.Window.SettingsFile) + ": " + Error);
	return false;
}

bool CExportRun::checkScene()
{
	if (sceneReadable(Options.Scene, Error))
		return true;
	fail(Result, ExitUsage, Error);
	return false;
}

bool CExportRun::checkOutputName()
{
	if (usableOutputName(Options.Output, Error))
		return true;
	fail(Result, ExitUsage, Error);
	return false;
}

bool CExportRun::readFitSkeleton()
{
	if (halvex::readFitSkeleton(Options, GameSkeleton, Error))
		return true;
	fail(Result, ExitUsage, Error);
	return false;
}

bool CExportRun::launchDisplay()
{
	// An export without prompts opens no window: it needs no display, no X
	// server and no OpenGL. A pressed window without a display starts its
	// own X server while the scene is read; it takes about as long.
	WithWindow = !Options.SuppressPrompts;
	const char* display = std::getenv("DISPLAY");
	NeedDisplay = WithWindow && (!display || !*display);
	if (NeedDisplay && Options.Press != EPress::Wait)
	{
		VirtualDisplay.launch();
		GLPreload.start();
	}
	return true;
}

bool CExportRun::importScene()
{
	Progress.reset(new CProgress(CProgress::terminal()));
	Progress->phase("reading " + Options.Scene);
	SImportOptions import = characterImport(Options, Opening.StartFrame);
	import.MediaParent = Context.RootParent.string();
	import.TakeFrames = &TakeFrames;
	// A Meteor character: the game loads it on its own skeleton and ground.
	GameCharacter = Opening.ExportType == FormatSkin && Opening.CoordType == CoordMeteor;
	SRigOptions rig = exportRig(Options.Rig, Options.SeparateObjects && Opening.ExportType != FormatSkin);
	rig.Ground = GameCharacter;
	Scene = importCharacter(Options.Scene, import, rig, Character, Error);
	importFinished();
	if (!Scene)
		return failImport(Result, Options, Error), false;
	if (Character.Refusal.empty())
		return true;
	// Nothing is written for a skeleton that cannot become the game's.
	for (size_t i = 0; i + 1 < Character.Refusal.size(); ++i)
		std::fprintf(stderr, "halvex-max: %s\n", Character.Refusal[i].c_str());
	fail(Result, ExitFailed, Character.Refusal.back());
	return false;
}

bool CExportRun::warnRangePastTake()
{
	const SImportOptions& given = Options.Import;
	if (!given.HasRange || TakeFrames < 0 || given.RangeEnd <= TakeFrames)
		return true;
	const std::string warning = "warning: --range " + std::to_string(given.RangeStart) + " "
		+ std::to_string(given.RangeEnd) + " runs past the take's last frame " + std::to_string(TakeFrames)
		+ ": frames " + std::to_string(std::max<long>(TakeFrames + 1, given.RangeStart)) + " to "
		+ std::to_string(given.RangeEnd) + " hold the last pose";
	std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
	Result.Warnings.push_back(warning);
	return true;
}

bool CExportRun::checkCharacterUsable()
{
	if (!GameCharacter)
		return true;
	const std::string unusable = unusableCharacter(*Scene, Character);
	if (unusable.empty())
		return true;
	fail(Result, ExitFailed, unusable);
	return false;
}

bool CExportRun::passMappingWarnings()
{
	// Geometry has no skeleton: what the mapping found wrong with one is no
	// concern of it.
	if (Opening.ExportType != FormatSkin && !Options.Rig.GameScale)
		return true;
	for (const std::string& warning : Character.Warnings)
	{
		std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
		Result.Warnings.push_back(warning);
	}
	return true;
}

bool CExportRun::measureCharacter()
{
	if (!GameCharacter)
		return true;
	Result.Scale = Character.Scale;
	Result.Height = rootHeightOverBase(*Scene);
	if (!Character.Ground.empty())
	{
		char line[240];
		std::snprintf(line, sizeof line, "Ground: d_base at the origin, on %s (the scene moved by %g %g %g)",
			Character.Ground.c_str(), Character.GroundShift[0], Character.GroundShift[1],
			Character.GroundShift[2]);
		Checks.Notes.push_back(line);
	}
	if (Result.Height > 0.0)
	{
		char line[160];
		std::snprintf(line, sizeof line, "Size: scale %g, the root b %.3f game units above the ground "
			"(the game's characters: %.3f)", Result.Scale, Result.Height, (double)GameRootHeight);
		Checks.Notes.push_back(line);
	}
	// A fitted character is measured against the skeleton it is fitted onto.
	const bool fitted = !Options.Fit.Skeleton.empty();
	const double gameHeight = fitted ? (double)Options.Rig.GameHeight : (double)GameRootHeight;
	const double ratio = gameHeight > 0.0 ? Result.Height / gameHeight : 1.0;
	if (!Options.Rig.GameScale && Result.Height > 0.0 && (ratio > 2.0 || ratio < 0.5))
	{
		char warning[320];
		if (fitted)
			std::snprintf(warning, sizeof warning, "warning: the character's root stands %.3g units above its "
				"ground, the fitted skeleton's %.5g: it will be %.2g times its size in the game; "
				"--scale game makes it theirs", Result.Height, gameHeight, ratio);
		else
			std::snprintf(warning, sizeof warning, "warning: the character's root stands %.3g units above its "
				"ground, the game's characters' 20.264: it will be %.2g times their size in the game; "
				"--scale game makes it theirs", Result.Height, ratio);
		SizeWarning = warning;
	}
	return true;
}

bool CExportRun::selectNodes()
{
	for (const std::string& name : Options.Select)
	{
		maxsub::Node* node = Scene->findNode(widen(name));
		// A bone the mapping renamed answers to its name in the file too.
		for (size_t b = 0; !node && Character.Mapping.Apply && b < Character.Bones.size(); ++b)
		{
			const int slot = Character.Mapping.slotOf((int)b);
			if (slot >= 0 && Character.Bones[b].Name == name)
				node = Scene->findNode(widen(rigSlotName(slot)));
		}
		if (!node)
			return fail(Result, ExitUsage, Options.Scene + ": no node named \"" + name + "\" to select"
				+ didYouMeanNode(*Scene, name)), false;
		node->select();
		ExportOptions |= SCENE_EXPORT_SELECTED;
	}
	if (!Options.Select.empty() && Opening.ExportType == FormatSkin && !selectionHasSkin(*Scene, Error))
		return fail(Result, ExitUsage, Options.Scene + ": " + Error), false;
	if (Options.SeparateObjects)
		ExportOptions |= irr::EXPORT_SEPARATE_OBJECTS;
	return true;
}

bool CExportRun::prepareMotionCheck()
{
	// The character as the mapping left it, before any fitting: what a
	// character export must move like, skinned the game's way.
	Checks.MotionOptions.Tolerance = Options.Tolerance;
	Checks.Strict = Options.StrictMotion;
	Checks.MotionOptions.Fitted = !Options.Fit.Skeleton.empty();
	if (Opening.ExportType == FormatSkin && !Options.Import.HasRange
		&& static_cast<long long>(Scene->animRange().End()) - Scene->animRange().Start() < Scene->ticksPerFrame())
	{
		// A character needs no motion of its own to play the game's: its
		// rest pose becomes an animation of one frame.
		Scene->setAnimRange(0, 1);
		const std::string note = "note: the scene has no animation: its rest pose is exported as one frame "
			"(put the game's actions behind it with --merge-action)";
		std::fprintf(stderr, "halvex-max: %s\n", note.c_str());
		Checks.Notes.push_back(note);
	}
	{
		const Interval range = Scene->animRange();
		const int ticks = Scene->ticksPerFrame();
		Checks.OwnFrames = ticks > 0 ? (int)((static_cast<long long>(range.End()) - range.Start()) / ticks) : 0;
	}
	if (Opening.ExportType == FormatSkin)
	{
		Scene->SetStaticFrame(UserStartFrame);
		MotionReference.capture(*Scene, ExportOptions & SCENE_EXPORT_SELECTED, Checks.OwnFrames,
			Checks.MotionOptions);
		Checks.Motion = &MotionReference;
	}
	return true;
}

bool CExportRun::fitCharacter()
{
	if (Options.Fit.Skeleton.empty())
		return true;
	SFitReport fitted;
	if (!fitScene(*Scene, GameSkeleton, Options.Fit.Proportions, fitted, Error))
		return fail(Result, ExitFailed, Error), false;
	std::fprintf(stderr, "halvex-max: %s\n", fitReportLines(fitted, false).front().c_str());
	for (const std::string& line : fitReportLines(fitted, true))
		Checks.Notes.push_back("Fit: " + line);
	const auto& startFrame = Options.Window.StartFrame;
	if (fitted.Animated && startFrame && *startFrame >= 0)
	{
		const std::string warning = "warning: --start-frame " + std::to_string(*startFrame)
			+ " takes the bind pose from the animation, not the fitted skeleton's rest (frame -1)";
		std::fprintf(stderr, "halvex-max: %s\n", warning.c_str());
		Result.Warnings.push_back(warning);
	}
	return true;
}

bool CExportRun::prepareOutputFolder()
{
	if (!Options.CopyTextures)
		ExportOptions |= irr::EXPORT_NO_TEXTURES;
	// The export dialog hands over a full path; the core splits it into the
	// output directory and the base name.
	std::error_code ec;
	Output = fs::absolute(Options.Output, ec);
	if (ec || Output.filename().empty())
		return fail(Result, ExitUsage, Options.Output + ": not a file name"), false;
	if (!Options.MakeDirs)
		return true;
	fs::create_directories(Output.parent_path(), ec);
	if (ec)
		return fail(Result, ExitUsage, "--mkdir: cannot create " + Output.parent_path().string() + ": "
			+ ec.message()), false;
	return true;
}

bool CExportRun::loadPlugin()
{
	if (!Plugin.load(PluginPath, Error))
		return fail(Result, ExitUsage, Error), false;
	Exporter.reset(Plugin.createExporter());
	if (!Exporter)
		return fail(Result, ExitUsage, PluginPath + ": the plug-in made no exporter"), false;
	return true;
}

bool CExportRun::makePrivateRoot()
{
	// The export's own root, holding the settings its window opens with.
	if (!PrivateRoot.create(Root, SettingsBytes, Error, Context.RootParent))
		return fail(Result, ExitFailed, Error), false;
	return true;
}

bool CExportRun::startDisplay()
{
	if (!NeedDisplay)
		return true;
	if (Options.Press == EPress::Wait)
		return fail(Result, ExitUsage, "no X display for the options window (set DISPLAY, or use --press for an"
			" unattended run); --press export presses its export button"), false;
	if (!VirtualDisplay.start(Error))
		return fail(Result, ExitUsage, Error), false;
	return true;
}

bool CExportRun::startPresser()
{
	GLPreload.join();
	if (!WithWindow || Options.Press == EPress::Wait)
		return true;
	Presser.reset(new CWindowPresser(Options.Press));
	if (!Presser->start(Error))
		return fail(Result, ExitUsage, Error), false;
	return true;
}

bool CExportRun::callPlugin()
{
	Candidates = exportFiles(Output);
	Before = stampFiles(Candidates);
	Progress->phase(!WithWindow ? "exporting" : Options.Press == EPress::Wait ? "the options window is open"
		: "pressing the options window");
	Progress->watch(Candidates, logOf(Output));
	MaxHost.reset(new maxsub::Host(widen(PrivateRoot.path().string())));
	ExpInterface exportInterface;
	{
		// Standard output carries this program's report only; what the engine
		// and the graphics driver print while the export runs goes to standard
		// error with --verbose, and is kept aside otherwise, to be shown only
		// when the export did not succeed.
		CEngineOutput engineOutput(Options.Verbose);
		maxsub::ScopedCurrentScene current(*Scene, MaxHost.get());
		// Every set of files is read back and, for a character, checked in
		// motion before it replaces anything.
		CFilesReadyCheck check(Checks);
		Exported = Exporter->DoExport(widen(Output.string()).c_str(), &exportInterface, MaxHost.get(),
			Options.SuppressPrompts ? TRUE : FALSE, ExportOptions);
		engineOutput.end(Exported == 1);
	}
	Progress->stop();
	WindowSeen = Presser && Presser->windowSeen();
	if (Presser)
		Presser->stop();
	Exporter.reset();
	// The server ends while the written files are checked.
	VirtualDisplay.stopSoon();
	// What the summary line tells: the axes, the scale, the height and what
	// the mapping did to the skeleton.
	Result.Coord = Opening.CoordType >= 0 && Opening.CoordType < CoordCount ? CoordNames[Opening.CoordType] : "";
	if (!(Result.Scale > 0))
		Result.Scale = Options.Rig.GameScale ? Character.Scale : Options.Import.Scale;
	Result.ModelHeight = heightInGameUnits(*Scene, UserStartFrame);
	summariseBones(Character, Result);
	// The scene has served: reading the written files back below must not
	// hold it in memory as well.
	Scene.reset();
	return true;
}

bool CExportRun::collectWrittenFiles()
{
	// What this export wrote: the files of its base name that changed.
	const auto after = stampFiles(Candidates);
	for (const fs::path& file : Candidates)
	{
		const SFileStamp& stamp = after.at(file);
		if (!stamp.Exists || stamp == Before.at(file))
			continue;
		Result.Files.push_back({file.string(), static_cast<uintmax_t>(stamp.Size)});
		if (file.extension() == ".log")
			Result.Log = file.string();
	}
	return true;
}

bool CExportRun::collectProblems()
{
	readProblems(MaxHost->problems());
	keepBrokenSettings(PrivateRoot, Root, Result);
	return true;
}

void CExportRun::readProblems(const std::vector<maxsub::Host::Problem>& problems)
{
	// What the exporter told the user: warnings, and the reasons an export
	// that ran wrote less than its format's files.
	for (const maxsub::Host::Problem& problem : problems)
	{
		if (problem.Severity == PROBLEM_ERROR)
			Failures.push_back(problem.Text);
		else if (missingBonesIn(problem.Text) > 0)
			MissingBones = problem.Text;
		else
		{
			std::fprintf(stderr, "halvex-max: warning: %s\n", problem.Text.c_str());
			Result.Warnings.push_back(problem.Text);
		}
	}
}

bool CExportRun::collectCheckResults()
{
	if (!SizeWarning.empty() && Failures.empty())
	{
		std::fprintf(stderr, "halvex-max: %s\n", SizeWarning.c_str());
		Result.Warnings.push_back(SizeWarning);
	}
	if (!Checks.Warning.empty())
	{
		std::fprintf(stderr, "halvex-max: warning: %s\n", Checks.Warning.c_str());
		Result.Warnings.push_back(Checks.Warning);
	}
	if (Checks.MotionResult.Checked)
	{
		Result.MotionChecked = true;
		Result.MotionWorst = Checks.MotionResult.Worst;
		Result.MotionShare = Checks.MotionResult.share();
		Result.MotionFrame = Checks.MotionResult.WorstFrame;
	}
	return true;
}

bool CExportRun::checkWrittenFiles()
{
	std::string unreadable;
	if (Exported == 1 && !Checks.Ran && !checkExportedFiles(Result, unreadable))
		return fail(Result, ExitFailed, unreadable), false;
	if (Exported == 1 && Options.SeparateObjects)
		Result.Layout = writtenObjectLayout(Result);
	const size_t filesBeforeTextures = Result.Files.size();
	listWrittenTextures(Result, Output);
	Result.Textures = static_cast<int>(Result.Files.size() - filesBeforeTextures);
	return true;
}

bool CExportRun::report()
{
	if (Exported == 1 || (Exported == 0 && !Failures.empty()))
		return reportCompleted();
	if (Exported == 2)
		return reportCancelled();
	return explainFailure();
}

bool CExportRun::reportCompleted()
{
	// The window saved what it showed; that is the root's settings now,
	// as when the plug-in runs inside 3ds Max.
	SSettings saved = Opening;
	if (PrivateRoot.settingsSaved())
	{
		saved = readSettings(readWholeFile(PrivateRoot.settingsPath()));
		bool rewritten = true;
		if (FitStartFrame && saved.StartFrame == -1)
		{
			saved.StartFrame = UserStartFrame;
			std::ofstream out(PrivateRoot.settingsPath(), std::ios::binary | std::ios::trunc);
			out << formatSettings(saved);
			rewritten = static_cast<bool>(out.flush());
		}
		const fs::path rootSettings = fs::path(Root) / "plugins" / "HalvexExporter.xml";
		std::string why = "cannot rewrite " + PrivateRoot.settingsPath().string();
		if (Context.SaveSettings && (!rewritten || !replaceFile(PrivateRoot.settingsPath(), rootSettings, &why)))
		{
			const std::string warning = "cannot save the settings in " + rootSettings.string() + ": " + why;
			std::fprintf(stderr, "halvex-max: warning: %s\n", warning.c_str());
			Result.Warnings.push_back(warning);
		}
	}
	Result.Format = saved.ExportType >= 0 && saved.ExportType < FormatCount ? FormatNames[saved.ExportType] : "";
	Result.Coord = saved.CoordType >= 0 && saved.CoordType < CoordCount ? CoordNames[saved.CoordType] : "";
	addExportWarnings(saved);
	warnLackingSlots(Result, saved, Character);
	if (!Failures.empty())
		return exportFailed(Result, Output, Failures), false;
	Result.Exit = ExitExported;
	return true;
}

void CExportRun::addExportWarnings(const SSettings& saved)
{
	if (Result.Format == FormatNames[FormatSkin] && Opening.MergeAction && !saved.MergeAction)
		Result.Warnings.push_back("no usable action.amb in " + Output.parent_path().string()
			+ ": the animation was written alone and merging is now off");
	// The log the warning points to is this export's.
	if (!Result.Log.empty() && !MissingBones.empty())
		Result.Warnings.push_back(MissingBones);
}

bool CExportRun::reportCancelled()
{
	if (Presser && !WindowSeen)
		return fail(Result, ExitCancelled, "the options window did not open (no OpenGL display?); nothing exported"),
			false;
	return fail(Result, ExitCancelled, "export cancelled in the options window; nothing written"), false;
}

bool CExportRun::explainFailure()
{
	std::error_code ec;
	if (!fs::is_directory(Output.parent_path(), ec))
		return fail(Result, ExitFailed, Output.string() + ": export failed: the directory "
			+ Output.parent_path().string() + " does not exist"), false;
	// The plug-in loads the core and says nothing when it cannot: loading it
	// here tells why.
	const fs::path core = fs::path(Root) / "plugins" / "Ostrel-64.dll";
	if (!fs::is_regular_file(core, ec))
		return fail(Result, ExitFailed, core.string() + ": export failed: core library not found"), false;
	if (void* library = dlopen(core.c_str(), RTLD_NOW | RTLD_LOCAL))
		dlclose(library);
	else
	{
		const char* why = dlerror();
		return fail(Result, ExitFailed, Output.string() + ": export failed: the core library cannot be loaded: "
			+ (why ? why : core.string())), false;
	}
	return fail(Result, ExitFailed, Output.string() + ": export failed: the export log could not be created"
		" or the core library could not be used"), false;
}

int exportOne(const SHostOptions& options, const SRunContext& context, SExportResult& result)
{
	return CExportRun(options, context, result).run();
}

} // namespace halvex
