// The engine's side of loading the settings: its XML reader walks a file
// that checkSettingsLayout (ui/SettingsLayout.h) accepted, and its attribute
// sets read each block.
#pragma once

#include <irrlicht.h>

#include <cstddef>
#include <functional>

namespace irr
{
namespace io
{

// Walks `data` (a checked settings file, named `name` in the engine's
// messages) node by node and hands every attribute block, read into a set,
// to `apply`, in file order. False when no reader could be made.
bool readSettingsBlocks(IFileSystem* fs, const u8* data, size_t size, const path& name,
	const std::function<void(IAttributes*)>& apply);

} // namespace io
} // namespace irr
