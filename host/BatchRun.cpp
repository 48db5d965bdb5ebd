#include "host/BatchRun.h"
#include "reader/ReadInput.h"

#include "display/CVirtualDisplay.h"
#include "host/ImportGuard.h"
#include "host/ProcessStart.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <cstdint>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

struct SJob
{
	size_t Index = 0;       // into the results
	size_t Line = 0;
	SHostOptions Options;
	fs::path Report;
	fs::path Errors;
	pid_t Pid = -1;
	size_t Slot = 0;
};

std::string readAll(const fs::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

// The worker as a copy of this process, already started and with its
// libraries loaded: it runs the export as the program would and ends.
pid_t forkWorker(const SJob& job, const std::function<int(const SHostOptions&)>& inProcess)
{
	std::fflush(stdout);
	std::fflush(stderr);
	const pid_t pid = fork();
	if (pid != 0)
		return pid;
	// As at the start of a program: the batch's handlers are not the worker's.
	CStopSignals::restoreDefaults();
	redirectWorker(job.Errors);
	SHostOptions options = job.Options;
	options.Report = job.Report.string();
	const int status = inProcess(options);
	std::fflush(stdout);
	std::fflush(stderr);
	_exit(status);
}

pid_t startWorker(const std::string& self, const SJob& job, const std::string& display)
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
	const std::string text = readAll(errors);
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

bool runBatch(const SHostOptions& options, std::vector<SExportResult>& results, int& exit, std::string& error,
	const std::function<int(const SHostOptions&)>& inProcess)
{
	std::error_code ec;
	if (!fs::is_regular_file(options.Batch, ec) || access(options.Batch.c_str(), R_OK) != 0)
	{
		error = options.Batch + (fs::exists(options.Batch, ec) ? ": cannot read the batch file" : ": no such batch file");
		return false;
	}
	// A line an export: a batch file beyond this is no list of exports.
	const std::uint64_t MaxBatchFileBytes = 64u << 20;
	std::string batchText, reason;
	if (!irr::reader::readInputFile(options.Batch, MaxBatchFileBytes, batchText, reason))
	{
		error = options.Batch + ": cannot read the batch file: " + reason;
		return false;
	}
	const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
	if (ec)
	{
		error = "cannot find this program's own file to run the exports";
		return false;
	}

	SHostOptions base = options;
	// A batch exports without prompts, with no window and no display,
	// unless the command line asks for the window to be pressed.
	if (base.Press == EPress::Wait)
		base.SuppressPrompts = true;

	// Every line first: bad lines are reported and skipped, the others run.
	std::vector<SJob> jobs;
	std::map<fs::path, size_t> claimed; // the files an export writes, by directory and base name
	std::istringstream in(batchText);
	batchText.clear();
	std::string text;
	size_t lineNumber = 0;
	while (std::getline(in, text))
	{
		++lineNumber;
		const size_t first = text.find_first_not_of(" \t\r");
		if (first == std::string::npos || text[first] == '#')
			continue;
		SExportResult result;
		const size_t tab = text.find('\t');
		result.Scene = text.substr(0, tab);
		if (tab != std::string::npos)
			result.Output = text.substr(tab + 1, text.find('\t', tab + 1) - tab - 1);
		SJob job;
		std::string lineError;
		// A file name ends at a NUL byte: what follows would not be the name
		// the export writes.
		bool ok = text.find('\0') == std::string::npos;
		if (!ok)
			lineError = "a NUL byte in the line; no file name holds one";
		else
			ok = parseBatchLine(text, base, job.Options, lineError);
		if (ok)
		{
			// The folder as the system finds it, links resolved: two names of
			// one folder are one folder.
			const fs::path output = fs::absolute(job.Options.Output, ec);
			const std::string name = output.filename().string();
			fs::path folder = fs::weakly_canonical(output.parent_path(), ec);
			if (ec)
				folder = output.parent_path().lexically_normal();
			const fs::path key = folder / name.substr(0, name.find('.'));
			const auto other = claimed.find(key);
			if (other != claimed.end())
			{
				lineError = job.Options.Output + " writes the same files as line " + std::to_string(other->second);
				ok = false;
			}
			else
				claimed[key] = lineNumber;
		}
		if (!ok)
		{
			const int implied = formatOfOutput(result.Output);
			if (implied >= 0)
				result.Format = FormatNames[implied];
			result.Exit = ExitUsage;
			result.Reason = options.Batch + ":" + std::to_string(lineNumber) + ": " + lineError;
			std::fprintf(stderr, "halvex-max: %s\n", result.Reason.c_str());
			results.push_back(result);
			continue;
		}
		job.Index = results.size();
		job.Line = lineNumber;
		result.Scene = job.Options.Scene;
		result.Output = job.Options.Output;
		if (job.Options.Window.ExportType)
			result.Format = FormatNames[*job.Options.Window.ExportType];
		results.push_back(result);
		jobs.push_back(std::move(job));
	}
	if (results.empty())
	{
		error = options.Batch + ": no exports in the batch file";
		return false;
	}

	// An interrupt, hang-up or termination ends the workers, the displays
	// and the workers' folder before the batch ends by it (see main).
	const CStopSignals stopSignals;
	std::string pattern = (fs::temp_directory_path(ec) / "halvex-batch-XXXXXX").string();
	if (ec || !mkdtemp(pattern.data()))
	{
		error = "cannot make a folder for the workers' reports: " + std::string(std::strerror(errno));
		return false;
	}
	const fs::path work = pattern;

	// One display per worker slot where windows could meet on one screen;
	// none when no export opens a window.
	const size_t slots = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(options.Jobs), jobs.size()));
	const char* userDisplay = std::getenv("DISPLAY");
	const bool windows = std::any_of(jobs.begin(), jobs.end(),
		[](const SJob& job) { return !job.Options.SuppressPrompts; });
	const bool ownDisplays = windows && (slots > 1 || !userDisplay || !*userDisplay);
	std::vector<std::unique_ptr<CVirtualDisplay>> displays;
	std::vector<std::string> displayNames(slots);
	if (ownDisplays)
	{
		// The servers come up side by side.
		for (size_t s = 0; s < slots; ++s)
		{
			displays.emplace_back(new CVirtualDisplay());
			displays.back()->launch();
		}
		for (size_t s = 0; s < slots; ++s)
		{
			if (!displays[s]->start(error))
			{
				for (auto it = displays.rbegin(); it != displays.rend(); ++it)
					(*it)->stop();
				fs::remove_all(work, ec);
				return false;
			}
			displayNames[s] = displays[s]->name();
		}
	}

	const bool progress = isatty(STDERR_FILENO);
	std::vector<bool> slotBusy(slots, false);
	std::map<pid_t, SJob*> running;
	size_t next = 0, done = 0;
	exit = ExitExported;
	for (const SExportResult& r : results)
		exit = std::max(exit, r.Exit);
	while ((next < jobs.size() || !running.empty()) && !interruption())
	{
		while (next < jobs.size() && running.size() < slots)
		{
			SJob& job = jobs[next++];
			job.Slot = static_cast<size_t>(std::find(slotBusy.begin(), slotBusy.end(), false) - slotBusy.begin());
			job.Report = work / ("report-" + std::to_string(job.Line));
			job.Errors = work / ("stderr-" + std::to_string(job.Line));
			// A copy of this process only while it runs no other thread (the
			// displays' own), and for a scene that runs without huge pages.
			const bool copy = inProcess && displays.empty() && job.Options.SuppressPrompts
				&& sceneBytes(job.Options.Scene) < HugePageSceneBytes;
			job.Pid = copy ? forkWorker(job, inProcess) : startWorker(self, job, displayNames[job.Slot]);
			if (job.Pid < 0)
			{
				SExportResult& r = results[job.Index];
				r.Exit = ExitFailed;
				r.Reason = std::string("cannot start a worker: ") + std::strerror(errno);
				exit = std::max(exit, r.Exit);
				++done;
				continue;
			}
			slotBusy[job.Slot] = true;
			running[job.Pid] = &job;
		}
		if (running.empty())
			break;
		// Only the workers are waited for: the virtual displays' processes
		// belong to their own owners.
		int status = 0;
		pid_t pid = 0;
		auto found = running.end();
		while (found == running.end() && !interruption())
		{
			for (auto it = running.begin(); it != running.end(); ++it)
			{
				pid = waitpid(it->first, &status, WNOHANG);
				if (pid == it->first || (pid < 0 && errno == ECHILD))
				{
					if (pid < 0)
						status = 0x7f00; // gone without a status: no report follows
					found = it;
					break;
				}
			}
			if (found == running.end())
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		if (found == running.end())
			break;
		SJob& job = *found->second;
		running.erase(found);
		slotBusy[job.Slot] = false;
		++done;

		SExportResult& r = results[job.Index];
		SExportResult reported;
		if (parseReport(readAll(job.Report), reported))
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
		exit = std::max(exit, r.Exit);
		if (r.Exit != ExitExported)
			std::fprintf(stderr, "halvex-max: %s:%zu: %s\n", options.Batch.c_str(), job.Line, r.Reason.c_str());
		if (progress)
			std::fprintf(stderr, "halvex-max: [%zu/%zu] %s: %s\n", done, jobs.size(), r.Output.c_str(),
				statusName(r.Exit));
		if (!options.Json)
		{
			std::fputs(fileList(r).c_str(), stdout);
			std::fflush(stdout);
		}
	}

	// Interrupted: the workers end by the same signal, each removing its own
	// temporary files, and are waited for.
	if (const int signal = interruption())
		for (const auto& worker : running)
			kill(worker.first, signal);
	for (const auto& worker : running)
	{
		int status = 0;
		while (waitpid(worker.first, &status, 0) < 0 && errno == EINTR)
		{
		}
	}
	for (auto it = displays.rbegin(); it != displays.rend(); ++it)
		(*it)->stop();
	fs::remove_all(work, ec);
	return true;
}

} // namespace halvex
