// Runs a shell command and returns what it printed on standard output,
// without the trailing line ends and blanks ("" when it cannot be started).
#pragma once

#include <cstdio>
#include <string>

namespace halvex_test
{

inline std::string shellOutput(const std::string& command)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (!pipe)
		return out;
	char buffer[256];
	while (std::fgets(buffer, sizeof buffer, pipe))
		out += buffer;
	pclose(pipe);
	while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
		out.pop_back();
	return out;
}

} // namespace halvex_test
