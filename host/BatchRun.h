// Batch export: one export a line of a batch file, each in its own worker
// process (this program again, reporting through a small file), up to -j at
// once. The exports run without prompts and need no display, unless the
// batch is told to --press the options window: then every running worker
// has a display of its own, so that pressers never click into another
// export's window: the user's display with -j 1, otherwise one virtual X
// server per worker slot, shared by the exports that slot runs one after
// the other.
#pragma once

#include "host/ExportReport.h"
#include "host/HostOptions.h"

#include <functional>
#include <vector>

namespace halvex
{

// Runs the batch `options.Batch` and returns the worst exit status of its
// exports; `results` receives one entry per export line, in line order.
// Usage errors of single lines become exports with status 2; a batch file
// that cannot be read is a usage error of the whole batch (false, with a
// one-line reason in `error`).
//
// `inProcess`, when given, runs one export as this program would for its
// arguments and returns its exit status: exports without prompts of
// scenes too small for the huge-page restart then run in a copy of this
// process (fork without exec) that calls it, which spares each export the
// program's start; the others start the program anew.
bool runBatch(const SHostOptions& options, std::vector<SExportResult>& results, int& exit, std::string& error,
	const std::function<int(const SHostOptions&)>& inProcess = nullptr);

} // namespace halvex
