// Batch files: every line goes through the parser of batch lines as a batch
// run reads it (split at line feeds; blank lines, comments and lines with a
// NUL byte left out as the run leaves them out). A line it takes must give arguments that the command line
// parser takes back to the very same export (the worker that runs the line
// is started with them); a line it refuses must say why.
#include "host/HostOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{

bool parsesBack(const std::vector<std::string>& args, halvex::SHostOptions& options)
{
	std::vector<const char*> argv{ "halvex-max" };
	for (const std::string& a : args)
		argv.push_back(a.c_str());
	std::string error;
	return halvex::parseHostOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	halvex::SHostOptions base;
	base.Batch = "batch.txt";
	base.SuppressPrompts = true;
	for (size_t start = 0; start < text.size();)
	{
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		const std::string line = text.substr(start, end - start);
		start = end + 1;
		const size_t first = line.find_first_not_of(" \t\r");
		if (first == std::string::npos || line[first] == '#')
			continue;
		// A batch run refuses a line with a NUL byte before it parses it: no
		// file name holds one.
		if (line.find('\0') != std::string::npos)
			continue;
		halvex::SHostOptions options;
		std::string error;
		if (!halvex::parseBatchLine(line, base, options, error))
		{
			if (error.empty())
				__builtin_trap();
			continue;
		}
		const std::vector<std::string> args = halvex::exportArguments(options);
		halvex::SHostOptions again;
		if (!parsesBack(args, again) || halvex::exportArguments(again) != args)
			__builtin_trap();
	}
	return 0;
}
