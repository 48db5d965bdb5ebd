// Helpers shared by the window and settings tests: temporary folders, file
// bytes, golden comparison, and an exporter stand-in over a scene.
#pragma once

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/Golden.h"
#include "support/TempDir.h"

namespace halvex_test
{

inline irr::core::stringw wide(const std::filesystem::path& p)
{
	return irr::core::stringw(p.wstring().c_str());
}

// Compares an output file with tests/ui/golden/<name> (support/Golden.h);
// the .actual file goes beside the output.
inline void expectGolden(const std::filesystem::path& output, const std::string& name)
{
	expectGolden(readFile(output), goldenPath("ui", name), output.parent_path());
}

} // namespace halvex_test
