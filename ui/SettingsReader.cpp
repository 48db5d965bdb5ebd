#include "ui/SettingsReader.h"

namespace irr
{
namespace io
{

bool readSettingsBlocks(IFileSystem* fs, const u8* data, size_t size, const path& name,
	const std::function<void(IAttributes*)>& apply)
{
	// The memory file only reads; it does not own or change the bytes.
	IReadFile* file = fs->createMemoryReadFile(const_cast<u8*>(data), static_cast<s32>(size), name, false);
	IXMLReader* reader = file ? fs->createXMLReader(file) : 0;
	if (!reader)
	{
		if (file)
			file->drop();
		return false;
	}

	// The engine's reader takes the file as 8-bit text and does not decode
	// UTF-8; the keys and values are ASCII, so only the comments suffer.
	while (reader->read())
	{
		const EXML_NODE type = reader->getNodeType();
		if (type != EXN_ELEMENT && type != EXN_ELEMENT_END)
			continue;
		const core::stringw nodeName = reader->getNodeName();
		if (type == EXN_ELEMENT_END && nodeName == L"GameConfig")
			continue;
		if (nodeName != L"attributes")
			continue;

		// The block reader consumes everything up to and including the
		// block's closing tag.
		IAttributes* attrs = fs->createEmptyAttributes(0);
		attrs->read(reader, false, 0);
		apply(attrs);
		attrs->drop();
	}

	reader->drop();
	file->drop();
	return true;
}

} // namespace io
} // namespace irr
