// The font's glyph cache: finding a code point's glyph, loading it in
// batches, and rasterising one glyph onto the glyph pages.
#include "font/CGUITTFont.h"
#include "font/CGUITTGlyphPage.h"

namespace irr
{
namespace gui
{

namespace
{

// FreeType load flags, spelled out as the font uses them.
const FT_Int32 LoadRender = 0x4;
const FT_Int32 LoadNoHinting = 0x2;
const FT_Int32 LoadNoAutoHint = 0x8000;
const FT_Int32 LoadMonochrome = 0x21002;

// Builds the software image of one rendered glyph: white, with the coverage
// as alpha. Null for pixel modes the font does not handle.
video::IImage* makeGlyphImage(const FT_Bitmap& bits, video::IVideoDriver* driver)
{
	const core::dimension2du wanted(bits.width + 1, bits.rows + 1);
	if (bits.pixel_mode == FT_PIXEL_MODE_MONO)
	{
		const core::dimension2du size = wanted.getOptimalSize(true, true);
		video::IImage* image = driver->createImage(video::ECF_A1R5G5B5, size);
		if (!image)
			return 0;
		image->fill(video::SColor(0, 255, 255, 255));
		u16* pixels = static_cast<u16*>(image->lock());
		const u32 stride = image->getPitch() / 2;
		for (u32 y = 0; y < bits.rows; ++y)
		{
			const u8* row = bits.buffer + static_cast<s32>(y) * bits.pitch;
			for (u32 x = 0; x < bits.width; ++x)
				if (row[x / 8] & (0x80 >> (x % 8)))
					pixels[y * stride + x] = 0xFFFF;
		}
		image->unlock();
		return image;
	}
	if (bits.pixel_mode == FT_PIXEL_MODE_GRAY)
	{
		const core::dimension2du size = wanted.getOptimalSize(
			!driver->queryFeature(video::EVDF_TEXTURE_NPOT),
			!driver->queryFeature(video::EVDF_TEXTURE_NSQUARE));
		video::IImage* image = driver->createImage(video::ECF_A8R8G8B8, size);
		if (!image)
			return 0;
		image->fill(video::SColor(0, 255, 255, 255));
		u32* pixels = static_cast<u32*>(image->lock());
		const u32 stride = image->getPitch() / 4;
		const f32 grays = static_cast<f32>(bits.num_grays);
		for (u32 y = 0; y < bits.rows; ++y)
		{
			const u8* row = bits.buffer + static_cast<s32>(y) * bits.pitch;
			for (u32 x = 0; x < bits.width; ++x)
			{
				const u32 alpha = static_cast<u32>(static_cast<f32>(row[x]) / grays * 255.0f);
				pixels[y * stride + x] |= alpha << 24;
			}
		}
		image->unlock();
		return image;
	}
	return 0;
}

// "family.style" of the face, as glyph page names carry it.
io::path faceName(FT_Face face)
{
	io::path name;
	if (face->family_name)
		name += face->family_name;
	name += ".";
	if (face->style_name)
		name += face->style_name;
	return name;
}

} // namespace

void SGUITTGlyph::load(u32 glyphIndex, FT_Face face, video::IVideoDriver* driver, u32 size,
	core::dimension2du maxPageSize, core::array<CGUITTGlyphPage*>& pages,
	bool hinting, bool autoHinting, bool monochrome)
{
	if (Loaded || !face || !driver || size == 0)
		return;

	// The face may be shared with a font of another size.
	FT_Set_Pixel_Sizes(face, 0, size);

	FT_Int32 flags = LoadRender;
	if (!hinting)
		flags |= LoadNoHinting;
	if (!autoHinting)
		flags |= LoadNoAutoHint;
	if (monochrome)
		flags |= LoadMonochrome;
	if (FT_Load_Glyph(face, glyphIndex, flags))
		return;

	const FT_GlyphSlot slot = face->glyph;
	const FT_Bitmap& bits = slot->bitmap;
	video::IImage* image = makeGlyphImage(bits, driver);
	if (!image)
		return;
	const bool mono = bits.pixel_mode == FT_PIXEL_MODE_MONO;

	CGUITTGlyphPage* page = pages.empty() ? 0 : pages.getLast();
	if (!page || page->FreeSlots == 0)
		page = CGUITTGlyphPage::open(pages, driver, size, maxPageSize, mono, faceName(face));
	if (!page)
	{
		image->drop();
		return;
	}

	const u32 columns = page->Image->getDimension().Width / size;
	const s32 x = static_cast<s32>((page->UsedSlots % columns) * size);
	const s32 y = static_cast<s32>((page->UsedSlots / columns) * size);

	// A bitmap may be larger than its cell: the copy then spills into the
	// cells to the right and below, which later glyphs overwrite.
	image->copyTo(page->Image, core::position2di(x, y));
	image->drop();

	SourceRect = core::recti(x, y, x + static_cast<s32>(bits.width), y + static_cast<s32>(bits.rows));
	Offset.set(slot->bitmap_left, slot->bitmap_top);
	Advance = slot->advance;
	page->Dirty = true;
	++page->UsedSlots;
	--page->FreeSlots;
	Page = pages.size() - 1;
	Loaded = true;
}

void CGUITTFont::reset()
{
	for (u32 i = 0; i < Glyphs.size(); ++i)
		Glyphs[i].Loaded = false;
	for (u32 i = 0; i < Pages.size(); ++i)
		delete Pages[i];
	Pages.clear();
}

void CGUITTFont::loadGlyph(u32 glyphIndex) const
{
	if (glyphIndex == 0 || glyphIndex > Glyphs.size())
		return;
	Glyphs[glyphIndex - 1].load(glyphIndex, Face, Driver, PixelSize, MaxPageSize, Pages,
		Hinting, AutoHinting, Monochrome);
}

u32 CGUITTFont::getGlyphIndex(u32 codePoint) const
{
	if (!Face)
		return 0;
	u32 g = FT_Get_Char_Index(Face, codePoint);
	if (g == 0)
		g = FT_Get_Char_Index(Face, 0xFFFD);
	if (g > Glyphs.size())
		return 0;
	if (g != 0 && Glyphs[g - 1].Loaded)
		return g;

	const u32 half = BatchSize / 2;
	const u32 start = codePoint > half ? codePoint - half : 0;
	const u32 end = start + (BatchSize > 0 ? BatchSize : 1);
	for (u32 cp = start; cp < end; ++cp)
	{
		const u32 i = FT_Get_Char_Index(Face, cp);
		if (i != 0 && i <= Glyphs.size() && !Glyphs[i - 1].Loaded)
			loadGlyph(i);
	}

	// The replacement glyph lies outside the batch of an unmapped character.
	if (g != 0 && !Glyphs[g - 1].Loaded)
		loadGlyph(g);
	return g;
}

const SGUITTGlyph* CGUITTFont::getLoadedGlyph(u32 glyphIndex) const
{
	if (glyphIndex == 0 || glyphIndex > Glyphs.size() || !Glyphs[glyphIndex - 1].Loaded)
		return 0;
	return &Glyphs[glyphIndex - 1];
}

} // namespace gui
} // namespace irr
