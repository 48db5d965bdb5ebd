// JSON text for the host's reports and listings: string literals that are
// always valid UTF-8, and lists of them.
#pragma once

#include <string>
#include <vector>

namespace halvex
{

// A JSON string literal; a byte that is not UTF-8 shows as U+FFFD.
std::string jsonString(const std::string& text);

// A JSON array of string literals.
std::string jsonList(const std::vector<std::string>& items);

} // namespace halvex
