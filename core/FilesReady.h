// The exporter's files are written in full under temporary names and are
// about to take their places: the exporter broadcasts NOTIFY_HALVEX_FILES_READY
// with an SFilesReady, so that the application can read them first and hold
// the commit back. Plain C types only: the record crosses library boundaries.
#pragma once

#include "max.h"

enum { NOTIFY_HALVEX_FILES_READY = NOTIFY_PLUGINS_START + 0x4856 };

struct SFilesReady
{
	unsigned Count;
	const char* const* Staged;        // where each file's bytes are now (UTF-8)
	const char* const* Destinations;  // where each file goes (UTF-8)
	void* Exporter;
	// A line for the export log (without its line end).
	void (*log)(void* exporter, const char* line);
	// Holds the commit back: no file is replaced; `reason` is the failure's.
	void (*refuse)(void* exporter, const char* reason);
};
