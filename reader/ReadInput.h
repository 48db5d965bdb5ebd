// Opening an input file of the system (a scene, a game skeleton, a mapping,
// an exported file to inspect or view) without trusting what sits at its
// path: only a regular file is taken, a FIFO never blocks the opening, and
// nothing larger than the caller's limit is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace irr
{
namespace reader
{

// The largest exported file read back: its counts and offsets are 32 bits.
const std::uint64_t MaxModelFileBytes = 0xFFFFFFFFull;
// The largest scene handed to the importer.
const std::uint64_t MaxSceneFileBytes = 0xFFFFFFFFull;
// The largest bone mapping (--rig FILE): a line a bone.
const std::uint64_t MaxMappingFileBytes = 1u << 20;

// Opens `path` for reading when it is a regular file of at most `limit`
// bytes: the descriptor (close-on-exec), with the file's size in `size`.
// Otherwise -1, with a short reason in `reason`: the system's text for the
// error ("No such file or directory"), "a folder, not a file", "not a
// regular file (a FIFO, device or socket)" or "larger than N bytes".
int openInputFile(const std::string& path, std::uint64_t limit, std::uint64_t& size, std::string& reason);

// Checks `path` as openInputFile does, without keeping it open.
bool checkInputFile(const std::string& path, std::uint64_t limit, std::string& reason);

// The whole of a regular file of at most `limit` bytes into `bytes`; a file
// that grows past the limit while it is read counts as too large.
bool readInputFile(const std::string& path, std::uint64_t limit, std::string& bytes, std::string& reason);

} // namespace reader
} // namespace irr
