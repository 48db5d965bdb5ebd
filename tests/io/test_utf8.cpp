// The one UTF-8 conversion: valid text both ways, and every kind of broken
// input made U+FFFD.
#include "io/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Bytes is a std::string, so a case can carry byte sequences that are not valid UTF-8.
struct SDecodeCase
{
	const char* Name;
	std::string Bytes;
	std::wstring Text;
};

class Utf8Decode : public ::testing::TestWithParam<SDecodeCase> {};

TEST_P(Utf8Decode, GivesTheTextOrReplacementCharacters)
{
	const SDecodeCase& c = GetParam();
	// In the four-byte case the L"" literal gives one wchar_t where wchar_t is 32 bits and a
	// surrogate pair where it is 16, so the comparison follows the platform's width.
	EXPECT_EQ(irr::fromUtf8(c.Bytes), c.Text);
	
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Decode, ::testing::Values(
	SDecodeCase{ "Ascii", "walker.skc", L"walker.skc" },
	SDecodeCase{ "TwoThreeFourBytes", "\xC3\xA9\xE7\xA1\xAE\xF0\x9F\x98\x80", L"\u00E9\u786E\U0001F600" },
	SDecodeCase{ "StrayContinuation", "a\x80z", L"a\uFFFDz" },
	SDecodeCase{ "InvalidLead", "a\xFFz", L"a\uFFFDz" },
	SDecodeCase{ "CutShortInside", "a\xE7\xA1z", L"a\uFFFDz" },
	SDecodeCase{ "CutShortAtTheEnd", "a\xF0\x9F\x98", L"a\uFFFD" },
	SDecodeCase{ "Overlong", "\xC0\xAF", L"\uFFFD" },
	SDecodeCase{ "EncodedSurrogate", "\xED\xA0\x80", L"\uFFFD" },
	SDecodeCase{ "AboveTheLastCodePoint", "\xF4\x90\x80\x80", L"\uFFFD" },
	SDecodeCase{ "Empty", "", L"" }),
	[](const ::testing::TestParamInfo<SDecodeCase>& info) { return std::string(info.param.Name); });

struct SEncodeCase
{
	const char* Name;
	std::wstring Text;
	std::string Bytes;
};

class Utf8Encode : public ::testing::TestWithParam<SEncodeCase> {};

TEST_P(Utf8Encode, GivesTheBytes)
{
	const SEncodeCase& c = GetParam();
	EXPECT_EQ(irr::toUtf8(c.Text), c.Bytes);
}

// The lone surrogate and 0x110000 cannot be written as universal character names, so they are
// built by casting. Each must come out as the encoding of U+FFFD.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Encode, ::testing::Values(
	SEncodeCase{ "Ascii", L"C:/out/hero.log", "C:/out/hero.log" },
	SEncodeCase{ "TwoThreeFourBytes", L"\u00E9\u786E\U0001F600", "\xC3\xA9\xE7\xA1\xAE\xF0\x9F\x98\x80" },
	SEncodeCase{ "LoneSurrogate", std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xEF\xBF\xBDx" },
	SEncodeCase{ "AboveTheLastCodePoint", std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD" }),
	[](const ::testing::TestParamInfo<SEncodeCase>& info) { return std::string(info.param.Name); });

TEST(Utf8, NullTextIsEmpty)
{
	// The casts pick the overloads taking raw pointers. A null pointer gives empty text either
	// way.
	EXPECT_EQ(irr::toUtf8(static_cast<const wchar_t*>(nullptr)), "");
	EXPECT_EQ(irr::fromUtf8(static_cast<const char*>(nullptr)), L"");
}

} // namespace
