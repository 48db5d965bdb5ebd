// The whole of a file the program reads for itself: the settings an export
// saved, a worker's report and standard error, a scene's JSON, a kernel
// setting. These are files of its own or of the system, read as they are.
#pragma once

#include <filesystem>
#include <string>

namespace halvex
{

// The bytes of the file at `path`, read to its end; false when it cannot be
// opened or read (`bytes` then holds what was read before the failure).
bool readWholeFile(const std::filesystem::path& path, std::string& bytes);

// The same, empty when the file cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

} // namespace halvex
