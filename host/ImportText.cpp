/*
 * Text helpers: widen decodes UTF-8 into wide characters, and oneLine flattens text onto one line
 * with trailing spaces cut.
 */
#include "host/ImportText.h"

namespace halvex
{

std::wstring widen(const char* text)
{
	std::wstring out;
	const unsigned char* p = (const unsigned char*)text;
	while (*p)
	{
		unsigned c = *p;
		int more = 0;
		if (c < 0x80)
			more = 0;
		else if ((c & 0xE0) == 0xC0)
		{
			c &= 0x1F;
			more = 1;
		}
		else if ((c & 0xF0) == 0xE0)
		{
			c &= 0x0F;
			more = 2;
		}
		else if ((c & 0xF8) == 0xF0)
		{
			c &= 0x07;
			more = 3;
		}
		else
		{
			out.push_back(0xFFFD);
			++p;
			continue;
		}
		++p;
		bool ok = true;
		for (int i = 0; i < more; ++i)
		{
			// A byte that is not a continuation ends the sequence as U+FFFD and is read again as
			// the next lead byte. For C3 A9 the loop gives (0x03 << 6) | 0x29 = 0xE9.
			if ((*p & 0xC0) != 0x80)
			{
				ok = false;
				break;
			}
			c = (c << 6) | (*p & 0x3F);
			++p;
		}
		out.push_back(ok ? (wchar_t)c : (wchar_t)0xFFFD);
	}
	return out;
}

std::string oneLine(std::string text)
{
	for (char& c : text)
		if (c == '\n' || c == '\r')
			c = ' ';
	while (!text.empty() && text.back() == ' ')
		text.pop_back();
	return text;
}

} // namespace halvex
