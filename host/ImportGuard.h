// Contains a scene's import: the whole export runs in a child process, so
// that a crash or an endless loop inside the importer on a damaged file
// becomes a clear refusal instead of taking the program down. The child
// tells when its import is done; until then it has `timeoutSeconds`. After
// that it runs without a limit (the options window may wait for a user).
// A good import costs one fork and a pipe.
#pragma once

#include "host/ExportReport.h"

#include <csignal>
#include <functional>
#include <string>

namespace halvex
{

// Runs `work` in a child and gives back its exit status with its result in
// `result`. When the child dies by a signal or overruns the time limit
// before `importFinished`, the result is exit 2 with "SCENE: the importer
// crashed on this file (signal N): the file is probably damaged" or "...
// did not finish within S seconds ...", also on standard error.
//
// An interrupt, hang-up or termination of this program while the child runs
// ends the child and returns 128 + the signal's number, with the signal
// kept for `interruption`, so that the caller can clean up before it ends
// by that signal itself (`endByInterruption`). However the child ends, the
// temporary files its commits made and did not finish are removed (the
// child's commits list them; see irr::io::TemporaryListVariable).
int runContained(const std::string& scene, int timeoutSeconds,
	const std::function<int(SExportResult&)>& work, SExportResult& result);

// The parts of a contained run, for a supervisor that watches several
// children at once (a batch) instead of waiting for one:
// - in the child, before the work: the import's end and the result go
//   through `fd` (the write end of a pipe the supervisor reads), and its
//   commits list their temporary files in `temporaries` (a memfd, or -1);
// - in the child, after the work: the result, through that pipe (then
//   closed);
// - in the supervisor: the bytes read from the pipe, the import's marker
//   first, then the report;
// - in the supervisor, once the child has ended with `status` (killed after
//   `timeoutSeconds` when `timedOut`): its exit status and result as
//   runContained gives them; `told` is true when the reason is the
//   supervisor's own (a refusal, a signal), which runContained prints;
// - in the supervisor, last: the temporary files the child left.
void enterContainedChild(int fd, int temporaries);
void sendContainedResult(const SExportResult& result);
void takeContainedBytes(const char* data, size_t size, bool& imported, std::string& received);
int containedOutcome(const std::string& scene, int timeoutSeconds, bool timedOut, bool imported, int status,
	const std::string& received, SExportResult& result, bool& told);
void removeLeftTemporaries(int list);

// Catches the stop signals (interrupt, termination, hang-up) while it lives,
// without restarting the waits they interrupt: the signal is kept for
// `interruption` (cleared when the outermost catcher starts; one inside
// another keeps what came before it) instead of ending the program. A
// second delivery of the signal changes nothing. The previous handlers come
// back at its end.
class CStopSignals
{
public:
	CStopSignals();
	~CStopSignals();
	CStopSignals(const CStopSignals&) = delete;
	CStopSignals& operator=(const CStopSignals&) = delete;
	// In a child: the signals do what they always do.
	static void restoreDefaults();

private:
	static constexpr size_t Count = 3;
	struct sigaction Previous[Count];
};

// The signal that interrupted the last contained run or batch; 0 when none
// did.
int interruption();
// "interrupted by signal N (name)" for it.
std::string interruptionReason();

// Ends this program by the signal of `interruption` as its default action
// would, when there is one; returns otherwise.
void endByInterruption();

// Called by the work once the scene is imported; does nothing outside a
// contained run.
void importFinished();

} // namespace halvex
