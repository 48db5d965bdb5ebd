/*
 * Turns file bytes into values for the format readers and reports where a layout rule breaks.
 * CTextLines walks the content lines of a text file and hands each one to a CLineTokens, which
 * consumes blank-separated tokens from the front of the line; CByteCursor reads little-endian
 * fields and checks the bounds before each read. Every hard error goes through failAtLine or
 * failAtOffset, which throw a CReadFailure holding a place and a rule. Softer findings go to
 * CWarningTally, which merges repeats by kind and emits them in first-seen order.
 */
#include "reader/ReadSupport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace irr
{
namespace reader
{

std::string linePlace(std::uint32_t line)
{
	return "line " + std::to_string(line);
}

std::string offsetPlace(std::uint64_t offset)
{
	return "offset " + std::to_string(offset);
}

void failAtLine(std::uint32_t line, const std::string& rule)
{
	throw CReadFailure{ linePlace(line), rule };
}

void failAtOffset(std::uint64_t offset, const std::string& rule)
{
	throw CReadFailure{ offsetPlace(offset), rule };
}

std::string quoted(std::string_view token)
{
	// The token is cut at 40 characters and "..." is added. Control bytes and DEL are shown as
	// \xNN, so a tab becomes \x09 and the message stays one printable line.
	enum { Longest = 40 };
	std::string text("'");
	for (char c : token.substr(0, Longest))
	{
		const unsigned char u = static_cast<unsigned char>(c);
		if (u < 0x20 || u == 0x7F)
		{
			char hex[8];
			std::snprintf(hex, sizeof(hex), "\\x%02X", u);
			text += hex;
		}
		else
			text += c;
	}
	if (token.size() > Longest)
		text += "...";
	return text + "'";
}

std::string formatReal(double value)
{
	char text[64];
	// %.6g keeps six significant digits, so 0.1234567 is written as "0.123457".
	std::snprintf(text, sizeof(text), "%.6g", value);
	// The C library formats with the process locale's decimal separator.
	for (char* c = text; *c; ++c)
		if (*c == ',')
			*c = '.';
	return text;
}

// ------------------------------------------------------------ lines

CTextLines::CTextLines(const char* data, std::size_t size)
	: Next(data), End(data + size), Current(), Number(0), NextNumber(1)
{
	// Makes the first content line current at once. An empty file is atEnd straight away, with
	// Number 1.
	advance();
}

void CTextLines::advance(bool keepBlank)
{
	Current = std::string_view();
	while (Next && Next < End)
	{
		const char* start = Next;
		const char* stop = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(End - start)));
		const char* lineEnd = stop ? stop : End;
		Next = stop ? stop + 1 : End;
		// Every physical line is counted, including the skipped blank and comment lines, so
		// messages name real file lines.
		const std::uint32_t number = NextNumber++;
		// The CR is dropped before the blank test, so a line holding only "\r" counts as blank.
		if (lineEnd > start && lineEnd[-1] == '\r')
			--lineEnd;
		const char* first = start;
		while (first < lineEnd && (*first == ' ' || *first == '\t'))
			++first;
		// Comment lines are skipped even when keepBlank is set.
		if ((first == lineEnd && !keepBlank) || (first != lineEnd && *first == '#'))
			continue;
		// The kept line includes its leading blanks. Even an empty view keeps a non-null data
		// pointer, so a kept blank line is never mistaken for atEnd.
		Current = std::string_view(start, static_cast<std::size_t>(lineEnd - start));
		Number = number;
		return;
	}
	Number = NextNumber;
}

CLineTokens CTextLines::tokens(const char* expected) const
{
	if (atEnd())
		failAtLine(Number, std::string("file ends before ") + expected);
	return CLineTokens(Current, Number);
}

bool CTextLines::startsWith(const char* token) const
{
	// A fresh CLineTokens is built here, so the check consumes nothing from the current line.
	return !atEnd() && CLineTokens(Current, Number).peek() == token;
}

void CTextLines::expectAlone(const char* token)
{
	// The expected text is quoted, so the end-of-file error reads "file ends before 'token'".
	CLineTokens t = tokens((std::string("'") + token + "'").c_str());
	t.expect(token);
	t.end(token);
	// The cursor moves on only after both checks have passed.
	advance();
}

void failCount(std::uint32_t line, const std::string& countText, std::uint32_t countLine, const std::string& found)
{
	failAtLine(line, "'" + countText + "' at line " + std::to_string(countLine) + " disagrees with what follows: " + found);
}

// ------------------------------------------------------------ tokens

namespace
{

inline bool isBlank(char c)
{
	// ' ', '\t', '\v', '\f', '\r': not '\n', which ends a line before here.
	return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n');
}

} // namespace

bool CLineTokens::empty()
{
	const char* p = Rest.data();
	const char* const end = p + Rest.size();
	while (p < end && isBlank(*p))
		++p;
	// Rest is stored trimmed, so a later peek or word starts right at a token.
	Rest = std::string_view(p, static_cast<std::size_t>(end - p));
	return Rest.empty();
}

