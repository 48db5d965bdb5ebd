/*
 * Checks a settings file byte by byte against the shape described in settings/SettingsLayout.h,
 * using a recursive-descent cursor. checkSettingsLayout first refuses files over the size limit or
 * holding a zero byte, then runs CLayoutCursor::document. document calls skipMisc between the
 * parts, declaration once, and block for each "<attributes>"; block calls entry until the close
 * tag. Each method moves At only over what it accepts and returns false at the first problem. fail
 * keeps only the first message, and the reported offset is where the cursor stopped.
 */
#include "settings/SettingsLayout.h"

#include <cstdio>
#include <cstring>

namespace irr
{
namespace io
{

namespace
{

typedef unsigned char u8;
typedef unsigned int u32;

// A read position over a byte buffer. At never passes Size, because every advance is either tested
// against Size or follows a successful match.
class CLayoutCursor
{
public:
	CLayoutCursor(const u8* data, size_t size) : Data(data), Size(size), At(0) {}

	bool atEnd() const { return At >= Size; }
	size_t offset() const { return At; }

	bool take(const char* text)
	{
		const size_t n = std::strlen(text);
		// Size - At cannot wrap, since At never exceeds Size.
		if (Size - At < n || std::memcmp(Data + At, text, n) != 0)
			return false;
		At += n;
		return true;
	}

	bool peek(const char* text) const
	{
		const size_t n = std::strlen(text);
		return Size - At >= n && std::memcmp(Data + At, text, n) == 0;
	}

	void skipBlanks()
	{
		while (At < Size && isBlank(Data[At]))
			++At;
	}

	// Blanks, comments and byte order marks; false when a comment is
	// broken (then `Problem` says why).
	bool skipMisc()
	{
		for (;;)
		{
			skipBlanks();
			// Byte order marks may appear any number of times, anywhere among blanks and comments.
			if (take("\xEF\xBB\xBF"))
				continue;
			if (!peek("<!--"))
				return true;
			At += 4;
			const size_t start = At;
			// XML allows no "--" inside a comment, and the engine's reader
			// counts angle brackets inside one: neither is accepted.
			while (At < Size && !peek("--"))
			{
				if (Data[At] == '<' || Data[At] == '>')
					return fail("angle bracket inside a comment");
				++At;
			}
			if (atEnd())
				return fail("unterminated comment");
			// A "--" that is not followed by '>' is refused.
			if (!peek("-->"))
				return fail("\"--\" inside a comment");
			// Only the comment's inside is checked, from after "<!--" up to the "--". An empty
			// comment "<!---->" passes.
			if (!validUtf8(Data + start, At - start))
				return fail("comment is not UTF-8 text");
			At += 3;
		}
	}

	// "<?xml" up to "?>" with printable ASCII inside.
	bool declaration()
	{
		// The declaration is optional: without "<?xml" this succeeds without moving.
		if (!take("<?xml"))
			return true;
		while (At < Size && !peek("?>"))
		{
			const u8 c = Data[At];
			// Blanks are allowed, but other control bytes, DEL and every byte from 0x7F up (so any
			// non-ASCII text) are refused.
			if (c == '<' || c == '>' || (c < 0x20 && !isBlank(c)) || c >= 0x7F)
				return fail("malformed XML declaration");
			++At;
		}
		if (!take("?>"))
			return fail("unterminated XML declaration");
		return true;
	}

	// name="KEY" with KEY of letters, digits and '_'.
	bool quotedAttribute(const char* attribute, const u8*& value, size_t& length)
	{
		if (!take(attribute))
			return false;
		skipBlanks();
		if (!take("="))
			return false;
		skipBlanks();
		if (!take("\""))
			return false;
		value = Data + At;
		while (At < Size && Data[At] != '"')
		{
			const u8 c = Data[At];
			if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
				|| c == '_' || c == '-' || c == '+'))
				return false;
			++At;
		}
		length = static_cast<size_t>(Data + At - value);
		// An empty value "" fails.
		return take("\"") && length > 0;
	}

