// Measuring text: the line walk, kerning, character sizes, the size of a
// text and the character under a pixel.
#include "font/CGUITTFont.h"

namespace irr
{
namespace gui
{

// Returns 10 for a line feed, and also for a carriage return followed by a line feed. In that case
// it moves `it` onto the line feed, so the caller's ++it steps past both bytes. It returns 13 for
// a lone carriage return and 0 for any other character. `it` must not be at `end`.
u32 CGUITTFont::takeLineBreak(core::ustring16::const_iterator& it, const core::ustring16::const_iterator& end)
{
	const u32 c = *it;
	if (c == 10)
		return 10;
	if (c != 13)
		return 0;
	core::ustring16::const_iterator next = it;
	++next;
	if (next != end && *next == 10)
	{
		it = next;
		return 10;
	}
	return 13;
}

s32 CGUITTFont::getAscender() const
{
	// The ascender is kept in 64ths of a pixel; dividing truncates it to whole pixels, e.g. 1216
	// gives 19.
	return static_cast<s32>(Metrics.ascender / 64);
}

core::vector2di CGUITTFont::getKerning(u32 thisLetter, u32 previousLetter) const
{
	// A zero letter means no neighbour (the start of a text or just after a line break), so not
	// even the fixed kerning is added.
	if (!Face || thisLetter == 0 || previousLetter == 0)
		return core::vector2di(0, 0);

	FT_Set_Pixel_Sizes(Face, 0, PixelSize);
	// The fixed KerningWidth and KerningHeight are added on top of the face's own kerning; a face
	// without kerning gets only these.
	core::vector2di k(KerningWidth, KerningHeight);
	if (FT_HAS_KERNING(Face))
	{
		const u32 a = getGlyphIndex(thisLetter);
		const u32 b = getGlyphIndex(previousLetter);
		FT_Vector v;
		v.x = 0;
		v.y = 0;
		// FreeType takes the left glyph first, so the previous letter's index goes before this
		// one's.
		FT_Get_Kerning(Face, b, a, FT_KERNING_DEFAULT, &v);
		// Scalable faces are read as 64ths of a pixel, e.g. -128 becomes -2; other faces' values
		// are used as they come.
		if (FT_IS_SCALABLE(Face))
		{
			k.X += static_cast<s32>(v.x / 64);
			k.Y += static_cast<s32>(v.y / 64);
		}
		else
		{
			k.X += static_cast<s32>(v.x);
			k.Y += static_cast<s32>(v.y);
		}
	}
	return k;
}

s32 CGUITTFont::getCharWidth(u32 codePoint) const
{
	const SGUITTGlyph* glyph = getLoadedGlyph(getGlyphIndex(codePoint));
	if (glyph)
		return static_cast<s32>(glyph->Advance.x / 64);
	// With no loaded glyph the width is guessed from the ascender: the whole of it from code point
	// 0x2000 up, half below, e.g. 20 or 10.
	return codePoint >= 0x2000 ? getAscender() : getAscender() / 2;
}

s32 CGUITTFont::getCharHeight(u32 codePoint) const
{
	const SGUITTGlyph* glyph = getLoadedGlyph(getGlyphIndex(codePoint));
	if (glyph)
		return getAscender() - glyph->Offset.Y + glyph->SourceRect.getHeight();
	return getAscender() / 2;
}

core::dimension2d<u32> CGUITTFont::getDimension(const wchar_t* text) const
{
	return getDimension(core::ustring16(text));
}

core::dimension2d<u32> CGUITTFont::getDimension(const core::ustring16& text) const
{
	// The line height is the tallest of three fixed characters plus one pixel.
	const s32 hg = getCharHeight(0x67) + 1;
	const s32 hj = getCharHeight(0x6A) + 1;
	const s32 hu = getCharHeight(0x5F) + 1;
	const s32 h = core::max_(hg, hj, hu);

	s32 width = 0;
	// An empty text still measures one line high and zero wide.
	s32 height = h;
	s32 lineWidth = 0;
	u32 previous = 0;
	for (core::ustring16::const_iterator it = text.begin(); it != text.end(); ++it)
	{
		const u32 lineEnd = takeLineBreak(it, text.end());
		const bool lineBreak = lineEnd != 0;
		const u32 p = lineBreak ? lineEnd : *it;

		// The break character is kerned too; resetting `previous` then keeps the next line's first
		// character unkerned.
		lineWidth += getKerning(p, previous).X;
		previous = p;
		if (lineBreak)
		{
			height += h;
			previous = 0;
			width = core::max_(width, lineWidth);
			lineWidth = 0;
		}
		else
			lineWidth += getCharWidth(p);
	}
	// A last line without a closing break still counts towards the width.
	width = core::max_(width, lineWidth);
	// Negative kerning could drive a width below zero; the size is unsigned.
	return core::dimension2d<u32>(static_cast<u32>(core::max_(width, 0)), static_cast<u32>(core::max_(height, 0)));
}

s32 CGUITTFont::getCharacterFromPos(const wchar_t* text, s32 pixel_x) const
{
	return getCharacterFromPos(core::ustring16(text), pixel_x);
}

s32 CGUITTFont::getCharacterFromPos(const core::ustring16& text, s32 pixel_x) const
{
	// Walks one line from x = 0 and returns the first index whose right edge reaches pixel_x. For
	// widths 10 and 10 with pixel_x 15 this gives 1. Returns -1 past the text.
	s32 x = 0;
	s32 index = 0;
	u32 previous = 0;
	for (core::ustring16::const_iterator it = text.begin(); it != text.end(); ++it)
	{
		const u32 c = *it;
		x += getCharWidth(c);
		x += getKerning(c, previous).X;
		if (x >= pixel_x)
			return index;
		previous = c;
		++index;
	}
	return -1;
}

void CGUITTFont::setKerningWidth(s32 kerning)
{
	KerningWidth = kerning;
}

void CGUITTFont::setKerningHeight(s32 kerning)
{
	KerningHeight = kerning;
}

s32 CGUITTFont::getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const
{
	if (!Face)
		return KerningWidth;
	if (!thisLetter || !previousLetter)
		return 0;
	// Only the first wchar_t behind each pointer is used.
	return getKerningWidth(static_cast<u32>(*thisLetter), static_cast<u32>(*previousLetter));
}

s32 CGUITTFont::getKerningWidth(u32 thisLetter, u32 previousLetter) const
{
	return getKerning(thisLetter, previousLetter).X;
}

s32 CGUITTFont::getKerningHeight() const
{
	return KerningHeight;
}

} // namespace gui
} // namespace irr
