// Drives the exporter's options window like a user would, for unattended
// runs: waits until a window with the given caption is on screen and has
// drawn its first frame, then clicks one of its buttons with synthetic pointer input (XTest) or asks the
// window to close through the window system (WM_DELETE_WINDOW).
//
// The presser works on a separate thread with its own X connection while
// the caller's thread runs the window.
#pragma once

#include "ui/OptionsWindowLayout.h"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace halvex
{

// What --press does once the options window is up; Wait leaves it to the user.
enum class EPress { Wait, Export, Back, Close };

class CWindowPresser
{
public:
	// Buttons of the options window, in window coordinates.
	static constexpr int ExportX = irr::ExportButton.centreX();
	static constexpr int ExportY = irr::ExportButton.centreY();
	static constexpr int BackX = irr::BackButton.centreX();
	static constexpr int BackY = irr::BackButton.centreY();

	explicit CWindowPresser(EPress action, std::string caption = irr::OptionsWindowCaptionUtf8);
	~CWindowPresser();
	CWindowPresser(const CWindowPresser&) = delete;
	CWindowPresser& operator=(const CWindowPresser&) = delete;

	// Opens the display named by DISPLAY and starts watching. False with a
	// one-line reason when the display cannot be opened.
	bool start(std::string& error);
	// Stops watching and joins the thread.
	void stop();

	// The window was seen on screen.
	bool windowSeen() const { return Seen; }
	// The action was carried out at least once.
	bool acted() const { return Acted; }

	// How long to wait for the window; it may take a while on a busy machine.
	int TimeoutMs = 120000;
	// Pause before a press is repeated on a window still up; 0: 15 s after an
	// export click (the export runs meanwhile), 3 s otherwise. After five
	// presses the window is asked to close.
	int RepeatMs = 0;
	// How long to wait for the window's first frame before pressing anyway.
	int FirstFrameMs = 1000;

private:
	void work();
	// The next X event into `event` (an XEvent), or false once `until` has
	// passed or the presser is stopped.
	bool waitEvent(void* event, std::chrono::steady_clock::time_point until);
	// Waits `ms` (reading events meanwhile); false when stopped.
	bool pause(int ms);

	EPress Action;
	std::string Caption;
	void* Connection = nullptr; // the presser's own Display*
	int Wake = -1;              // signalled by stop()
	std::thread Worker;
	std::atomic<bool> Stop{false};
	std::atomic<bool> Seen{false};
	std::atomic<bool> Acted{false};
};

} // namespace halvex
