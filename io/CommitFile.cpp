#include "io/CommitFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <stdio.h>
#include <unistd.h>

namespace irr
{
namespace io
{

namespace
{

int openFile(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t writeFile(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int syncFile(int fd) { return ::fsync(fd); }
int closeFile(int fd) { return ::close(fd); }
int renameFile(const char* from, const char* to) { return ::rename(from, to); }

const SCommitOps SystemOps = { openFile, writeFile, syncFile, closeFile, renameFile };
const SCommitOps* Ops = &SystemOps;

// A name no other file of the folder has: the destination's own name,
// hidden, with the process id and a counter. A long name is shortened so
// that the temporary name fits where the destination's own fits.
std::string temporaryName(const std::string& destination, u32 attempt)
{
	static u32 counter = 0;
	const std::string::size_type slash = destination.rfind('/');
	const std::string dir = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
	std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
	const std::string tail = ".tmp" + std::to_string(static_cast<long>(getpid())) + "-"
		+ std::to_string(++counter) + "-" + std::to_string(attempt);
	const size_t room = NAME_MAX - 1 - tail.size();
	if (name.size() > room)
		name.resize(room);
	return dir + "." + name + tail;
}

// Notes a temporary file about to be made in the list a supervising process
// names in HALVEX_TEMPORARIES, so that it can remove the file should this
// process end before the commit does (killed, or by a signal's default
// action). One line a name, written at once.
void noteTemporary(const std::string& temp)
{
	const char* list = std::getenv(TemporaryListVariable);
	if (!list || !*list)
		return;
	std::string line = temp;
	if (line[0] != '/')
	{
		char cwd[PATH_MAX];
		if (::getcwd(cwd, sizeof cwd))
			line = std::string(cwd) + "/" + line;
	}
	line += '\n';
	const int fd = ::open(list, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	const ssize_t done = ::write(fd, line.data(), line.size());
	(void)done;
	::close(fd);
}

} // namespace

void setCommitOps(const SCommitOps* ops)
{
	Ops = ops ? ops : &SystemOps;
}

const SCommitOps& systemCommitOps()
{
	return SystemOps;
}

core::stringc errorText(int error)
{
	if (!error)
		return core::stringc();
	c8 buffer[256];
	// The GNU form returns the text, in buffer or in a static string.
	return core::stringc(strerror_r(error, buffer, sizeof(buffer)));
}

CCommitFile::CCommitFile()
	: Fd(-1), Error(0), Why(0), Published(false), Used(0), Buffer(0)
{
}

CCommitFile::~CCommitFile()
{
	discard();
	delete[] Buffer;
}

bool CCommitFile::open(const path& destination)
{
	discard();
	Destination = destination;
	Error = 0;
	Why = 0;
	Published = false;
	Used = 0;

	const std::string target(destination.c_str());
	if (target.empty() || target[target.size() - 1] == '/')
	{
		fail(EISDIR);
		return false;
	}
	// A name longer than a folder holds fails at the rename, after the
	// files before it in the set took their places: it fails here.
	const std::string::size_type slash = target.rfind('/');
	if (target.size() - (slash == std::string::npos ? 0 : slash + 1) > NAME_MAX)
	{
		fail(ENAMETOOLONG);
		return false;
	}
	// Only a regular file is replaced: a folder cannot be, and a link, a
	// device or a pipe in the file's place is not the user's earlier file.
	// Finding it here, before any file of a set is renamed, keeps the whole
	// set as it was.
	struct stat st;
	const bool exists = ::lstat(target.c_str(), &st) == 0;
	if (exists && S_ISDIR(st.st_mode))
	{
		fail(EISDIR);
		return false;
	}
	if (exists && S_ISLNK(st.st_mode))
	{
		fail(ELOOP, "is a symbolic link, which is not replaced");
		return false;
	}
	if (exists && !S_ISREG(st.st_mode))
	{
		fail(EINVAL, "is not a regular file, which is not replaced");
		return false;
	}
	// Renaming would replace a file its owner protected against writing;
	// writing it in place would have been refused, and so is this (also for
	// a user whom no permission stops).
	if (exists && ::access(target.c_str(), W_OK) != 0)
	{
		fail(errno);
		return false;
	}
	if (exists && !(st.st_mode & S_IWUSR))
	{
		fail(EACCES);
		return false;
	}

	for (u32 attempt = 0; attempt < 100; ++attempt)
	{
		const std::string temp = temporaryName(target, attempt);
		noteTemporary(temp);
		const int fd = Ops->open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
		if (fd >= 0)
		{
			Fd = fd;
			TempPath = temp;
			// The file keeps the permissions its earlier version had.
			if (exists)
				::fchmod(fd, st.st_mode & 07777);
			return true;
		}
		if (errno != EEXIST)
		{
			fail(errno);
			return false;
		}
	}
	fail(EEXIST);
	return false;
}

void CCommitFile::fail(int error, const char* why)
{
	if (!Error)
	{
		Error = error ? error : EIO;
		Why = why;
	}
}

core::stringc CCommitFile::reason() const
{
	return Why ? core::stringc(Why) : errorText(Error);
}

void CCommitFile::write(const void* data, size_t size)
{
	if (Fd < 0 || Error || !size)
		return;
	if (!Buffer)
		Buffer = new u8[BufferSize];
	const u8* bytes = static_cast<const u8*>(data);
	while (size && !Error)
	{
		if (Used == BufferSize && !flushPending())
			return;
		const size_t part = core::min_<size_t>(size, BufferSize - Used);
		std::memcpy(Buffer + Used, bytes, part);
		Used += static_cast<u32>(part);
		bytes += part;
		size -= part;
	}
}

bool CCommitFile::flushPending()
{
	const u8* bytes = Buffer;
	size_t left = Used;
	Used = 0;
	while (left)
	{
		const ssize_t done = Ops->write(Fd, bytes, left);
		if (done < 0)
		{
			if (errno == EINTR)
				continue;
			fail(errno);
			return false;
		}
		if (done == 0)
		{
			// No progress and no error: the device takes nothing more.
			fail(ENOSPC);
			return false;
		}
		bytes += done;
		left -= static_cast<size_t>(done);
	}
	return true;
}

bool CCommitFile::finish()
{
	if (Fd < 0)
	{
		fail(EBADF);
		return false;
	}
	if (!Error && Used)
		flushPending();
	if (!Error && Ops->fsync(Fd) != 0)
		fail(errno);
	const int fd = Fd;
	Fd = -1;
	if (Ops->close(fd) != 0)
		fail(errno);
	return !Error;
}

bool CCommitFile::publish()
{
	if (Error || Fd >= 0 || TempPath.empty())
	{
		fail(EBADF);
		return false;
	}
	if (Ops->rename(TempPath.c_str(), Destination.c_str()) != 0)
	{
		fail(errno);
		return false;
	}
	Published = true;
	TempPath.clear();
	return true;
}

void CCommitFile::discard()
{
	if (Fd >= 0)
	{
		Ops->close(Fd);
		Fd = -1;
	}
	if (!TempPath.empty() && !Published)
		::unlink(TempPath.c_str());
	TempPath.clear();
	Used = 0;
}

CCommitSet::CCommitSet(u32 capacity)
	: Files(new CCommitFile[capacity]), Capacity(capacity), Count(0), Ended(true)
{
}

void CCommitSet::endLast()
{
	if (Ended)
		return;
	Ended = true;
	CCommitFile& last = Files[Count - 1];
	if (Result.Ok && (last.failed() || !last.finish()))
	{
		Result.Ok = false;
		Result.FailedPath = last.destination();
		Result.Reason = last.reason();
	}
}

IOutputSink* CCommitSet::add(const path& destination)
{
	if (Count == Capacity)
		return 0;
	endLast();
	CCommitFile& file = Files[Count++];
	Ended = false;
	// Once a file has failed no further one is created: a file that is not
	// open takes its bytes and drops them.
	if (Result.Ok)
		file.open(destination);
	return &file;
}

bool CCommitSet::complete()
{
	endLast();
	return Result.Ok;
}

SCommitResult CCommitSet::commit()
{
	endLast();
	if (!Result.Ok)
		return Result;
	for (u32 i = 0; i < Count; ++i)
	{
		if (!Files[i].publish())
		{
			Result.Ok = false;
			Result.FailedPath = Files[i].destination();
			Result.Reason = Files[i].reason();
			return Result;
		}
		++Result.Renamed;
	}
	return Result;
}

SCommitResult commitFiles(const SOutputFile* files, u32 count)
{
	CCommitSet set(count);
	for (u32 i = 0; i < count; ++i)
		set.add(files[i].Path)->write(files[i].Data, files[i].Size);
	return set.commit();
}

SCommitResult commitFile(const path& destination, const void* data, size_t size)
{
	const SOutputFile file = { destination, data, size };
	return commitFiles(&file, 1);
}

} // namespace io
} // namespace irr
