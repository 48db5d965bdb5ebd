// Settings file bytes: the layout check must never read outside them, and
// on whatever it accepts the settings codec must read the fields as the
// engine's XML reader and attribute sets read them.
#include "settings/SettingsCodec.h"
#include "settings/SettingsLayout.h"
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
	irr::SSettings engine;
	irr::io::readSettingsBlocks(fs, data, size, "fuzz.xml", [&engine](irr::io::IAttributes* attrs) {
		for (const irr::SSettingField& field : irr::SettingFields)
		{
			if (field.Kind == irr::ESK_BOOL)
				engine.*field.Flag = attrs->getAttributeAsBool(field.Key);
			else
				engine.*field.Number = attrs->getAttributeAsInt(field.Key);
		}
	});
	const irr::SSettings codec = irr::readSettings(reinterpret_cast<const char*>(data), size);
	for (const irr::SSettingField& field : irr::SettingFields)
		if (field.Kind == irr::ESK_BOOL ? codec.*field.Flag != engine.*field.Flag
			: codec.*field.Number != engine.*field.Number)
			__builtin_trap();
	return 0;
}
