#include "display/CWindowPresser.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <dlfcn.h>
#include <mutex>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace halvex
{

namespace
{

// X's libraries, loaded when the first presser starts: an export without a
// window never loads them. Null when they cannot be loaded (`failure` then
// says why).
struct SXLibrary
{
	decltype(&::XCloseDisplay) XCloseDisplay = nullptr;
	decltype(&::XDamageCreate) XDamageCreate = nullptr;
	decltype(&::XDamageDestroy) XDamageDestroy = nullptr;
	decltype(&::XDamageQueryExtension) XDamageQueryExtension = nullptr;
	decltype(&::XFetchName) XFetchName = nullptr;
	decltype(&::XFree) XFree = nullptr;
	decltype(&::XGetWindowAttributes) XGetWindowAttributes = nullptr;
	decltype(&::XInternAtom) XInternAtom = nullptr;
	decltype(&::XNextEvent) XNextEvent = nullptr;
	decltype(&::XOpenDisplay) XOpenDisplay = nullptr;
	decltype(&::XPending) XPending = nullptr;
	decltype(&::XQueryTree) XQueryTree = nullptr;
	decltype(&::XRaiseWindow) XRaiseWindow = nullptr;
	decltype(&::XSelectInput) XSelectInput = nullptr;
	decltype(&::XSendEvent) XSendEvent = nullptr;
	decltype(&::XSetErrorHandler) XSetErrorHandler = nullptr;
	decltype(&::XSetInputFocus) XSetInputFocus = nullptr;
	decltype(&::XSync) XSync = nullptr;
	decltype(&::XTestFakeButtonEvent) XTestFakeButtonEvent = nullptr;
	decltype(&::XTestFakeMotionEvent) XTestFakeMotionEvent = nullptr;
	decltype(&::XTestQueryExtension) XTestQueryExtension = nullptr;
	decltype(&::XTranslateCoordinates) XTranslateCoordinates = nullptr;
};

const SXLibrary* xLibrary(std::string& failure)
{
	static SXLibrary found;
	static std::string why;
	static bool tried = false, loaded = false;
	static std::mutex once;
	std::lock_guard<std::mutex> lock(once);
	if (!tried)
	{
		tried = true;
		// Never closed: the window's engine shares them once loaded.
		void* X11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
		void* Tst = X11 ? dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
		void* Damage = Tst ? dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
		if (!Damage)
		{
			const char* text = dlerror();
			why = std::string("cannot load the X libraries: ") + (text ? text : "unknown reason");
		}
		else
		{
			found.XCloseDisplay = reinterpret_cast<decltype(&::XCloseDisplay)>(dlsym(X11, "XCloseDisplay"));
			found.XDamageCreate = reinterpret_cast<decltype(&::XDamageCreate)>(dlsym(Damage, "XDamageCreate"));
			found.XDamageDestroy = reinterpret_cast<decltype(&::XDamageDestroy)>(dlsym(Damage, "XDamageDestroy"));
			found.XDamageQueryExtension = reinterpret_cast<decltype(&::XDamageQueryExtension)>(dlsym(Damage, "XDamageQueryExtension"));
			found.XFetchName = reinterpret_cast<decltype(&::XFetchName)>(dlsym(X11, "XFetchName"));
			found.XFree = reinterpret_cast<decltype(&::XFree)>(dlsym(X11, "XFree"));
			found.XGetWindowAttributes = reinterpret_cast<decltype(&::XGetWindowAttributes)>(dlsym(X11, "XGetWindowAttributes"));
			found.XInternAtom = reinterpret_cast<decltype(&::XInternAtom)>(dlsym(X11, "XInternAtom"));
			found.XNextEvent = reinterpret_cast<decltype(&::XNextEvent)>(dlsym(X11, "XNextEvent"));
			found.XOpenDisplay = reinterpret_cast<decltype(&::XOpenDisplay)>(dlsym(X11, "XOpenDisplay"));
			found.XPending = reinterpret_cast<decltype(&::XPending)>(dlsym(X11, "XPending"));
			found.XQueryTree = reinterpret_cast<decltype(&::XQueryTree)>(dlsym(X11, "XQueryTree"));
			found.XRaiseWindow = reinterpret_cast<decltype(&::XRaiseWindow)>(dlsym(X11, "XRaiseWindow"));
			found.XSelectInput = reinterpret_cast<decltype(&::XSelectInput)>(dlsym(X11, "XSelectInput"));
			found.XSendEvent = reinterpret_cast<decltype(&::XSendEvent)>(dlsym(X11, "XSendEvent"));
			found.XSetErrorHandler = reinterpret_cast<decltype(&::XSetErrorHandler)>(dlsym(X11, "XSetErrorHandler"));
			found.XSetInputFocus = reinterpret_cast<decltype(&::XSetInputFocus)>(dlsym(X11, "XSetInputFocus"));
			found.XSync = reinterpret_cast<decltype(&::XSync)>(dlsym(X11, "XSync"));
			found.XTestFakeButtonEvent = reinterpret_cast<decltype(&::XTestFakeButtonEvent)>(dlsym(Tst, "XTestFakeButtonEvent"));
			found.XTestFakeMotionEvent = reinterpret_cast<decltype(&::XTestFakeMotionEvent)>(dlsym(Tst, "XTestFakeMotionEvent"));
			found.XTestQueryExtension = reinterpret_cast<decltype(&::XTestQueryExtension)>(dlsym(Tst, "XTestQueryExtension"));
			found.XTranslateCoordinates = reinterpret_cast<decltype(&::XTranslateCoordinates)>(dlsym(X11, "XTranslateCoordinates"));
			if (!found.XCloseDisplay || !found.XDamageCreate || !found.XDamageDestroy || !found.XDamageQueryExtension || !found.XFetchName || !found.XFree || !found.XGetWindowAttributes || !found.XInternAtom || !found.XNextEvent || !found.XOpenDisplay || !found.XPending || !found.XQueryTree || !found.XRaiseWindow || !found.XSelectInput || !found.XSendEvent || !found.XSetErrorHandler || !found.XSetInputFocus || !found.XSync || !found.XTestFakeButtonEvent || !found.XTestFakeMotionEvent || !found.XTestQueryExtension || !found.XTranslateCoordinates)
				why = "the X libraries lack a function the presser needs";
			else
				loaded = true;
		}
	}
	failure = why;
	return loaded ? &found : nullptr;
}

// The loaded libraries while a presser runs.
const SXLibrary* Xl = nullptr;

// Windows can vanish between listing and asking about them; such errors are
// expected and harmless here, where the default handler would end the process.
int ignoreXError(Display*, XErrorEvent*)
{
	return 0;
}

bool hasCaption(Display* display, Window window, const std::string& caption)
{
	char* name = nullptr;
	bool match = false;
	if (Xl->XFetchName(display, window, &name) && name)
	{
		match = caption == name;
		Xl->XFree(name);
	}
	return match;
}

// The viewable window with this caption, searched depth first below `parent`
// (window managers put a frame around the client window).
Window findWindow(Display* display, Window parent, const std::string& caption, int depth)
{
	Window root = 0, up = 0, *children = nullptr;
	unsigned count = 0;
	if (!Xl->XQueryTree(display, parent, &root, &up, &children, &count))
		return 0;
	Window found = 0;
	for (unsigned i = count; i-- > 0 && !found;)
	{
		XWindowAttributes attributes;
		if (!Xl->XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
			continue;
		if (hasCaption(display, children[i], caption))
			found = children[i];
		else if (depth > 0)
			found = findWindow(display, children[i], caption, depth - 1);
	}
	if (children)
		Xl->XFree(children);
	return found;
}

// The pointer to a spot of the window, as a hand moves it there; a window
// manager whose focus follows the pointer then gives the window the focus.
void point(Display* display, Window window, int x, int y)
{
	Window child = 0;
	int rootX = 0, rootY = 0;
	Xl->XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
	Xl->XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
	Xl->XSync(display, False);
}

// Pointer to the spot, button down, button up: the window reads them in
// this order from its queue, so it sees the pointer arrive before the
// button goes down without any pause between them.
void click(Display* display, Window window, int x, int y)
{
	point(display, window, x, y);
	Xl->XTestFakeButtonEvent(display, 1, True, CurrentTime);
	Xl->XTestFakeButtonEvent(display, 1, False, CurrentTime);
	Xl->XSync(display, False);
}

// Asks for the events that tell of new windows, mapped windows and changed
// names, on `window` and the windows below it (a window manager's frames
// hold the client windows).
void watch(Display* display, Window window, int depth)
{
	Xl->XSelectInput(display, window, SubstructureNotifyMask | PropertyChangeMask);
	if (depth <= 0)
		return;
	Window root = 0, up = 0, *children = nullptr;
	unsigned count = 0;
	if (!Xl->XQueryTree(display, window, &root, &up, &children, &count))
		return;
	for (unsigned i = 0; i < count; ++i)
		watch(display, children[i], depth - 1);
	if (children)
		Xl->XFree(children);
}

void requestClose(Display* display, Window window)
{
	XEvent event;
	std::memset(&event, 0, sizeof event);
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = Xl->XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(Xl->XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	Xl->XSendEvent(display, window, False, NoEventMask, &event);
	Xl->XSync(display, False);
}

} // namespace

CWindowPresser::CWindowPresser(EPress action, std::string caption)
	: Action(action), Caption(std::move(caption))
{
}

CWindowPresser::~CWindowPresser()
{
	stop();
}

bool CWindowPresser::start(std::string& error)
{
	if (Worker.joinable())
		return true;
	int event = 0, firstError = 0, major = 0, minor = 0;
	Xl = xLibrary(error);
	if (!Xl)
		return false;
	// Installed before the window's own code runs, so anything that saves
	// and restores the handler around its own calls restores this one.
	Xl->XSetErrorHandler(ignoreXError);
	Display* display = Xl->XOpenDisplay(nullptr);
	if (!display)
	{
		const char* name = std::getenv("DISPLAY");
		error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
		return false;
	}
	if (Action != EPress::Close && !Xl->XTestQueryExtension(display, &event, &firstError, &major, &minor))
	{
		Xl->XCloseDisplay(display);
		error = "the X display has no XTest extension for synthetic clicks";
		return false;
	}
	Wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	Connection = display;
	Stop = false;
	Worker = std::thread(&CWindowPresser::work, this);
	return true;
}

void CWindowPresser::stop()
{
	Stop = true;
	if (Wake >= 0)
	{
		const uint64_t one = 1;
		if (write(Wake, &one, sizeof one) < 0)
		{
			// The counter is full only when woken already.
		}
	}
	if (Worker.joinable())
		Worker.join();
	if (Connection)
		Xl->XCloseDisplay(static_cast<Display*>(Connection));
	Connection = nullptr;
	if (Wake >= 0)
		close(Wake);
	Wake = -1;
}

bool CWindowPresser::waitEvent(void* xevent, std::chrono::steady_clock::time_point until)
{
	Display* display = static_cast<Display*>(Connection);
	XEvent& event = *static_cast<XEvent*>(xevent);
	while (!Stop)
	{
		if (Xl->XPending(display) > 0)
		{
			Xl->XNextEvent(display, &event);
			return true;
		}
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			until - std::chrono::steady_clock::now()).count();
		if (left <= 0)
			return false;
		pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {Wake, POLLIN, 0}};
		poll(fds, Wake >= 0 ? 2 : 1, (int)std::min<long long>(left, 1000));
	}
	return false;
}

bool CWindowPresser::pause(int ms)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
	XEvent event;
	while (waitEvent(&event, until))
	{
	}
	return !Stop;
}

