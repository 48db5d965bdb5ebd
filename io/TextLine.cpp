#include "io/TextLine.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace irr
{

namespace
{

const f64 PowersOfTen[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9 };

// The common case of the formats' numbers, a few decimals of a modest value,
// by integer arithmetic: |value| * 10^precision is computed with one
// rounding, so the nearest integer to it is the correctly rounded digit
// string unless the product lies within that rounding of a tie. Those, and
// everything large or not finite, are left to the general formatter.
// Pads to `width` with blanks in front, as "%*.*f" does. Returns the length
// written, or 0 when it leaves the value alone.
size_t formatFixedQuickly(c8* out, size_t room, f64 value, s32 precision, s32 width)
{
	if (precision < 0 || precision > 9 || !(std::fabs(value) < 1e9))
		return 0;
	const f64 scaled = std::fabs(value) * PowersOfTen[precision];
	if (!(scaled < 1125899906842624.0)) // 2^50
		return 0;
	std::uint64_t digits = static_cast<std::uint64_t>(scaled);
	const f64 part = scaled - static_cast<f64>(digits); // exact below 2^52
	// The product is within half a unit in the last place of the exact
	// one (at most 2^-4 here); a margin of a whole unit keeps clear of ties.
	const f64 margin = (scaled > 1.0 ? scaled : 1.0) * 0x1p-51;
	if (std::fabs(part - 0.5) <= margin)
		return 0;
	digits += part > 0.5 ? 1u : 0u;
	// The whole part and the decimals apart, each written two digits at a
	// time from the back.
	static const c8 Pairs[] =
		"00010203040506070809101112131415161718192021222324252627282930313233343536373839"
		"40414243444546474849505152535455565758596061626364656667686970717273747576777879"
		"8081828384858687888990919293949596979899";
	const std::uint64_t scale = static_cast<std::uint64_t>(PowersOfTen[precision]);
	std::uint64_t whole = digits / scale;
	std::uint32_t decimals = static_cast<std::uint32_t>(digits - whole * scale);
	c8 text[32];
	c8* const end = text + sizeof(text);
	c8* at = end;
	s32 left = precision;
	for (; left >= 2; left -= 2)
	{
		const std::uint32_t pair = decimals % 100;
		decimals /= 100;
		*--at = Pairs[2 * pair + 1];
		*--at = Pairs[2 * pair];
	}
	if (left == 1)
		*--at = static_cast<c8>('0' + decimals % 10);
	if (precision > 0)
		*--at = '.';
	while (whole >= 100)
	{
		const std::uint64_t pair = whole % 100;
		whole /= 100;
		*--at = Pairs[2 * pair + 1];
		*--at = Pairs[2 * pair];
	}
	if (whole >= 10)
	{
		*--at = Pairs[2 * whole + 1];
		*--at = Pairs[2 * whole];
	}
	else
		*--at = static_cast<c8>('0' + whole);
	if (std::signbit(value))
		*--at = '-';
	const size_t length = static_cast<size_t>(end - at);
	const size_t pad = width > 0 && static_cast<size_t>(width) > length ? static_cast<size_t>(width) - length : 0;
	if (pad + length > room)
		return 0;
	// A few characters: copied in place rather than by a call.
	for (size_t k = 0; k < pad; ++k)
		out[k] = ' ';
	for (size_t k = 0; k < length; ++k)
		out[pad + k] = at[k];
	return pad + length;
}

} // namespace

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
	else if ((length = formatFixedQuickly(out, room, value, precision, width)) != 0)
		return length;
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
	// A few characters at a time: copied in place rather than by a call.
	for (size_t k = 0; k < pad; ++k)
		Buffer[Size++] = ' ';
	for (size_t k = 0; k < length; ++k)
		Buffer[Size++] = digits[k];
	return *this;
}

void CTextLine::flush()
{
	if (Sink && Size > 0)
		Sink->write(Buffer, Size);
	Size = 0;
}

} // namespace irr
