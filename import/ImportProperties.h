// A node's user properties as 3ds Max keeps them: what Assimp gives as the
// node's metadata (glTF extras, FBX user-defined properties, 3ds Max's own
// "User Defined" text carried in an FBX file) as "key = value" lines.
#pragma once

#include <string>

struct aiNode;

namespace halvex
{

// The "User Defined" text of a node: one "key = value" line per metadata
// entry (CR LF between lines), in the file's order. Numbers are written in
// the shortest form that reads back, true and false as 1 and 0; nested
// entries and the file format's own bookkeeping (FBX node attributes Assimp
// passes on as metadata) are left out. Text is kept as it is, line breaks
// too: the exporter decides what the game can read.
std::wstring userProperties(const aiNode& node);

} // namespace halvex
