// Drawing text: glyphs collected per page, then one image batch per page.
#include "font/CGUITTFont.h"
#include "font/CGUITTGlyphPage.h"

namespace irr
{
namespace gui
{

void CGUITTFont::draw(const core::stringw& text, const core::rect<s32>& position,
	video::SColor color, bool hcenter, bool vcenter, const core::rect<s32>* clip)
{
	if (!Driver)
		return;

	// Pages still hold the positions of the previous call; emptying them here means each batch
	// holds only this text's glyphs.
	for (u32 i = 0; i < Pages.size(); ++i)
	{
		Pages[i]->RenderPositions.set_used(0);
		Pages[i]->RenderSourceRects.set_used(0);
	}

	const core::ustring16 utext(text);
	core::position2di pen = position.UpperLeftCorner;
	core::dimension2d<u32> textSize(0, 0);
	// Centring shifts the pen by half the spare room: in a 100-pixel-wide box, 60-pixel text moves
	// right by 20. The text is measured only when a centring flag asks for it.
	if (hcenter || vcenter)
	{
		textSize = getDimension(utext);
		if (hcenter)
			pen.X += (position.getWidth() - static_cast<s32>(textSize.Width)) >> 1;
		if (vcenter)
			pen.Y += (position.getHeight() - static_cast<s32>(textSize.Height)) >> 1;
	}
	// Every line after a break restarts here, so with hcenter all lines share the whole text's
	// offset instead of each being centred on its own.
	const s32 lineStart = hcenter
		? position.UpperLeftCorner.X + ((position.getWidth() - static_cast<s32>(textSize.Width)) >> 1)
		: position.UpperLeftCorner.X;
	const s32 ascender = getAscender();

	UsedPages.set_used(0);
	u32 previous = 0;
	for (core::ustring16::const_iterator it = utext.begin(); it != utext.end(); ++it)
	{
		const u32 c = *it;
		const u32 n = getGlyphIndex(c);
		bool lineBreak = false;
		// Unmapped and invisible characters draw nothing and are not tested for line breaks, yet
		// they still advance the pen by their width below.
		if (n != 0 && !Invisible.contains(c))
		{
			if (takeLineBreak(it, utext.end()))
			{
				lineBreak = true;
				previous = 0;
				// Lines are spaced by the ascender alone.
				pen.Y += ascender;
				pen.X = lineStart;
			}
			else
			{
				pen += getKerning(c, previous);
				// A glyph FreeType could not render has nothing to show;
				// it still advances the pen below.
				const SGUITTGlyph* glyph = getLoadedGlyph(n);
				if (glyph && glyph->Page < Pages.size())
				{
					CGUITTGlyphPage* page = Pages[glyph->Page];
					// The baseline lies one ascender below the pen, and bitmap_top counts upwards
					// from it.
					page->RenderPositions.push_back(core::vector2di(
						pen.X + glyph->Offset.X, pen.Y + ascender - glyph->Offset.Y));
					page->RenderSourceRects.push_back(glyph->SourceRect);
					while (UsedPages.size() <= glyph->Page)
						UsedPages.push_back(false);
					UsedPages[glyph->Page] = true;
				}
			}
		}
		// A line break adds no width and leaves previous at 0, so the next glyph gets no kerning.
		if (!lineBreak)
		{
			pen.X += getCharWidth(c);
			previous = c;
		}
	}

	// Glyphs loaded during this call's lookups mark their pages dirty, so textures must be rebuilt
	// before they are drawn.
	for (u32 i = 0; i < Pages.size(); ++i)
		if (Pages[i]->Dirty)
			Pages[i]->updateTexture();

	for (u32 i = 0; i < UsedPages.size(); ++i)
	{
		if (!UsedPages[i])
			continue;
		CGUITTGlyphPage* page = Pages[i];
		if (!page->Texture)
			continue;
		if (!Transparency)
			color.setAlpha(255);
		Driver->draw2DImageBatch(page->Texture, page->RenderPositions, page->RenderSourceRects,
			clip, color, true);
	}
	UsedPages.set_used(0);
}

void CGUITTFont::setInvisibleCharacters(const wchar_t* s)
{
	Invisible = core::ustring16(s);
}

void CGUITTFont::setInvisibleCharacters(const core::ustring16& s)
{
	Invisible = s;
}

} // namespace gui
} // namespace irr
