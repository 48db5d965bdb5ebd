#include "host/ProcessStart.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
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

void restartWithHugePages(char** argv)
{
	std::ifstream modeFile("/sys/kernel/mm/transparent_hugepage/enabled");
	const std::string mode((std::istreambuf_iterator<char>(modeFile)), std::istreambuf_iterator<char>());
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
