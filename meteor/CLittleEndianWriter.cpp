/*
 * Collects bytes in Buffer and counts them in Used. Bytes reach the sink only through flush, which
 * runs when the next value would not fit and again in the destructor. writeF32, writeS32 and
 * writeString all reduce to writeU32 and writeBytes.
 */
#include "meteor/CLittleEndianWriter.h"

#include <cstring>

namespace irr
{
namespace io
{

CLittleEndianWriter::CLittleEndianWriter(IOutputSink* sink)
	: Sink(sink), Used(0)
{
}

CLittleEndianWriter::~CLittleEndianWriter()
{
	flush();
}

void CLittleEndianWriter::writeU8(u8 value)
{
	if (Used == BufferSize)
		flush();
	Buffer[Used++] = value;
}

void CLittleEndianWriter::writeU32(u32 value)
{
	// Flushes early, so the four bytes of one value never straddle two blocks.
	if (BufferSize - Used < 4)
		flush();
	Buffer[Used++] = static_cast<u8>(value);
	Buffer[Used++] = static_cast<u8>(value >> 8);
	Buffer[Used++] = static_cast<u8>(value >> 16);
	Buffer[Used++] = static_cast<u8>(value >> 24);
}

void CLittleEndianWriter::writeF32(f32 value)
{
	u32 bits;
	std::memcpy(&bits, &value, sizeof(bits));
	writeU32(bits);
}

void CLittleEndianWriter::writeBytes(const void* data, u32 size)
{
	const u8* bytes = static_cast<const u8*>(data);
	while (size)
	{
		if (Used == BufferSize)
			flush();
		// Copies as much as fits: 40000 bytes into an empty buffer go as 32768, then 7232.
		const u32 part = core::min_(size, static_cast<u32>(BufferSize - Used));
		std::memcpy(Buffer + Used, bytes, part);
		Used += part;
		bytes += part;
		size -= part;
	}
}

void CLittleEndianWriter::writeString(const core::stringc& text)
{
	writeU32(text.size());
	writeBytes(text.c_str(), text.size());
}

void CLittleEndianWriter::flush()
{
	if (Used && Sink)
		Sink->write(Buffer, Used);
	Used = 0;
}

} // namespace io
} // namespace irr
