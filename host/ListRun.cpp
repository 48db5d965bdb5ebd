/*
 * Lists a scene instead of exporting it. CListRun runs its steps in a fixed order over shared
 * members (Scene, Report, Scale, Game, Error). Each step returns false to stop, having first set
 * Result's exit status. listScene runs the whole listing in a contained child and prints the
 * listing only when it succeeds.
 */
#include "host/ListRun.h"
#include "host/ExportRun.h"
#include "host/ImportGuard.h"
#include "host/ObjectLayout.h"
#include "import/SceneImport.h"
#include "rig/SceneListing.h"

#include "io/Utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace halvex
{

CListRun::CListRun(const SHostOptions& options, std::string& out, SExportResult& result)
	: Options(options), Out(out), Result(result)
{
}

int CListRun::run()
{
	using Step = bool (CListRun::*)();
	// The order carries data: importScene makes Scene, mapRig fills Report from it, and the
	// listing steps read both together with Scale.
	static const Step Steps[] = {
		&CListRun::checkScene,
		&CListRun::readFitSkeleton,
		&CListRun::importScene,
		&CListRun::mapRig,
		&CListRun::measureGameScale,
		&CListRun::writeListing,
		&CListRun::writeRigTemplate,
		&CListRun::listObjects,
		&CListRun::listFitting,
	};
	// A false step returns whatever Exit it set, which may be ExitExported.
	for (const Step step : Steps)
		if (!(this->*step)())
			return Result.Exit;
	Result.Exit = ExitExported;
	return ExitExported;
}

bool CListRun::checkScene()
{
	if (sceneReadable(Options.Scene, Error))
		return true;
	fail(Result, ExitUsage, Error);
	return false;
}

bool CListRun::readFitSkeleton()
{
	if (halvex::readFitSkeleton(Options, Game, Error))
		return true;
	fail(Result, ExitUsage, Error);
	return false;
}

bool CListRun::importScene()
{
	Scene = halvex::importScene(Options.Scene, Options.Import, Error);
	if (!Scene)
		return failImport(Result, Options, Error), false;
	return true;
}

bool CListRun::mapRig()
{
	if (!mapCharacter(*Scene, Options.Rig, Report, Error))
		return failImport(Result, Options, Error), false;
	return true;
}

bool CListRun::measureGameScale()
{
	// The game's size: --scale F, or what --scale game works out for the
	// character the mapping makes.
	Scale = Options.Import.Scale;
	// When the character import fails, the --scale value stays.
	if (Options.Rig.GameScale)
	{
		SCharacterReport character;
		if (importCharacter(Options.Scene, characterImport(Options), Options.Rig, character, Error))
			Scale = character.Scale;
	}
	return true;
}

bool CListRun::writeListing()
{
	const SSceneListing listing = makeListing(Options.Scene, *Scene, Options.Import, Scale);
	if (Options.Json)
	{
		// The JSON listing is all there is.
		Out = listingJson(listing, Options.Rig, Report);
		Result.Exit = ExitExported;
		// False here is not a failure: it ends the run with the JSON already in Out, skipping the
		// template, objects and fitting.
		return false;
	}
	// The listing writes to a stream; it is kept until the whole of it is
	// made.
	char* text = nullptr;
	size_t size = 0;
	// open_memstream grows the buffer as the listing is printed. text and size are valid only
	// after fclose, which is why the append follows it.
	std::FILE* stream = open_memstream(&text, &size);
	if (!stream)
		return fail(Result, ExitFailed, std::string("cannot make the listing: ") + std::strerror(errno)), false;
	printListing(stream, Options.Scene, *Scene, Options.Import, Options.Rig, Report);
	printListingExtras(stream, listing);
	std::fclose(stream);
	Out.append(text, size);
	std::free(text);
	return true;
}

bool CListRun::writeRigTemplate()
{
	if (Options.RigTemplate.empty())
		return true;
	std::string reason;
	if (!commitBytes(Options.RigTemplate, rigTemplate(Report.Bones, Report.Mapping, Options.Scene), &reason))
		return fail(Result, ExitFailed, Options.RigTemplate + ": cannot write the mapping template: " + reason),
			false;
	line("\nMapping template written to " + Options.RigTemplate + ": edit it, then export with --rig "
		+ Options.RigTemplate);
	return true;
}

bool CListRun::listObjects()
{
	if (!Options.SeparateObjects)
		return true;
	line("\nGeometry objects (--objects separate):");
	for (const std::string& object : objectLayoutLines(sceneObjectLayout(*Scene)))
		line("  " + object);
	return true;
}

bool CListRun::listFitting()
{
	if (Options.Fit.Skeleton.empty())
		return true;
	line("\nFitting (--fit-skeleton):");
	SCharacterReport character;
	// Scene is replaced here by the character import, so any step placed after this one would see
	// that scene, not the listed one.
	Scene = importCharacter(Options.Scene, characterImport(Options), Options.Rig, character, Error);
	if (!Scene)
		return failImport(Result, Options, Error), false;
	SFitReport fitted;
	// A refused character or a failed fit is reported as a line and does not fail the listing.
	if (!character.Refusal.empty())
		line("  none: the skeleton cannot be made into the game's");
	else if (!fitScene(*Scene, Game, Options.Fit.Proportions, fitted, Error))
		line("  none: " + Error);
	else
		for (const std::string& fit : fitReportLines(fitted, true))
			line("  " + fit);
	return true;
}

int writeListing(const SHostOptions& options, std::string& out, SExportResult& result)
{
	return CListRun(options, out, result).run();
}

int listScene(const SHostOptions& options, SExportResult& result)
{
	// The listing is made and printed inside the contained run, so a crash in the importer becomes
	// a refusal rather than ending this program.
	const int status = runContained(options.Scene, options.ImportTimeout, [&options](SExportResult& r) {
		r.Scene = options.Scene;
		std::string listing;
		const int listed = writeListing(options, listing, r);
		// Every import is done: the rest is this program's own.
		importFinished();
		if (listed == ExitExported)
		{
			std::fputs(listing.c_str(), stdout);
			std::fflush(stdout);
		}
		return listed;
	}, result);
	if (interruption())
	{
		// The reason is printed here because runContained prints only its own refusals;
		// endByInterruption then ends the program by the same signal.
		std::fprintf(stderr, "halvex-max: %s\n", result.Reason.c_str());
		endByInterruption();
	}
	return status;
}

} // namespace halvex
