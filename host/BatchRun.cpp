#include "host/BatchRun.h"
#include "reader/ReadInput.h"

#include "display/CVirtualDisplay.h"
#include "host/ExportRun.h"
#include "host/ImportGuard.h"
#include "host/ProcessStart.h"
#include "host/ReadWholeFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <cstdint>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <vector>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

// The worker: this program again, for one export, with its standard output
// thrown away and its standard error kept in a file.
// Standard input and output to /dev/null, standard error into `errors`, as
// a worker has them.
void redirectWorker(const fs::path& errors)
{
	const int null = open("/dev/null", O_RDWR);
	const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	if (null >= 0)
	{
		dup2(null, STDIN_FILENO);
		dup2(null, STDOUT_FILENO);
	}
	if (err >= 0)
		dup2(err, STDERR_FILENO);
}

pid_t startWorker(const std::string& self, const SBatchJob& job, const std::string& display)
{
	std::vector<std::string> args = {self};
	std::vector<std::string> rest = exportArguments(job.Options);
	// The report option goes before "--".
	const auto dashes = std::find(rest.begin(), rest.end(), std::string("--"));
	rest.insert(dashes, {"--report", job.Report.string()});
	args.insert(args.end(), rest.begin(), rest.end());
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);

	std::fflush(stdout);
	std::fflush(stderr);
	const pid_t pid = fork();
	if (pid != 0)
		return pid;
	if (!display.empty())
		setenv("DISPLAY", display.c_str(), 1);
	setenv(BatchWorkerVariable, "1", 1);
	redirectWorker(job.Errors);
	execv(argv[0], argv.data());
	_exit(127);
}

// The last line of a worker's standard error that came from this program.
std::string lastMessage(const fs::path& errors)
{
	const std::string text = readWholeFile(errors);
	std::string message;
	size_t start = 0;
	while (start < text.size())
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		const std::string line = text.substr(start, end - start);
		if (line.compare(0, 12, "halvex-max: ") == 0)
			message = line.substr(12);
		start = end + 1;
	}
	return message;
}

} // namespace

CBatchRun::CBatchRun(const SHostOptions& options, std::vector<SExportResult>& results, int& exit,
	std::string& error, const FExportInProcess& inProcess)
	: Options(options), Results(results), Exit(exit), Error(error), InProcess(inProcess)
{
}

CBatchRun::~CBatchRun() = default;

bool CBatchRun::run()
{
	using Step = bool (CBatchRun::*)();
	static const Step Steps[] = {
		&CBatchRun::readBatchFile,
		&CBatchRun::findSelf,
		// Every line first: bad lines are reported and skipped, the others
		// run.
		&CBatchRun::readLines,
		// An interrupt, hang-up or termination ends the workers, the
		// displays and the workers' folder before the batch ends by it (see
		// main).
		&CBatchRun::catchStopSignals,
		&CBatchRun::makeWorkFolder,
		&CBatchRun::startDisplays,
		&CBatchRun::runWorkers,
		&CBatchRun::endWorkers,
	};
	for (const Step step : Steps)
		if (!(this->*step)())
			return false;
	return true;
}

bool CBatchRun::readBatchFile()
{
	std::error_code ec;
	if (!fs::is_regular_file(Options.Batch, ec) || access(Options.Batch.c_str(), R_OK) != 0)
	{
		Error = Options.Batch + (fs::exists(Options.Batch, ec) ? ": cannot read the batch file" : ": no such batch file");
		return false;
	}
	// A line an export: a batch file beyond this is no list of exports.
	const std::uint64_t MaxBatchFileBytes = 64u << 20;
	std::string reason;
	if (irr::reader::readInputFile(Options.Batch, MaxBatchFileBytes, BatchText, reason))
		return true;
	Error = Options.Batch + ": cannot read the batch file: " + reason;
	return false;
}

bool CBatchRun::findSelf()
{
	std::error_code ec;
	Self = fs::read_symlink("/proc/self/exe", ec).string();
	if (!ec)
		return true;
	Error = "cannot find this program's own file to run the exports";
	return false;
}

bool CBatchRun::readLines()
{
	Base = Options;
	// A batch exports without prompts, with no window and no display,
	// unless the command line asks for the window to be pressed.
	if (Base.Press == EPress::Wait)
		Base.SuppressPrompts = true;
	std::istringstream in(BatchText);
	BatchText.clear();
	std::string text;
	size_t lineNumber = 0;
	while (std::getline(in, text))
		readLine(text, ++lineNumber);
	if (!Results.empty())
		return true;
	Error = Options.Batch + ": no exports in the batch file";
	return false;
}

