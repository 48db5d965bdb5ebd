// The exporter object: the request, the user's settings, the state of the
// running export and the data model every writer reads.
//
// One object serves one export request: the shell creates it through
// getPluginModule, run shows the options window once, the window starts at
// most one export, and the shell deletes the object. The operations are
// spread over the folders of the pipeline: core (paths, driver, log),
// scene (extraction), meteor (mapping and writers) and ui (window, settings).
#pragma once

#include "io/CommitFile.h"
#include "model/ExportModes.h"
#include "core/IOstrel.h"
#include "io/OutputSink.h"
#include "core/TextureExport.h"
#include "meteor/MeteorOutput.h"
#include "model/ExportModel.h"
#include "scene/Extraction.h"
#include "settings/StoredSettings.h"

namespace irr
{

class COstrel : public IOstrel
{
public:
	// ---- data model (model/ExportModel.h) --------------------------------
	typedef SExportModel::SMaterial SMaterial;
	typedef SExportModel::SVert SVert;
	typedef SExportModel::SFace SFace;
	typedef SExportModel::SFrameKey SFrameKey;
	typedef SExportModel::SBone SBone;

	// How one output of an export ended, for the export's caller.
	enum EOutputOutcome
	{
		EOO_NONE = 0,          // not attempted (no export yet, or no writer chosen)
		EOO_WRITTEN = 1,       // every file in place
		EOO_REFUSED = 2,       // the writer's own rule stopped it; Reason says why
		EOO_COMMIT_FAILED = 3  // rendered, but FailedPath could not be written; Reason is the system's text
	};
	struct SOutputReport
	{
		EOutputOutcome Outcome = EOO_NONE;
		core::stringc Reason;
		io::path FailedPath;
		core::array<io::path> Written;   // files now in place, also before a failure midway
	};

	COstrel();
	virtual ~COstrel();
	COstrel(const COstrel&) = delete;
	COstrel& operator=(const COstrel&) = delete;

	// ---- IOstrel ----------------------------------------------------------
	virtual const c8* getName() const;
	virtual s32 run();                    // ui/run.cpp
	virtual bool exportScene();           // core/exportScene.cpp
	virtual SExportParams* getParams();
	virtual IrrlichtDevice* getDevice();
	virtual void setResult(s32 value);

	// ---- paths (core/COstrel.cpp) -------------------------------------------
	void preparePaths();
	// Splits a file name into directory (with '/' separators, keeping the
	// separator), base name (before the first dot of the file name) and
	// extension (after it). Each output may be null.
	static void splitFileName(const core::stringw& source, core::stringw* dir,
		core::stringw* base, core::stringw* ext);

	// ---- output (core/COstrel.cpp) -------------------------------------------
	// Commits a set of files rendered into it; a failure is logged with the
	// path and reason. The outcome goes to report.
	bool commitOutputs(io::CCommitSet& files, SOutputReport& report);

	// ---- export without prompts (ui/run.cpp) ---------------------------------
	// run when the application suppresses prompts (a script's export): the
	// export runs at once with the settings as loaded, and no device, window
	// or font is made.
	s32 runWithoutPrompts();
	// Whether the settings are read and written: with the window's device,
	// or for an export without prompts (which needs nothing of the engine's
	// library for them); not otherwise.
	bool canKeepSettings() const;

	// ---- window and settings (ui/) ------------------------------------------
	void buildOptionsGUI(gui::IGUIEnvironment* env);
	void readWindowOptions(gui::IGUIEnvironment* env);
	bool loadSettings();
	bool saveSettings();
	// Takes frame numbers beyond MaxFrameNumber and, with `modes`, values
	// outside the window's lists back into range; each change is a settings
	// problem.
	void limitSettings(bool modes);
	void readSettingsAttributes(io::IAttributes* attrs);
	void writeSettingsAttributes(io::IAttributes* attrs);
	// The eight settings fields as the settings file's record, and back.
	SSettings storedSettings() const;
	void takeSettings(const SSettings& settings);

	// ---- scene extraction (the steps; scene/ extracts) -----------------------
	// What extraction works with: the model, the log, the static frame and
	// the space of the vertices, as this export has them.
	SExtraction extraction();
	void exportMaterial(IGameMaterial* material, s32 id);
	void exportNode(IGameNode* node);
	void exportMesh(IGameMesh* mesh);
	void exportBone(IGameNode* node);

