// halvex-max: the stand-in host. It plays 3ds Max for one export: loads a
// scene file into the substitute scene, loads the exporter plug-in, makes
// its class and calls DoExport as the export dialog would, and reports the
// outcome through its exit status.
#include "host/BatchRun.h"
#include "host/ExportReport.h"
#include "host/ExportRun.h"
#include "host/HostOptions.h"
#include "host/ImportGuard.h"
#include "host/ListRun.h"
#include "host/ProcessStart.h"
#include "host/Preview.h"

#include "rig/RigMapping.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

using namespace halvex;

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
	context.RootParent = halvex::makeRunFolder(options.Scene);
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

// A batch's export in a copy of this program that the batch watches as a
// contained run: the export itself, in this process, and its preview.
int exportInWorker(const SHostOptions& options, const std::string& runFolder, SExportResult& result)
{
	const auto start = std::chrono::steady_clock::now();
	SRunContext context;
	// The root's settings are the user's, not the batch's.
	context.SaveSettings = false;
	context.RootParent = runFolder;
	const int status = exportOne(options, context, result);
	if (options.Preview && status == ExitExported)
		irr::view::writeExportPreview(result);
	result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
		if (!runBatch(options, results, status, error, exportInWorker))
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
