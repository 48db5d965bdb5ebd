// A progress line on standard error for exports that take a while: what
// the run is doing (reading the scene, waiting for the options window,
// extracting, writing each file), shown once the run has taken about a
// second, redrawn in place, and wiped when the run ends. Silent unless
// standard error is a terminal.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvex
{

class CProgress
{
public:
	// `enabled` false: every call does nothing.
	explicit CProgress(bool enabled);
	~CProgress();
	CProgress(const CProgress&) = delete;
	CProgress& operator=(const CProgress&) = delete;

	// What the run does now.
	void phase(const std::string& text);
	// From now on the phase follows the export's files: its log alone means
	// extraction, a newer file means that file is being written. `log` is
	// one of `files`.
	void watch(const std::vector<std::filesystem::path>& files, const std::filesystem::path& log);
	// Wipes the line and ends the drawing.
	void stop();

	// True when standard error is a terminal.
	static bool terminal();
	// Stops the progress line that is drawn now, if any, so that a message
	// can follow on a line of its own.
	static void stopActive();
	// The file descriptor the line is drawn on (standard error unless set),
	// for while standard error is taken aside.
	static void drawOn(int fd);

private:
	void run();
	std::string current();

	bool Enabled;
	std::mutex Lock;
	std::condition_variable Wake;
	bool Quit = false;
	bool Drawn = false;
	std::string Phase;
	std::vector<std::filesystem::path> Files;
	std::filesystem::path Log;
	std::filesystem::file_time_type WatchStart;
	std::chrono::steady_clock::time_point Start;
	std::thread Worker;
};

} // namespace halvex
