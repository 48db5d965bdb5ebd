// Glyph pages, texture rebuilding and the font's text operations, with the
// real font file and a driver that records what the font asks of it.
#include "FontTestSupport.h"

#include <set>
#include <utility>

using namespace irr;
using namespace halvex_test;

namespace
{

// Name of the first page of the default 16-pixel font. It is checked both as the page's own name
// and as the name of the texture built from it; the second page differs only in its last part,
// "_1".
const char* const FirstPageName = "TTFontGlyphPage_WenQuanYi Micro Hei.Regular.16_0";

// Misses CJK code points a batch apart until the font has \p pages pages.
void fillPages(CTestFont& font, u32 pages)
{
	// Each step of 100 code points misses a glyph outside every batch loaded so far, so each call
	// fills fresh cells until the wanted page count is reached. The bound at 0xA000 ends the loop
	// even if the pages never come. A fatal failure in the assertion below returns only from this
	// helper, so callers that depend on the count check it again.
	for (u32 cp = 0x4E00; font.Pages.size() < pages && cp < 0xA000; cp += 100)
		font.getGlyphIndex(cp);
	ASSERT_GE(font.Pages.size(), pages);
}

class GlyphPageTest : public FontFixture
{
};

// MaxPageSize is the page limit given to the font; (0, 0) means none. DriverReportsLimit and
// DriverLimit set what the recording driver reports as its largest texture. PageSize and Cells are
// the expected image size and the number of 16-pixel cells.
struct SPageCase
{
	const char* Name;
	core::dimension2du MaxPageSize;
	bool DriverReportsLimit;
	core::dimension2du DriverLimit;
	core::dimension2du PageSize;
	u32 Cells;
};

class GlyphPageGeometryTest : public FontFixture, public ::testing::WithParamInterface<SPageCase>
{
};

// Cells follow from 16-pixel cells: 512 x 512 gives 32 x 32 = 1024, and 256 x 256 gives 256. For
// 1024 x 300 there are 64 columns and 300 / 16 = 18 whole rows, so 1152. A driver limit of (0, 0),
// or one above 512, leaves the 512 default.
TEST_P(GlyphPageGeometryTest, PageSizeAndCells)
{
	const SPageCase& c = GetParam();
	Driver->UseMaxTexture = c.DriverReportsLimit;
	Driver->MaxTexture = c.DriverLimit;
	CDropper<CTestFont> font(makeFont(c.MaxPageSize));
	ASSERT_TRUE(font.get());
	ASSERT_GE(font->Pages.size(), 1u);
	const gui::CGUITTGlyphPage* page = font->Pages[0];
	EXPECT_EQ(page->Image->getDimension(), c.PageSize);
	EXPECT_EQ(page->Image->getColorFormat(), video::ECF_A8R8G8B8);
	// Preloading has already used some cells, so only the sum of free and used slots shows the
	// page's capacity.
	EXPECT_EQ(page->FreeSlots + page->UsedSlots, c.Cells);
	EXPECT_STREQ(page->PageName.c_str(), FirstPageName);
	// A new page is dirty and has no texture yet; the texture is built on the first draw.
	EXPECT_TRUE(page->Dirty);
	EXPECT_EQ(page->Texture, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Limits, GlyphPageGeometryTest, ::testing::Values(
	SPageCase{"font512", {512, 512}, false, {0, 0}, {512, 512}, 1024},
	SPageCase{"driver256", {0, 0}, true, {256, 256}, {256, 256}, 256},
	SPageCase{"driverWithoutLimit", {0, 0}, true, {0, 0}, {512, 512}, 1024},
	SPageCase{"driverLarge", {0, 0}, true, {16384, 16384}, {512, 512}, 1024},
	// The limit replaces both sides as soon as one is too small.
	SPageCase{"lowLimit", {1024, 300}, false, {0, 0}, {1024, 300}, 18 * 64}),
	[](const ::testing::TestParamInfo<SPageCase>& info) { return std::string(info.param.Name); });

TEST_F(GlyphPageTest, GlyphsFillCellsRowByRowAndThe1025thOpensPage1)
{
	CDropper<CTestFont> font(makeFont(core::dimension2du(512, 512)));
	ASSERT_TRUE(font.get());
	fillPages(*font, 2);
	ASSERT_EQ(font->Pages.size(), 2u);
	EXPECT_EQ(font->Pages[0]->UsedSlots, 1024u);
	EXPECT_EQ(font->Pages[0]->FreeSlots, 0u);
	EXPECT_STREQ(font->Pages[1]->PageName.c_str(), "TTFontGlyphPage_WenQuanYi Micro Hei.Regular.16_1");
	EXPECT_EQ(font->Pages[1]->Image->getDimension(), core::dimension2du(512, 512));

	// Every cell of page 0 holds exactly one glyph; page 1 starts at cell 0.
	std::set<std::pair<s32, s32> > cells0;
	// onPage1 counts the glyphs placed on the second page.
	u32 onPage1 = 0;
	// Set if any glyph on the second page sits at the top-left cell.
	bool page1StartsAtOrigin = false;
	for (u32 i = 0; i < font->Glyphs.size(); ++i)
	{
		const gui::SGUITTGlyph& g = font->Glyphs[i];
		if (!g.Loaded)
			continue;
		const core::position2di corner = g.SourceRect.UpperLeftCorner;
		// Every cell corner lies on the 16-pixel grid.
		EXPECT_EQ(corner.X % 16, 0);
		EXPECT_EQ(corner.Y % 16, 0);
		if (g.Page == 0)
			cells0.insert(std::make_pair(corner.X, corner.Y));
		else
		{
			++onPage1;
			page1StartsAtOrigin |= corner == core::position2di(0, 0);
		}
	}
	// A set of corners only reaches 1024 if no two glyphs on page 0 share a cell. Its last corner,
	// (496, 496), is cell 31 x 16 on both axes.
	EXPECT_EQ(cells0.size(), 1024u);
	EXPECT_EQ(*cells0.rbegin(), std::make_pair(496, 496));
	EXPECT_EQ(onPage1, font->Pages[1]->UsedSlots);
	EXPECT_TRUE(page1StartsAtOrigin);
	// Because every loaded record is counted here, even empty glyphs such as the blank take a cell
	// of their own.
	EXPECT_EQ(font->loadedCount(), 1024u + onPage1);
}

TEST_F(GlyphPageTest, GlyphPixelsAreWhiteWithCoverageAsAlpha)
{
	CDropper<CTestFont> font(makeFont());
	ASSERT_TRUE(font.get());
	// U+2588 FULL BLOCK covers whole pixels: the coverage 255 of 256 grey
	// levels becomes alpha 254.
	const gui::SGUITTGlyph& block = font->glyphOf(0x2588);
	ASSERT_TRUE(block.Loaded);
	const video::IImage* image = font->Pages[block.Page]->Image;
	const core::recti r = block.SourceRect;
	ASSERT_GT(r.getArea(), 0);
	const video::SColor inside = image->getPixel(r.UpperLeftCorner.X + r.getWidth() / 2, r.UpperLeftCorner.Y + r.getHeight() / 2);
	EXPECT_EQ(inside.color, 0xFEFFFFFFu);

	// Inside the bitmap of 'a' the colour channels are always white and only alpha carries the
	// shape. A maximum alpha above 200 shows that the bitmap was really copied.
	const gui::SGUITTGlyph& a = font->glyphOf(L'a');
	const video::IImage* pageA = font->Pages[a.Page]->Image;
	u32 maxAlpha = 0;
	for (s32 y = a.SourceRect.UpperLeftCorner.Y; y < a.SourceRect.LowerRightCorner.Y; ++y)
		for (s32 x = a.SourceRect.UpperLeftCorner.X; x < a.SourceRect.LowerRightCorner.X; ++x)
		{
			const video::SColor p = pageA->getPixel(x, y);
			EXPECT_EQ(p.color & 0xFFFFFF, 0xFFFFFFu);
			maxAlpha = core::max_(maxAlpha, p.getAlpha());
		}
	EXPECT_GT(maxAlpha, 200u);
	// Right of the bitmap, still inside the cell, the page is transparent white.
	EXPECT_EQ(pageA->getPixel(a.SourceRect.LowerRightCorner.X + 1, a.SourceRect.UpperLeftCorner.Y).color, 0x00FFFFFFu);
}

// Deletes the pages of a test that places glyphs outside a font.
struct SPageList
{
	// Glyphs loaded outside a font append their new pages to this array, and no font deletes them,
	// so the test has to.
	~SPageList()
	{
		for (u32 i = 0; i < Pages.size(); ++i)
			delete Pages[i];
	}
	core::array<gui::CGUITTGlyphPage*> Pages;
};

TEST_F(GlyphPageTest, MonochromeGlyphsAreOpaqueBitsOnSixteenBitPages)
{
	CDropper<CTestFont> font(makeFont());
	ASSERT_TRUE(font.get());
	const u32 g = font->getGlyphIndex(L'a');
	SPageList pages;
	gui::SGUITTGlyph glyph;
	// The last argument asks for monochrome rendering. The glyph lands on a fresh 16-bit page of
	// the default 512 x 512 size, using 1 of 1024 cells.
	glyph.load(g, font->Face, Driver, 16, core::dimension2du(0, 0), pages.Pages, true, true, true);
	ASSERT_TRUE(glyph.Loaded);
	ASSERT_EQ(pages.Pages.size(), 1u);
	const gui::CGUITTGlyphPage* page = pages.Pages[0];
	EXPECT_EQ(page->Image->getColorFormat(), video::ECF_A1R5G5B5);
	EXPECT_EQ(page->Image->getDimension(), core::dimension2du(512, 512));
	EXPECT_EQ(page->UsedSlots, 1u);
	EXPECT_EQ(page->FreeSlots, 1023u);

	// FreeType's own 1-bit rendering (flags 0x21006) is the reference.
	ASSERT_EQ(FT_Load_Glyph(font->Face, g, 0x21006), 0);
	const FT_Bitmap& bits = font->Face->glyph->bitmap;
	ASSERT_EQ(bits.pixel_mode, FT_PIXEL_MODE_MONO);
	ASSERT_GT(bits.width, 0u);
	EXPECT_EQ(glyph.SourceRect, core::recti(0, 0, bits.width, bits.rows));
	u32 set = 0;
	// The glyph image is square and a power of two: 16 x 16 around the bitmap.
	for (u32 y = 0; y < 16; ++y)
		for (u32 x = 0; x < 16; ++x)
		{
			// FreeType packs mono rows pitch bytes apart with the leftmost pixel in the top bit.
			// For example, x = 9 reads byte 1 with mask 0x40.
			const bool on = y < bits.rows && x < bits.width
				&& (bits.buffer[y * bits.pitch + x / 8] & (0x80 >> (x % 8)));
			set += on ? 1 : 0;
			EXPECT_EQ(page->Image->getPixel(x, y).color, on ? 0xFFFFFFFFu : 0x00FFFFFFu) << x << ", " << y;
		}
	EXPECT_GT(set, 10u);

	// Building the texture of a 16-bit page forces 16-bit creation without mip maps, even though
	// the caller asked for 32 bit. The caller's flags are checked afterwards to be restored.
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, true);
	Driver->clearRecords();
	pages.Pages[0]->updateTexture();
	ASSERT_EQ(Driver->Textures.size(), 1u);
	EXPECT_TRUE(Driver->Textures[0].Always16);
	EXPECT_FALSE(Driver->Textures[0].Always32);
	EXPECT_FALSE(Driver->Textures[0].MipMaps);
	EXPECT_TRUE(Driver->getTextureCreationFlag(video::ETCF_ALWAYS_32_BIT));
	EXPECT_FALSE(Driver->getTextureCreationFlag(video::ETCF_ALWAYS_16_BIT));
}

// AnyTextureSize makes the recording driver accept textures of any size, not only square powers of
// two.
struct SGlyphImageCase
{
	const char* Name;
	bool AnyTextureSize;
	// Extent of the glyph image of 'a' (an 8 x 9 bitmap) copied onto the page.
	s32 Width;
	s32 Height;
};

class GlyphImageSizeTest : public FontFixture, public ::testing::WithParamInterface<SGlyphImageCase>
{
};

// The whole glyph image is copied into the cell: on a page painted black
// beforehand its extent shows as the transparent white around the bitmap.
TEST_P(GlyphImageSizeTest, GreyGlyphImageIsRoundedOnlyWhenTheDriverNeedsIt)
{
	const SGlyphImageCase& c = GetParam();
	CDropper<CTestFont> font(makeFont());
	ASSERT_TRUE(font.get());
	Driver->AnyTextureSize = c.AnyTextureSize;
	SPageList pages;
	// A hand-made 64 x 64 page holds 4 x 4 cells. It is filled with opaque black so that every
	// pixel the glyph image writes stands out.
	gui::CGUITTGlyphPage* page = new gui::CGUITTGlyphPage(Driver, "painted");
	pages.Pages.push_back(page);
	page->Image = Driver->createImage(video::ECF_A8R8G8B8, core::dimension2du(64, 64));
	page->Image->fill(video::SColor(255, 0, 0, 0));
	page->FreeSlots = 16;
	// With four cells per row, cell 5 is row 1, column 1, which is why its corner is at (16, 16).
	page->UsedSlots = 5; // the cell at (16, 16)

	const u32 g = font->getGlyphIndex(L'a');
	gui::SGUITTGlyph glyph;
	glyph.load(g, font->Face, Driver, 16, core::dimension2du(0, 0), pages.Pages, true, true, false);
	ASSERT_TRUE(glyph.Loaded);
	ASSERT_EQ(pages.Pages.size(), 1u);
	EXPECT_EQ(glyph.Page, 0u);
	// The source rectangle covers only the 8 x 9 bitmap at the cell's corner, not the whole glyph
	// image.
	ASSERT_EQ(glyph.SourceRect, core::recti(16, 16, 24, 25));
	EXPECT_EQ(page->UsedSlots, 6u);
	EXPECT_EQ(page->FreeSlots, 15u);
	EXPECT_TRUE(page->Dirty);

	// right and bottom are exclusive edges of the changed pixels, measured from the origin.
	// Subtracting the cell corner gives the copied extent.
	s32 right = 0, bottom = 0;
	for (s32 y = 0; y < 64; ++y)
		for (s32 x = 0; x < 64; ++x)
			if (page->Image->getPixel(x, y).color != 0xFF000000u)
			{
				EXPECT_GE(x, 16);
				EXPECT_GE(y, 16);
				right = core::max_(right, x + 1);
				bottom = core::max_(bottom, y + 1);
			}
	EXPECT_EQ(right - 16, c.Width);
	EXPECT_EQ(bottom - 16, c.Height);
}

INSTANTIATE_TEST_SUITE_P(Drivers, GlyphImageSizeTest, ::testing::Values(
	SGlyphImageCase{"powerOfTwoSquare", false, 16, 16},
	SGlyphImageCase{"anySize", true, 9, 10}),
	[](const ::testing::TestParamInfo<SGlyphImageCase>& info) { return std::string(info.param.Name); });

TEST_F(GlyphPageTest, LimitBelowOneCellLeavesGlyphsUnloaded)
{
	// An 8 x 8 limit is smaller than one 16-pixel cell, so no page is made and every glyph stays
	// unloaded.
	CDropper<CTestFont> font(makeFont(core::dimension2du(8, 8)));
	ASSERT_TRUE(font.get());
	EXPECT_EQ(font->Pages.size(), 0u);
	EXPECT_EQ(font->loadedCount(), 0u);
	// Without a loaded record the character has no glyph to read: the
	// fallback widths and heights apply and nothing is drawn.
	EXPECT_EQ(font->getGlyphIndex(L'a'), 68u);
	// These fallback widths and heights differ from the loaded values (9, 16 and 19) measured by
	// the other tests.
	EXPECT_EQ(font->getCharWidth(L'a'), 7);
	EXPECT_EQ(font->getCharWidth(0x4E2D), 15);
	EXPECT_EQ(font->getCharHeight(L'g'), 7);
	// The width is the sum of the fallback widths: 7 + 15 = 22.
	EXPECT_EQ(font->getDimension(L"a\x4E2D"), core::dimension2du(22, 8));
	font->draw(L"a\x4E2D", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0));
	EXPECT_TRUE(Driver->Batches.empty());
	EXPECT_TRUE(Driver->Textures.empty());
}