void CBatchRun::readLine(const std::string& text, size_t lineNumber)
{
	const size_t first = text.find_first_not_of(" \t\r");
	if (first == std::string::npos || text[first] == '#')
		return;
	SExportResult result;
	const size_t tab = text.find('\t');
	result.Scene = text.substr(0, tab);
	if (tab != std::string::npos)
		result.Output = text.substr(tab + 1, text.find('\t', tab + 1) - tab - 1);
	SBatchJob job;
	std::string lineError;
	// A file name ends at a NUL byte: what follows would not be the name
	// the export writes.
	bool ok = text.find('\0') == std::string::npos;
	if (!ok)
		lineError = "a NUL byte in the line; no file name holds one";
	else
		ok = parseBatchLine(text, Base, job.Options, lineError);
	if (ok)
	{
		// The folder as the system finds it, links resolved: two names of
		// one folder are one folder.
		std::error_code ec;
		const fs::path output = fs::absolute(job.Options.Output, ec);
		const std::string name = output.filename().string();
		fs::path folder = fs::weakly_canonical(output.parent_path(), ec);
		if (ec)
			folder = output.parent_path().lexically_normal();
		const fs::path key = folder / name.substr(0, name.find('.'));
		const auto other = Claimed.find(key);
		if (other != Claimed.end())
		{
			lineError = job.Options.Output + " writes the same files as line " + std::to_string(other->second);
			ok = false;
		}
		else
			Claimed[key] = lineNumber;
	}
	if (!ok)
	{
		const int implied = formatOfOutput(result.Output);
		if (implied >= 0)
			result.Format = FormatNames[implied];
		result.Exit = ExitUsage;
		result.Reason = Options.Batch + ":" + std::to_string(lineNumber) + ": " + lineError;
		std::fprintf(stderr, "halvex-max: %s\n", result.Reason.c_str());
		Results.push_back(result);
		return;
	}
	job.Index = Results.size();
	job.Line = lineNumber;
	result.Scene = job.Options.Scene;
	result.Output = job.Options.Output;
	if (job.Options.Window.ExportType)
		result.Format = FormatNames[*job.Options.Window.ExportType];
	Results.push_back(result);
	Jobs.push_back(std::move(job));
}

bool CBatchRun::catchStopSignals()
{
	StopSignals.reset(new CStopSignals());
	return true;
}

bool CBatchRun::makeWorkFolder()
{
	std::error_code ec;
	std::string pattern = (fs::temp_directory_path(ec) / "halvex-batch-XXXXXX").string();
	if (ec || !mkdtemp(pattern.data()))
	{
		Error = "cannot make a folder for the workers' reports: " + std::string(std::strerror(errno));
		return false;
	}
	Work = pattern;
	return true;
}

bool CBatchRun::startDisplays()
{
	// One display per worker slot where windows could meet on one screen;
	// none when no export opens a window.
	Slots = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(Options.Jobs), Jobs.size()));
	const char* userDisplay = std::getenv("DISPLAY");
	const bool windows = std::any_of(Jobs.begin(), Jobs.end(),
		[](const SBatchJob& job) { return !job.Options.SuppressPrompts; });
	const bool ownDisplays = windows && (Slots > 1 || !userDisplay || !*userDisplay);
	DisplayNames.assign(Slots, std::string());
	if (!ownDisplays)
		return true;
	// The servers come up side by side.
	for (size_t s = 0; s < Slots; ++s)
	{
		Displays.emplace_back(new CVirtualDisplay());
		Displays.back()->launch();
	}
	for (size_t s = 0; s < Slots; ++s)
	{
		if (!Displays[s]->start(Error))
		{
			for (auto it = Displays.rbegin(); it != Displays.rend(); ++it)
				(*it)->stop();
			removeWorkFolder();
			return false;
		}
		DisplayNames[s] = Displays[s]->name();
	}
	return true;
}

bool CBatchRun::runWorkers()
{
	ShowProgress = isatty(STDERR_FILENO);
	SlotBusy.assign(Slots, false);
	Exit = ExitExported;
	for (const SExportResult& r : Results)
		Exit = std::max(Exit, r.Exit);
	while ((Next < Jobs.size() || !Running.empty()) && !interruption())
	{
		startWorkers();
		if (Running.empty())
			break;
		int status = 0;
		SBatchJob* job = waitForWorker(status);
		if (!job)
			break;
		collect(*job, status);
	}
	return true;
}

