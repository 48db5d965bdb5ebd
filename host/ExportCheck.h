// Every export checks itself: the files it wrote are read back with the
// reader of the formats, and the files of one base name are checked against
// each other, before the export counts as done.
#pragma once

#include "host/ExportReport.h"

#include <string>

namespace halvex
{

// Reads back the files the export wrote (the export log is passed over).
// Returns false with the reader's message for the first file that does not
// read back or disagrees with another.
bool checkExportedFiles(const SExportResult& result, std::string& message);

} // namespace halvex
