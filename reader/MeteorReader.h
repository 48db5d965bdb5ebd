// Reading the files of a Meteor or Zenthra export back: strictly by the
// layouts the writers produce, tolerant of what the game's own files are
// known to hold (comment lines, the UV tag "t" or "vt", several objects and
// dummies in geometry, "Custom:" lines and texture animation in scene
// descriptions, blend modes and shader kinds other than NORMAL, "Dummey"
// blocks and parent codes in skeletons).
//
// A read stops at the first layout error and names the file, the line or
// byte offset, and the rule. Nothing here throws.
#pragma once

#include "reader/MeteorFiles.h"

#include <cstddef>
#include <string>
#include <vector>

namespace irr
{
namespace reader
{

// The kind of a file by its extension; a .gmc that begins with the binary
// magic "GMDL V1.00" is binary geometry.
EFileKind kindOfFile(const std::string& path, const char* data, std::size_t size);

// Reads one file from disk. On failure error says why and false is returned.
bool readModelFile(const std::string& path, SModelFile& file, SReadMessage& error);

// Reads the file at `source` as if it were `path`: the kind and the
// messages follow `path` (a file written under a temporary name).
bool readModelFileAs(const std::string& source, const std::string& path, SModelFile& file, SReadMessage& error);

// Reads a file already in memory; path names it in messages and sets its kind.
bool readModelData(const std::string& path, const char* data, std::size_t size,
	SModelFile& file, SReadMessage& error);

// Checks the files that share a base name (path without extension) against
// each other: skin references against the skeleton's bones, the animation's
// 30 bones + 6 dummies against the skeleton, scene description objects
// against the geometry. Files of different base names are not compared.
void crossCheck(const std::vector<const SModelFile*>& files,
	std::vector<SReadMessage>& errors, std::vector<SReadMessage>& warnings);

} // namespace reader
} // namespace irr
