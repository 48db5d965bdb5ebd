// Batch export: one export a line of a batch file, each in its own worker
// process (a copy of this one, watched as a contained run and reporting
// through a pipe; or this program started anew, reporting through a small
// file), up to -j at once. The exports run without prompts and need no
// display, unless the batch is told to --press the options window: then
// every running worker has a display of its own, so that pressers never
// click into another export's window: the user's display with -j 1,
// otherwise one virtual X server per worker slot, shared by the exports
// that slot runs one after the other.
#pragma once

#include "host/ExportReport.h"
#include "host/HostOptions.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvex
{

// Runs the batch `options.Batch` and returns the worst exit status of its
// exports; `results` receives one entry per export line, in line order.
// Usage errors of single lines become exports with status 2; a batch file
// that cannot be read is a usage error of the whole batch (false, with a
// one-line reason in `error`).
//
// `inProcess`, when given, runs one export in the calling process, its
// private root in `runFolder`, and returns its exit status with its result:
// exports without prompts of scenes too small for the huge-page restart
// then run in a copy of this process (fork without exec) that calls it,
// which spares each export the program's start. The batch watches such a
// copy as a contained run's supervisor does (the import's time limit, a
// crash in the importer, the temporary files left; see ImportGuard.h), so
// that one process does each export. The others start the program anew.
using FExportInProcess = std::function<int(const SHostOptions&, const std::string& runFolder, SExportResult&)>;
bool runBatch(const SHostOptions& options, std::vector<SExportResult>& results, int& exit, std::string& error,
	const FExportInProcess& inProcess = nullptr);

class CStopSignals;
class CVirtualDisplay;

// One export line of a batch, and the worker that runs it.
struct SBatchJob
{
	size_t Index = 0;       // into the results
	size_t Line = 0;
	SHostOptions Options;
	std::filesystem::path Report;
	std::filesystem::path Errors;
	pid_t Pid = -1;
	int PidFd = -1;         // readable once the worker has ended; -1 where the system has none
	size_t Slot = 0;
	// A worker that is a copy of this process, watched as a contained run:
	// its pipe (-1 once it is closed), the list of its temporary files, its
	// private root's folder, what it sent, and how its import went.
	bool Contained = false;
	int Pipe = -1;
	int Temporaries = -1;
	std::filesystem::path RunFolder;
	std::string Received;
	bool Imported = false;
	bool TimedOut = false;
	std::chrono::steady_clock::time_point ImportDeadline;
};

// runBatch's state and steps. run() takes the steps in order; each is true
// when the batch goes on, false with the reason in `error` when it ends as a
// usage error.
class CBatchRun
{
public:
	CBatchRun(const SHostOptions& options, std::vector<SExportResult>& results, int& exit, std::string& error,
		const FExportInProcess& inProcess);
	~CBatchRun();
	CBatchRun(const CBatchRun&) = delete;
	CBatchRun& operator=(const CBatchRun&) = delete;

	bool run();

	bool readBatchFile();
	bool findSelf();
	bool readLines();
	bool catchStopSignals();
	bool makeWorkFolder();
	bool startDisplays();
	bool runWorkers();
	bool endWorkers();

private:
	// One line into a job, or into a result that says why it is none.
	void readLine(const std::string& text, size_t lineNumber);
	void startWorkers();
	pid_t forkContained(SBatchJob& job);
	// Reads what a contained worker sent; at its end, everything.
	void readContained(SBatchJob& job, bool toTheEnd);
	// What is left of a contained worker once it has ended.
	void releaseContained(SBatchJob& job);
	// The next worker to end; null when interrupted first.
	SBatchJob* waitForWorker(int& status);
	void collect(SBatchJob& job, int status);
	void removeWorkFolder();

	const SHostOptions& Options;
	std::vector<SExportResult>& Results;
	int& Exit;
	std::string& Error;
	FExportInProcess InProcess;
	std::string BatchText;
	std::string Self;
	SHostOptions Base;
	std::vector<SBatchJob> Jobs;
	// The files an export writes, by directory and base name: the line that
	// claimed them.
	std::map<std::filesystem::path, size_t> Claimed;
	std::unique_ptr<CStopSignals> StopSignals;
	std::filesystem::path Work;
	size_t Slots = 1;
	std::vector<std::unique_ptr<CVirtualDisplay>> Displays;
	std::vector<std::string> DisplayNames;
	std::vector<bool> SlotBusy;
	std::map<pid_t, SBatchJob*> Running;
	size_t Next = 0, Done = 0;
	// A line a finished export on a terminal.
	bool ShowProgress = false;
};

} // namespace halvex
