// The committed example character is exactly what its generator writes.
#include "import/ImportTestUtil.h"

#include <fstream>
#include <iterator>
#include <sstream>

using namespace halvex_test;

namespace
{

std::string readAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ExampleGenerator, RegeneratesTheCommittedFilesByteForByte)
{
	// The test is skipped, not failed, when python3 cannot run.
	if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "python3 is not available";
	TempDir dir;
	const std::string source = std::string(HALVEX_SOURCE_DIR) + "/examples";
	// Single quotes keep paths that contain spaces as one shell argument.
	const std::string command = "python3 '" + source + "/make_example.py' '" + dir.str() + "'";
	ASSERT_EQ(std::system(command.c_str()), 0) << command;
	for (const char* name : { "walker.gltf", "walker.bin", "walker.png" })
	{
		const std::string expected = readAll(source + "/" + name);
		const std::string actual = readAll(dir.file(name));
		// readAll returns an empty string for an unreadable file, and two empty strings would
		// compare equal.
		ASSERT_FALSE(expected.empty()) << name;
		if (actual == expected)
			continue;
		size_t at = 0;
		// Finds the first differing byte. If one file is a prefix of the other, this is the
		// shorter size.
		while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
			++at;
		ADD_FAILURE() << name << " differs from the generator's output at byte " << at
			<< " (sizes " << expected.size() << " and " << actual.size()
			<< "); run examples/make_example.py and review the change";
	}
}

} // namespace
