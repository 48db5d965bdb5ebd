/*
 * Narrowing keeps the low byte of each UTF-16 unit; line names also swap control bytes for '_';
 * widening maps each byte to one character.
 */
#include "io/TextUtil.h"

#include "io/Utf8.h"

#include "engine/irrUString.h"

namespace irr
{

core::stringc narrowLowByte(const wchar_t* text)
{
	core::stringc out;
	if (!text)
		return out;
	for (; *text; ++text)
	{
		const u32 c = static_cast<u32>(*text);
		if (c > 0xFFFF && c <= 0x10FFFF)
		{
			const u32 v = c - 0x10000;
			// For U+10437, v is 0x437: units 0xD801 and 0xDC37 give bytes 0x01 and 0x37.
			out.append(static_cast<c8>((0xD800 + (v >> 10)) & 0xFF));
			out.append(static_cast<c8>((0xDC00 + (v & 0x3FF)) & 0xFF));
		}
		else
			out.append(static_cast<c8>(c & 0xFF));
	}
	return out;
}

core::stringc lineNameText(const wchar_t* text)
{
	core::stringc out = narrowLowByte(text);
	for (u32 i = 0; i < out.size(); ++i)
	{
		const u8 c = static_cast<u8>(out[i]);
		if (c < 0x20 || c == 0x7F)
			out[i] = '_';
	}
	return out;
}

io::path toFilePath(const core::stringw& path)
{
	return io::path(toUtf8(path.c_str(), path.size()).c_str());
}

core::stringw widenBytes(const c8* text)
{
	core::stringw out;
	if (!text)
		return out;
	for (; *text; ++text)
		out.append(static_cast<wchar_t>(static_cast<unsigned char>(*text)));
	return out;
}

} // namespace irr
