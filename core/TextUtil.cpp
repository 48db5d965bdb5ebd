/*
 * Converts text between wide strings and byte strings. narrowLowByte keeps one byte per code unit,
 * toFilePath encodes as UTF-8 for io::path, widenUtf8 decodes UTF-8 and widenBytes maps each byte
 * to its own code point.
 */
#include "core/TextUtil.h"

#include "core/Utf8.h"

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
		// A code point above U+FFFF becomes its two UTF-16 surrogates, each cut to its low byte;
		// e.g. U+10437 gives v=0x437, then 0xD801→0x01 and 0xDC37→0x37.
		if (c > 0xFFFF && c <= 0x10FFFF)
		{
			const u32 v = c - 0x10000;
			out.append(static_cast<c8>((0xD800 + (v >> 10)) & 0xFF));
			out.append(static_cast<c8>((0xDC00 + (v & 0x3FF)) & 0xFF));
		}
		else
			out.append(static_cast<c8>(c & 0xFF));
	}
	return out;
}

io::path toFilePath(const core::stringw& path)
{
	return io::path(toUtf8(path.c_str(), path.size()).c_str());
}

core::stringw widenUtf8(const core::stringc& text)
{
	core::stringw out;
	const u8* p = reinterpret_cast<const u8*>(text.c_str());
	const u32 n = text.size();
	for (u32 i = 0; i < n;)
	{
		const u8 c = p[i];
		// extra counts the continuation bytes; 4 marks a byte that starts no sequence.
		u32 extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
		u32 code = extra == 0 ? c : extra == 1 ? (c & 0x1Fu) : extra == 2 ? (c & 0x0Fu) : (c & 0x07u);
		bool ok = extra < 4 && n - i > extra;
		for (u32 k = 1; ok && k <= extra; ++k)
		{
			ok = (p[i + k] & 0xC0) == 0x80;
			code = (code << 6) | (p[i + k] & 0x3Fu);
		}
		// Only one byte is consumed on a bad sequence, so decoding resumes at the next byte:
		// "\xC3A" gives U+FFFD, then 'A'.
		if (!ok || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
		{
			out.append(static_cast<wchar_t>(0xFFFD));
			++i;
			continue;
		}
		out.append(static_cast<wchar_t>(code));
		i += extra + 1;
	}
	return out;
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
