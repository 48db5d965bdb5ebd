/*
 * Loads the Irrlicht engine shared library at run time and forwards createDevice and
 * createDeviceEx to its exported functions. The library is opened and both symbols are looked up
 * once, on the first call to any of the three public functions, through a function-local static. A
 * failure is kept as text for loadFailure, and a forwarder whose entry is missing returns null.
 */
#include "engine/EngineLibrary.h"

#include <dlfcn.h>
#include <string>

namespace irr
{
namespace engine
{

namespace
{

typedef IrrlichtDevice* (*FCreateDevice)(video::E_DRIVER_TYPE, const core::dimension2d<u32>&, u32, bool, bool,
	bool, IEventReceiver*);
typedef IrrlichtDevice* (*FCreateDeviceEx)(const SIrrlichtCreationParameters&);

struct SEntries
{
	FCreateDevice CreateDevice = nullptr;
	FCreateDeviceEx CreateDeviceEx = nullptr;
	std::string Failure;
};

SEntries load()
{
	SEntries loaded;
	// Never closed: the library defines unique symbols and cannot be unloaded
	// anyway.
	void* library = dlopen(HALVEX_IRRLICHT_SONAME, RTLD_NOW | RTLD_LOCAL);
	if (!library)
	{
		const char* why = dlerror();
		// dlerror can return null; the fallback joins the macro to a literal, so
		// HALVEX_IRRLICHT_SONAME must expand to a string literal.
		loaded.Failure = why ? why : HALVEX_IRRLICHT_SONAME ": cannot be loaded";
		return loaded;
	}
	loaded.CreateDevice = reinterpret_cast<FCreateDevice>(dlsym(library, "createDevice"));
	loaded.CreateDeviceEx = reinterpret_cast<FCreateDeviceEx>(dlsym(library, "createDeviceEx"));
	// One entry may still be set when the other is missing, so that forwarder keeps working even
	// though Failure is not empty.
	if (!loaded.CreateDevice || !loaded.CreateDeviceEx)
		loaded.Failure = HALVEX_IRRLICHT_SONAME ": has no createDevice or createDeviceEx";
	return loaded;
}

const SEntries& entries()
{
	// C++ initialises a function-local static only once, even when threads call in together, so
	// the library is opened a single time.
	static const SEntries loaded = load();
	return loaded;
}

} // namespace

IrrlichtDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<u32>& windowSize, u32 bits,
	bool fullscreen, bool stencilbuffer, bool vsync, IEventReceiver* receiver)
{
	const SEntries& found = entries();
	return found.CreateDevice ? found.CreateDevice(driverType, windowSize, bits, fullscreen, stencilbuffer, vsync,
		receiver) : nullptr;
}

IrrlichtDevice* createDeviceEx(const SIrrlichtCreationParameters& parameters)
{
	const SEntries& found = entries();
	return found.CreateDeviceEx ? found.CreateDeviceEx(parameters) : nullptr;
}

// Empty when loading succeeded; the pointer stays valid because the static lives until the program
// exits.
const char* loadFailure()
{
	return entries().Failure.c_str();
}

} // namespace engine
} // namespace irr
