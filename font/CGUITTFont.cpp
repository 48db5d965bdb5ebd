// Making, loading and releasing a font.
#include "font/CGUITTFont.h"

namespace irr
{
namespace gui
{

CGUITTFont* CGUITTFont::create(IGUIEnvironment* env, const io::path& filename)
{
	if (!startFreeType())
		return 0;

	CGUITTFont* font = new CGUITTFont(env);
	if (!font->load(filename))
	{
		font->drop();
		return 0;
	}
	return font;
}

CGUITTFont::CGUITTFont(IGUIEnvironment* env)
	: Environment(env), Driver(0), Face(0), Monochrome(false), Transparency(true),
	  Hinting(true), AutoHinting(true), PixelSize(16), BatchSize(100),
	  MaxPageSize(0, 0), KerningWidth(0), KerningHeight(0), Invisible(L" ")
{
	Metrics = FT_Size_Metrics();
	if (Environment)
		Driver = Environment->getVideoDriver();
	if (Driver)
		Driver->grab();
}

CGUITTFont::~CGUITTFont()
{
	reset();
	Glyphs.clear();

	// Only a font that opened its face holds a reference to it: a font whose
	// load failed may carry the name of a face another font still uses.
	if (Face)
		releaseSharedFace(FontFile);

	if (Driver)
		Driver->drop();
}

bool CGUITTFont::load(const io::path& filename)
{
	if (!Environment || !Driver || filename.size() == 0 || Face)
		return false;
	// A font constructed directly (not through create) starts FreeType here.
	if (!startFreeType())
		return false;

	PixelSize = 16;
	io::IFileSystem* fileSystem = Environment->getFileSystem();
	FontFile = filename;

	SGUITTFace* shared = grabSharedFace(fileSystem, filename);
	if (!shared)
		return false;

	Face = shared->Face;
	FT_Set_Pixel_Sizes(Face, PixelSize, 0);
	Metrics = Face->size->metrics;

	Glyphs.set_used(0);
	Glyphs.reallocate(static_cast<u32>(Face->num_glyphs));
	for (FT_Long i = 0; i < Face->num_glyphs; ++i)
		Glyphs.push_back(SGUITTGlyph());

	// Batches start at code point 0 when they are asked for it: this loads
	// everything from 0 to 126 the face maps.
	const u32 batch = BatchSize;
	BatchSize = 127;
	getGlyphIndex(0);
	BatchSize = batch;
	return true;
}

} // namespace gui
} // namespace irr