// A fixture that draws with the default font. The font is dropped before the fixture's own
// teardown, so its pages leave the driver first.
class FontDrawTest : public FontFixture
{
protected:
	void SetUp() override
	{
		FontFixture::SetUp();
		Font.reset(makeFont());
		ASSERT_TRUE(Font.get());
	}
	void TearDown() override
	{
		Font.reset();
		FontFixture::TearDown();
	}

	// Draws and returns the positions of the only batch.
	std::vector<core::vector2di> drawOne(const wchar_t* text, const core::recti& box, bool hcenter = false, bool vcenter = false)
	{
		Driver->clearRecords();
		Font->draw(text, box, video::SColor(255, 0, 0, 0), hcenter, vcenter);
		// On a wrong batch count it records a failure and returns no positions. The callers' size
		// assertions then fail instead of indexing past the end.
		if (Driver->Batches.size() != 1)
		{
			ADD_FAILURE() << "expected one batch, got " << Driver->Batches.size();
			return std::vector<core::vector2di>();
		}
		return Driver->Batches[0].Positions;
	}

	CDropper<CTestFont> Font;
};

TEST_F(FontDrawTest, PageTextureIsBuiltOnlyWhenDirtyAndOncePerCall)
{
	// The caller's flags are set opposite to what a page texture needs, so that both the forced
	// values and their restoration can be seen.
	Driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, true);
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, false);
	Driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, true);

	Font->draw(L"ab", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0));
	ASSERT_EQ(Driver->Textures.size(), 1u);
	// A copy: the record list is cleared below.
	const STextureEvent first = Driver->Textures[0];
	EXPECT_TRUE(first.Added);
	EXPECT_EQ(first.Name, FirstPageName);
	EXPECT_FALSE(first.MipMaps);
	EXPECT_TRUE(first.Always32);
	EXPECT_FALSE(first.Always16);
	EXPECT_EQ(first.Size, core::dimension2du(512, 512));
	ASSERT_EQ(Driver->Batches.size(), 1u);
	EXPECT_EQ(Driver->Batches[0].Texture, first.Texture);
	EXPECT_EQ(Driver->Batches[0].Texture, Font->Pages[0]->Texture);
	EXPECT_FALSE(Font->Pages[0]->Dirty);
	// The caller's flags are back.
	EXPECT_TRUE(Driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS));
	EXPECT_FALSE(Driver->getTextureCreationFlag(video::ETCF_ALWAYS_32_BIT));
	EXPECT_TRUE(Driver->getTextureCreationFlag(video::ETCF_ALWAYS_16_BIT));

	// Nothing new: the texture is reused.
	Driver->clearRecords();
	Font->draw(L"ba", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0));
	EXPECT_TRUE(Driver->Textures.empty());
	EXPECT_EQ(Driver->Batches.size(), 1u);

	// Two new batches of glyphs land on the page in one call: one rebuild,
	// with a neutral material set before the old texture goes.
	Driver->clearRecords();
	const u32 usedBefore = Font->Pages[0]->UsedSlots;
	// U+4E2D and U+5F00 lie more than a batch apart, so each misses its own batch. Both batches
	// land on page 0 before the one rebuild.
	Font->draw(L"\x4E2D\x5F00", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0));
	// More than 100 new cells shows that both batches were loaded, not just one.
	EXPECT_GT(Font->Pages[0]->UsedSlots, usedBefore + 100);
	ASSERT_EQ(Driver->Textures.size(), 2u);
	EXPECT_FALSE(Driver->Textures[0].Added);
	EXPECT_EQ(Driver->Textures[0].Texture, first.Texture);
	EXPECT_TRUE(Driver->Textures[1].Added);
	EXPECT_EQ(Driver->Textures[1].Name, FirstPageName);
	EXPECT_EQ(Driver->MaterialSets, 1u);
	EXPECT_EQ(Driver->LastMaterialSet, 0u); // before the removal
	ASSERT_EQ(Driver->Batches.size(), 1u);
	EXPECT_EQ(Driver->Batches[0].Positions.size(), 2u);
	EXPECT_EQ(Driver->Batches[0].Texture, Font->Pages[0]->Texture);
}

