// halvex-view end to end on the example character as halvex-max exports it:
// the contact sheet's size, cells and animation, the rest-pose silhouette
// against a checked-in reference, geometry, --frame and --size, --compare
// with --diff (and a mirrored export that it must catch), and
// halvex-max --preview. Pictures are drawn by Mesa under the test X server,
// so images are checked with tolerances.
//
// HALVEX_UPDATE_REFERENCE=1 rewrites the reference silhouettes; review them.
#include "view/CSheetRenderer.h"
#include "view/View.h"

#include "host/E2eSupport.h"

#include <gtest/gtest.h>
#include <irrlicht.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace halvex_test;

namespace
{

const unsigned LabelBand = 22;

struct SImage
{
	unsigned Width = 0, Height = 0;
	std::vector<unsigned char> RGB;
	bool background(unsigned x, unsigned y) const
	{
		const unsigned char* p = &RGB[3 * (y * Width + x)];
		return std::abs(p[0] - irr::view::SheetBackground[0]) + std::abs(p[1] - irr::view::SheetBackground[1])
			+ std::abs(p[2] - irr::view::SheetBackground[2]) <= 12;
	}
};

// Images are read through the engine's null driver (no display needed).
irr::IrrlichtDevice* nullDevice()
{
	static irr::IrrlichtDevice* device = [] {
		irr::SIrrlichtCreationParameters p;
		p.DriverType = irr::video::EDT_NULL;
		p.LoggingLevel = irr::ELL_NONE;
		return irr::createDeviceEx(p);
	}();
	return device;
}

SImage loadImage(const fs::path& path)
{
	SImage out;
	irr::video::IImage* image = nullDevice()->getVideoDriver()->createImageFromFile(path.string().c_str());
	if (!image)
	{
		ADD_FAILURE() << path << ": cannot read the picture";
		return out;
	}
	out.Width = image->getDimension().Width;
	out.Height = image->getDimension().Height;
	out.RGB.resize(3u * out.Width * out.Height);
	for (unsigned y = 0; y < out.Height; ++y)
		for (unsigned x = 0; x < out.Width; ++x)
		{
			const irr::video::SColor c = image->getPixel(x, y);
			unsigned char* p = &out.RGB[3 * (y * out.Width + x)];
			p[0] = static_cast<unsigned char>(c.getRed());
			p[1] = static_cast<unsigned char>(c.getGreen());
			p[2] = static_cast<unsigned char>(c.getBlue());
		}
	image->drop();
	return out;
}

// The drawing area of a cell, as the sheet lays its rows out: without the
// label band and the one-pixel outline.
struct SRect
{
	unsigned X0, Y0, X1, Y1;
};

SRect cellArea(const SImage& image, unsigned row, unsigned rows, unsigned column, unsigned columns)
{
	return { column * image.Width / columns + 1, row * image.Height / rows + LabelBand,
		(column + 1) * image.Width / columns - 1, (row + 1) * image.Height / rows - 1 };
}

// Which pixels of the area are drawn, row by row.
std::vector<bool> mask(const SImage& image, const SRect& r)
{
	std::vector<bool> drawn;
	for (unsigned y = r.Y0; y < r.Y1; ++y)
		for (unsigned x = r.X0; x < r.X1; ++x)
			drawn.push_back(!image.background(x, y));
	return drawn;
}

double coverage(const SImage& image, const SRect& r)
{
	const std::vector<bool> m = mask(image, r);
	return m.empty() ? 0 : static_cast<double>(std::count(m.begin(), m.end(), true)) / m.size();
}

// Share of pixels two equally sized masks disagree on.
double difference(const std::vector<bool>& a, const std::vector<bool>& b)
{
	std::size_t differ = 0;
	for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
		differ += a[i] != b[i];
	return a.empty() ? 0 : static_cast<double>(differ) / a.size();
}

// Intersection over union of the area's silhouette and a reference mask
// (white: drawn). With HALVEX_UPDATE_REFERENCE set the reference is written.
double matchReference(const SImage& image, const SRect& r, const std::string& name)
{
	const fs::path reference = fs::path(HALVEX_SOURCE_DIR) / "tests" / "view" / "reference" / name;
	const std::vector<bool> drawn = mask(image, r);
	const unsigned width = r.X1 - r.X0, height = r.Y1 - r.Y0;
	irr::video::IVideoDriver* driver = nullDevice()->getVideoDriver();
	if (std::getenv("HALVEX_UPDATE_REFERENCE"))
	{
		irr::video::IImage* out = driver->createImage(irr::video::ECF_R8G8B8, irr::core::dimension2du(width, height));
		for (unsigned y = 0; y < height; ++y)
			for (unsigned x = 0; x < width; ++x)
				out->setPixel(x, y, drawn[y * width + x] ? irr::video::SColor(255, 255, 255, 255) : irr::video::SColor(255, 0, 0, 0));
		fs::create_directories(reference.parent_path());
		EXPECT_TRUE(driver->writeImageToFile(out, reference.string().c_str()));
		out->drop();
	}
	const SImage expected = loadImage(reference);
	if (expected.Width != width || expected.Height != height)
	{
		ADD_FAILURE() << reference << " is " << expected.Width << "x" << expected.Height << ", the cell " << width << "x" << height;
		return 0;
	}
	std::size_t both = 0, either = 0;
	for (unsigned y = 0; y < height; ++y)
		for (unsigned x = 0; x < width; ++x)
		{
			const bool a = drawn[y * width + x], b = expected.RGB[3 * (y * width + x)] > 127;
			both += a && b;
			either += a || b;
		}
	return either ? static_cast<double>(both) / either : 1.0;
}

struct SViewRun
{
	int Status = -1;
	std::string Out, Err;
};

class ViewRenderTest : public CE2eTest
{
protected:
	// Exports the example character (or its geometry) into Out.
	void exportExample(int exportType, const std::string& output, const std::vector<std::string>& extra = {})
	{
		writeSettings(exportType, 4);
		std::vector<std::string> args = { "--press", "export" };
		args.insert(args.end(), extra.begin(), extra.end());
		args.push_back(std::string(HALVEX_SOURCE_DIR) + "/examples/walker.gltf");
		args.push_back((Out / output).string());
		const SHostRun run = runHost(args);
		ASSERT_EQ(run.Status, 0) << run.Err;
	}

