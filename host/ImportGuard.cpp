#include "host/ImportGuard.h"

#include "io/CommitFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace halvex
{

namespace
{

// The child's end of the pipe; -1 outside a contained run.
int g_reportFd = -1;

// The marker the child sends once its scene is imported; its report follows.
const char ImportedMarker = 'I';

// The signals that end a run from outside, and the one that came.
const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
static_assert(sizeof StopSignals / sizeof StopSignals[0] == 3, "CStopSignals keeps one previous handler each");
volatile sig_atomic_t g_interruption = 0;
// Catchers alive: only the outermost clears the signal seen.
int g_catching = 0;

extern "C" void noteInterruption(int signal)
{
	g_interruption = signal;
}

bool writeAll(int fd, const char* data, size_t size)
{
	while (size > 0)
	{
		const ssize_t n = ::write(fd, data, size);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= static_cast<size_t>(n);
	}
	return true;
}

int refuse(SExportResult& result, const std::string& message)
{
	result.Exit = ExitUsage;
	result.Reason = message;
	return ExitUsage;
}

} // namespace

void importFinished()
{
	if (g_reportFd >= 0)
		writeAll(g_reportFd, &ImportedMarker, 1);
}

int runContained(const std::string& scene, int timeoutSeconds,
	const std::function<int(SExportResult&)>& work, SExportResult& result)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return work(result);
	std::fflush(stdout);
	std::fflush(stderr);
	const CStopSignals stopSignals;
	if (g_interruption)
	{
		close(fds[0]);
		close(fds[1]);
		result.Exit = 128 + g_interruption;
		result.Reason = interruptionReason();
		return result.Exit;
	}
	// The child's commits list their temporary files here; whatever way the
	// child ends, none of them stays behind.
	const int temporaries = memfd_create("halvex-temporaries", MFD_CLOEXEC);
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if (pid < 0)
	{
		close(fds[0]);
		close(fds[1]);
		if (temporaries >= 0)
			close(temporaries);
		return work(result);
	}
	if (pid == 0)
	{
		CStopSignals::restoreDefaults();
		close(fds[0]);
		// Ends with this program, whoever kills it.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		if (getppid() != parent)
			_exit(ExitUsage);
		enterContainedChild(fds[1], temporaries);
		const int status = work(result);
		sendContainedResult(result);
		// The libraries' own clean-up at exit (the OpenGL driver's compiler
		// above all) would only delay the report's reader.
		std::fflush(stdout);
		std::fflush(stderr);
		_exit(status);
	}

	close(fds[1]);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
	bool imported = false, timedOut = false;
	std::string received;
	for (;;)
	{
		if (g_interruption)
			break;
		// A stop signal that comes just before the wait is seen a moment later.
		int wait = 250;
		if (!imported)
		{
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now()).count();
			if (left <= 0)
			{
				timedOut = true;
				break;
			}
			wait = static_cast<int>(std::min<long long>(left, wait));
		}
		struct pollfd p = { fds[0], POLLIN, 0 };
		const int ready = poll(&p, 1, wait);
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready == 0)
			continue;
		char buffer[4096];
		const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		takeContainedBytes(buffer, static_cast<size_t>(n), imported, received);
	}
	close(fds[0]);
	if (timedOut)
		kill(pid, SIGKILL);
	else if (g_interruption)
		kill(pid, SIGTERM);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
	{
	}
	removeLeftTemporaries(temporaries);
	if (temporaries >= 0)
		close(temporaries);
	if (g_interruption)
	{
		const int signal = g_interruption;
		result.Exit = 128 + signal;
		result.Reason = interruptionReason();
		return result.Exit;
	}

	bool told = false;
	const int exit = containedOutcome(scene, timeoutSeconds, timedOut, imported, status, received, result, told);
	if (told)
		std::fprintf(stderr, "halvex-max: %s\n", result.Reason.c_str());
	return exit;
}

