// --list: the scene as imported and the mapping --rig would give; with
// --fit-skeleton, the fitting of the mapped character; with --rig-template,
// the mapping written as a template to edit.
#pragma once

#include "host/ExportReport.h"
#include "host/HostOptions.h"
#include "fit/FitSkeleton.h"
#include "rig/RigImport.h"

#include "SubstituteScene.h"

#include <memory>
#include <string>

namespace halvex
{

// The listing's text, made whole before any of it is shown. run() takes
// the steps in order and stops at the first that ends the listing.
class CListRun
{
public:
	CListRun(const SHostOptions& options, std::string& out, SExportResult& result);

	// The listing's exit status, also in the result.
	int run();

	// The steps, in the order run() takes them: true when the listing goes
	// on, false when it ended (the status and the reason in the result).
	bool checkScene();
	bool readFitSkeleton();
	bool importScene();
	bool mapRig();
	bool measureGameScale();
	bool writeListing();
	bool writeRigTemplate();
	bool listObjects();
	bool listFitting();

private:
	void line(const std::string& text) { Out += text + "\n"; }

	SHostOptions Options;
	std::string& Out;
	SExportResult& Result;
	std::string Error;
	SGameSkeleton Game;
	std::unique_ptr<maxsub::Scene> Scene;
	SCharacterReport Report;
	double Scale = 1;
};

// --list's text into `out`; the exit status.
int writeListing(const SHostOptions& options, std::string& out, SExportResult& result);

// --list as the program runs it: contained as an export is (an importer
// that crashes or hangs on a damaged scene is refused with exit status 2),
// the listing printed only whole.
int listScene(const SHostOptions& options, SExportResult& result);

} // namespace halvex
