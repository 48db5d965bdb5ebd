// The engine's own reading of a settings file: its XML reader walks a file
// that checkSettingsLayout (settings/SettingsLayout.h) accepted, and its
// attribute sets read each block. The exporter reads with the settings codec
// (settings/SettingsCodec.h); this reading is what the tests and the fuzzer
// hold the codec to.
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
