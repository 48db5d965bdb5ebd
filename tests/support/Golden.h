// Golden files: small, hand-checked files in tests/<suite>/golden/, compared
// byte for byte. On a mismatch the output is kept as <name>.actual in the
// test's folder and the first differing byte offset and line are reported.
// HALVEX_UPDATE_GOLDEN=1 rewrites the golden from the output instead (review
// the diff before committing it).
#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace halvex_test
{

// tests/<suite>/golden/<name> in the source tree.
inline std::filesystem::path goldenPath(const std::string& suite, const std::string& name)
{
	return std::filesystem::path(HALVEX_SOURCE_DIR) / "tests" / suite / "golden" / name;
}

inline void expectGolden(const std::string& actual, const std::filesystem::path& golden,
	const std::filesystem::path& keepDir)
{
	const std::string name = golden.filename().string();
	if (const char* update = std::getenv("HALVEX_UPDATE_GOLDEN"); update && std::string(update) == "1")
	{
		writeFile(golden, actual);
		std::printf("golden rewritten: %s (%zu bytes)\n", golden.c_str(), actual.size());
		return;
	}
	ASSERT_TRUE(std::filesystem::exists(golden)) << "missing golden " << golden;
	const std::string expected = readFile(golden);
	if (actual == expected)
		return;

	size_t offset = 0;
	while (offset < actual.size() && offset < expected.size() && actual[offset] == expected[offset])
		++offset;
	size_t line = 1;
	for (size_t i = 0; i < offset; ++i)
		line += expected[i] == '\n';
	const std::filesystem::path kept = keepDir / (name + ".actual");
	writeFile(kept, actual);
	ADD_FAILURE() << name << ": first difference at byte offset " << offset << " (line " << line
		<< "); sizes " << actual.size() << " written vs " << expected.size() << " expected; output kept as "
		<< kept;
}

} // namespace halvex_test
