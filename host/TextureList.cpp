/*
 * Scans an export's log line by line for texture lines and records each named file that exists
 * beside the output, together with its size.
 */
#include "host/TextureList.h"

#include <fstream>
#include <string>

namespace halvex
{

void listWrittenTextures(SExportResult& result, const std::filesystem::path& output)
{
	if (result.Log.empty())
		return;
	std::ifstream log(result.Log, std::ios::binary);
	static const std::string Prefix = "Texture file: ";
	for (std::string line; std::getline(log, line);)
	{
		if (line.compare(0, Prefix.size(), Prefix) != 0)
			continue;
		std::string name = line.substr(Prefix.size());
		// A log with CRLF endings leaves a carriage return after getline.
		if (!name.empty() && name.back() == '\r')
			name.pop_back();
		// The core writes plain file names; anything else is not one of them.
		if (name.empty() || name.find('/') != std::string::npos)
			continue;
		const std::filesystem::path file = output.parent_path() / name;
		std::error_code ec;
		// A missing or unreadable file sets ec and is left out of the list.
		const uintmax_t size = std::filesystem::file_size(file, ec);
		if (!ec)
			result.Files.push_back({ file.string(), size });
	}
}

} // namespace halvex
