/*
 * Builds JSON text by hand: jsonString repairs the bytes to valid UTF-8, then quotes and escapes
 * them, and jsonList joins such literals with ", " inside brackets.
 */
#include "rig/JsonText.h"

#include <cstdio>
#include <iterator>
#include <utf8.h>

namespace halvex
{

std::string jsonString(const std::string& given)
{
	// JSON is UTF-8: a byte that is not (a name the system refused) shows as
	// U+FFFD.
	std::string text;
	text.reserve(given.size());
	::utf8::replace_invalid(given.begin(), given.end(), std::back_inserter(text));
	std::string out = "\"";
	for (const char ch : text)
	{
		const unsigned char c = static_cast<unsigned char>(ch);
		switch (c)
		{
		case '"': out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		case '\t': out += "\\t"; break;
		default:
			if (c < 0x20)
			{
				char escaped[8];
				std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
				out += escaped;
			}
			else
				out += ch;
		}
	}
	return out + "\"";
}

std::string jsonList(const std::vector<std::string>& items)
{
	std::string out = "[";
	for (size_t i = 0; i < items.size(); ++i)
		out += (i ? ", " : "") + jsonString(items[i]);
	return out + "]";
}

} // namespace halvex
