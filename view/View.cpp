/*
 * Runs the halvex-view command: it parses options, loads the exported model, lays out a contact
 * sheet of rest views and sampled frames, and renders it to a PNG. With --compare every cell is
 * also posed from the imported source scene, giving a scene row above an export row; --diff
 * measures the largest vertex distance between the two per frame against a tolerance scaled by the
 * model's height. Usage errors, load failures, render failures and a measured difference return
 * different statuses.
 */
#include "view/View.h"

#include "view/SourceScene.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace irr
{
namespace view
{

namespace
{

// Casting k gives front, side and top, EViewKind 0 to 2, so the names follow the enum's order; all
// three cells share one pose.
std::vector<SSheetCell> restRow(const SViewModel& model, const SPose& rest, const std::string& prefix)
{
	std::vector<SSheetCell> row;
	const char* names[] = { "front", "side", "top" };
	for (int k = 0; k < 3; ++k)
	{
		SSheetCell cell;
		cell.Label = prefix + names[k];
		cell.View = static_cast<EViewKind>(k);
		cell.Model = &model;
		cell.Pose = rest;
		row.push_back(cell);
	}
	return row;
}

// Exactly width, one 'x' or 'X', height and nothing after: "1280x720" scans 3 items and passes,
// "1280x720p" scans 4 and "1280" 1, both rejected. The outputs change only on success.
bool parseSize(const std::string& text, unsigned& width, unsigned& height)
{
	unsigned w = 0, h = 0;
	char x = 0, extra = 0;
	if (std::sscanf(text.c_str(), "%u%c%u%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
		return false;
	width = w;
	height = h;
	return true;
}

// Largest distance between two position lists of equal length.
float largestDifference(const std::vector<SVec3>& a, const std::vector<SVec3>& b, std::size_t& where)
{
	float largest = 0;
	where = 0;
	// Only as far as the shorter list; with none it returns 0 at vertex 0. A NaN distance is
	// recorded as infinite, so it beats any finite one.
	for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
	{
		const float d = length(a[i] - b[i]);
		if (d > largest || std::isnan(d))
		{
			largest = std::isnan(d) ? INFINITY : d;
			where = i;
		}
	}
	return largest;
}

std::string fixed(double value, int decimals)
{
	char buffer[64];
	std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
	return buffer;
}

} // namespace

std::string defaultFontFile()
{
	std::error_code ec;
	// The running executable's path through the Linux /proc/self/exe link, two directories up:
	// /a/bin/halvex-view gives /a/maxroot/plugins/VelmarFont.ttc. Empty when the link cannot be
	// read.
	const fs::path self = fs::read_symlink("/proc/self/exe", ec);
	if (ec)
		return std::string();
	return (self.parent_path().parent_path() / "maxroot" / "plugins" / "VelmarFont.ttc").string();
}

SSheet contactSheet(const SViewModel& model, const SViewOptions& options)
{
	SSheet sheet;
	sheet.Width = options.Width;
	sheet.Height = options.Height;
	sheet.Names = options.Names;
	// Geometry shows the dummies of its scene description.
	sheet.Skeleton = model.Character || !model.Bones.empty();
	sheet.FontFile = options.FontFile;
	// A --frame picture is a single three-quarter cell.
	if (options.HasFrame)
	{
		SSheetCell cell;
		cell.Label = "frame " + std::to_string(options.Frame);
		cell.View = EVK_THREE_QUARTER;
		cell.Model = &model;
		cell.Pose = poseModel(model, findFrame(model, options.Frame));
		sheet.Rows.push_back({ cell });
		return sheet;
	}
	sheet.Rows.push_back(restRow(model, poseModel(model, -1), ""));
	std::vector<SSheetCell> strip;
	// Labels carry the frame's Number, not its index in Frames; runView reads that number back
	// from the label for --compare.
	for (int frame : sampleFrames(model, options.Frames))
	{
		SSheetCell cell;
		cell.Label = "frame " + std::to_string(model.Frames[static_cast<std::size_t>(frame)].Number);
		cell.View = EVK_THREE_QUARTER;
		cell.Model = &model;
		cell.Pose = poseModel(model, frame);
		strip.push_back(cell);
	}
	// Geometry without frames still gets one three-quarter cell; a character without frames shows
	// only the rest row.
	if (strip.empty() && !model.Character)
	{
		SSheetCell cell;
		cell.Label = "view";
		cell.View = EVK_THREE_QUARTER;
		cell.Model = &model;
		cell.Pose = poseModel(model, -1);
		strip.push_back(cell);
	}
	if (!strip.empty())
		sheet.Rows.push_back(strip);
	return sheet;
}

int runView(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
	SViewOptions options;
	std::string size;
	CLI::App app("Renders exported Meteor files to a PNG picture: a character (.skc with its .bnc and .amb)"
		" posed by its animation and skinned from the files' own data, or geometry (.gmc/.gmb/.ant with its"
		" .des). The picture shows front, side and top views of the rest pose and a strip of frames.",
		"halvex-view");
	app.add_option("FILE", options.Files, "files of one base name (.skc, .bnc, .amb, .gmc, .gmb, .ant, .des)")->required();
	app.add_option("-o,--output", options.Output, "the PNG to write")->required();
	app.add_option("--anim", options.Animation, "animation file (default: the .amb of the base name, if any)");
	app.add_option("--frames", options.Frames, "frames sampled evenly over the animation (default 6)")->check(CLI::Range(1, 64));
	app.add_option("--frame", options.Frame, "render frame F alone in one view");
	app.add_option("--size", size, "picture size WxH (default 1280x720)");
	app.add_flag("--names", options.Names, "label bones and dummies");
	app.add_option("--compare", options.Compare, "the source scene: first row as imported, second row the export");
	app.add_flag("--diff", options.Diff, "with --compare: print the largest vertex difference per frame");
	app.add_option("--tolerance", options.Tolerance, "largest allowed difference, as a share of the height (default 0.001)")
		->check(CLI::PositiveNumber);
	app.add_option("--font", options.FontFile, "TrueType font of the labels");
	app.add_option("--fps", options.FPS, "with --compare: the scene's frame rate used for the export (default 30)")
		->check(CLI::PositiveNumber);
	app.add_option("--take", options.Take, "with --compare: the animation of the scene used for the export");
	app.add_option("--scale", options.Scale, "with --compare: the import scale used for the export")->check(CLI::PositiveNumber);

	// CLI11's parse of a vector takes the arguments last first, so they are handed over reversed.
	std::vector<std::string> reversed(args.rbegin(), args.rend());
	try
	{
		app.parse(reversed);
	}
	catch (const CLI::CallForHelp&)
	{
		out << app.help();
		return EVE_OK;
	}
	catch (const CLI::ParseError& e)
	{
		err << "halvex-view: " << e.what() << "\n";
		return EVE_USAGE;
	}
	// Counted, since the value of options.Frame alone cannot tell whether --frame was given.
	options.HasFrame = app.count("--frame") > 0;
	// Optional; when given it must parse with both sides within 16 to 8192, so 8192x8192 passes
	// and 15x720 fails.
	if (!size.empty() && (!parseSize(size, options.Width, options.Height) || options.Width < 16 || options.Height < 16
		|| options.Width > 8192 || options.Height > 8192))
	{
		err << "halvex-view: --size " << size << ": expected WxH between 16x16 and 8192x8192\n";
		return EVE_USAGE;
	}
	if (options.Diff && options.Compare.empty())
	{
		err << "halvex-view: --diff needs --compare SCENE\n";
		return EVE_USAGE;
	}
	if (options.FontFile.empty())
		options.FontFile = defaultFontFile();
	std::error_code ec;
	// A missing font, including the empty path defaultFontFile gives on failure, is only a
	// warning; clearing the name makes the labels use the engine's font.
	if (!fs::is_regular_file(options.FontFile, ec))
	{
		err << "halvex-view: " << options.FontFile << ": no such font file; labels use the engine's built-in font\n";
		options.FontFile.clear();
	}

	SViewModel model;
	std::string error;
	if (!loadModel(options.Files, options.Animation, model, error))
	{
		err << "halvex-view: " << error << "\n";
		return EVE_FAILED;
	}
	// Refuses to overwrite a texture of the model; with an error code, fs::equivalent is false
	// when the output does not exist yet.
	for (const SViewMaterial& material : model.Materials)
		if (!material.Texture.empty() && fs::equivalent(material.Texture, options.Output, ec))
		{
			err << "halvex-view: " << options.Output << ": is a texture of the model; choose another picture name\n";
			return EVE_USAGE;
		}
	if (options.HasFrame && findFrame(model, options.Frame) < 0)
	{
		err << "halvex-view: --frame " << options.Frame << ": the animation has no such frame ("
			<< (model.Frames.empty() ? std::string("no frames") : "frames " + std::to_string(model.Frames.front().Number)
				+ " to " + std::to_string(model.Frames.back().Number)) << ")\n";
		return EVE_USAGE;
	}

	SSheet sheet;
	int status = EVE_OK;
	SSourceScene source;
	if (options.Compare.empty())
		sheet = contactSheet(model, options);
	else
	{
		halvex::SImportOptions import;
		import.FPS = options.FPS;
		import.Take = options.Take;
		import.Scale = options.Scale;
		if (!loadSourceScene(options.Compare, import, source, error))
		{
			err << "halvex-view: " << error << "\n";
			return EVE_FAILED;
		}
		sheet = contactSheet(model, options);
		// The scene above, the export below, cell for cell.
		std::vector<SSheetCell> sceneRow;
		// All cells of all rows are flattened into one scene row, posed at the number from a
		// "frame N" label, or -1, the bind pose, otherwise. The export row flattens the same cells
		// in the same order, so the columns match.
		for (const auto& row : sheet.Rows)
			for (const SSheetCell& cell : row)
			{
				SSheetCell copy = cell;
				copy.Model = &source.Model;
				const int frame = cell.Label.compare(0, 6, "frame ") == 0 ? std::stoi(cell.Label.substr(6)) : -1;
				copy.Pose = poseSourceScene(source, frame);
				copy.Label = "scene " + cell.Label;
				sceneRow.push_back(copy);
			}
		std::vector<SSheetCell> exportRow;
		for (const auto& row : sheet.Rows)
			for (SSheetCell cell : row)
			{
				cell.Label = "export " + cell.Label;
				exportRow.push_back(cell);
			}
		sheet.Rows = { sceneRow, exportRow };
		// Bones are drawn in both rows, whatever contactSheet chose.
		sheet.Skeleton = true;

		if (options.Diff)
		{
			// Vertices are compared by index, so the counts must agree.
			if (source.Model.Positions.size() != model.Positions.size())
			{
				err << "halvex-view: " << options.Compare << " has " << source.Model.Positions.size()
					<< " vertices, the export " << model.Positions.size() << "; they cannot be compared\n";
				return EVE_DIFFERENT;
			}
			const float height = modelHeight(source.Model);
			// A share of the source's height: 0.001 of a model 1.8 high allows 0.0018.
			const float allowed = options.Tolerance * height;
			float worst = 0;
			// The rest pose first, then the sampled frames and, with --frame, that frame; f
			// indexes model.Frames while the scene is posed by the frame's Number.
			std::vector<int> frames = { -1 };
			for (int f : sampleFrames(model, options.HasFrame ? 0 : options.Frames))
				frames.push_back(f);
			if (options.HasFrame)
				frames.push_back(findFrame(model, options.Frame));
			for (int f : frames)
			{
				const int number = f < 0 ? -1 : model.Frames[static_cast<std::size_t>(f)].Number;
				std::size_t where = 0;
				const float d = largestDifference(poseSourceScene(source, number).Positions, poseModel(model, f).Positions, where);
				worst = std::max(worst, d);
				out << (f < 0 ? std::string("rest") : "frame " + std::to_string(number)) << ": largest difference "
					<< fixed(d, 6) << " at vertex " << where << "\n";
			}
			out << "height " << fixed(height, 6) << ", allowed " << fixed(allowed, 6) << ": "
				<< (worst <= allowed ? "the export matches the scene" : "the export differs from the scene") << "\n";
			// Written as a negation, so a NaN allowance counts as a difference.
			if (!(worst <= allowed))
				status = EVE_DIFFERENT;
		}
	}

	// The picture is drawn even when the export differs; only a render failure replaces the
	// status.
	if (!renderSheet(sheet, options.Output, error))
	{
		err << "halvex-view: " << error << "\n";
		return EVE_FAILED;
	}
	return status;
}

} // namespace view
} // namespace irr