std::string_view CLineTokens::peek()
{
	if (empty())
		return std::string_view();
	const char* const first = Rest.data();
	const char* const end = first + Rest.size();
	const char* p = first;
	while (p < end && !isBlank(*p))
		++p;
	// Rest is left untouched; only word consumes the token.
	return std::string_view(first, static_cast<std::size_t>(p - first));
}

std::string_view CLineTokens::word(const char* what)
{
	const std::string_view token = peek();
	if (token.empty())
		failAtLine(Line, std::string("missing token: expected ") + what);
	// Only the token is removed; the blanks after it are skipped by the next empty().
	Rest.remove_prefix(token.size());
	return token;
}

void CLineTokens::expect(const char* keyword)
{
	const std::string_view token = word(keyword);
	if (token != keyword)
		failAtLine(Line, std::string("expected '") + keyword + "', found " + quoted(token));
}

namespace
{

// The plain decimal form C formatting's "%f" writes: an optional sign,
// digits, and a point with more digits; at most 15 digits, so that the digits
// as an integer and the power of ten are exact in a double and one division
// rounds them. Reads from p up to end or the first character that cannot
// continue the form and returns where it stopped; null when what it read is
// not such a number (too many digits, none at all), which from_chars then
// reads.
const char* scanPlainDecimal(const char* p, const char* end, float& value)
{
	// Sixteen entries are enough, because the fraction has at most 15 digits.
	static const double PowersOfTen[16] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12,
		1e13, 1e14, 1e15 };
	const bool negative = p < end && *p == '-';
	if (p < end && (*p == '-' || *p == '+'))
		++p;
	// The whole part, then the decimals: one tight loop each.
	std::uint64_t digits = 0;
	unsigned digit = 0;
	const char* const whole = p;
	// Any character below '0' wraps to a large unsigned value, so one comparison checks both
	// bounds.
	while (p < end && (digit = static_cast<unsigned>(*p - '0')) < 10)
	{
		digits = digits * 10 + digit;
		++p;
	}
	std::size_t count = static_cast<std::size_t>(p - whole), fraction = 0;
	if (p < end && *p == '.')
	{
		const char* const decimals = ++p;
		while (p < end && (digit = static_cast<unsigned>(*p - '0')) < 10)
		{
			digits = digits * 10 + digit;
			++p;
		}
		fraction = static_cast<std::size_t>(p - decimals);
		count += fraction;
	}
	// A bare "-" or "." reads no digits and gives null, as does anything with more than 15 digits.
	// Input such as "1e5" stops at 'e' and returns that position.
	if (count == 0 || count > 15)
		return nullptr;
	// For example, "-12.50" gives digits 1250 and fraction 2, so 1250 / 100 = 12.5, which is then
	// negated.
	const double magnitude = static_cast<double>(digits) / PowersOfTen[fraction];
	value = static_cast<float>(negative ? -magnitude : magnitude);
	return p;
}

bool parsePlainDecimal(const char* p, const char* end, float& value)
{
	return scanPlainDecimal(p, end, value) == end;
}

} // namespace

bool parseReal(std::string_view token, float& value)
{
	const char* first = token.data();
	const char* last = first + token.size();
	if (parsePlainDecimal(first, last, value))
		return true;
	// The C formatting of our writers never writes '+', but other tools do.
	if (first < last && *first == '+')
		++first;
	const std::from_chars_result r = std::from_chars(first, last, value);
	// from_chars reads "nan" and "inf"; isfinite rejects them.
	return r.ec == std::errc() && r.ptr == last && std::isfinite(value);
}

bool parseInteger(std::string_view token, std::int32_t& value)
{
	const char* first = token.data();
	const char* last = first + token.size();
	const std::from_chars_result r = std::from_chars(first, last, value);
	// The ptr check rejects trailing text such as "12x". A value beyond the int32 range gives an
	// error code.
	return r.ec == std::errc() && r.ptr == last;
}

float CLineTokens::real(const char* what)
{
	// The common case read as the token is found: a plain decimal that a
	// blank or the line's end closes.
	const char* p = Rest.data();
	const char* const end = p + Rest.size();
	while (p < end && isBlank(*p))
		++p;
	float quick = 0.f;
	const char* const stop = scanPlainDecimal(p, end, quick);
	// The scan must end at a blank or at the line's end. "1.5x" and "1e5" fall through to the
	// slower general path.
	if (stop && (stop == end || isBlank(*stop)))
	{
		Rest = std::string_view(stop, static_cast<std::size_t>(end - stop));
		return quick;
	}
	const std::string_view token = word(what);
	float value = 0.f;
	if (!parseReal(token, value))
	{
		// Say whether it was a number at all: "nan" and "inf" are numbers
		// the game cannot use.
		double any = 0.0;
		// The token is read again as a double only to choose which of the three messages to give.
		const std::from_chars_result r = std::from_chars(token.data(), token.data() + token.size(), any);
		if (r.ec == std::errc() && r.ptr == token.data() + token.size())
			failAtLine(Line, std::string("non-finite number ") + quoted(token) + " for " + what);
		if (r.ec == std::errc::result_out_of_range)
			failAtLine(Line, std::string("number out of range ") + quoted(token) + " for " + what);
		failAtLine(Line, std::string("not a number: ") + quoted(token) + " for " + what);
	}
	return value;
}

