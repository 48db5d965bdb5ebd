// Text helpers of the scene import: Assimp speaks UTF-8, the substitute
// scene wide text.
#pragma once

#include <string>

namespace halvex
{

// UTF-8 to wide text (UTF-32 here); broken sequences become U+FFFD rather
// than being dropped silently.
std::wstring widen(const char* text);

// The text on one line: line breaks become blanks, trailing blanks go.
std::string oneLine(std::string text);

} // namespace halvex
