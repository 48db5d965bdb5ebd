// What the scene walk makes of a node for the files: its name as they carry
// it, its rotation as they write it, and its user properties as the lines of
// a scene description's Custom block.
#pragma once

#include "max.h"
#include "IGame/IGame.h"

#include <irrlicht.h>

namespace irr
{

// One byte per UTF-16 unit, blanks and control characters made underscores.
core::stringc fileNodeName(const MCHAR* name);

// The rotation of a rotation matrix, as Irrlicht's quaternion takes it,
// but stable for turns of nearly half a revolution: there (trace + 1 at
// most TraceFloor) it comes from the largest diagonal element.
const f32 TraceFloor = 0.05f;
core::quaternion rotationOf(const core::matrix4& m);

// The inverse of a transform's rotation, taken through the engine's own
// matrix route so that its sign convention (W positive where possible) is
// the one the game expects: a bone's rotation in the skeleton files, an
// object's in the scene description.
core::quaternion fileRotation(const GMatrix& transform, const core::vector3df& pivot);

// The lines of a user-property text ("key = value" a line, CR LF or LF
// between lines, blank lines passed over) as a Custom block holds them:
// "key=value", key and value trimmed. False with `problem` naming the node
// when a line is something the game's scene description parser cannot
// read: no '=', an empty key, a brace, a control character, or a key with
// characters outside ASCII.
bool customLines(const MCHAR* buffer, const core::stringc& node, core::array<core::stringc>& lines,
	core::stringc& problem);

} // namespace irr
