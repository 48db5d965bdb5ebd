// The one way the system writes a file: the bytes go to a temporary file in
// the destination's folder, every write is checked, the file is flushed to
// disk and closed (checked too), and only then is it renamed over the
// destination. Any failure removes the temporary file and leaves the
// destination exactly as it was; the reason is the system's error text.
//
// A set of files (a character's .amb, .skc and .bnc; geometry and its scene
// description) is committed in two phases: every file of the set is written
// and closed first, and only when all of them are complete are they renamed
// one after the other. A failure while writing leaves every destination as
// it was. A rename failing midway (rare: the folder changed under the
// export) leaves the files renamed before it in place; the result says how
// many, and which file failed.
#pragma once

#include "io/OutputSink.h"

#include <memory>
#include <string>
#include <sys/types.h>

namespace irr
{
namespace io
{

// The system calls a commit makes. Tests replace them to inject failures.
struct SCommitOps
{
	int (*open)(const char* path, int flags, mode_t mode);
	ssize_t (*write)(int fd, const void* data, size_t size);
	int (*fsync)(int fd);
	int (*close)(int fd);
	int (*rename)(const char* from, const char* to);
};

// The environment variable that names the list of temporary files, kept
// by a supervising process (see CCommitFile::open).
constexpr const char* TemporaryListVariable = "HALVEX_TEMPORARIES";

// The operations in use; null restores the system's own.
void setCommitOps(const SCommitOps* ops);
const SCommitOps& systemCommitOps();

// The text of an errno value, as the commit reports it.
core::stringc errorText(int error);

struct SCommitResult
{
	bool Ok = true;
	path FailedPath;          // destination whose commit failed
	core::stringc Reason;     // why, the system's error text
	u32 Renamed = 0;          // files of the set now in place
};

// One file being committed. Also a sink, for output that is produced while
// the export runs (the log): bytes are collected in a small buffer and
// written in blocks; the first failing write is remembered and ends writing.
class CCommitFile : public IOutputSink
{
public:
	CCommitFile();
	// Removes the temporary file unless it was published.
	~CCommitFile();
	CCommitFile(const CCommitFile&) = delete;
	CCommitFile& operator=(const CCommitFile&) = delete;

	// Creates the temporary file beside destination. False (with reason())
	// when it cannot be created or the destination exists and is no regular
	// file (a link among others) or may not be written. The temporary file
	// takes the permissions of the file it will replace. Its name is added
	// to the file HALVEX_TEMPORARIES names, when that is set, before the
	// file is made.
	bool open(const path& destination);
	void write(const void* data, size_t size) override;
	// Writes what is pending, flushes to disk and closes; false on any failure.
	bool finish();
	// Renames the finished file over the destination.
	bool publish();
	// Removes the temporary file; the destination stays as it was.
	void discard();

	bool failed() const { return Error != 0; }
	int error() const { return Error; }
	core::stringc reason() const;
	const path& destination() const { return Destination; }
	const std::string& temporaryPath() const { return TempPath; }

private:
	bool flushPending();
	void fail(int error, const char* why = 0);

	path Destination;
	std::string TempPath;
	int Fd;
	int Error;
	const char* Why;          // the reason, when not the error's own text
	bool Published;
	u32 Used;
	enum { BufferSize = 65536 };
	u8* Buffer;
};

// A set of files whose bytes go straight into their temporary files while
// the writers render them, so that no output is held whole in memory. Its
// files are added one after the other; a file takes its bytes through the
// sink add returns until the next add or the commit, which renames every
// file in place once all of them are complete. The guarantees are those of
// commitFiles: after a failure no destination changes, and the temporary
// files go with the set.
class CCommitSet
{
public:
	explicit CCommitSet(u32 capacity);
	CCommitSet(const CCommitSet&) = delete;
	CCommitSet& operator=(const CCommitSet&) = delete;

	// Ends the file before (written, flushed to disk and closed) and starts
	// the one for destination. After a failure of this or an earlier file
	// the sink takes the bytes and drops them, so the writers run as always.
	// Null when the set holds `capacity` files already.
	IOutputSink* add(const path& destination);
	// Ends the last file and, when every file is complete, renames them in
	// order. The result tells the first failure and how many were renamed.
	SCommitResult commit();

	// Ends the last file; true when every file of the set is complete on
	// disk under its temporary name, ready to be looked at before commit.
	bool complete();

	u32 size() const { return Count; }
	const path& destination(u32 i) const { return Files[i].destination(); }
	const std::string& staged(u32 i) const { return Files[i].temporaryPath(); }

private:
	void endLast();

	std::unique_ptr<CCommitFile[]> Files;
	u32 Capacity;
	u32 Count;
	bool Ended;
	SCommitResult Result;
};

// One rendered file of a set.
struct SOutputFile
{
	path Path;
	const void* Data;
	size_t Size;
};

SCommitResult commitFiles(const SOutputFile* files, u32 count);
SCommitResult commitFile(const path& destination, const void* data, size_t size);

} // namespace io
} // namespace irr