std::int32_t CLineTokens::integer(const char* what)
{
	const std::string_view token = word(what);
	std::int32_t value = 0;
	if (!parseInteger(token, value))
		failAtLine(Line, std::string("not an integer: ") + quoted(token) + " for " + what);
	return value;
}

std::uint32_t CLineTokens::count(const char* what)
{
	const std::int32_t value = integer(what);
	// The sign is checked after the parse, so "-3" is reported as negative rather than as not an
	// integer.
	if (value < 0)
		failAtLine(Line, std::string("negative ") + what + " " + std::to_string(value));
	return static_cast<std::uint32_t>(value);
}

std::string_view CLineTokens::rest()
{
	empty();
	std::string_view all = Rest;
	while (!all.empty() && isBlank(all.back()))
		all.remove_suffix(1);
	// Rest is emptied, so a following end() passes.
	Rest = std::string_view();
	return all;
}

void CLineTokens::end(const char* after)
{
	if (!empty())
		failAtLine(Line, std::string("unexpected ") + quoted(peek()) + " after " + after);
}

// ------------------------------------------------------------ bytes

void CByteCursor::need(std::size_t n, const char* what) const
{
	// Writing Size - Pos avoids overflowing Pos + n; Pos never passes Size, because every advance
	// is checked first.
	if (n > Size - Pos)
		failAtOffset(Pos, std::string("file ends inside ") + what + " (" + std::to_string(n) + " bytes needed, "
			+ std::to_string(Size - Pos) + " left)");
}

std::uint32_t CByteCursor::u32(const char* what)
{
	need(4, what);
	const unsigned char* p = reinterpret_cast<const unsigned char*>(Data + Pos);
	Pos += 4;
	// The value is built byte by byte, so it is little-endian on any host and needs no alignment.
	return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
		| (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t CByteCursor::s32(const char* what)
{
	return static_cast<std::int32_t>(u32(what));
}

std::uint8_t CByteCursor::u8(const char* what)
{
	need(1, what);
	return static_cast<std::uint8_t>(Data[Pos++]);
}

float CByteCursor::f32(const char* what)
{
	// The start is saved before u32 advances, so the error points at the real's first byte.
	const std::size_t at = Pos;
	const std::uint32_t bits = u32(what);
	float value;
	std::memcpy(&value, &bits, sizeof(value));
	if (!std::isfinite(value))
	{
		char hex[16];
		std::snprintf(hex, sizeof(hex), "%08X", bits);
		failAtOffset(at, std::string("non-finite number (bits ") + hex + ") for " + what);
	}
	return value;
}

std::string CByteCursor::bytes(std::size_t n, const char* what)
{
	need(n, what);
	std::string text(Data + Pos, n);
	Pos += n;
	return text;
}

std::string CByteCursor::string(const char* what)
{
	const std::size_t at = Pos;
	const std::uint32_t length = u32(what);
	// The length is checked before bytes(), so the message names the offset of the length field
	// itself.
	if (length > left())
		failAtOffset(at, std::string("length ") + std::to_string(length) + " of " + what + " runs past the end of the file ("
			+ std::to_string(left()) + " bytes left)");
	return bytes(length, what);
}

std::uint32_t CByteCursor::count(const char* what, std::size_t minSize)
{
	const std::size_t at = Pos;
	const std::uint32_t n = u32(what);
	// Dividing avoids overflowing n * minSize: with 100 bytes left and minSize 17, at most 5
	// elements fit. A minSize of 0 skips the check.
	if (minSize && n > left() / minSize)
		failAtOffset(at, std::string(what) + " " + std::to_string(n) + " disagrees with what follows: "
			+ std::to_string(left()) + " bytes left hold at most " + std::to_string(left() / minSize));
	return n;
}

// ------------------------------------------------------------ warnings

void CWarningTally::add(const std::string& place, const std::string& rule, const char* kind)
{
	// With a kind, warnings of differing text merge under one key, and the first text and place
	// are kept.
	const std::string key = kind ? kind : rule;
	std::map<std::string, SEntry>::iterator it = Entries.find(key);
	if (it == Entries.end())
		Entries.emplace(key, SEntry{ Entries.size(), place, rule, 1 });
	else
		++it->second.Count;
}

void CWarningTally::flush(const std::string& file, std::vector<SReadMessage>& out) const
{
	// Each entry is placed at its Order index, which restores the first-seen order that the map's
	// key sorting loses.
	std::vector<const std::pair<const std::string, SEntry>*> ordered(Entries.size());
	for (const std::pair<const std::string, SEntry>& e : Entries)
		ordered[e.second.Order] = &e;
	for (const std::pair<const std::string, SEntry>* e : ordered)
	{
		std::string rule = e->second.Rule;
		if (e->second.Count > 1)
			rule += " (" + std::to_string(e->second.Count) + " times, the first shown)";
		out.push_back(SReadMessage{ file, e->second.Place, rule });
	}
}

} // namespace reader
} // namespace irr