TEST_F(GlyphPageTest, OneBatchPerUsedPageInPageOrder)
{
	// 256 x 256 pages hold 256 cells each, so three pages fill quickly.
	CDropper<CTestFont> font(makeFont(core::dimension2du(256, 256)));
	ASSERT_TRUE(font.get());
	fillPages(*font, 3);
	// One glyph from the last page, then two from the first, one from the
	// last again; the middle page is not used.
	const u32 last = font->Pages.size() - 1;
	u32 lastPageChar = 0;
	// Searches for a CJK character whose loaded glyph lies on the last page.
	for (u32 cp = 0x4E00; cp < 0xA000 && !lastPageChar; ++cp)
	{
		const u32 g = FT_Get_Char_Index(font->Face, cp);
		if (g && font->Glyphs[g - 1].Loaded && font->Glyphs[g - 1].Page == last)
			lastPageChar = cp;
	}
	ASSERT_NE(lastPageChar, 0u);
	const wchar_t text[] = {static_cast<wchar_t>(lastPageChar), L'a', L'b', static_cast<wchar_t>(lastPageChar), 0};

	Driver->clearRecords();
	font->draw(text, core::recti(0, 0, 200, 20), video::SColor(255, 0, 0, 0));
	// Every dirty page was uploaded, used or not.
	EXPECT_EQ(Driver->countTextures(true), font->Pages.size());
	ASSERT_EQ(Driver->Batches.size(), 2u);
	EXPECT_EQ(Driver->Batches[0].Texture, font->Pages[0]->Texture);
	EXPECT_EQ(Driver->Batches[0].Positions.size(), 2u);
	EXPECT_EQ(Driver->Batches[1].Texture, font->Pages[last]->Texture);
	EXPECT_EQ(Driver->Batches[1].Positions.size(), 2u);
	// Batches come in page order, not text order: page 0 first, with 'a' and 'b'.
	EXPECT_NE(Driver->Batches[0].Texture, Driver->Batches[1].Texture);
	// Pen order survives the split: the second glyph of the last page is
	// the fourth character, 9 + 8 pixels after the 'a'.
	EXPECT_EQ(Driver->Batches[1].Positions[0].X, 0 + font->glyphOf(lastPageChar).Offset.X);
	// The pen reaches the second CJK character after 16 + 9 + 9 = 34 pixels, the advances of the
	// CJK character, 'a' and 'b'.
	EXPECT_EQ(Driver->Batches[1].Positions[1].X, 16 + 9 + 9 + font->glyphOf(lastPageChar).Offset.X);
}

