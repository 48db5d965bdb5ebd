// The images an export's files name, written beside them.
//
// After extraction every material knows the path of its first bitmap as the
// scene gives it. The plan finds each image (beside the scene when the path
// is relative, then at the path itself, then by its file name in the
// scene's folder), reads it and gives it a name the game can load: ASCII
// without blanks or the characters Windows forbids in file names, unique
// within the export (letter case aside). A name the scene gives that
// qualifies is kept; otherwise the name is the export's base name and the
// material's name, joined by an underscore, with the image's extension.
// The materials then carry these names, so the files name exactly the
// images written.
//
// PNG, JPEG, TGA, BMP and DDS images are written as they are; any other
// format stb can decode (GIF, PSD, PNM, HDR, PIC) is converted to PNG; the
// rest (WebP, KTX, ...) is refused. An image that is missing, unreadable or
// refused is a warning; the files still name it.
#pragma once

#include "model/ExportModel.h"

#include <string>
#include <vector>

namespace irr
{

struct STextureFile
{
	core::stringw Name;        // file name beside the export
	std::string Source;        // where it was found (UTF-8)
	std::vector<u8> Bytes;     // what is written
};

struct STexturePlan
{
	std::vector<STextureFile> Files;
	// One English line each (file names in UTF-8): images missing,
	// unreadable or refused, and names the game's own character slots read
	// differently.
	std::vector<std::string> Warnings;
};

struct STextureContext
{
	std::string SceneFile;     // UTF-8 path of the scene, as the scene gives it
	core::stringw BaseName;    // the export's base name
	bool Skin = false;         // the export writes a character skin
};

// Finds, reads and names the images of model's materials (not a material
// without bitmap, which keeps its name) and gives each material its image's
// name.
void planTextures(SExportModel& model, const STextureContext& context, STexturePlan& plan);

// True when name may stand in an exported file as the game loads it.
bool isGameTextureName(const core::stringw& name);

} // namespace irr
