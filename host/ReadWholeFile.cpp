/*
 * Reads a whole file with POSIX calls in 64 KiB chunks. The string form wraps the flag form and
 * returns empty on any failure, discarding partial bytes.
 */
#include "host/ReadWholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace halvex
{

bool readWholeFile(const std::filesystem::path& path, std::string& bytes)
{
	bytes.clear();
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char buffer[65536];
	bool ok = true;
	for (;;)
	{
		// A read cut short by a signal is retried. Any other error ends the loop with false.
		const ssize_t n = read(fd, buffer, sizeof buffer);
		if (n > 0)
			bytes.append(buffer, static_cast<size_t>(n));
		else if (n == 0)
			break;
		else if (errno != EINTR)
		{
			ok = false;
			break;
		}
	}
	close(fd);
	return ok;
}

std::string readWholeFile(const std::filesystem::path& path)
{
	std::string bytes;
	if (!readWholeFile(path, bytes))
		bytes.clear();
	return bytes;
}

} // namespace halvex