// With Transparency off, the alpha of the given colour is replaced by 0xFF. For example,
// 0x80102030 is drawn as 0xFF102030.
struct SColourCase
{
	const char* Name;
	bool Transparency;
	u32 Given;
	u32 Drawn;
};

class FontTransparencyTest : public FontFixture, public ::testing::WithParamInterface<SColourCase>
{
};

TEST_P(FontTransparencyTest, AlphaReachesTheDriver)
{
	const SColourCase& c = GetParam();
	CDropper<CTestFont> font(makeFont());
	ASSERT_TRUE(font.get());
	font->Transparency = c.Transparency;
	// The clip rectangle must reach the driver unchanged.
	const core::recti clip(1, 2, 30, 40);
	font->draw(L"a\x4E2D", core::recti(0, 0, 100, 20), video::SColor(c.Given), false, false, &clip);
	ASSERT_EQ(Driver->Batches.size(), 1u);
	EXPECT_EQ(Driver->Batches[0].Color.color, c.Drawn);
	EXPECT_TRUE(Driver->Batches[0].UseAlpha);
	EXPECT_TRUE(Driver->Batches[0].HasClip);
	EXPECT_EQ(Driver->Batches[0].Clip, clip);
}

INSTANTIATE_TEST_SUITE_P(Colours, FontTransparencyTest, ::testing::Values(
	SColourCase{"keepsAlpha", true, 0x80102030, 0x80102030},
	SColourCase{"opaque", false, 0x80102030, 0xFF102030},
	SColourCase{"transparentKept", true, 0x00FFFFFF, 0x00FFFFFF}),
	[](const ::testing::TestParamInfo<SColourCase>& info) { return std::string(info.param.Name); });