	SViewRun view(const std::vector<std::string>& args)
	{
		std::ostringstream out, err;
		SViewRun run;
		run.Status = irr::view::runView(args, out, err);
		run.Out = out.str();
		run.Err = err.str();
		return run;
	}

	std::string out(const std::string& name) const { return (Out / name).string(); }
};

// The picture is committed like every file of the system: a link planted
// where a partial picture used to be written (a name made of the process
// id) is never followed, and the picture takes its own name.
TEST_F(ViewRenderTest, APlantedLinkBesideThePictureIsNeverFollowed)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(3, "walker.gmc"));
	const fs::path victim = Temp.path() / "victim.txt";
	writeFile(victim, "the user's own file");
	fs::create_symlink(victim, Out / (".sheet.png." + std::to_string(getpid()) + ".png"));
	const SViewRun run = view({ out("walker.gmc"), "-o", out("sheet.png") });
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(readFile(victim), "the user's own file");
	EXPECT_FALSE(fs::is_symlink(Out / "sheet.png"));
	EXPECT_EQ(loadImage(Out / "sheet.png").Width, 1280u);
	for (const auto& entry : fs::directory_iterator(Out))
		EXPECT_EQ(entry.path().filename().string().find(".sheet.png.tmp"), std::string::npos) << entry.path();
}

