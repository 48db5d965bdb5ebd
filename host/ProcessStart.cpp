#include "host/ProcessStart.h"
#include "host/ReadWholeFile.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace halvex
{

std::string hugePageTunables(const char* tunables, const std::string& kernelMode)
{
	if (kernelMode.find("[madvise]") == std::string::npos)
		return std::string();
	const std::string given = tunables ? tunables : "";
	if (given.find("glibc.malloc.hugetlb") != std::string::npos)
		return std::string();
	return given.empty() ? "glibc.malloc.hugetlb=1" : given + ":glibc.malloc.hugetlb=1";
}

unsigned long long sceneBytes(const std::string& scene)
{
	std::error_code ec;
	const std::filesystem::path path(scene);
	unsigned long long total = std::filesystem::file_size(path, ec);
	if (ec)
		return 0;
	std::string extension = path.extension().string();
	for (char& c : extension)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	// Only a glTF file's JSON is worth a glance; it is small beside its
	// buffers, which it names by relative "uri"s (data: URIs are inside it).
	if (extension != ".gltf" || total > (64u << 20))
		return total;
	const std::string text = readWholeFile(path);
	for (size_t at = text.find("\"uri\""); at != std::string::npos; at = text.find("\"uri\"", at + 5))
	{
		const size_t open = text.find('"', text.find(':', at + 5));
		const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
		if (close == std::string::npos)
			break;
		const std::string uri = text.substr(open + 1, close - open - 1);
		if (uri.compare(0, 5, "data:") == 0 || uri.find("://") != std::string::npos)
			continue;
		const unsigned long long size = std::filesystem::file_size(path.parent_path() / uri, ec);
		if (!ec)
			total += size;
	}
	return total;
}

void restartWithHugePages(char** argv)
{
	const std::string mode = readWholeFile("/sys/kernel/mm/transparent_hugepage/enabled");
	const char* given = std::getenv("GLIBC_TUNABLES");
	const std::string previous = given ? given : "";
	const std::string tunables = hugePageTunables(given, mode);
	if (tunables.empty() || setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0)
		return;
	// By the program file's own path, so that the process keeps its name.
	char self[4096];
	const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
	if (length > 0)
	{
		self[length] = '\0';
		execv(self, argv);
	}
	// Not restarted: go on as started, with the environment as it was.
	if (given)
		setenv("GLIBC_TUNABLES", previous.c_str(), 1);
	else
		unsetenv("GLIBC_TUNABLES");
}

} // namespace halvex