// Breaks is the number of line advances the text makes: "\r\n" counts once, while "\n\r" and
// "\r\r\n" count twice.
struct SBreakCase
{
	const char* Name;
	const wchar_t* Text;
	s32 Breaks;
};

class FontLineBreakTest : public FontDrawTest, public ::testing::WithParamInterface<SBreakCase>
{
};

TEST_P(FontLineBreakTest, NextLineStartsAtTheLeftEdge)
{
	const SBreakCase& c = GetParam();
	const std::vector<core::vector2di> positions = drawOne(c.Text, core::recti(10, 20, 200, 120));
	// Only 'a' and 'b' are drawn: CR and LF (shown by the face's
	// replacement glyph) never reach the page.
	ASSERT_EQ(positions.size(), 2u);
	const gui::SGUITTGlyph& a = Font->glyphOf(L'a');
	const gui::SGUITTGlyph& b = Font->glyphOf(L'b');
	// In drawing, each line is 15 pixels below the previous, while getDimension counts 20 per
	// line. For "lfcr", 'b' lands at 20 + 30 + 15 - b.Offset.Y and the height is 60.
	EXPECT_EQ(positions[0], core::vector2di(10 + a.Offset.X, 20 + 15 - a.Offset.Y));
	EXPECT_EQ(positions[1], core::vector2di(10 + b.Offset.X, 20 + 15 * c.Breaks + 15 - b.Offset.Y));
	EXPECT_EQ(Font->getDimension(c.Text).Height, static_cast<u32>(20 * (c.Breaks + 1)));
}