	// ---- Meteor skeleton and writers (meteor/ renders, core/export*.cpp commits)
	// Maps the model onto the game's skeleton; the game's bones the scene
	// lacks are logged one a line and counted in one warning to the
	// application.
	void mapMeteorBones();
	bool exportSKC();
	bool exportAMB();
	bool exportANT();
	bool exportGMC();
	bool exportGMB();

	// ---- members, in declared order -----------------------------------------
	SExportParams Params;
	IrrlichtDevice* Device;
	s32 Result;

	// The eight settings fields (their names, defaults and ranges: settings/StoredSettings.h).
	bool MergeAction;
	s32 CoordType;      // an ECoordType, kept as s32: the settings file may hold any value
	s32 ExportType;     // an EExportType, likewise
	s32 StartFrame;
	s32 EndFrame;
	s32 FPS;
	bool UseObjectSpace;
	bool ExportSelected;

	// State of the running export.
	SExportModel Model;
	IGameScene* Scene;
	f32 IGameVersion;
	f32 ExporterVersion;
	io::IOutputSink* LogFile;       // the export log while an export runs, else null

	// The images of the running export.
	STexturePlan Textures;

	// Outcomes of the last export's outputs.
	SOutputReport WriterReport;
	SOutputReport LogReport;
	SOutputReport SettingsReport;

	// What loading the settings found wrong (a malformed file, values out of
	// range); told to the application at once and written into the log of
	// the export.
	core::array<core::stringc> SettingsProblems;

	// Tells the application (Interface::ReportProblem) of a warning or of the
	// reason an export failed; nothing without an application interface.
	void reportProblem(s32 severity, const core::stringc& text);

	// Builds OutputDir + BaseName + ext (a narrow literal widened byte by byte).
	io::path outputPath(const c8* ext) const;

private:
	// ---- what the export's steps share (core/, ui/) ---------------------------
	// The settings the writers read.
	SWriterOptions writerOptions() const;

	// ---- textures (core/exportTextures.cpp) ---------------------------------
	// Finds, reads and names the images the files will name, unless the
	// request asks for none; problems go to the log and the application.
	void prepareTextures();
	// The images, added to a set of files before it is committed.
	u32 textureFileCount() const;
	void addTextureFiles(io::CCommitSet& files);
	// Logs each image the writer's set put in place.
	void logWrittenTextures();

	// ---- what the writers' steps share (core/export*.cpp) --------------------
	// With separate objects: logs the objects, the dummies and what the game
	// needs of a weapon, and refuses (false, WriterReport) when a node's
	// custom properties cannot be written. True otherwise.
	bool checkObjects();
	// Renders the animation into out after reading the action file to
	// merge. A refusal is recorded in WriterReport and applied at once;
	// otherwise the caller applies report once the animation is committed,
	// so that a failed commit changes no setting.
	bool renderAnimation(io::IOutputSink* out, SWriterReport& report);
	// Takes over what a writer wants changed (MergeAction off without a
	// usable action file).
	void applyWriterReport(const SWriterReport& report);
	// Why the last export did not write every file of its format: one
	// English reason a line; empty when it did.
	core::array<core::stringc> exportFailures() const;

	// ---- the steps of exportScene, in the order it takes them ----------------
	// The settings fields take what the window shows, within their ranges;
	// the outcomes of an earlier export are forgotten.
	void takeWindowOptions();
	// Opens the export log beside the output; false (and the application
	// told why) when it cannot be written.
	bool openLog(io::CCommitFile& log);
	void resetModel();
	// What is read (the whole scene or the selection), the static frame,
	// and whether objects are kept apart.
	void beginIGame();
	// The scene's animation range in frames; a range beyond the limit
	// leaves the model without frames.
	long long readAnimationRange();
	void writeLogHeader();
	void applyCoordSystem();
	void writeExportOptions();
	void refuseLongAnimation(long long frames);
	// Materials, nodes, the game's skeleton slots and the images.
	void extractScene();
	// The chosen format's writer, unless the model holds values no file
	// can carry.
	void writeFormat();
	// Closes the log and puts it in place.
	void finishLog(io::CCommitFile& log);
	// The export's result, and a problem for every reason it failed.
	void reportOutcome();
};

} // namespace irr
