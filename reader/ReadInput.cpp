#include "reader/ReadInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace irr
{
namespace reader
{

namespace
{

std::string tooLarge(std::uint64_t limit)
{
	return "larger than " + std::to_string(limit) + " bytes";
}

} // namespace

int openInputFile(const std::string& path, std::uint64_t limit, std::uint64_t& size, std::string& reason)
{
	size = 0;
	// Without blocking: a FIFO without a writer would wait here; it is
	// refused below anyway.
	const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
	{
		reason = std::strerror(errno);
		return -1;
	}
	struct stat st;
	if (::fstat(fd, &st) != 0)
	{
		reason = std::strerror(errno);
		::close(fd);
		return -1;
	}
	if (!S_ISREG(st.st_mode))
	{
		reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file (a FIFO, device or socket)";
		::close(fd);
		return -1;
	}
	if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit)
	{
		reason = tooLarge(limit);
		::close(fd);
		return -1;
	}
	// Reads block again, as a regular file's always do.
	const int flags = ::fcntl(fd, F_GETFL);
	if (flags >= 0)
		::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
	size = static_cast<std::uint64_t>(st.st_size);
	return fd;
}

bool checkInputFile(const std::string& path, std::uint64_t limit, std::string& reason)
{
	std::uint64_t size = 0;
	const int fd = openInputFile(path, limit, size, reason);
	if (fd < 0)
		return false;
	::close(fd);
	return true;
}

bool readInputFile(const std::string& path, std::uint64_t limit, std::string& bytes, std::string& reason)
{
	bytes.clear();
	std::uint64_t size = 0;
	const int fd = openInputFile(path, limit, size, reason);
	if (fd < 0)
		return false;
	// The size is a hint: the file is read to its end, one byte past the
	// limit at most.
	char block[1 << 16];
	bytes.reserve(static_cast<std::size_t>(size));
	for (;;)
	{
		const std::uint64_t room = limit + 1 - bytes.size();
		const ssize_t got = ::read(fd, block, room < sizeof block ? static_cast<std::size_t>(room) : sizeof block);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
		{
			reason = std::strerror(errno);
			::close(fd);
			bytes.clear();
			return false;
		}
		if (got == 0)
			break;
		bytes.append(block, static_cast<std::size_t>(got));
		if (bytes.size() > limit)
		{
			reason = tooLarge(limit);
			::close(fd);
			bytes.clear();
			return false;
		}
	}
	::close(fd);
	return true;
}

} // namespace reader
} // namespace irr
