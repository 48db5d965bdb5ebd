// One row per export format: what every part of the exporter needs to know
// of it. The rows stand in the order of the window's format list, which is
// the value the settings file and the request store (EExportType).
//
// Adding a format: a writer, its export step (core/export*.cpp, listed in
// the driver's step table beside this one), a reader, a row here, tests.
#pragma once

#include "model/ExportModes.h"

#include <cstring>

namespace irr
{

struct SExportFormat
{
	EExportType Type;
	const char* Name;        // on the command line (--format) and in reports
	const wchar_t* Label;    // in the options window's format list
	const char* Extension;   // of the file an export is asked for, with the dot
	const char* Files[3];    // the extensions it writes beside the images and the log (unused: null)
	bool SceneDescription;   // one of them is a scene description .des
	bool Character;          // skin, skeleton and animation of a game character
};

constexpr s32 ExportFormatCount = 4;

constexpr SExportFormat ExportFormats[ExportFormatCount] = {
	{ EET_ANT, "ant", L"Zenthra", ".ant", { ".ant", nullptr, nullptr }, false, false },
	{ EET_SKC, "skin", L"zuSKC", ".skc", { ".skc", ".bnc", ".amb" }, false, true },
	{ EET_GMC, "gmc", L"zuGMC", ".gmc", { ".gmc", ".des", nullptr }, true, false },
	{ EET_GMB, "gmb", L"zuGMB", ".gmb", { ".gmb", ".des", nullptr }, true, false },
};

// The row of a stored export type; null for a value no format has (a
// hand-edited settings file may hold any).
inline const SExportFormat* exportFormat(s32 type)
{
	return type >= 0 && type < ExportFormatCount ? &ExportFormats[type] : nullptr;
}

// The format an output file name's extension (with the dot, lower case)
// names: the one format that writes such a file (".bnc": skin); null for an
// extension none writes or several do (".des").
inline const SExportFormat* formatOfExtension(const char* extension)
{
	const SExportFormat* found = nullptr;
	for (const SExportFormat& format : ExportFormats)
		for (const char* file : format.Files)
			if (file && std::strcmp(file, extension) == 0)
			{
				if (found)
					return nullptr;
				found = &format;
			}
	return found;
}

} // namespace irr
