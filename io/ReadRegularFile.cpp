#include "io/ReadRegularFile.h"

#include "io/CommitFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace irr
{
namespace io
{

EReadOutcome readRegularFile(const path& name, size_t limit, std::vector<u8>& bytes, core::stringc& reason)
{
	bytes.clear();
	// Non-blocking, so that opening a FIFO without a writer returns at once;
	// it is refused below anyway.
	const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (fd < 0)
	{
		const int error = errno;
		reason = errorText(error);
		return error == ENOENT || error == ENOTDIR ? ERO_MISSING : ERO_UNREADABLE;
	}
	struct stat st;
	if (::fstat(fd, &st) != 0)
	{
		reason = errorText(errno);
		::close(fd);
		return ERO_UNREADABLE;
	}
	if (!S_ISREG(st.st_mode))
	{
		reason = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
		::close(fd);
		return ERO_NOT_REGULAR;
	}
	if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
	{
		reason = "larger than the limit";
		::close(fd);
		return ERO_TOO_LARGE;
	}
	// The size is a hint only: a file that grows while it is read is read
	// up to one byte past the limit, and that counts as too large.
	bytes.resize(static_cast<size_t>(st.st_size) + 1);
	size_t done = 0;
	for (;;)
	{
		if (done == bytes.size())
		{
			if (bytes.size() > limit)
				break;
			bytes.resize(bytes.size() < limit / 2 ? bytes.size() * 2 : limit + 1);
		}
		const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
		{
			reason = errorText(errno);
			::close(fd);
			std::vector<u8>().swap(bytes);
			return ERO_UNREADABLE;
		}
		if (got == 0)
			break;
		done += static_cast<size_t>(got);
	}
	::close(fd);
	if (done > limit)
	{
		reason = "larger than the limit";
		std::vector<u8>().swap(bytes);
		return ERO_TOO_LARGE;
	}
	bytes.resize(done);
	return ERO_READ;
}

} // namespace io
} // namespace irr