void enterContainedChild(int fd, int temporaries)
{
	if (temporaries >= 0)
		setenv(irr::io::TemporaryListVariable, ("/proc/self/fd/" + std::to_string(temporaries)).c_str(), 1);
	g_reportFd = fd;
}

void sendContainedResult(const SExportResult& result)
{
	if (g_reportFd < 0)
		return;
	const std::string report = formatReport(result);
	writeAll(g_reportFd, report.data(), report.size());
	close(g_reportFd);
	g_reportFd = -1;
}

void takeContainedBytes(const char* data, size_t size, bool& imported, std::string& received)
{
	if (size > 0 && !imported && data[0] == ImportedMarker)
	{
		imported = true;
		++data;
		--size;
	}
	received.append(data, size);
}

int containedOutcome(const std::string& scene, int timeoutSeconds, bool timedOut, bool imported, int status,
	const std::string& received, SExportResult& result, bool& told)
{
	told = true;
	if (timedOut)
		return refuse(result, scene + ": the importer did not finish within " + std::to_string(timeoutSeconds)
			+ " seconds: the file is probably damaged");
	if (WIFSIGNALED(status))
	{
		const int signal = WTERMSIG(status);
		if (!imported)
			return refuse(result, scene + ": the importer crashed on this file (signal "
				+ std::to_string(signal) + "): the file is probably damaged");
		result.Exit = ExitFailed;
		result.Reason = "the export stopped on signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
		return ExitFailed;
	}
	const int exit = WIFEXITED(status) ? WEXITSTATUS(status) : ExitFailed;
	SExportResult reported;
	told = false;
	if (parseReport(received, reported))
		result = reported;
	else if (!imported)
	{
		// The importer ended the process without a signal: a library that
		// exits on bad input, or a sanitizer's handler catching its crash.
		told = true;
		return refuse(result, scene + ": the importer ended on this file (exit status "
			+ std::to_string(exit) + "): the file is probably damaged");
	}
	else
	{
		result.Exit = exit;
		if (result.Reason.empty() && exit != ExitExported)
			result.Reason = "the export ended without a report";
	}
	return exit;
}

// Removes the temporary files the child's commits listed and left: after
// the child ended, a name still there is a file no commit finished.
void removeLeftTemporaries(int list)
{
	if (list < 0)
		return;
	std::string names;
	char buffer[4096];
	for (off_t at = 0;;)
	{
		const ssize_t n = ::pread(list, buffer, sizeof buffer, at);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		names.append(buffer, static_cast<size_t>(n));
		at += n;
	}
	for (size_t start = 0; start < names.size();)
	{
		size_t end = names.find('\n', start);
		if (end == std::string::npos)
			break; // a line the child did not finish names no file it made
		const std::string name = names.substr(start, end - start);
		struct stat st;
		if (!name.empty() && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
			::unlink(name.c_str());
		start = end + 1;
	}
}

CStopSignals::CStopSignals()
{
	if (g_catching++ == 0)
		g_interruption = 0;
	struct sigaction action = {};
	action.sa_handler = noteInterruption;
	sigemptyset(&action.sa_mask);
	for (size_t i = 0; i < Count; ++i)
		sigaction(StopSignals[i], &action, &Previous[i]);
}

CStopSignals::~CStopSignals()
{
	--g_catching;
	for (size_t i = 0; i < Count; ++i)
		sigaction(StopSignals[i], &Previous[i], nullptr);
}

void CStopSignals::restoreDefaults()
{
	g_catching = 0;
	for (int signal : StopSignals)
		std::signal(signal, SIG_DFL);
}

std::string interruptionReason()
{
	const int signal = g_interruption;
	return std::string("interrupted by signal ") + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

int interruption()
{
	return g_interruption;
}

void endByInterruption()
{
	const int signal = g_interruption;
	if (!signal)
		return;
	std::signal(signal, SIG_DFL);
	raise(signal);
}

} // namespace halvex
