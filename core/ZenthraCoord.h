// The user coordinate system of the Zenthra and Meteor exports, shared by
// the export driver and the tools that compare an export with its scene.
#pragma once

#include "IGame/IGame.h"

namespace irr
{

// Right-handed, X right, Y in, Z up (the scene's own axes), U right, V down.
inline UserCoord zenthraUserCoord()
{
	UserCoord u;
	u.rotation = 1;
	u.xAxis = 1;
	u.yAxis = 4;
	u.zAxis = 2;
	u.uAxis = 1;
	u.vAxis = 1;
	return u;
}

} // namespace irr
