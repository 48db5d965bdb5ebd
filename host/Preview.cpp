#include "host/Preview.h"

#include "model/ExportFormats.h"
#include "view/View.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace irr
{
namespace view
{

void writeExportPreview(halvex::SExportResult& result)
{
	std::vector<std::string> files;
	for (const halvex::SWrittenFile& file : result.Files)
	{
		// The file each format is asked for: the skin, or the geometry.
		const std::string extension = fs::path(file.Path).extension().string();
		for (const irr::SExportFormat& format : irr::ExportFormats)
			if (extension == format.Extension)
				files.push_back(file.Path);
	}
	if (files.empty())
	{
		result.Warnings.push_back("no preview: the export wrote no skin or geometry");
		return;
	}
	SViewModel model;
	std::string error;
	if (!loadModel({ files.front() }, std::string(), model, error))
	{
		result.Warnings.push_back("no preview: " + error);
		return;
	}
	// Never BASENAME.png: that is a name a texture of the export may have.
	const fs::path base = fs::path(files.front()).replace_extension();
	const std::string picture = base.string() + ".preview.png";
	std::error_code ec;

	SViewOptions options;
	options.FontFile = defaultFontFile();
	if (!fs::is_regular_file(options.FontFile, ec))
		options.FontFile.clear();
	if (!renderSheet(contactSheet(model, options), picture, error))
	{
		result.Warnings.push_back("no preview: " + error);
		return;
	}
	result.Files.push_back({ picture, static_cast<uintmax_t>(fs::file_size(picture, ec)) });
}

} // namespace view
} // namespace irr
