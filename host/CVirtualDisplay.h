// A private virtual X server (Xvfb) with a small window manager (evilwm),
// for unattended runs on a machine without a display. The window manager
// gives new windows the focus, as on a desktop.
//
// Both start in the background as soon as `launch` is called, so the
// caller can do other work (read the scene) while the server comes up;
// `start` then waits for them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

namespace halvex
{

class CVirtualDisplay
{
public:
	CVirtualDisplay() = default;
	~CVirtualDisplay();
	CVirtualDisplay(const CVirtualDisplay&) = delete;
	CVirtualDisplay& operator=(const CVirtualDisplay&) = delete;

	// Begins starting the server and the window manager; returns at once.
	void launch();
	// Launches when not yet done, waits until the server accepts
	// connections and the window manager manages windows, and points
	// DISPLAY at the server. False with a one-line reason when the server
	// cannot be started. A missing window manager is no error: windows then
	// simply get no focus.
	bool start(std::string& error);
	// Stops both processes and restores DISPLAY; safe to call twice.
	void stop();
	// ":N" once started.
	const std::string& name() const { return Name; }

private:
	// The background thread: it starts both processes, owns them (they end
	// with it) and ends them when asked to.
	void run();

	std::thread Worker;
	pid_t Server = -1;        // started by launch(), owned by the thread
	int NumberFd = -1;        // where the server reports its display number
	std::mutex Lock;
	std::condition_variable Changed;
	bool Ready = false;       // started, or failed with Error set
	bool Quit = false;        // stop asked for
	std::string Error;
	std::string Number;       // the display number the server chose
	std::string Name;
	bool DisplaySet = false;
	bool HadDisplay = false;
	std::string PreviousDisplay;
};

} // namespace halvex
