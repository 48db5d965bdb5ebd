// One export as the command line asks for it: the scene imported into the
// substitute scene, the character mapped (and fitted), the exporter
// plug-in loaded and called as the export dialog calls it, and the files it
// wrote checked and reported. CExportRun holds what its steps share; run()
// takes them in order and stops at the first that ends the export.
#pragma once

#include "host/ExportCheck.h"
#include "host/ExportReport.h"
#include "host/HostOptions.h"
#include "host/HostSettings.h"
#include "host/MotionCheck.h"
#include "display/CVirtualDisplay.h"
#include "display/CWindowPresser.h"
#include "display/GLPreload.h"
#include "fit/FitSkeleton.h"
#include "import/SceneImport.h"
#include "rig/RigImport.h"

#include "SubstituteScene.h"
#include "max.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace halvex
{

class CProgress;

// Where and how an export runs beside its options.
struct SRunContext
{
	// A batch's exports never save into the root's settings file.
	bool SaveSettings = true;
	// Where the export's private root is made (the temporary directory when
	// empty).
	std::filesystem::path RootParent;
};

// The exporter plug-in, loaded as 3ds Max loads plug-ins.
class CPlugin
{
public:
	CPlugin() = default;
	~CPlugin();
	CPlugin(const CPlugin&) = delete;
	CPlugin& operator=(const CPlugin&) = delete;

	// False with a one-line reason naming `path`.
	bool load(const std::string& path, std::string& error);
	SceneExport* createExporter() const;

private:
	HMODULE Module = nullptr;
	int (*Shutdown)() = nullptr;
	ClassDesc* Desc = nullptr;
};

// What tells a rewritten file from an untouched one.
struct SFileStamp
{
	bool Exists = false;
	dev_t Device = 0;
	ino_t Inode = 0;
	off_t Size = 0;
	struct timespec Modified = {0, 0};
	struct timespec Changed = {0, 0};

	bool operator==(const SFileStamp& o) const;
};

class CExportRun
{
public:
	CExportRun(const SHostOptions& options, const SRunContext& context, SExportResult& result);
	~CExportRun();
	CExportRun(const CExportRun&) = delete;
	CExportRun& operator=(const CExportRun&) = delete;

	// The whole export; its exit status, also in the result.
	int run();

	// The steps, in the order run() takes them. Each is true when the export
	// goes on; false when it ended, with the status and the reason in the
	// result.
	bool findPlugin();
	bool chooseSettings();
	bool checkAxesForFormat();
	bool checkScene();
	bool checkOutputName();
	bool readFitSkeleton();
	bool launchDisplay();
	bool importScene();
	bool warnRangePastTake();
	bool checkCharacterUsable();
	bool passMappingWarnings();
	bool measureCharacter();
	bool selectNodes();
	bool prepareMotionCheck();
	bool fitCharacter();
	bool prepareOutputFolder();
	bool loadPlugin();
	bool makePrivateRoot();
	bool startDisplay();
	bool startPresser();
	bool callPlugin();
	bool collectWrittenFiles();
	bool collectProblems();
	bool collectCheckResults();
	bool checkWrittenFiles();
	bool report();

	// What the exporter told the application: errors become the export's
	// failures; the missing-bones count is kept for the warnings of a
	// completed export; other warnings are shown and kept at once.
	void readProblems(const std::vector<maxsub::Host::Problem>& problems);
	// The warnings of an export that completed, from what it wrote and the
	// settings it saved (`saved`) against those it opened with.
	void addExportWarnings(const SSettings& saved);

	// The settings file the window of this export opens with.
	const std::string& settingsBytes() const { return SettingsBytes; }
	const SSettings& openingSettings() const { return Opening; }
	const std::vector<std::string>& failures() const { return Failures; }

private:
	bool reportCompleted();
	bool reportCancelled();
	bool explainFailure();

	SHostOptions Options;
	const SRunContext& Context;
	SExportResult& Result;
	std::string Error;
	std::string Root;
	std::string PluginPath;
	std::string SettingsBytes;
	// A fitted character's window opens on its bind pose, before frame 0.
	bool FitStartFrame = false;
	SSettings Opening;
	int UserStartFrame = 0;
	SGameSkeleton GameSkeleton;
	bool WithWindow = false;
	CVirtualDisplay VirtualDisplay;
	bool NeedDisplay = false;
	CGLPreload GLPreload;
	std::unique_ptr<CProgress> Progress;
	SCharacterReport Character;
	long TakeFrames = -1;
	bool GameCharacter = false;
	std::unique_ptr<maxsub::Scene> Scene;
	CMotionReference MotionReference;
	SExportChecks Checks;
	std::string SizeWarning;
	DWORD ExportOptions = 0;
	std::filesystem::path Output;
	CPlugin Plugin;
	std::unique_ptr<SceneExport> Exporter;
	CPrivateRoot PrivateRoot;
	std::unique_ptr<CWindowPresser> Presser;
	std::vector<std::filesystem::path> Candidates;
	std::map<std::filesystem::path, SFileStamp> Before;
	std::unique_ptr<maxsub::Host> MaxHost;
	int Exported = 0;
	bool WindowSeen = false;
	std::vector<std::string> Failures;
	// The problem that counts the game's bones the scene lacks; empty when
	// the export reported none.
	std::string MissingBones;
};

// One export: CExportRun's run.
int exportOne(const SHostOptions& options, const SRunContext& context, SExportResult& result);

// Reports why an export or a listing did not happen: one line on standard
// error, and the reason in the result. Returns `status`.
int fail(SExportResult& result, int status, const std::string& message);

// A scene the importer could not read, the reason naming the file.
int failImport(SExportResult& result, const SHostOptions& options, std::string error);

// The maxroot the build prepares beside bin/, where this program lives.
std::string defaultRoot();

// A new folder for an export's private root (and the images a scene file
// embeds), its path; empty when none can be made. It lies in the folder
// TMPDIR names when it is set; else in memory (/dev/shm), where its few
// small files and their syncs cost nothing, when there is such a folder with
// room to spare (a container's may hold only 64 MB) beside the scene's own
// size; else in the system's temporary folder.
std::string makeRunFolder(const std::string& scene);

// The scene the command line names, as an input: a regular file of bounded
// size that this program may read. False with the reason, naming the file.
bool sceneReadable(const std::string& scene, std::string& error);

// --fit-skeleton's game skeleton, read; the game's size for --scale game is
// then the fitted skeleton's, measured as the fitting measures the
// character. True without fitting.
bool readFitSkeleton(SHostOptions& options, SGameSkeleton& game, std::string& error);

// A fitted character starts from the pose its meshes were bound in; any
// other from its static frame, where its skeleton is exported (the one the
// window opens with).
SImportOptions characterImport(const SHostOptions& options, int staticFrame = 0);

// The count in the problem the core reports for the game's bones a scene
// lacks ("N of the 36 Meteor bones are not in the scene (see the log)");
// 0 for any other problem.
int missingBonesIn(const std::string& problem);

} // namespace halvex
