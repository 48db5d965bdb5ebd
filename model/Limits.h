// Limits of an export, shared by the core and the host program that names
// them to its user.
#pragma once

namespace irr
{

// Limits that keep an export within memory and its times within the 32-bit
// ticks of the application: the longest animation an export samples, and
// the largest frame number a setting may hold (either, times the largest
// ticks per frame, 4800 at one frame a second, stays below 2^31).
enum
{
	MaxAnimationFrames = 200000,
	MaxFrameNumber = 200000
};

} // namespace irr
