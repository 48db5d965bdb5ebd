#include "font/CGUITTGlyphPage.h"

namespace irr
{
namespace gui
{

namespace
{

// Texture-creation size limit used when the driver reports none.
const u32 FallbackPageLimit = 2048;

u32 pageSideForPixelSize(u32 size)
{
	if (size <= 20)
		return 512;
	if (size <= 51)
		return 1024;
	if (size <= 102)
		return 2048;
	if (size <= 204)
		return 4096;
	return 8192;
}

} // namespace

CGUITTGlyphPage* CGUITTGlyphPage::open(core::array<CGUITTGlyphPage*>& pages, video::IVideoDriver* driver,
	u32 cellSize, core::dimension2du limit, bool mono, const io::path& faceName)
{
	if (limit.Width == 0 || limit.Height == 0)
		limit = driver->getMaxTextureSize();
	if (limit.Width == 0 || limit.Height == 0)
		limit.set(FallbackPageLimit, FallbackPageLimit);

	const u32 side = pageSideForPixelSize(cellSize);
	core::dimension2du pageSize(side, side);
	if (side > limit.Width || side > limit.Height)
		pageSize = limit;

	// A page narrower or lower than one cell could hold no glyph at all:
	// every glyph would then open another empty page.
	const u32 cells = (pageSize.Height / cellSize) * (pageSize.Width / cellSize);
	if (cells == 0)
		return 0;

	video::IImage* image = driver->createImage(
		mono ? video::ECF_A1R5G5B5 : video::ECF_A8R8G8B8, pageSize);
	if (!image)
		return 0;
	image->fill(video::SColor(0, 255, 255, 255));

	io::path name("TTFontGlyphPage_");
	name += faceName;
	name += ".";
	name += io::path(cellSize);
	name += "_";
	name += io::path(pages.size());

	CGUITTGlyphPage* page = new CGUITTGlyphPage(driver, name);
	page->Image = image;
	page->FreeSlots = cells;
	pages.push_back(page);
	return page;
}

CGUITTGlyphPage::CGUITTGlyphPage(video::IVideoDriver* driver, const io::path& name)
	: Image(0), Texture(0), FreeSlots(0), UsedSlots(0), Dirty(false), Driver(driver), PageName(name)
{
}

CGUITTGlyphPage::~CGUITTGlyphPage()
{
	if (Image)
		Image->drop();
	if (Texture)
	{
		// The driver's cache holds the texture's reference; removing it
		// from the cache releases it.
		if (Driver)
			Driver->removeTexture(Texture);
		else
			Texture->drop();
	}
}

void CGUITTGlyphPage::updateTexture()
{
	Dirty = false;
	if (!Driver || !Image)
		return;

	const bool flag16 = Driver->getTextureCreationFlag(video::ETCF_ALWAYS_16_BIT);
	const bool flag32 = Driver->getTextureCreationFlag(video::ETCF_ALWAYS_32_BIT);
	const bool flagMipMaps = Driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS);

	Driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, false);
	const bool mono = Image->getColorFormat() == video::ECF_A1R5G5B5;
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, mono);
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, !mono);

	if (Texture)
	{
		// The driver's current material may still refer to the old
		// texture; switch to a neutral one before the texture goes.
		Driver->setMaterial(video::SMaterial());
		Driver->removeTexture(Texture);
	}
	Texture = Driver->addTexture(PageName, Image);

	Driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, flagMipMaps);
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, flag32);
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, flag16);
}

} // namespace gui
} // namespace irr