INSTANTIATE_TEST_SUITE_P(Texts, FontLineBreakTest, ::testing::Values(
	SBreakCase{"crlf", L"a\r\nb", 1},
	SBreakCase{"cr", L"a\rb", 1},
	SBreakCase{"lf", L"a\nb", 1},
	SBreakCase{"lfcr", L"a\n\rb", 2},
	SBreakCase{"crcrlf", L"a\r\r\nb", 2}),
	[](const ::testing::TestParamInfo<SBreakCase>& info) { return std::string(info.param.Name); });

TEST_F(FontDrawTest, CentringPutsEveryLineAtTheSameX)
{
	const wchar_t* text = L"ab\nabcdef";
	const core::dimension2du size = Font->getDimension(text);
	// Two lines of 20 pixels.
	ASSERT_EQ(size.Height, 40u);
	const core::recti box(10, 10, 211, 91); // 201 × 81
	const std::vector<core::vector2di> positions = drawOne(text, box, true, true);
	ASSERT_EQ(positions.size(), 8u);
	// Every line starts at the left edge computed from the widest line. The top is 10 + (41 >> 1)
	// = 30.
	const s32 left = 10 + ((201 - static_cast<s32>(size.Width)) >> 1);
	const s32 top = 10 + ((81 - 40) >> 1);
	const gui::SGUITTGlyph& a = Font->glyphOf(L'a');
	EXPECT_EQ(positions[0], core::vector2di(left + a.Offset.X, top + 15 - a.Offset.Y));
	// positions[2] is the first 'a' of the second line, at the same x as the first line's 'a'.
	EXPECT_EQ(positions[2], core::vector2di(left + a.Offset.X, top + 30 - a.Offset.Y));

	// A box narrower than the text moves the pen left of it.
	const std::vector<core::vector2di> narrow = drawOne(L"abcdef", core::recti(50, 0, 51, 20), true, false);
	ASSERT_EQ(narrow.size(), 6u);
	// A negative difference is shifted arithmetically and rounds down; for example, -53 >> 1 gives
	// -27.
	EXPECT_EQ(narrow[0].X, 50 + ((1 - static_cast<s32>(Font->getDimension(L"abcdef").Width)) >> 1) + a.Offset.X);
}

