// The modes of an export, as the options window offers them and the settings
// file and the request record store them (as s32 / u32: a value read from a
// hand-edited file may lie outside every enumerator and is kept unchanged).
#pragma once

#include <irrTypes.h>

#include "model/Limits.h"

namespace irr
{

// Coordinate system of the exported data (the window's first list).
enum ECoordType
{
	ECT_MAX = 0,
	ECT_DIRECTX = 1,
	ECT_OPENGL = 2,
	ECT_ZENTHRA = 3,
	ECT_METEOR = 4
};

// The writer an export runs (the window's format list).
enum EExportType
{
	EET_ANT = 0,         // Zenthra text geometry .ant
	EET_SKC = 1,         // Meteor character .amb, .skc, .bnc
	EET_GMC = 2,         // Meteor text geometry .gmc, .des
	EET_GMB = 3          // Meteor binary geometry .gmb, .des
};

// Option bits of the export request (SExportParams::Options) beside the
// application's SCENE_EXPORT_SELECTED (bit 0). Geometry (.gmc, .gmb, .ant)
// keeps one object per mesh node and the "d_..." helpers as dummies of its
// scene description, instead of one object "mBody".
enum { EXPORT_SEPARATE_OBJECTS = 1 << 8 };

// What run reports to the shell.
enum EExportResult
{
	EER_FAILED = 0,
	EER_EXPORTED = 1,
	EER_CANCELLED = 2
};

// A request option of this exporter, beside 3ds Max's own
// SCENE_EXPORT_SELECTED: the files name the scene's textures as the scene
// does, and no image is written beside them.
enum { EXPORT_NO_TEXTURES = 1 << 16 };

// Zenthra and Meteor share the skeleton and the animation's user system.
inline bool isMeteorSystem(s32 coordType)
{
	return coordType == ECT_ZENTHRA || coordType == ECT_METEOR;
}

} // namespace irr
