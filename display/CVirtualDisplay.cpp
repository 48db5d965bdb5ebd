#include "display/CVirtualDisplay.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace halvex
{

namespace
{

// Starts `argv` with stdin/stdout/stderr on /dev/null, keeping `keepFd`
// open. The child dies with the thread that started it, so an interrupted
// run leaves no server behind: the server is started by the thread that
// launches the display, which outlives it.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1)
{
	std::vector<char*> argv;
	for (const std::string& a : args)
		argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);
	const pid_t parent = getpid();
	const pid_t pid = fork();
	if (pid != 0)
		return pid;
	prctl(PR_SET_PDEATHSIG, SIGTERM);
	if (getppid() != parent)
		_exit(127);
	const int null = open("/dev/null", O_RDWR);
	if (null >= 0)
	{
		dup2(null, 0);
		dup2(null, 1);
		dup2(null, 2);
	}
	// Every other descriptor closed, in at most two calls.
	if (keepFd < 3)
		close_range(3, ~0U, 0);
	else
	{
		if (keepFd > 3)
			close_range(3, static_cast<unsigned>(keepFd) - 1, 0);
		close_range(static_cast<unsigned>(keepFd) + 1, ~0U, 0);
	}
	execvp(argv[0], argv.data());
	_exit(127);
}

bool reaped(pid_t& pid)
{
	int status = 0;
	if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
		pid = -1;
	return pid <= 0;
}

// Asks the process to end and waits for it; one that ignores the request
// within two seconds is killed.
void terminate(pid_t& pid)
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	while (!reaped(pid) && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	if (pid > 0)
	{
		int status = 0;
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		pid = -1;
	}
}

// The server's display number, which it writes to `fd` once it accepts
// connections; empty when it ends, gives none within 20 seconds or
// `abandoned` turns true.
template <class TAbandoned>
std::string readDisplayNumber(int fd, pid_t server, TAbandoned abandoned)
{
	std::string number;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (std::chrono::steady_clock::now() < deadline)
	{
		if (abandoned())
			return std::string();
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, 10) <= 0)
		{
			pid_t pid = server;
			if (reaped(pid))
				return std::string();
			continue;
		}
		char buffer[32];
		const ssize_t n = read(fd, buffer, sizeof buffer);
		if (n <= 0)
			break; // the server closed the pipe or ended
		number.append(buffer, static_cast<size_t>(n));
		if (number.find('\n') != std::string::npos)
			break;
	}
	while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
		number.pop_back();
	return number;
}

} // namespace

CVirtualDisplay::~CVirtualDisplay()
{
	stop();
}

void CVirtualDisplay::launch()
{
	if (Worker.joinable())
		return;
	Ready = Quit = false;
	Error.clear();
	Number.clear();
	// The server is started here, at once; the thread waits until it
	// accepts connections.
	Server = -1;
	NumberFd = -1;
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) == 0)
	{
		// Xvfb picks a free display number and reports it on the descriptor
		// once it accepts connections. Without a reset when its last client
		// leaves, it ends quickly and does not reload its keyboard maps on
		// the way.
		const int writeFd = fds[1];
		fcntl(writeFd, F_SETFD, 0);
		Server = spawn({"Xvfb", "-displayfd", std::to_string(writeFd), "-screen", "0", "1280x1024x24",
			"-nolisten", "tcp", "-noreset"}, writeFd);
		close(writeFd);
		NumberFd = fds[0];
	}
	else
		Error = std::string("cannot start a virtual X server: ") + std::strerror(errno);
	Worker = std::thread(&CVirtualDisplay::run, this);
}

void CVirtualDisplay::run()
{
	pid_t server = Server;
	std::string number;
	if (server > 0 && NumberFd >= 0)
		number = readDisplayNumber(NumberFd, server, [this] {
			std::lock_guard<std::mutex> guard(Lock);
			return Quit;
		});
	if (NumberFd >= 0)
		close(NumberFd);
	NumberFd = -1;
	if (number.empty())
		terminate(server);

	std::unique_lock<std::mutex> guard(Lock);
	if (number.empty() && Error.empty())
		Error = "cannot start a virtual X server (is Xvfb installed?)";
	Number = number;
	Ready = true;
	Changed.notify_all();
	if (number.empty())
		return;
	Changed.wait(guard, [this] { return Quit; });
	guard.unlock();
	terminate(server);
}

bool CVirtualDisplay::start(std::string& error)
{
	if (DisplaySet)
		return true;
	launch();
	std::unique_lock<std::mutex> guard(Lock);
	Changed.wait(guard, [this] { return Ready; });
	if (!Error.empty())
	{
		error = Error;
		guard.unlock();
		stop();
		return false;
	}
	Name = ":" + Number;
	guard.unlock();

	const char* previous = std::getenv("DISPLAY");
	HadDisplay = previous != nullptr;
	PreviousDisplay = previous ? previous : "";
	setenv("DISPLAY", Name.c_str(), 1);
	DisplaySet = true;
	return true;
}

void CVirtualDisplay::stopSoon()
{
	std::lock_guard<std::mutex> guard(Lock);
	Quit = true;
	Changed.notify_all();
}

void CVirtualDisplay::stop()
{
	if (Worker.joinable())
	{
		stopSoon();
		Worker.join();
	}
	if (DisplaySet)
	{
		if (HadDisplay)
			setenv("DISPLAY", PreviousDisplay.c_str(), 1);
		else
			unsetenv("DISPLAY");
		DisplaySet = false;
	}
	Name.clear();
}

} // namespace halvex