TEST_F(FontDrawTest, InvisibleCharactersAdvanceWithoutBeingDrawn)
{
	const gui::SGUITTGlyph& b = Font->glyphOf(L'b');
	std::vector<core::vector2di> positions = drawOne(L"a b", core::recti(0, 0, 100, 20));
	ASSERT_EQ(positions.size(), 2u);
	// The blank advances the pen by 4 pixels after the 9 of 'a'.
	EXPECT_EQ(positions[1].X, 9 + 4 + b.Offset.X);
	EXPECT_TRUE(Font->glyphOf(L' ').Loaded);

	Font->setInvisibleCharacters(L"a");
	positions = drawOne(L"a b", core::recti(0, 0, 100, 20));
	ASSERT_EQ(positions.size(), 2u); // the blank (empty) and the b
	// An invisible 'a' still advances the pen by its 9 pixels; only its image is left out.
	EXPECT_EQ(positions[0].X, 9);
	EXPECT_EQ(positions[1].X, 9 + 4 + b.Offset.X);

	// An invisible line feed is no line break: it advances like a character.
	Font->setInvisibleCharacters(core::ustring16(L"\n"));
	positions = drawOne(L"a\nb", core::recti(0, 0, 100, 20));
	ASSERT_EQ(positions.size(), 2u);
	// Both glyphs sit on the same baseline, so no new line was started.
	EXPECT_EQ(positions[1].Y, positions[0].Y + Font->glyphOf(L'a').Offset.Y - b.Offset.Y);
	// The invisible line feed advances by the width of code point 10, which is the replacement
	// glyph's width.
	EXPECT_EQ(positions[1].X, 9 + Font->getCharWidth(10) + b.Offset.X);
}

TEST_F(FontDrawTest, KerningMovesThePenOfPairs)
{
	Font->setKerningWidth(3);
	Font->setKerningHeight(2);
	const std::vector<core::vector2di> positions = drawOne(L"ab\na", core::recti(0, 0, 100, 20));
	ASSERT_EQ(positions.size(), 3u);
	const gui::SGUITTGlyph& a = Font->glyphOf(L'a');
	const gui::SGUITTGlyph& b = Font->glyphOf(L'b');
	EXPECT_EQ(positions[0], core::vector2di(a.Offset.X, 15 - a.Offset.Y));
	// Kerning moves the second letter of a pair by 3 pixels right and 2 down.
	EXPECT_EQ(positions[1], core::vector2di(9 + 3 + b.Offset.X, 2 + 15 - b.Offset.Y));
	// After a line break there is no previous character, so no kerning.
	EXPECT_EQ(positions[2], core::vector2di(a.Offset.X, 2 + 15 + 15 - a.Offset.Y));
	// The measured width adds the kerning width between the pair.
	EXPECT_EQ(Font->getDimension(L"ab").Width, 9u + 3u + static_cast<u32>(Font->getCharWidth(L'b')));
}

TEST_F(FontDrawTest, EmptyTextDrawsNothing)
{
	Driver->clearRecords();
	Font->draw(L"", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0), true, true);
	EXPECT_TRUE(Driver->Batches.empty());
	// Blanks have empty glyphs, so text of blanks alone issues no batch either.
	Font->draw(L"   ", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0));
	EXPECT_TRUE(Driver->Batches.empty());
}