void CBatchRun::startWorkers()
{
	while (Next < Jobs.size() && Running.size() < Slots)
	{
		SBatchJob& job = Jobs[Next++];
		job.Slot = static_cast<size_t>(std::find(SlotBusy.begin(), SlotBusy.end(), false) - SlotBusy.begin());
		job.Report = Work / ("report-" + std::to_string(job.Line));
		job.Errors = Work / ("stderr-" + std::to_string(job.Line));
		// A copy of this process only while it runs no other thread (the
		// displays' own), and for a scene that runs without huge pages.
		const bool copy = InProcess && Displays.empty() && job.Options.SuppressPrompts
			&& sceneBytes(job.Options.Scene) < HugePageSceneBytes;
		job.Pid = copy ? forkContained(job) : startWorker(Self, job, DisplayNames[job.Slot]);
		if (job.Pid < 0)
		{
			SExportResult& r = Results[job.Index];
			r.Exit = ExitFailed;
			r.Reason = std::string("cannot start a worker: ") + std::strerror(errno);
			Exit = std::max(Exit, r.Exit);
			++Done;
			continue;
		}
		// Its end wakes the batch at once (see waitForWorker).
		job.PidFd = static_cast<int>(syscall(SYS_pidfd_open, job.Pid, 0));
		SlotBusy[job.Slot] = true;
		Running[job.Pid] = &job;
	}
}

pid_t CBatchRun::forkContained(SBatchJob& job)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	job.Contained = true;
	job.Pipe = fds[0];
	job.Temporaries = memfd_create("halvex-temporaries", MFD_CLOEXEC);
	job.RunFolder = makeRunFolder(job.Options.Scene);
	job.ImportDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.Options.ImportTimeout);
	std::fflush(stdout);
	std::fflush(stderr);
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if (pid != 0)
	{
		close(fds[1]);
		return pid;
	}
	// As at the start of a program: the batch's handlers are not the
	// worker's; and as a contained run's child: it ends with the batch.
	CStopSignals::restoreDefaults();
	prctl(PR_SET_PDEATHSIG, SIGKILL);
	if (getppid() != parent)
		_exit(ExitUsage);
	redirectWorker(job.Errors);
	close(fds[0]);
	enterContainedChild(fds[1], job.Temporaries);
	SExportResult result;
	const int status = InProcess(job.Options, job.RunFolder.string(), result);
	sendContainedResult(result);
	std::fflush(stdout);
	std::fflush(stderr);
	_exit(status);
}

void CBatchRun::readContained(SBatchJob& job, bool toTheEnd)
{
	char buffer[4096];
	while (job.Pipe >= 0)
	{
		const ssize_t n = ::read(job.Pipe, buffer, sizeof buffer);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
		{
			close(job.Pipe);
			job.Pipe = -1;
			return;
		}
		takeContainedBytes(buffer, static_cast<size_t>(n), job.Imported, job.Received);
		if (!toTheEnd)
			return;
	}
}

void CBatchRun::releaseContained(SBatchJob& job)
{
	if (!job.Contained)
		return;
	if (job.Pipe >= 0)
		close(job.Pipe);
	job.Pipe = -1;
	removeLeftTemporaries(job.Temporaries);
	if (job.Temporaries >= 0)
		close(job.Temporaries);
	job.Temporaries = -1;
	std::error_code ec;
	if (!job.RunFolder.empty())
		fs::remove_all(job.RunFolder, ec);
}