void CWindowPresser::work()
{
	Display* display = static_cast<Display*>(Connection);
	const Window root = DefaultRootWindow(display);
	int damageEvent = 0, damageError = 0;
	const bool damage = Xl->XDamageQueryExtension(display, &damageEvent, &damageError);

	// The window is looked for again whenever a window appears, is mapped
	// or renamed: no polling.
	watch(display, root, 2);
	Xl->XSync(display, False);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
	Window window = findWindow(display, root, Caption, 2);
	XEvent event;
	while (!window && waitEvent(&event, deadline))
	{
		if (event.type == CreateNotify)
			watch(display, event.xcreatewindow.window, 1);
		else if (event.type == ReparentNotify)
			watch(display, event.xreparent.window, 1);
		if (Xl->XPending(display) == 0)
			window = findWindow(display, root, Caption, 2);
	}
	if (!window)
		return;
	Seen = true;
	if (Action == EPress::Wait)
		return;

	// The window draws only while it has the focus, and only after its
	// controls exist, so input from its first frame on reaches them. The
	// focus is given here, as a window manager would on a desktop (a
	// private virtual display has none); the pointer goes to the button.
	// A frame shows as damage to the whole window; the damage a new damage
	// object reports at once (the window as it stands) is no frame. A
	// window that never draws is pressed after a while anyway: it reads its
	// input all the same.
	Xl->XRaiseWindow(display, window);
	Xl->XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
	if (Action == EPress::Back)
		point(display, window, BackX, BackY);
	else
		point(display, window, ExportX, ExportY);
	if (damage)
	{
		const Damage frames = Xl->XDamageCreate(display, window, XDamageReportRawRectangles);
		Xl->XSync(display, False);
		while (Xl->XPending(display) > 0)
			Xl->XNextEvent(display, &event);
		const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(FirstFrameMs);
		while (waitEvent(&event, until))
		{
			if (event.type != damageEvent + XDamageNotify)
				continue;
			const XDamageNotifyEvent& drawn = reinterpret_cast<XDamageNotifyEvent&>(event);
			if (drawn.drawable == window && drawn.area.width >= drawn.geometry.width
				&& drawn.area.height >= drawn.geometry.height)
				break;
		}
		Xl->XDamageDestroy(display, frames);
		Xl->XSync(display, False);
	}
	else if (!pause(FirstFrameMs))
		return;
	if (Stop)
		return;

	// A press that got lost (the window moved under the pointer, say) is
	// repeated while the window stays up. After a pressed button the window
	// ignores further input, so a repeat cannot start a second export.
	for (int attempt = 0; attempt < 5 && !Stop; ++attempt)
	{
		window = findWindow(display, root, Caption, 2);
		if (!window)
			return;
		Xl->XRaiseWindow(display, window);
		if (Action == EPress::Close)
			requestClose(display, window);
		else if (Action == EPress::Export)
			click(display, window, ExportX, ExportY);
		else
			click(display, window, BackX, BackY);
		Acted = true;
		// An export may take a while with the window standing still.
		if (!pause(RepeatMs > 0 ? RepeatMs : Action == EPress::Export ? 15000 : 3000))
			return;
	}
	// A window that ignores every press would keep an unattended run waiting
	// for ever; closing it ends the run as cancelled.
	if (!Stop && (window = findWindow(display, root, Caption, 2)) != 0)
		requestClose(display, window);
}

} // namespace halvex
