// The settings the options window opens with. The core reads them from
// plugins/HalvexExporter.xml of the 3ds Max root it is given; the host gives
// every export a private root beside the real one, whose plugins/ links the
// real plug-in, core and font and holds that export's own settings file.
#pragma once

#include "host/HostOptions.h"
#include "settings/SettingsCodec.h"

#include <filesystem>
#include <string>

namespace halvex
{

// The eight stored fields, at the values the core starts from when no
// settings file is there; their names, defaults and ranges are the core's
// (settings/StoredSettings.h).
using irr::SSettings;

// The fields as the core loads them from a settings file's bytes: every
// attribute block sets all eight (a key missing from a block gives false or
// 0); without any block the defaults stay. No range is checked.
using irr::readSettings;

// The bytes the core itself saves for these fields.
using irr::formatSettings;

// The bytes of the settings file at `source` for the window to open with;
// empty without a file. A file that is not a regular file of at most 64 KB
// in the settings' own shape gives no bytes and a one-line `problem`; with
// `keepAside` such a file is renamed to NAME.bad first, so that the
// export's save does not overwrite what the user may want to mend.
std::string readSettingsFile(const std::filesystem::path& source, bool keepAside, std::string& problem);

// What an unattended export of `format` starts from: the core's defaults
// with the format, its default axes (defaultCoordOf) and merging off.
SSettings unattendedSettings(int format);

// The saved choices a run takes over because the command line leaves them
// open, as the flags that would give them ("--coord directx
// --merge-action"); empty when the flags set every one.
std::string savedValuesUsed(const SSettings& saved, const SWindowOptions& window);

// True when the command line sets anything the window shows.
bool setsWindowOptions(const SWindowOptions& window);

// Applies the command line's window options.
void applyWindowOptions(const SWindowOptions& window, SSettings& settings);

// A private 3ds Max root for one export, removed again on destruction.
class CPrivateRoot
{
public:
	CPrivateRoot() = default;
	~CPrivateRoot();
	CPrivateRoot(const CPrivateRoot&) = delete;
	CPrivateRoot& operator=(const CPrivateRoot&) = delete;

	// Makes the root below `parent` (the system's temporary directory when
	// empty), links the files of `realRoot`'s plugins/ (all but the settings
	// file) and writes `settings` as its settings file, or none when
	// `settings` is empty. False with a one-line reason on failure.
	bool create(const std::filesystem::path& realRoot, const std::string& settings, std::string& error,
		const std::filesystem::path& parent = std::filesystem::path());

	const std::filesystem::path& path() const { return Path; }
	std::filesystem::path settingsPath() const { return Path / "plugins" / "HalvexExporter.xml"; }
	// The settings file was saved since `create` (an export completed).
	bool settingsSaved() const;

private:
	std::filesystem::path Path;
	std::string Written;
	bool WroteFile = false;
	std::filesystem::file_time_type WrittenTime;
};

// Replaces `target` with the bytes of `source` through the commit of
// output files (a temporary file in the same directory, renamed over it), so
// that a reader never sees half a file. A target that is a symbolic link, no
// regular file or not writable is left as it is. False when the file could
// not be written, with the reason in `reason` when given.
bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target,
	std::string* reason = nullptr);

// Writes `bytes` as `target` through the same commit.
bool commitBytes(const std::filesystem::path& target, const std::string& bytes, std::string* reason = nullptr);

} // namespace halvex