SBatchJob* CBatchRun::waitForWorker(int& status)
{
	// Only the workers are waited for: the virtual displays' processes
	// belong to their own owners.
	std::vector<struct pollfd> watched;
	// The contained workers' pipes among them, by their place.
	std::vector<std::pair<std::size_t, SBatchJob*>> readers;
	while (!interruption())
	{
		bool everyEndSeen = true;
		watched.clear();
		readers.clear();
		auto wake = std::chrono::steady_clock::now() + std::chrono::seconds(1);
		for (auto it = Running.begin(); it != Running.end(); ++it)
		{
			SBatchJob* job = it->second;
			const pid_t pid = waitpid(it->first, &status, WNOHANG);
			if (pid == it->first || (pid < 0 && errno == ECHILD))
			{
				if (pid < 0)
					status = 0x7f00; // gone without a status: no report follows
				Running.erase(it);
				if (job->PidFd >= 0)
					close(job->PidFd);
				job->PidFd = -1;
				if (job->Contained)
					readContained(*job, true);
				SlotBusy[job->Slot] = false;
				++Done;
				return job;
			}
			// A contained worker's import has its time limit.
			if (job->Contained && !job->Imported && !job->TimedOut)
			{
				if (std::chrono::steady_clock::now() >= job->ImportDeadline)
				{
					kill(job->Pid, SIGKILL);
					job->TimedOut = true;
				}
				else
					wake = std::min(wake, job->ImportDeadline);
			}
			if (job->PidFd < 0)
				everyEndSeen = false;
			watched.push_back({ job->PidFd, POLLIN, 0 });
			if (job->Contained && job->Pipe >= 0)
			{
				readers.push_back({ watched.size(), job });
				watched.push_back({ job->Pipe, POLLIN, 0 });
			}
		}
		// Woken by the first worker to end or to send something, or by a
		// stop signal; without a way to see every end, a look every
		// millisecond.
		const int wait = everyEndSeen ? (int)std::max<long long>(1, std::chrono::duration_cast<std::chrono::milliseconds>(
			wake - std::chrono::steady_clock::now()).count()) : 1;
		if (poll(watched.data(), watched.size(), wait) <= 0)
			continue;
		for (const auto& reader : readers)
			if (watched[reader.first].revents & (POLLIN | POLLHUP))
				readContained(*reader.second, false);
	}
	return nullptr;
}

void CBatchRun::collect(SBatchJob& job, int status)
{
	SExportResult& r = Results[job.Index];
	SExportResult reported;
	if (job.Contained)
	{
		bool told = false;
		containedOutcome(job.Options.Scene, job.Options.ImportTimeout, job.TimedOut, job.Imported, status,
			job.Received, r, told);
		r.Scene = job.Options.Scene;
		r.Output = job.Options.Output;
		// What the program said last, where the export ended without saying
		// why.
		const std::string message = lastMessage(job.Errors);
		if (r.Reason == "the export ended without a report" && !message.empty())
			r.Reason = message;
		releaseContained(job);
	}
	else if (parseReport(readWholeFile(job.Report), reported))
	{
		reported.Scene = job.Options.Scene;
		reported.Output = job.Options.Output;
		r = reported;
	}
	else
	{
		r.Exit = ExitFailed;
		const std::string message = lastMessage(job.Errors);
		r.Reason = !message.empty() ? message
			: WIFSIGNALED(status) ? "the export ended by signal " + std::to_string(WTERMSIG(status))
			: "the export ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
				+ " and no report";
	}
	Exit = std::max(Exit, r.Exit);
	if (r.Exit != ExitExported)
		std::fprintf(stderr, "halvex-max: %s:%zu: %s\n", Options.Batch.c_str(), job.Line, r.Reason.c_str());
	if (ShowProgress)
		std::fprintf(stderr, "halvex-max: [%zu/%zu] %s: %s\n", Done, Jobs.size(), r.Output.c_str(),
			statusName(r.Exit));
	if (!Options.Json)
	{
		std::fputs(fileList(r).c_str(), stdout);
		std::fflush(stdout);
	}
}

bool CBatchRun::endWorkers()
{
	// Interrupted: the workers end by the same signal, each removing its own
	// temporary files, and are waited for.
	if (const int signal = interruption())
		for (const auto& worker : Running)
			kill(worker.first, signal);
	for (const auto& worker : Running)
	{
		int status = 0;
		while (waitpid(worker.first, &status, 0) < 0 && errno == EINTR)
		{
		}
		if (worker.second->PidFd >= 0)
			close(worker.second->PidFd);
		worker.second->PidFd = -1;
		releaseContained(*worker.second);
	}
	for (auto it = Displays.rbegin(); it != Displays.rend(); ++it)
		(*it)->stop();
	removeWorkFolder();
	return true;
}

void CBatchRun::removeWorkFolder()
{
	std::error_code ec;
	fs::remove_all(Work, ec);
}

bool runBatch(const SHostOptions& options, std::vector<SExportResult>& results, int& exit, std::string& error,
	const FExportInProcess& inProcess)
{
	return CBatchRun(options, results, exit, error, inProcess).run();
}

} // namespace halvex
