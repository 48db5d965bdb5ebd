#include "display/CWindowPresser.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <dlfcn.h>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace halvex
{

namespace
{

// Every X function the presser calls, with the library that has it.
#define HALVEX_X_FUNCTIONS(F) \
	F(X11, XCloseDisplay) F(X11, XFetchName) F(X11, XFree) F(X11, XGetWindowAttributes) F(X11, XInternAtom) \
	F(X11, XNextEvent) F(X11, XOpenDisplay) F(X11, XPending) F(X11, XQueryTree) F(X11, XRaiseWindow) \
	F(X11, XSelectInput) F(X11, XSendEvent) F(X11, XSetErrorHandler) F(X11, XSetInputFocus) F(X11, XSync) \
	F(X11, XTranslateCoordinates) F(Damage, XDamageCreate) F(Damage, XDamageDestroy) \
	F(Damage, XDamageQueryExtension) F(Tst, XTestFakeButtonEvent) F(Tst, XTestFakeMotionEvent) \
	F(Tst, XTestQueryExtension)

// X's libraries, loaded when the first presser starts: an export without a
// window never loads them. `Failure` says why they could not be.
struct SXLibrary
{
#define HALVEX_X_MEMBER(library, name) decltype(&::name) name = nullptr;
	HALVEX_X_FUNCTIONS(HALVEX_X_MEMBER)
#undef HALVEX_X_MEMBER
	std::string Failure;
};

SXLibrary loadXLibrary()
{
	SXLibrary found;
	// Never closed: the window's engine shares them once loaded.
	void* X11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
	void* Tst = X11 ? dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL) : nullptr;
	void* Damage = Tst ? dlopen("libXdamage.so.1", RTLD_NOW | RTLD_LOCAL) : nullptr;
	if (!Damage)
	{
		const char* text = dlerror();
		found.Failure = std::string("cannot load the X libraries: ") + (text ? text : "unknown reason");
		return found;
	}
	bool all = true;
#define HALVEX_X_LOAD(library, name) \
	found.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name)); \
	all = all && found.name;
	HALVEX_X_FUNCTIONS(HALVEX_X_LOAD)
#undef HALVEX_X_LOAD
	if (!all)
		found.Failure = "the X libraries lack a function the presser needs";
	return found;
}

const SXLibrary& xLibrary()
{
	static const SXLibrary loaded = loadXLibrary();
	return loaded;
}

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
	if (xLibrary().XFetchName(display, window, &name) && name)
	{
		match = caption == name;
		xLibrary().XFree(name);
	}
	return match;
}

// The viewable window with this caption, searched depth first below `parent`
// (window managers put a frame around the client window).
Window findWindow(Display* display, Window parent, const std::string& caption, int depth)
{
	Window root = 0, up = 0, *children = nullptr;
	unsigned count = 0;
	if (!xLibrary().XQueryTree(display, parent, &root, &up, &children, &count))
		return 0;
	Window found = 0;
	for (unsigned i = count; i-- > 0 && !found;)
	{
		XWindowAttributes attributes;
		if (!xLibrary().XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
			continue;
		if (hasCaption(display, children[i], caption))
			found = children[i];
		else if (depth > 0)
			found = findWindow(display, children[i], caption, depth - 1);
	}
	if (children)
		xLibrary().XFree(children);
	return found;
}

// The pointer to a spot of the window, as a hand moves it there; a window
// manager whose focus follows the pointer then gives the window the focus.
void point(Display* display, Window window, int x, int y)
{
	Window child = 0;
	int rootX = 0, rootY = 0;
	xLibrary().XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
	xLibrary().XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
	xLibrary().XSync(display, False);
}

// Pointer to the spot, button down, button up: the window reads them in
// this order from its queue, so it sees the pointer arrive before the
// button goes down without any pause between them.
void click(Display* display, Window window, int x, int y)
{
	point(display, window, x, y);
	xLibrary().XTestFakeButtonEvent(display, 1, True, CurrentTime);
	xLibrary().XTestFakeButtonEvent(display, 1, False, CurrentTime);
	xLibrary().XSync(display, False);
}

// Asks for the events that tell of new windows, mapped windows and changed
// names, on `window` and the windows below it (a window manager's frames
// hold the client windows).
void watch(Display* display, Window window, int depth)
{
	xLibrary().XSelectInput(display, window, SubstructureNotifyMask | PropertyChangeMask);
	if (depth <= 0)
		return;
	Window root = 0, up = 0, *children = nullptr;
	unsigned count = 0;
	if (!xLibrary().XQueryTree(display, window, &root, &up, &children, &count))
		return;
	for (unsigned i = 0; i < count; ++i)
		watch(display, children[i], depth - 1);
	if (children)
		xLibrary().XFree(children);
}

void requestClose(Display* display, Window window)
{
	XEvent event;
	std::memset(&event, 0, sizeof event);
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = xLibrary().XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(xLibrary().XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	xLibrary().XSendEvent(display, window, False, NoEventMask, &event);
	xLibrary().XSync(display, False);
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
	if (!xLibrary().Failure.empty())
	{
		error = xLibrary().Failure;
		return false;
	}
	// Installed before the window's own code runs, so anything that saves
	// and restores the handler around its own calls restores this one.
	xLibrary().XSetErrorHandler(ignoreXError);
	Display* display = xLibrary().XOpenDisplay(nullptr);
	if (!display)
	{
		const char* name = std::getenv("DISPLAY");
		error = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
		return false;
	}
	if (Action != EPress::Close && !xLibrary().XTestQueryExtension(display, &event, &firstError, &major, &minor))
	{
		xLibrary().XCloseDisplay(display);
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
		xLibrary().XCloseDisplay(static_cast<Display*>(Connection));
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
		if (xLibrary().XPending(display) > 0)
		{
			xLibrary().XNextEvent(display, &event);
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
	const bool damage = xLibrary().XDamageQueryExtension(display, &damageEvent, &damageError);

	// The window is looked for again whenever a window appears, is mapped
	// or renamed: no polling.
	watch(display, root, 2);
	xLibrary().XSync(display, False);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
	Window window = findWindow(display, root, Caption, 2);
	XEvent event;
	while (!window && waitEvent(&event, deadline))
	{
		if (event.type == CreateNotify)
			watch(display, event.xcreatewindow.window, 1);
		else if (event.type == ReparentNotify)
			watch(display, event.xreparent.window, 1);
		if (xLibrary().XPending(display) == 0)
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
	xLibrary().XRaiseWindow(display, window);
	xLibrary().XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
	if (Action == EPress::Back)
		point(display, window, BackX, BackY);
	else
		point(display, window, ExportX, ExportY);
	if (damage)
	{
		const Damage frames = xLibrary().XDamageCreate(display, window, XDamageReportRawRectangles);
		xLibrary().XSync(display, False);
		while (xLibrary().XPending(display) > 0)
			xLibrary().XNextEvent(display, &event);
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
		xLibrary().XDamageDestroy(display, frames);
		xLibrary().XSync(display, False);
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
		xLibrary().XRaiseWindow(display, window);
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
