// halvex-max stopped from outside while it writes: an interrupt, a
// termination or a hang-up, sent to the program or to its whole process
// group (a terminal's Ctrl-C), leaves no temporary file in the output folder
// and nothing in the temporary folder, for a single export and for a batch.
#include "host/E2eSupport.h"

#include <cstdlib>
#include <random>

using namespace halvex_test;

namespace
{

const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

struct SStopCase
{
	const char* Name;
	int Signal;
	bool Batch;
	bool Group;     // sent to the process group, as a terminal does
};

class CE2eInterruptTest : public CE2eTest, public ::testing::WithParamInterface<SStopCase>
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		writeSettings(1, 4);
		TmpDir = Temp.path() / "tmp";
		fs::create_directories(TmpDir);
	}

	std::vector<std::string> arguments(bool batch)
	{
		std::vector<std::string> args = { std::string(HALVEX_BINARY_DIR) + "/bin/halvex-max", "--root", Root.string(),
			"--suppress-prompts" };
		if (!batch)
		{
			args.push_back(Example);
			args.push_back((Out / "hero.skc").string());
			return args;
		}
		const fs::path list = Temp.path() / "batch.txt";
		std::ofstream f(list, std::ios::binary);
		for (const char* name : { "a", "b", "c" })
		{
			fs::create_directories(Out / name);
			f << Example << "\t" << (Out / name / "hero.skc").string() << "\n";
		}
		f.close();
		args.insert(args.end(), { "--batch", list.string(), "-j", "2" });
		return args;
	}

	// Starts the program in a process group of its own.
	pid_t start(std::vector<std::string> args)
	{
		std::vector<char*> argv;
		for (std::string& a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		const pid_t pid = fork();
		if (pid == 0)
		{
			setpgid(0, 0);
			const int null = open("/dev/null", O_RDWR);
			dup2(null, 1);
			dup2(null, 2);
			setenv("TMPDIR", TmpDir.c_str(), 1);
			execv(argv[0], argv.data());
			_exit(126);
		}
		setpgid(pid, pid);
		return pid;
	}

	// A temporary file of a commit in an output folder.
	bool temporaryFileIn(const fs::path& folder)
	{
		std::error_code ec;
		for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
			if (it->path().filename().string().find(".tmp") != std::string::npos)
				return true;
		return false;
	}

	// Waits for the program's end; the signal that ended it (0 when it exited).
	int finish(pid_t pid)
	{
		int status = 0;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		while (waitpid(pid, &status, WNOHANG) == 0)
		{
			if (std::chrono::steady_clock::now() > deadline)
			{
				ADD_FAILURE() << "halvex-max did not end; killed";
				kill(-pid, SIGKILL);
				waitpid(pid, &status, 0);
				return -1;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		// What the group may still hold (a worker's child) has ended too.
		for (int i = 0; i < 300 && kill(-pid, 0) == 0; ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
	}

	// Nothing half-done anywhere: no temporary file beside the outputs and
	// an empty temporary folder.
	void expectNoTrace(const std::string& trial)
	{
		std::vector<std::string> left;
		for (const auto& entry : fs::recursive_directory_iterator(Out))
			if (entry.path().filename().string()[0] == '.')
				left.push_back(entry.path().string());
		for (const auto& entry : fs::recursive_directory_iterator(TmpDir))
			left.push_back(entry.path().string());
		EXPECT_TRUE(left.empty()) << trial << ": " << left.front();
	}

	void sendStop(pid_t pid, const SStopCase& c)
	{
		kill(c.Group ? -pid : pid, c.Signal);
	}
};

// Sent while a temporary file exists (the export log's exists as long as
// the core exports): the program ends by the signal and leaves nothing.
TEST_P(CE2eInterruptTest, StoppedWhileWritingLeavesNoTemporaryFile)
{
	const SStopCase& c = GetParam();
	const pid_t pid = start(arguments(c.Batch));
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	bool seen = false;
	while (!(seen = temporaryFileIn(Out)) && std::chrono::steady_clock::now() < deadline
		&& waitpid(pid, nullptr, WNOHANG) == 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ASSERT_TRUE(seen) << "no temporary file appeared";
	sendStop(pid, c);
	EXPECT_EQ(finish(pid), c.Signal);
	expectNoTrace(c.Name);
}

// At random moments from the start to the end of a whole run (a run the
// signal comes too late for ends normally). HALVEX_INTERRUPT_TRIALS sets the
// number of trials.
TEST_P(CE2eInterruptTest, StoppedAtRandomMomentsLeavesNoTemporaryFile)
{
	const SStopCase& c = GetParam();
	const char* given = std::getenv("HALVEX_INTERRUPT_TRIALS");
	const int trials = given ? std::atoi(given) : 2;
	const auto began = std::chrono::steady_clock::now();
	const pid_t first = start(arguments(c.Batch));
	ASSERT_EQ(finish(first), 0);
	const long runMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
	std::mt19937 random(static_cast<unsigned>(std::random_device()()));
	int stopped = 0;
	for (int trial = 0; trial < trials; ++trial)
	{
		fs::remove_all(Out);
		fs::create_directories(Out);
		const long delay = std::uniform_int_distribution<long>(0, runMs)(random);
		const pid_t pid = start(arguments(c.Batch));
		std::this_thread::sleep_for(std::chrono::milliseconds(delay));
		sendStop(pid, c);
		const int signal = finish(pid);
		EXPECT_TRUE(signal == c.Signal || signal == 0) << "trial " << trial << ": signal " << signal;
		stopped += signal == c.Signal;
		expectNoTrace(std::string(c.Name) + " trial " + std::to_string(trial) + " after " + std::to_string(delay) + " ms");
	}
	std::printf("%s: %d of %d trials ended by the signal (a run takes %ld ms)\n", c.Name, stopped, trials, runMs);
}

INSTANTIATE_TEST_SUITE_P(Table, CE2eInterruptTest, ::testing::Values(
	SStopCase{ "ExportInterrupted", SIGINT, false, false },
	SStopCase{ "ExportTerminated", SIGTERM, false, false },
	SStopCase{ "ExportHungUp", SIGHUP, false, false },
	SStopCase{ "ExportCtrlC", SIGINT, false, true },
	SStopCase{ "BatchInterrupted", SIGINT, true, false },
	SStopCase{ "BatchTerminated", SIGTERM, true, false },
	SStopCase{ "BatchCtrlC", SIGINT, true, true },
	SStopCase{ "BatchGroupTerminated", SIGTERM, true, true }),
	[](const ::testing::TestParamInfo<SStopCase>& info) { return std::string(info.param.Name); });

} // namespace
