// Failing file operations for the commit of output files: while an object
// of this class lives, every commit goes through it, and the temporary files
// whose name contains Match fail as configured. Everything else behaves as
// the system does.
#pragma once

#include "io/CommitFile.h"

#include <cerrno>
#include <set>
#include <string>

namespace halvex_test
{

struct SCommitFault
{
	std::string Match;            // part of the temporary file's name; empty: every file
	long WriteLimit = -1;         // bytes accepted (over all matching files) before writes fail
	int WriteError = ENOSPC;
	long ShortWrites = 0;         // each write takes at most this many bytes (0: no limit)
	bool FailSync = false;        // EIO at the flush to disk
	bool FailClose = false;       // EIO at the close
	int FailRenameAt = -1;        // the rename with this number (from 0) fails with EIO
};

class CFaultyCommitOps
{
public:
	explicit CFaultyCommitOps(const SCommitFault& fault)
	{
		Fault() = fault;
		Written() = 0;
		Renames() = 0;
		Matching().clear();
		static const irr::io::SCommitOps ops = { open, write, fsync, close, rename };
		irr::io::setCommitOps(&ops);
	}
	~CFaultyCommitOps() { irr::io::setCommitOps(nullptr); }
	CFaultyCommitOps(const CFaultyCommitOps&) = delete;
	CFaultyCommitOps& operator=(const CFaultyCommitOps&) = delete;

	// Bytes the matching files accepted.
	static long written() { return Written(); }

private:
	static SCommitFault& Fault() { static SCommitFault f; return f; }
	static long& Written() { static long n = 0; return n; }
	static int& Renames() { static int n = 0; return n; }
	static std::set<int>& Matching() { static std::set<int> s; return s; }
	static const irr::io::SCommitOps& sys() { return irr::io::systemCommitOps(); }

	static int open(const char* path, int flags, mode_t mode)
	{
		const int fd = sys().open(path, flags, mode);
		if (fd >= 0 && std::string(path).find(Fault().Match) != std::string::npos)
			Matching().insert(fd);
		return fd;
	}
	static ssize_t write(int fd, const void* data, size_t size)
	{
		if (!Matching().count(fd))
			return sys().write(fd, data, size);
		const SCommitFault& f = Fault();
		if (f.ShortWrites > 0 && size > static_cast<size_t>(f.ShortWrites))
			size = static_cast<size_t>(f.ShortWrites);
		if (f.WriteLimit >= 0)
		{
			const long left = f.WriteLimit - Written();
			if (left <= 0)
			{
				errno = f.WriteError;
				return -1;
			}
			if (size > static_cast<size_t>(left))
				size = static_cast<size_t>(left);
		}
		const ssize_t done = sys().write(fd, data, size);
		if (done > 0)
			Written() += done;
		return done;
	}
	static int fsync(int fd)
	{
		if (Matching().count(fd) && Fault().FailSync)
		{
			errno = EIO;
			return -1;
		}
		return sys().fsync(fd);
	}
	static int close(int fd)
	{
		const bool fail = Matching().erase(fd) && Fault().FailClose;
		const int result = sys().close(fd);
		if (fail)
		{
			errno = EIO;
			return -1;
		}
		return result;
	}
	static int rename(const char* from, const char* to)
	{
		if (Renames()++ == Fault().FailRenameAt)
		{
			errno = EIO;
			return -1;
		}
		return sys().rename(from, to);
	}
};

} // namespace halvex_test
