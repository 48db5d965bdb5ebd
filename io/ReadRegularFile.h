// Reading a whole input file of the system (settings, the action file to
// merge) without trusting what sits at its path: only a regular file is
// read, a FIFO or device never blocks the export, and nothing larger than
// the caller's limit is taken into memory.
#pragma once

#include <irrlicht.h>

#include <cstddef>
#include <vector>

namespace irr
{
namespace io
{

enum EReadOutcome
{
	ERO_READ = 0,          // bytes hold the whole file
	ERO_MISSING = 1,       // nothing at the path
	ERO_NOT_REGULAR = 2,   // a folder, FIFO, device or socket
	ERO_TOO_LARGE = 3,     // more than the limit
	ERO_UNREADABLE = 4     // open or read failed; reason says why
};

// Reads the file at `path` (UTF-8) into `bytes`. Anything but ERO_READ
// leaves `bytes` empty and puts a short English reason into `reason`.
EReadOutcome readRegularFile(const path& path, size_t limit, std::vector<u8>& bytes, core::stringc& reason);

} // namespace io
} // namespace irr
