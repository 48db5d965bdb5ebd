#include "display/GLPreload.h"

#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace halvex
{

namespace
{

// The libraries stay loaded for the life of the program: the window's
// OpenGL driver loads them again and finds them there.
void preload()
{
	// Behind everything else: the display server starting meanwhile and the
	// scene being read are what the window waits for first.
	setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
	void* vendor = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_LOCAL);
	if (!vendor)
		return;
	// Mesa keeps its drivers in dri/ beside its own library.
	struct link_map* map = nullptr;
	if (dlinfo(vendor, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
		return;
	const std::string path = map->l_name;
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return;
	dlopen((path.substr(0, slash) + "/dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace

void CGLPreload::start()
{
	if (Worker.joinable())
		return;
	const char* drivers = std::getenv("LIBGL_DRIVERS_PATH");
	if (drivers && *drivers)
		return;
	Worker = std::thread(preload);
}

void CGLPreload::join()
{
	if (Worker.joinable())
		Worker.join();
}

} // namespace halvex