// Width and Height are the expected size: the widest line, and 20 pixels per line.
struct SDimensionCase
{
	const char* Name;
	const wchar_t* Text;
	u32 Width;
	u32 Height;
};

class FontDimensionTest : public FontDrawTest, public ::testing::WithParamInterface<SDimensionCase>
{
};

// Both the wide string overload and the ustring16 overload must agree.
TEST_P(FontDimensionTest, MeasuresWidestLineAndLineCount)
{
	const SDimensionCase& c = GetParam();
	EXPECT_EQ(Font->getDimension(c.Text), core::dimension2du(c.Width, c.Height));
	EXPECT_EQ(Font->getDimension(core::ustring16(c.Text)), core::dimension2du(c.Width, c.Height));
}

// Line height 20: the tallest of g (19), j (19) and _ (18), plus one.
// Advances: a 9, b 9, blank 4, CJK 16; CR and LF have none of their own.
INSTANTIATE_TEST_SUITE_P(Texts, FontDimensionTest, ::testing::Values(
	SDimensionCase{"empty", L"", 0, 20},
	SDimensionCase{"one", L"a", 9, 20},
	SDimensionCase{"blankMeasured", L"a b", 22, 20},
	SDimensionCase{"cjk", L"\x5F00\x59CB\x5E27:", 48 + 4, 20},
	SDimensionCase{"widestLine", L"a\r\nabb\rb", 27, 60},
	SDimensionCase{"trailingBreak", L"ab\n", 18, 40},
	SDimensionCase{"astralIsOneCharacter", L"\x1F600", 16, 20}),
	[](const ::testing::TestParamInfo<SDimensionCase>& info) { return std::string(info.param.Name); });

TEST_F(FontDrawTest, CharacterHeightsAndWidths)
{
	// These three heights decide the 20-pixel line height used by getDimension.
	EXPECT_EQ(Font->getCharHeight(L'g'), 19);
	EXPECT_EQ(Font->getCharHeight(L'j'), 19);
	EXPECT_EQ(Font->getCharHeight(L'_'), 18);
	EXPECT_EQ(Font->getCharWidth(L'a'), 9);
	EXPECT_EQ(Font->getCharWidth(L' '), 4);
	EXPECT_EQ(Font->getCharWidth(0x4E2D), 16);
}

// Index is the code point hit at X on the first line, or -1 when X is past the end or the text is
// empty.
struct SHitCase
{
	const char* Name;
	const wchar_t* Text;
	s32 X;
	s32 Index;
};

class FontHitTest : public FontDrawTest, public ::testing::WithParamInterface<SHitCase>
{
};

TEST_P(FontHitTest, CharacterFromPos)
{
	const SHitCase& c = GetParam();
	// With 'a' 9 pixels wide, x from 0 to 9 hits index 0 and 10 to 18 hits index 1. The right edge
	// is included, and negative x counts as the first character.
	EXPECT_EQ(Font->getCharacterFromPos(c.Text, c.X), c.Index);
	EXPECT_EQ(Font->getCharacterFromPos(core::ustring16(c.Text), c.X), c.Index);
}

INSTANTIATE_TEST_SUITE_P(Texts, FontHitTest, ::testing::Values(
	SHitCase{"zero", L"ab", 0, 0},
	SHitCase{"negative", L"ab", -5, 0},
	SHitCase{"endOfFirst", L"ab", 9, 0},
	SHitCase{"startOfSecond", L"ab", 10, 1},
	SHitCase{"endOfText", L"ab", 18, 1},
	SHitCase{"pastEnd", L"ab", 19, -1},
	SHitCase{"emptyText", L"", 0, -1},
	// An astral character is one code point (two UTF-16 units).
	SHitCase{"afterAstral", L"\x1F600" L"a", 17, 1}),
	[](const ::testing::TestParamInfo<SHitCase>& info) { return std::string(info.param.Name); });

// Dropping the font must remove its page texture from the driver, leaving one texture fewer.
TEST_F(FontDrawTest, PagesLeaveTheDriverWithTheFont)
{
	Font->draw(L"ab", core::recti(0, 0, 100, 20), video::SColor(255, 0, 0, 0));
	const video::ITexture* texture = Font->Pages[0]->Texture;
	ASSERT_TRUE(texture);
	const u32 textures = Driver->getTextureCount();
	Driver->clearRecords();
	Font.reset();
	ASSERT_EQ(Driver->Textures.size(), 1u);
	EXPECT_FALSE(Driver->Textures[0].Added);
	EXPECT_EQ(Driver->Textures[0].Texture, texture);
	EXPECT_EQ(Driver->getTextureCount(), textures - 1);
}

} // namespace
