#ifndef HALVEX_ENGINE_LIBRARY_H_INCLUDED
#define HALVEX_ENGINE_LIBRARY_H_INCLUDED

#include <irrlicht.h>

namespace irr
{
namespace engine
{

// The engine's library is loaded when the first device is made, not when the
// program starts: an export without a window never loads it, nor the OpenGL
// and X libraries it pulls in. Both return null when the library cannot be
// loaded (loadFailure() then says why) or the device cannot be made.
IrrlichtDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<u32>& windowSize, u32 bits,
	bool fullscreen, bool stencilbuffer, bool vsync, IEventReceiver* receiver);
IrrlichtDevice* createDeviceEx(const SIrrlichtCreationParameters& parameters);

// Why the library could not be loaded (trying it first if no device was
// asked for yet); empty when it was loaded.
const char* loadFailure();

} // namespace engine
} // namespace irr

#endif
