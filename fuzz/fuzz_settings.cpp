// Settings file bytes: the layout check must never read outside them, and
// whatever it accepts must be safe for the engine's XML reader and its
// attribute sets (the loader hands them nothing else).
#include "ui/SettingsLayout.h"
#include "ui/SettingsReader.h"

#include <irrlicht.h>

#include <cstdint>
#include <string>

namespace
{

irr::io::IFileSystem* fileSystem()
{
	static irr::IrrlichtDevice* device = irr::createDevice(irr::video::EDT_NULL);
	return device ? device->getFileSystem() : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string reason;
	if (!irr::io::checkSettingsLayout(data, size, reason))
	{
		if (reason.empty())
			__builtin_trap();
		return 0;
	}
	irr::io::IFileSystem* fs = fileSystem();
	if (!fs)
		return 0;
	int blocks = 0;
	irr::io::readSettingsBlocks(fs, data, size, "fuzz.xml", [&blocks](irr::io::IAttributes* attrs) {
		++blocks;
		for (irr::u32 i = 0; i < attrs->getAttributeCount(); ++i)
			attrs->getAttributeAsInt(static_cast<irr::s32>(i));
	});
	return 0;
}
