// Wide text (UTF-32 on this platform) as UTF-8 for the substitute's own
// messages and file names: a surrogate or a value above U+10FFFF becomes
// U+FFFD, as everywhere else in the project.
#pragma once

#include <utf8.h>

#include <cstddef>
#include <cwchar>
#include <iterator>
#include <string>

namespace maxsub
{

inline std::string utf8Of(const wchar_t* text, size_t length)
{
	std::string out;
	out.reserve(length);
	for (size_t i = 0; i < length; ++i)
	{
		unsigned long c = static_cast<unsigned long>(text[i]);
		if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
			c = 0xFFFD;
		::utf8::unchecked::append(static_cast<::utf8::uint32_t>(c), std::back_inserter(out));
	}
	return out;
}

inline std::string utf8Of(const wchar_t* text)
{
	return text ? utf8Of(text, std::wcslen(text)) : std::string();
}

inline std::string utf8Of(const std::wstring& text)
{
	return utf8Of(text.data(), text.size());
}

} // namespace maxsub
