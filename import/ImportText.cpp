/*
 * Text helpers: widen hands UTF-8 to the io layer's decoder, and oneLine flattens line breaks.
 */
#include "import/ImportText.h"

#include "io/Utf8.h"

namespace halvex
{

std::wstring widen(const char* text)
{
	return irr::fromUtf8(text);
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
