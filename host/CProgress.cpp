/*
 * Draws the progress line from a background thread that the constructor starts only when enabled.
 * The thread waits a second, then every 250 ms writes the current phase or the newest written file
 * with the elapsed seconds in place, and erases the line when told to quit. phase and watch change
 * the shared text under Lock, which the thread holds while it reads and draws. A process-wide
 * pointer to the latest enabled instance lets stopActive wipe the line before a message, and
 * DrawFd sets where it is drawn.
 */
#include "host/CProgress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

std::mutex ActiveLock;
CProgress* Active = nullptr;
// Atomic because drawOn may change it while the drawing thread writes.
std::atomic<int> DrawFd{STDERR_FILENO};

void drawText(const char* text, size_t length)
{
	// Anything buffered for standard error goes out first, so it does not land in the middle of
	// the redrawn line.
	std::fflush(stderr);
	while (length > 0)
	{
		// Partial writes are resumed; an error or a zero-byte write gives up silently.
		const ssize_t n = write(DrawFd.load(), text, length);
		if (n <= 0)
			return;
		text += n;
		length -= static_cast<size_t>(n);
	}
}

} // namespace

void CProgress::drawOn(int fd)
{
	DrawFd = fd;
}

CProgress::CProgress(bool enabled) : Enabled(enabled), Start(std::chrono::steady_clock::now())
{
	if (!Enabled)
		return;
	Worker = std::thread(&CProgress::run, this);
	std::lock_guard<std::mutex> hold(ActiveLock);
	// Set only once the thread runs; a later enabled instance replaces an earlier one here.
	Active = this;
}

void CProgress::stopActive()
{
	CProgress* active = nullptr;
	{
		std::lock_guard<std::mutex> hold(ActiveLock);
		active = Active;
	}
	// Only the thread that owns the line reports errors, so it is still there.
	if (active)
		active->stop();
}

CProgress::~CProgress()
{
	stop();
}

bool CProgress::terminal()
{
	return isatty(STDERR_FILENO) == 1;
}

void CProgress::phase(const std::string& text)
{
	if (!Enabled)
		return;
	std::lock_guard<std::mutex> hold(Lock);
	Phase = text;
}

void CProgress::watch(const std::vector<fs::path>& files, const fs::path& log)
{
	if (!Enabled)
		return;
	std::lock_guard<std::mutex> hold(Lock);
	Files = files;
	Log = log;
	WatchStart = fs::file_time_type::clock::now();
}

void CProgress::stop()
{
	if (!Enabled)
		return;
	{
		std::lock_guard<std::mutex> hold(ActiveLock);
		// Cleared only when it is this instance, so a newer active line is left registered.
		if (Active == this)
			Active = nullptr;
	}
	{
		std::lock_guard<std::mutex> hold(Lock);
		Quit = true;
	}
	Wake.notify_all();
	if (Worker.joinable())
		Worker.join();
}

// The phase, or the file the export writes now: the newest of its files
// changed since watching began.
std::string CProgress::current()
{
	if (Files.empty())
		return Phase;
	std::error_code ec;
	fs::path newest;
	// Starting at WatchStart means only files written since watch() count; with equal times, the
	// later file in the list wins.
	fs::file_time_type newestTime = WatchStart;
	bool logWritten = false;
	for (const fs::path& file : Files)
	{
		const fs::file_time_type time = fs::last_write_time(file, ec);
		if (ec || time < WatchStart)
			continue;
		if (file == Log)
			logWritten = true;
		else if (time >= newestTime)
		{
			newest = file;
			newestTime = time;
		}
	}
	if (!newest.empty())
		return "writing " + newest.filename().string();
	return logWritten ? "extracting the scene" : Phase;
}

void CProgress::run()
{
	std::unique_lock<std::mutex> hold(Lock);
	// Quick runs show nothing.
	if (Wake.wait_for(hold, std::chrono::seconds(1), [this] { return Quit; }))
		return;
	while (!Quit)
	{
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		const std::string text = current();
		// Redrawn in place: carriage return, the text, erase to the line's end.
		char line[512];
		const int length = std::snprintf(line, sizeof line, "\rhalvex-max: %s ... %.0f s\033[K", text.c_str(), seconds);
		if (length > 0)
			drawText(line, std::min(static_cast<size_t>(length), sizeof line - 1));
		Drawn = true;
		Wake.wait_for(hold, std::chrono::milliseconds(250), [this] { return Quit; });
	}
	// Only a line that was drawn is erased, so runs under a second leave the terminal untouched.
	if (Drawn)
	{
		drawText("\r\033[K", 4);
	}
}

} // namespace halvex