TEST_F(ViewRenderTest, CharacterSheetShowsRestViewsAndAnAnimatedStrip)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(1, "walker.skc"));
	// The export wrote the texture beside the skin.
	ASSERT_TRUE(fs::is_regular_file(Out / "walker.png"));
	const SViewRun run = view({ out("walker.skc"), "-o", out("sheet.png") });
	ASSERT_EQ(run.Status, 0) << run.Err;
	const SImage sheet = loadImage(Out / "sheet.png");
	ASSERT_EQ(sheet.Width, 1280u);
	ASSERT_EQ(sheet.Height, 720u);

	for (unsigned c = 0; c < 3; ++c)
	{
		const double share = coverage(sheet, cellArea(sheet, 0, 2, c, 3));
		EXPECT_GT(share, 0.02) << "rest view " << c;
		EXPECT_LT(share, 0.6) << "rest view " << c;
	}
	std::vector<std::vector<bool>> frames;
	for (unsigned c = 0; c < 6; ++c)
	{
		SRect area = cellArea(sheet, 1, 2, c, 6);
		area.X1 = area.X0 + 210;   // cells of 213 and 214 pixels compare alike
		const double share = coverage(sheet, area);
		EXPECT_GT(share, 0.02) << "frame cell " << c;
		EXPECT_LT(share, 0.6) << "frame cell " << c;
		frames.push_back(mask(sheet, area));
	}
	for (unsigned c = 1; c < frames.size(); ++c)
		EXPECT_GT(difference(frames[c - 1], frames[c]), 0.005) << "frame cells " << c - 1 << " and " << c << " look alike";

	EXPECT_GT(matchReference(sheet, cellArea(sheet, 0, 2, 0, 3), "walker_rest_front.png"), 0.97);
}

TEST_F(ViewRenderTest, GeometryIsDrawnAsTheSceneDescriptionPlacesIt)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(3, "walker.gmb"));
	const SViewRun run = view({ out("walker.gmb"), "-o", out("geometry.png") });
	ASSERT_EQ(run.Status, 0) << run.Err;
	const SImage sheet = loadImage(Out / "geometry.png");
	ASSERT_EQ(sheet.Width, 1280u);
	for (unsigned c = 0; c < 3; ++c)
		EXPECT_GT(coverage(sheet, cellArea(sheet, 0, 2, c, 3)), 0.02) << "view " << c;
	EXPECT_GT(coverage(sheet, cellArea(sheet, 1, 2, 0, 1)), 0.01);
	EXPECT_GT(matchReference(sheet, cellArea(sheet, 0, 2, 0, 3), "walker_geometry_front.png"), 0.97);
}

TEST_F(ViewRenderTest, OneFrameAloneAtTheAskedSize)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(1, "walker.skc"));
	SViewRun run = view({ out("walker.skc"), "--frame", "12", "--size", "320x240", "--names", "-o", out("f12.png") });
	ASSERT_EQ(run.Status, 0) << run.Err;
	const SImage picture = loadImage(Out / "f12.png");
	ASSERT_EQ(picture.Width, 320u);
	ASSERT_EQ(picture.Height, 240u);
	EXPECT_GT(coverage(picture, cellArea(picture, 0, 1, 0, 1)), 0.03);

	run = view({ out("walker.skc"), "--frame", "30", "-o", out("f30.png") });
	EXPECT_EQ(run.Status, 2);
	EXPECT_NE(run.Err.find("frames 0 to 29"), std::string::npos) << run.Err;
	EXPECT_FALSE(fs::exists(Out / "f30.png"));
}

// The largest difference of each "rest: ..." or "frame N: ..." line.
std::vector<double> differences(const std::string& text)
{
	std::vector<double> found;
	for (const std::string& line : lines(text))
	{
		const std::size_t at = line.find("largest difference ");
		if (at != std::string::npos)
			found.push_back(std::atof(line.c_str() + at + 19));
	}
	return found;
}

