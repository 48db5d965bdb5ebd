// Every export checks itself before its files take their places: the files
// it wrote under temporary names are read back with the reader of the
// formats, the files of one base name are checked against each other, and a
// character is checked in motion against the scene. A check that fails holds
// the commit back, so a failed export never replaces an earlier good one.
#pragma once

#include "host/ExportReport.h"
#include "host/MotionCheck.h"

#include <string>
#include <vector>

namespace halvex
{

struct SStagedFile
{
	std::string Staged;        // where the bytes are
	std::string Destination;   // the name they will have
};

// What the checks of one export need and what they found.
struct SExportChecks
{
	// The character before fitting, when the export is a character's; null
	// for geometry.
	const CMotionReference* Motion = nullptr;
	SMotionCheckOptions MotionOptions;
	bool Strict = true;           // a character that moves otherwise fails, else a warning
	int OwnFrames = 0;            // frames the export samples from the scene
	std::vector<std::string> Notes; // lines for the export log before the checks' own

	bool Ran = false;
	SMotionCheckResult MotionResult;
	std::string Warning;          // the check's finding when it does not fail
};

// Reads back the staged files (the export log and files of no model format
// are passed over) and checks a character's motion. False with one line for
// the first failure; `log` receives the lines for the export log.
bool checkStagedFiles(const std::vector<SStagedFile>& files, SExportChecks& checks,
	std::vector<std::string>& log, std::string& message);

// The same for files already in place (the export log is passed over).
bool checkExportedFiles(const SExportResult& result, std::string& message);

// While it lives, every set of files the exporter is about to commit goes
// through checkStagedFiles; a failure holds the set back.
class CFilesReadyCheck
{
public:
	explicit CFilesReadyCheck(SExportChecks& checks);
	~CFilesReadyCheck();
	CFilesReadyCheck(const CFilesReadyCheck&) = delete;
	CFilesReadyCheck& operator=(const CFilesReadyCheck&) = delete;

private:
	SExportChecks& Checks;
};

} // namespace halvex
