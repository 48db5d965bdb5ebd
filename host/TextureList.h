// The images an export wrote beside its files, as its log names them.
#pragma once

#include "host/ExportReport.h"

#include <filesystem>

namespace halvex
{

// Adds to result's files each image the export's log (result.Log) names in
// a "Texture file: NAME" line and that lies beside `output`.
void listWrittenTextures(SExportResult& result, const std::filesystem::path& output);

} // namespace halvex
