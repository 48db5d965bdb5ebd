// The eight choices of the options window that the settings file keeps
// (plugins/HalvexExporter.xml): their names in the file, their kinds, the
// values an exporter starts from when no file is there, and the ranges a
// loaded file is held to. The core's exporter and the host program both
// take them from here.
#pragma once

#include "model/ExportFormats.h"
#include "model/ExportModes.h"
#include "model/Limits.h"

namespace irr
{

// The stored fields, at their defaults. The numbers are kept as s32: a
// hand-edited file may hold any value, and only loading for an export
// limits them (limitSettings, settings/SettingsCodec.h).
struct SSettings
{
	bool MergeAction = true;
	bool UseObjectSpace = false;
	bool ExportSelected = false;
	s32 FPS = 30;
	s32 StartFrame = 0;
	s32 EndFrame = 100;
	s32 ExportType = EET_ANT;
	s32 CoordType = ECT_ZENTHRA;
};

// How a field is written: a bool entry ("true"/"false") or an int entry.
enum ESettingKind
{
	ESK_BOOL,
	ESK_INT
};

// One field: its name in the file, its kind and its member (Flag for a
// bool, Number for an int; the other is null).
struct SSettingField
{
	const c8* Key;
	ESettingKind Kind;
	bool SSettings::*Flag;
	s32 SSettings::*Number;
};

enum { SettingFieldCount = 8 };

// The fields in the order the file lists them.
constexpr SSettingField SettingFields[SettingFieldCount] = {
	{ "MergeAction", ESK_BOOL, &SSettings::MergeAction, nullptr },
	{ "UseObjectSpace", ESK_BOOL, &SSettings::UseObjectSpace, nullptr },
	{ "ExportSelected", ESK_BOOL, &SSettings::ExportSelected, nullptr },
	{ "FPS", ESK_INT, nullptr, &SSettings::FPS },
	{ "StartFrame", ESK_INT, nullptr, &SSettings::StartFrame },
	{ "EndFrame", ESK_INT, nullptr, &SSettings::EndFrame },
	{ "ExportType", ESK_INT, nullptr, &SSettings::ExportType },
	{ "CoordType", ESK_INT, nullptr, &SSettings::CoordType },
};

// The ranges a loaded file is held to: ExportType one of the format table's
// rows, CoordType one of the window's coordinate systems (a value outside
// either falls back to the default); the two frames within MaxFrameNumber
// either side of zero (a value beyond is taken to the nearer limit). FPS is
// kept as it is.
constexpr s32 SettingsLeastExportType = 0;
constexpr s32 SettingsMostExportType = ExportFormatCount - 1;
constexpr s32 SettingsLeastCoordType = ECT_MAX;
constexpr s32 SettingsMostCoordType = ECT_METEOR;
constexpr s32 SettingsMostFrame = MaxFrameNumber;

} // namespace irr
