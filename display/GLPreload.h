// Loading Mesa's software OpenGL driver (with the LLVM compiler it links)
// takes about a tenth of a second, and the options window cannot open
// before it is done. An export on its own virtual display, which always
// draws with that driver, loads it on a thread of its own while the display
// starts and the scene is read.
#pragma once

#include <thread>

namespace halvex
{

class CGLPreload
{
public:
	CGLPreload() = default;
	~CGLPreload() { join(); }
	CGLPreload(const CGLPreload&) = delete;
	CGLPreload& operator=(const CGLPreload&) = delete;

	// Starts loading; returns at once. Does nothing where the driver is
	// taken from elsewhere (LIBGL_DRIVERS_PATH) or cannot be found: the
	// window then loads what it needs itself, as always.
	void start();
	// Waits until the loading is over.
	void join();

private:
	std::thread Worker;
};

} // namespace halvex
