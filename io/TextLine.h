// Fast number formatting for the text formats: the digits C's "%f" family
// gives, with a point as decimal separator whatever the locale, written
// without going through printf's format parser.
#pragma once

#include "io/OutputSink.h"

#include <cstddef>
#include <cstring>

namespace irr
{

// `value` as printf's "%*.*f" with this width and precision would print it
// in the "C" locale (right-aligned in at least `width` columns; -0 keeps its
// sign; "inf" and "nan" as glibc prints them), at `out`, which has room for
// `room` bytes. The length written; 0 when it does not fit.
size_t formatFixed(c8* out, size_t room, f64 value, s32 precision = 6, s32 width = 0);

// Lines of text built in place and written to the sink in large pieces
// (whenever the buffer fills, and at `flush`). Text longer than the buffer
// is written in several pieces: nothing is cut.
class CTextLine
{
public:
	explicit CTextLine(io::IOutputSink* sink) : Sink(sink) {}
	~CTextLine() { flush(); }
	CTextLine(const CTextLine&) = delete;
	CTextLine& operator=(const CTextLine&) = delete;

	// Zero-terminated text of any length.
	CTextLine& chars(const c8* text);
	// A string literal, whose length is known here.
	template <size_t N>
	CTextLine& text(const c8 (&literal)[N])
	{
		if (Size + (N - 1) > sizeof(Buffer))
			return chars(literal);
		std::memcpy(Buffer + Size, literal, N - 1);
		Size += N - 1;
		return *this;
	}
	// As "%*.*f".
	CTextLine& fixed(f64 value, s32 precision = 6, s32 width = 0);
	// As "%*d".
	CTextLine& integer(s32 value, s32 width = 0);
	// Writes what the line holds and starts it anew.
	void flush();

private:
	void make(size_t room);

	io::IOutputSink* Sink;
	c8 Buffer[16384];
	size_t Size = 0;
};

} // namespace irr
