#include "io/TextLine.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace irr
{

size_t formatFixed(c8* out, size_t room, f64 value, s32 precision, s32 width)
{
	size_t length = 0;
	if (std::isnan(value))
	{
		// glibc prints the sign of a NaN; to_chars may not agree on it.
		const c8* text = std::signbit(value) ? "-nan" : "nan";
		length = std::strlen(text);
		if (length > room)
			return 0;
		std::memcpy(out, text, length);
	}
	else
	{
		const std::to_chars_result r = std::to_chars(out, out + room, value, std::chars_format::fixed, precision);
		if (r.ec != std::errc())
			return 0;
		length = static_cast<size_t>(r.ptr - out);
	}
	if (width > 0 && length < static_cast<size_t>(width))
	{
		const size_t pad = static_cast<size_t>(width) - length;
		if (static_cast<size_t>(width) > room)
			return 0;
		std::memmove(out + pad, out, length);
		std::memset(out, ' ', pad);
		length += pad;
	}
	return length;
}

void CTextLine::make(size_t room)
{
	if (Size + room > sizeof(Buffer))
		flush();
}

CTextLine& CTextLine::chars(const c8* text)
{
	for (size_t length = std::strlen(text); length > 0;)
	{
		make(length);
		const size_t part = length < sizeof(Buffer) - Size ? length : sizeof(Buffer) - Size;
		std::memcpy(Buffer + Size, text, part);
		Size += part;
		text += part;
		length -= part;
	}
	return *this;
}

CTextLine& CTextLine::fixed(f64 value, s32 precision, s32 width)
{
	// Any float, and any double up to 1e300 or so, fits a buffer's room.
	make(sizeof(Buffer) / 2);
	size_t length = formatFixed(Buffer + Size, sizeof(Buffer) - Size, value, precision, width);
	if (length == 0)
	{
		// Wider than a line's buffer (a huge double): its own buffer.
		flush();
		c8 large[2048];
		length = formatFixed(large, sizeof(large), value, precision, width);
		if (Sink)
			Sink->write(large, length);
		return *this;
	}
	Size += length;
	return *this;
}

CTextLine& CTextLine::integer(s32 value, s32 width)
{
	c8 digits[16];
	const size_t length = static_cast<size_t>(std::to_chars(digits, digits + sizeof(digits), value).ptr - digits);
	const size_t pad = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
	make(length + pad);
	std::memset(Buffer + Size, ' ', pad);
	std::memcpy(Buffer + Size + pad, digits, length);
	Size += pad + length;
	return *this;
}

void CTextLine::flush()
{
	if (Sink && Size > 0)
		Sink->write(Buffer, Size);
	Size = 0;
}

} // namespace irr
