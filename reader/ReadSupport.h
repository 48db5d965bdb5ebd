// Pieces the readers of the single formats share: the failure they throw
// inside the reader (caught before it returns), a cursor over the lines of a
// text file, the tokens of one line, a cursor over little-endian bytes, and a
// tally of warnings.
#pragma once

#include "reader/MeteorFiles.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace irr
{
namespace reader
{

struct CReadFailure
{
	std::string Place;
	std::string Rule;
};

std::string linePlace(std::uint32_t line);
std::string offsetPlace(std::uint64_t offset);
[[noreturn]] void failAtLine(std::uint32_t line, const std::string& rule);
[[noreturn]] void failAtOffset(std::uint64_t offset, const std::string& rule);

// A token quoted for a message, cut short when long.
std::string quoted(std::string_view token);

// The blank-separated tokens of one line.
class CLineTokens
{
public:
	CLineTokens(std::string_view line, std::uint32_t number) : Rest(line), Line(number) {}

	bool empty();
	std::string_view peek();
	// The next token; a missing one is an error naming what was expected.
	std::string_view word(const char* what);
	// The next token must be keyword.
	void expect(const char* keyword);
	float real(const char* what);
	std::int32_t integer(const char* what);
	// A non-negative integer.
	std::uint32_t count(const char* what);
	// Everything left, blanks at both ends removed.
	std::string_view rest();
	// No token may be left.
	void end(const char* after);
	std::uint32_t lineNumber() const { return Line; }

private:
	std::string_view Rest;
	std::uint32_t Line;
};

// The lines of a text file that carry content: blank lines and comment lines
// (first non-blank character '#') are passed over. Lines end in LF, an
// optional CR before it is dropped.
class CTextLines
{
public:
	CTextLines(const char* data, std::size_t size);

	bool atEnd() const { return Current.data() == 0; }
	std::string_view line() const { return Current; }
	std::uint32_t number() const { return Number; }
	// To the next line with content; with keepBlank also to a blank line
	// (a list whose entries may be empty, such as texture names).
	void advance(bool keepBlank = false);

	// The tokens of the current line; at the end of the file an error that
	// names what was expected.
	CLineTokens tokens(const char* expected) const;
	// The current line's first token is token.
	bool startsWith(const char* token) const;
	// The current line is token alone; then on to the next line.
	void expectAlone(const char* token);

private:
	const char* Next;
	const char* End;
	std::string_view Current;
	std::uint32_t Number;
	std::uint32_t NextNumber;
};

// "'Vertices: 4' at line 17 disagrees with what follows: " + found.
[[noreturn]] void failCount(std::uint32_t line, const std::string& countText, std::uint32_t countLine,
	const std::string& found);

// A counted list: count lines that begin with token, each read by
// readOne(tokens, position). A list that ends early or runs on past count
// disagrees with its count line.
template <class F>
void readCountedLines(CTextLines& lines, const char* token, std::uint32_t count, const std::string& countText,
	std::uint32_t countLine, F readOne)
{
	for (std::uint32_t i = 0; i < count; ++i)
	{
		if (!lines.startsWith(token))
			failCount(lines.number(), countText, countLine, std::to_string(i) + " '" + token + "' lines");
		CLineTokens t(lines.line(), lines.number());
		readOne(t, i);
		lines.advance();
	}
	if (lines.startsWith(token))
		failCount(lines.number(), countText, countLine, std::string("more '") + token + "' lines");
}

// Parses a whole token as a finite real or an integer; false when it is not
// one (the caller names the rule).
bool parseReal(std::string_view token, float& value);
bool parseInteger(std::string_view token, std::int32_t& value);

class CByteCursor
{
public:
	CByteCursor(const char* data, std::size_t size) : Data(data), Size(size), Pos(0) {}

	std::size_t offset() const { return Pos; }
	std::size_t left() const { return Size - Pos; }
	// n more bytes must be there.
	void need(std::size_t n, const char* what) const;
	std::uint32_t u32(const char* what);
	std::int32_t s32(const char* what);
	std::uint8_t u8(const char* what);
	float f32(const char* what);
	std::string string(const char* what);
	std::string bytes(std::size_t n, const char* what);
	// A count of elements of at least minSize bytes each that must fit in the
	// rest of the file.
	std::uint32_t count(const char* what, std::size_t minSize);

private:
	const char* Data;
	std::size_t Size;
	std::size_t Pos;
};

// Warnings counted per kind, the first place and text kept. The kind is a
// short fixed key; by default the rule itself.
class CWarningTally
{
public:
	void add(const std::string& place, const std::string& rule, const char* kind = 0);
	void flush(const std::string& file, std::vector<SReadMessage>& out) const;

private:
	struct SEntry
	{
		std::size_t Order;
		std::string Place;
		std::string Rule;
		std::size_t Count;
	};
	std::map<std::string, SEntry> Entries;
};

std::string formatReal(double value);

} // namespace reader
} // namespace irr
