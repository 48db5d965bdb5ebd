// The settings file's bytes and the stored fields (settings/StoredSettings.h)
// both ways, the ranges a loaded file is held to, and the words a settings
// problem is told in. The core's exporter loads and saves with these; the
// host program reads the file it hands to the core, and writes the files the
// core would save.
#pragma once

#include "settings/StoredSettings.h"

#include <cstddef>
#include <string>
#include <vector>

namespace irr
{

// The fields a settings file's bytes give, starting from `start`: every
// attribute block sets all eight in file order (a key missing from a block
// gives false or 0, not the value before; the first entry of a name
// counts), so the last block wins; without any block `start` stays. A bool
// entry reads "true" as true and anything else as false; an int entry reads
// blanks, an optional sign and the digits up to the first other character,
// as the engine's attribute sets read them (a number beyond the range of
// s32 keeps its low 32 bits). A bool entry
// under a number's name gives 1 or 0, an int entry under a flag's name is
// true unless 0. Any bytes are read: a file the layout check
// (settings/SettingsLayout.h) refuses gives what its blocks can be read as,
// or `start`. No range is checked here.
SSettings readSettings(const c8* data, size_t size, const SSettings& start = SSettings());
SSettings readSettings(const std::string& bytes, const SSettings& start = SSettings());

// The bytes the exporter saves for these fields: two comments, the UTF-8
// byte order mark, the XML declaration and one attribute block with the
// eight entries, lines ended by CR LF.
std::string formatSettings(const SSettings& settings);

// Holds loaded fields to their ranges (settings/StoredSettings.h): the frame
// numbers always, ExportType and CoordType with `modes`. Each change is one
// English line appended to `problems`, in the order ExportType, CoordType,
// StartFrame, EndFrame.
void limitSettings(SSettings& settings, bool modes, std::vector<std::string>& problems);

// The problem of a settings file that is not used, for its path and the
// reason: "settings file PATH unusable: REASON; the defaults are used".
std::string unusableSettingsProblem(const std::string& path, const std::string& reason);
// What follows that problem when the file was renamed to `aside`, or when it
// could not be, for the system's reason.
std::string settingsKeptAside(const std::string& aside);
std::string settingsNotKeptAside(const std::string& reason);

} // namespace irr
