// The project's one UTF-8 conversion, over Debian's utfcpp. Wide text is
// UTF-32 on this platform.
//
// Encoding: a surrogate or a value above U+10FFFF becomes U+FFFD.
// Decoding: every malformed sequence (a stray or invalid byte, a sequence cut
// short, an overlong form, an encoded surrogate or a value above U+10FFFF)
// becomes one U+FFFD; nothing is dropped silently.
#pragma once

#include <utf8.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

namespace irr
{

inline std::string toUtf8(const wchar_t* text, size_t length)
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

inline std::string toUtf8(const wchar_t* text)
{
	return text ? toUtf8(text, std::wcslen(text)) : std::string();
}

inline std::string toUtf8(const std::wstring& text)
{
	return toUtf8(text.data(), text.size());
}

inline std::wstring fromUtf8(const char* text, size_t length)
{
	std::string valid;
	valid.reserve(length);
	::utf8::replace_invalid(text, text + length, std::back_inserter(valid));
	std::wstring out;
	::utf8::unchecked::utf8to32(valid.begin(), valid.end(), std::back_inserter(out));
	return out;
}

inline std::wstring fromUtf8(const char* text)
{
	return text ? fromUtf8(text, std::strlen(text)) : std::wstring();
}

inline std::wstring fromUtf8(const std::string& text)
{
	return fromUtf8(text.data(), text.size());
}

} // namespace irr
