// A private virtual X server (Xvfb) for unattended runs on a machine without
// a display. It runs no window manager: nobody looks at its screen, and the
// window presser gives the window it presses the focus itself.
//
// The server starts in the background as soon as `launch` is called, so the
// caller can do other work (read the scene) while it comes up; `start` then
// waits for it.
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

	// Begins starting the server; returns at once.
	void launch();
	// Launches when not yet done, waits until the server accepts
	// connections and points DISPLAY at it. False with a one-line reason
	// when the server cannot be started.
	bool start(std::string& error);
	// Asks the server to end and returns at once; it ends meanwhile, and
	// `stop` then only waits for what is left of that.
	void stopSoon();
	// Stops the server and restores DISPLAY; safe to call twice.
	void stop();
	// ":N" once started.
	const std::string& name() const { return Name; }

private:
	// The background thread: it waits for the server, owns it (the server
	// ends with the thread that launched it) and ends it when asked to.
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
