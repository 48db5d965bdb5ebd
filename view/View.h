// halvex-view: renders exported files to a picture, and compares them with
// the scene they were exported from.
#pragma once

#include "view/CSheetRenderer.h"
#include "view/ViewModel.h"

#include <ostream>
#include <string>
#include <vector>

namespace irr
{
namespace view
{

enum EViewExit
{
	EVE_OK = 0,
	EVE_DIFFERENT = 1,   // --diff found a difference above the tolerance
	EVE_USAGE = 2,
	EVE_FAILED = 3       // a file could not be read or the picture not drawn
};

struct SViewOptions
{
	std::vector<std::string> Files;
	std::string Output;
	std::string Animation;
	int Frames = 6;
	bool HasFrame = false;
	int Frame = 0;
	unsigned Width = 1280, Height = 720;
	bool Names = false;
	std::string Compare;
	bool Diff = false;
	float Tolerance = 1e-3f;   // of the character's height
	std::string FontFile;      // empty: the font beside the exporter
	int FPS = 30;
	std::string Take;
	float Scale = 1.f;
};

// The rows of the picture of one model: front, side and top views of the
// rest pose, then the sampled frames (or the one frame asked for).
SSheet contactSheet(const SViewModel& model, const SViewOptions& options);

// The font of the labels: the exporter's own, beside the program's build.
std::string defaultFontFile();

// Runs the program on its arguments (without the program name).
int runView(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace view
} // namespace irr