TEST_F(ViewRenderTest, CompareFindsTheExportEqualToTheSceneAtEverySampledFrame)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(1, "walker.skc"));
	const SViewRun run = view({ out("walker.skc"), "--compare", std::string(HALVEX_SOURCE_DIR) + "/examples/walker.gltf",
		"--diff", "-o", out("compare.png") });
	ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
	const std::vector<double> found = differences(run.Out);
	ASSERT_EQ(found.size(), 7u) << run.Out;   // the rest pose and six frames
	for (double d : found)
		EXPECT_LT(d, 1e-3 * 1.8) << run.Out;
	const SImage sheet = loadImage(Out / "compare.png");
	ASSERT_EQ(sheet.Width, 1280u);
	// Scene above, export below, the same camera: the silhouettes agree.
	for (unsigned c = 0; c < 9; ++c)
	{
		SRect above = cellArea(sheet, 0, 2, c, 9), below = cellArea(sheet, 1, 2, c, 9);
		EXPECT_LT(difference(mask(sheet, above), mask(sheet, below)), 0.02) << "column " << c;
	}
}

TEST_F(ViewRenderTest, CompareCatchesAMirroredExport)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(1, "walker.skc"));
	// The same export mirrored in X, as a wrong axis choice would write it.
	std::ifstream in(Out / "walker.skc", std::ios::binary);
	std::ofstream mirrored(Out / "mirror.skc", std::ios::binary);
	for (std::string line; std::getline(in, line);)
	{
		if (line.compare(0, 6, "    v ") == 0)
		{
			const std::size_t number = line.find_first_not_of(' ', 6);
			line = line[number] == '-' ? line.substr(0, number) + line.substr(number + 1) : line.substr(0, number) + "-" + line.substr(number);
		}
		mirrored << line << "\n";
	}
	mirrored.close();
	fs::copy_file(Out / "walker.bnc", Out / "mirror.bnc");
	fs::copy_file(Out / "walker.amb", Out / "mirror.amb");
	const SViewRun run = view({ out("mirror.skc"), "--compare", std::string(HALVEX_SOURCE_DIR) + "/examples/walker.gltf",
		"--diff", "-o", out("mirror.png") });
	EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
	EXPECT_NE(run.Out.find("the export differs from the scene"), std::string::npos) << run.Out;
	const std::vector<double> found = differences(run.Out);
	ASSERT_FALSE(found.empty());
	EXPECT_GT(found.front(), 0.05) << run.Out;
}

TEST_F(ViewRenderTest, HostPreviewWritesTheSheetBesideTheExportAndSparesTextures)
{
	ASSERT_NO_FATAL_FAILURE(exportExample(3, "walker.gmb", { "--preview" }));
	const SImage preview = loadImage(Out / "walker.preview.png");
	EXPECT_EQ(preview.Width, 1280u);
	EXPECT_EQ(preview.Height, 720u);
	// BASENAME.png is the example's texture, written by the export itself.
	EXPECT_EQ(readFile(Out / "walker.png"), readFile(fs::path(HALVEX_SOURCE_DIR) / "examples" / "walker.png"));

	// A texture named like the picture stays; the picture takes another name.
	fs::create_directories(Out / "textured");
	fs::copy_file(fs::path(HALVEX_SOURCE_DIR) / "examples" / "walker.png", Out / "textured" / "walker.png");
	writeSettings(1, 4);
	const SHostRun run = runHost({ "--press", "export", "--preview", std::string(HALVEX_SOURCE_DIR) + "/examples/walker.gltf",
		(Out / "textured" / "walker.skc").string() });
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Out.find("walker.preview.png"), std::string::npos) << run.Out;
	EXPECT_EQ(readFile(Out / "textured" / "walker.png"), readFile(fs::path(HALVEX_SOURCE_DIR) / "examples" / "walker.png"));
	EXPECT_EQ(loadImage(Out / "textured" / "walker.preview.png").Width, 1280u);
}

} // namespace
