/*
 * Reads back an export's staged files with the model reader, checks them against each other and,
 * for a character, checks its motion against the scene. CFilesReadyCheck registers onFilesReady
 * for the exporter's files-ready notification, so each set of files about to be committed passes
 * through checkStagedFiles. The log lines and any refusal go back to the exporter through
 * callbacks in the notification's data. checkExportedFiles runs the same reading and cross-checks
 * on files already in place; its default checks carry no motion reference, so no motion check
 * runs.
 */
#include "host/ExportCheck.h"

#include "core/FilesReady.h"
#include "reader/MeteorReader.h"

#include "io/StepTimes.h"

#include <cctype>
#include <memory>
#include <vector>

namespace halvex
{

namespace
{

bool isModelFile(const std::string& path)
{
	// Compared without regard to case. A path with no dot, or whose last dot lies in a directory
	// name (as in "out.d/skin"), is no model file.
	static const char* const Extensions[] = { ".skc", ".bnc", ".amb", ".gmc", ".gmb", ".des", ".ant" };
	const std::size_t dot = path.find_last_of('.');
	const std::size_t slash = path.find_last_of('/');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return false;
	std::string extension = path.substr(dot);
	for (char& c : extension)
		c = (char)std::tolower((unsigned char)c);
	for (const char* e : Extensions)
		if (extension == e)
			return true;
	return false;
}

void onFilesReady(void* param, NotifyInfo* info)
{
	SExportChecks& checks = *static_cast<SExportChecks*>(param);
	// Staged and Destinations are parallel arrays of Count entries.
	SFilesReady& ready = *static_cast<SFilesReady*>(info->callParam);
	std::vector<SStagedFile> files;
	for (unsigned i = 0; i < ready.Count; ++i)
		files.push_back({ ready.Staged[i], ready.Destinations[i] });
	std::vector<std::string> log;
	std::string message;
	const bool ok = checkStagedFiles(files, checks, log, message);
	// Log lines are passed on even when the set is refused, so the export log shows what was
	// checked before the failure.
	for (const std::string& line : log)
		ready.log(ready.Exporter, line.c_str());
	if (!ok)
		ready.refuse(ready.Exporter, message.c_str());
}

} // namespace

bool checkStagedFiles(const std::vector<SStagedFile>& staged, SExportChecks& checks,
	std::vector<std::string>& log, std::string& message)
{
	using namespace irr::reader;
	// Ran is set even when a check fails early. The notes move to the front of the log and are
	// cleared, so a second set of files does not repeat them.
	checks.Ran = true;
	log.insert(log.end(), checks.Notes.begin(), checks.Notes.end());
	checks.Notes.clear();
	std::vector<std::unique_ptr<SModelFile> > files;
	const SModelFile* skin = nullptr;
	const SModelFile* skeleton = nullptr;
	const SModelFile* animation = nullptr;
	for (const SStagedFile& written : staged)
	{
		if (!isModelFile(written.Destination))
			continue;
		std::unique_ptr<SModelFile> file(new SModelFile);
		SReadMessage error;
		irr::io::CStepTime timed("read back a file");
		// The first file that does not read back ends the checks with the reader's message.
		if (!readModelFileAs(written.Staged, written.Destination, *file, error))
		{
			message = "the export does not read back: " + error.text();
			return false;
		}
		// Only what a later check compares is kept: the vertices of large
		// geometry need not stay in memory.
		if (file->Kind == EFK_TEXT_GEOMETRY || file->Kind == EFK_BINARY_GEOMETRY)
			for (SGeometryObject& o : file->Geometry.Objects)
			{
				std::vector<SGeometryVertex>().swap(o.Vertices);
				std::vector<SGeometryFace>().swap(o.Faces);
			}
		// When several files share a kind, the last one read is the one the motion check uses.
		if (file->Kind == EFK_SKIN)
			skin = file.get();
		else if (file->Kind == EFK_SKELETON)
			skeleton = file.get();
		else if (file->Kind == EFK_ANIMATION)
			animation = file.get();
		// The objects stay where they are when the unique_ptr moves, so the skin, skeleton and
		// animation pointers remain valid.
		files.push_back(std::move(file));
	}
	std::vector<const SModelFile*> read;
	for (const std::unique_ptr<SModelFile>& f : files)
		read.push_back(f.get());
	std::vector<SReadMessage> errors, warnings;
	// Warnings from the cross-check are dropped; only the first error is reported.
	crossCheck(read, errors, warnings);
	if (!errors.empty())
	{
		message = "the exported files disagree: " + errors.front().text();
		return false;
	}

	// The motion check runs only with a captured reference and a skin, a skeleton and an animation
	// all present; otherwise the export passes.
	if (!checks.Motion || !checks.Motion->captured() || !skin || !skeleton || !animation)
		return true;
	{
		irr::io::CStepTime timed("motion check");
		checks.MotionResult = checkMotion(*checks.Motion, *skin, *skeleton, *animation, checks.OwnFrames,
			checks.MotionOptions);
	}
	const SMotionCheckResult& motion = checks.MotionResult;
	for (const std::string& line : motion.Lines)
		log.push_back("Motion check: " + line);
	const std::string summary = motion.summary(checks.MotionOptions.Tolerance);
	log.push_back("Motion check: " + summary + (motion.Passed ? ": the files move as the scene does"
		: ": the files do not move as the scene does"));
	if (!motion.Passed)
	{
		message = "the character does not move as the scene does: " + summary;
		// Not strict: the finding becomes the export's warning and the commit goes ahead.
		if (!checks.Strict)
		{
			checks.Warning = message + " (--tolerance F makes this an error)";
			return true;
		}
		message += " (see --tolerance)";
		return false;
	}
	return true;
}

bool checkExportedFiles(const SExportResult& result, std::string& message)
{
	std::vector<SStagedFile> files;
	for (const SWrittenFile& written : result.Files)
		files.push_back({ written.Path, written.Path });
	SExportChecks checks;
	std::vector<std::string> log;
	return checkStagedFiles(files, checks, log, message);
}

CFilesReadyCheck::CFilesReadyCheck(SExportChecks& checks) : Checks(checks)
{
	RegisterNotification(&onFilesReady, &Checks, NOTIFY_HALVEX_FILES_READY);
}

CFilesReadyCheck::~CFilesReadyCheck()
{
	UnRegisterNotification(&onFilesReady, &Checks, NOTIFY_HALVEX_FILES_READY);
}

} // namespace halvex