	// One entry of a block: "<bool ... />" or "<int ... />".
	bool entry()
	{
		const bool isBool = take("<bool");
		if (!isBool && !take("<int"))
			return fail("an attribute block holds something other than bool and int entries");
		// The type must be followed by a blank, so "<boolean" fails here as a malformed entry even
		// though "<bool" matched.
		if (atEnd() || !isBlank(Data[At]))
			return fail("malformed entry");
		skipBlanks();
		const u8* name = 0;
		const u8* value = 0;
		size_t nameLength = 0, valueLength = 0;
		if (!quotedAttribute("name", name, nameLength))
			return fail("malformed entry name");
		for (size_t i = 0; i < nameLength; ++i)
			if (name[i] == '-' || name[i] == '+')
				return fail("malformed entry name");
		if (atEnd() || !isBlank(Data[At]))
			return fail("malformed entry");
		skipBlanks();
		if (!quotedAttribute("value", value, valueLength))
			return fail("malformed entry value");
		if (isBool)
		{
			const bool truth = valueLength == 4 && std::memcmp(value, "true", 4) == 0;
			const bool falsity = valueLength == 5 && std::memcmp(value, "false", 5) == 0;
			if (!truth && !falsity)
				return fail("a bool entry is neither true nor false");
		}
		else
		{
			// An optional sign, then 1 to 11 digits. "+" alone fails, and so does a 12-digit
			// value.
			size_t i = (value[0] == '-' || value[0] == '+') ? 1 : 0;
			if (i == valueLength || valueLength - i > 11)
				return fail("an int entry is not a whole number");
			for (; i < valueLength; ++i)
				if (value[i] < '0' || value[i] > '9')
					return fail("an int entry is not a whole number");
		}
		// Blanks are allowed before "/>", but "/ >" is refused.
		skipBlanks();
		if (!take("/>"))
			return fail("an entry is not closed with />");
		return true;
	}

	bool block()
	{
		for (;;)
		{
			if (!skipMisc())
				return false;
			if (take("</attributes>"))
				return true;
			if (atEnd())
				return fail("unterminated attribute block");
			if (!entry())
				return false;
		}
	}

	bool document()
	{
		// Comments and byte order marks may both precede and follow the declaration.
		if (!skipMisc() || !declaration() || !skipMisc())
			return false;
		if (!take("<GameConfig>"))
			return fail("no <GameConfig> element");
		for (;;)
		{
			if (!skipMisc())
				return false;
			if (take("</GameConfig>"))
				break;
			if (atEnd())
				return fail("unterminated <GameConfig> element");
			if (!take("<attributes>"))
				return fail("<GameConfig> holds something other than attribute blocks");
			if (!block())
				return false;
		}
		if (!skipMisc())
			return false;
		// Only blanks and comments may follow "</GameConfig>".
		if (!atEnd())
			return fail("text after </GameConfig>");
		return true;
	}

	const char* Problem = 0;

private:
	static bool isBlank(u8 c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

	static bool validUtf8(const u8* p, size_t n)
	{
		for (size_t i = 0; i < n;)
		{
			const u8 c = p[i];
			size_t extra;
			u32 code;
			if (c < 0x80) { extra = 0; code = c; }
			else if ((c & 0xE0) == 0xC0) { extra = 1; code = c & 0x1Fu; }
			else if ((c & 0xF0) == 0xE0) { extra = 2; code = c & 0x0Fu; }
			else if ((c & 0xF8) == 0xF0) { extra = 3; code = c & 0x07u; }
			else return false;
			// n - i <= extra means the sequence is cut off by the end of the comment.
			if (n - i <= extra)
				return false;
			for (size_t k = 1; k <= extra; ++k)
			{
				if ((p[i + k] & 0xC0) != 0x80)
					return false;
				code = (code << 6) | (p[i + k] & 0x3Fu);
			}
			static const u32 Least[] = { 0, 0x80, 0x800, 0x10000 };
			// Least rejects overlong forms. For example, C0 80 decodes to 0, which is below 0x80.
			// Surrogates, code points above 0x10FFFF and the zero code point are refused too.
			if (code < Least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0)
				return false;
			i += extra + 1;
		}
		return true;
	}

	bool fail(const char* problem)
	{
		if (!Problem)
			Problem = problem;
		return false;
	}

	const u8* Data;
	size_t Size;
	size_t At;
};

} // namespace

bool checkSettingsLayout(const u8* data, size_t size, std::string& reason)
{
	// The size check comes first, so a larger buffer is never scanned.
	if (size > SettingsFileLimit)
	{
		reason = "larger than 64 KB";
		return false;
	}
	// An empty file skips memchr. It then fails in document with "no <GameConfig> element (at byte
	// 0)".
	if (size > 0 && std::memchr(data, 0, size))
	{
		reason = "holds a zero byte";
		return false;
	}
	CLayoutCursor cursor(data, size);
	if (cursor.document())
		return true;
	char text[160];
	std::snprintf(text, sizeof(text), "%s (at byte %lu)", cursor.Problem ? cursor.Problem : "malformed",
		static_cast<unsigned long>(cursor.offset()));
	reason = text;
	return false;
}

} // namespace io
} // namespace irr
