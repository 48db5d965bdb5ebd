// Draws a contact sheet of posed models with the engine's OpenGL driver into
// an off-screen target and writes it as a PNG. Without a display a private
// virtual X server is started for the time of the drawing; the engine's
// window is closed before the function returns.
#pragma once

#include "view/ViewModel.h"

#include <string>
#include <vector>

namespace irr
{
namespace view
{

// Where a cell's camera looks from. Cells of one kind share their camera
// (framing and scale), so that they compare directly.
enum EViewKind
{
	EVK_FRONT = 0,         // from -Y, Z up
	EVK_SIDE = 1,          // from +X, Z up
	EVK_TOP = 2,           // from +Z, Y up
	EVK_THREE_QUARTER = 3, // from front right, a little above
	EVK_COUNT
};

struct SSheetCell
{
	std::string Label;
	EViewKind View = EVK_FRONT;
	const SViewModel* Model = nullptr;
	SPose Pose;
};

struct SSheet
{
	unsigned Width = 1280, Height = 720;
	// Rows of equal height; the cells of a row share its width equally.
	std::vector<std::vector<SSheetCell>> Rows;
	bool Names = false;      // label bones and dummies
	bool Skeleton = true;    // draw bones and dummies over the mesh
	std::string FontFile;    // TrueType font of the labels
};

// The background of every cell; tests tell the drawing from it.
const unsigned char SheetBackground[3] = { 38, 42, 52 };

// False with a one-line reason when no display can be had, the driver
// cannot draw off-screen or the file cannot be written.
bool renderSheet(const SSheet& sheet, const std::string& pngPath, std::string& error);

} // namespace view
} // namespace irr
