/*
 * Vets a user's settings file and builds the temporary 3ds Max root an export runs against.
 * CPrivateRoot links every entry of the real plugins folder except the settings file and writes
 * its own copy there. settingsSaved later compares that copy with what is on disk. The
 * window-option helpers lay command-line values over stored ones and name the stored values that
 * were kept. Every write goes through irr::io::commitFile.
 */
#include "host/HostSettings.h"

#include "io/CommitFile.h"

#include "settings/SettingsLayout.h"

#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

// Skipped when linking, because a link with this name would send the write to settingsPath() into
// the real root's file.
const char* const SettingsName = "HalvexExporter.xml";

std::string readAll(const fs::path& path, bool& ok)
{
	std::ifstream in(path, std::ios::binary);
	ok = static_cast<bool>(in);
	return ok ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

} // namespace

SSettings unattendedSettings(int format)
{
	SSettings settings;
	settings.ExportType = format;
	settings.CoordType = defaultCoordOf(format);
	settings.MergeAction = false;
	return settings;
}

std::string savedValuesUsed(const SSettings& saved, const SWindowOptions& window)
{
	std::string flags;
	const auto add = [&flags](const std::string& flag) { flags += (flags.empty() ? "" : " ") + flag; };
	// Each field the window options leave unset is reported with its saved value. Only in-range
	// values index the name tables, so an ExportType of 7 with FormatCount at 5 prints as
	// "--format 7".
	if (!window.ExportType)
		add(std::string("--format ") + (saved.ExportType >= 0 && saved.ExportType < FormatCount
			? FormatNames[saved.ExportType] : std::to_string(saved.ExportType).c_str()));
	if (!window.CoordType)
		add(std::string("--coord ") + (saved.CoordType >= 0 && saved.CoordType < CoordCount
			? CoordNames[saved.CoordType] : std::to_string(saved.CoordType).c_str()));
	if (!window.MergeAction)
		add(saved.MergeAction ? "--merge-action" : "--no-merge-action");
	if (!window.UseObjectSpace)
		add(saved.UseObjectSpace ? "--object-space" : "--world-space");
	if (!window.StartFrame)
		add("--start-frame " + std::to_string(saved.StartFrame));
	return flags;
}

bool setsWindowOptions(const SWindowOptions& w)
{
	return w.ExportType || w.CoordType || w.UseObjectSpace || w.MergeAction || w.ExportSelected || w.StartFrame;
}

void applyWindowOptions(const SWindowOptions& w, SSettings& s)
{
	s.ExportType = w.ExportType.value_or(s.ExportType);
	s.CoordType = w.CoordType.value_or(s.CoordType);
	s.UseObjectSpace = w.UseObjectSpace.value_or(s.UseObjectSpace);
	s.MergeAction = w.MergeAction.value_or(s.MergeAction);
	s.ExportSelected = w.ExportSelected.value_or(s.ExportSelected);
	s.StartFrame = w.StartFrame.value_or(s.StartFrame);
}

std::string readSettingsFile(const fs::path& source, bool keepAside, std::string& problem)
{
	problem.clear();
	std::error_code ec;
	const fs::file_status status = fs::status(source, ec);
	// A missing path, or one whose status cannot be read, counts as no file: empty bytes and an
	// empty problem.
	if (ec || !fs::exists(status))
		return std::string();
	std::string reason;
	std::string bytes;
	if (fs::is_directory(status))
		reason = "a folder, not a file";
	else if (!fs::is_regular_file(status))
		reason = "not a regular file";
	else if (fs::file_size(source, ec) > irr::io::SettingsFileLimit)
		reason = "larger than 64 KB";
	else
	{
		bool ok = false;
		bytes = readAll(source, ok);
		// An empty file skips the layout check and gives empty bytes, the same as no file.
		if (!ok)
			reason = "cannot be read";
		else if (bytes.empty() || irr::io::checkSettingsLayout(
			reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), reason))
			return bytes;
	}
	problem = irr::unusableSettingsProblem(source.string(), reason);
	// Only regular files are renamed; a folder or special file stays where it is. A failed rename
	// adds its message to the problem in place of the kept-aside note.
	if (keepAside && fs::is_regular_file(status))
	{
		const fs::path aside = source.string() + ".bad";
		fs::rename(source, aside, ec);
		problem += ec ? irr::settingsNotKeptAside(ec.message()) : irr::settingsKeptAside(aside.string());
	}
	return std::string();
}

CPrivateRoot::~CPrivateRoot()
{
	// remove_all deletes the links in plugins without following them, so the real plug-in files
	// stay; errors are dropped into ec.
	std::error_code ec;
	if (!Path.empty())
		fs::remove_all(Path, ec);
}

bool CPrivateRoot::create(const fs::path& realRoot, const std::string& settings, std::string& error,
	const fs::path& parent)
{
	std::error_code ec;
	const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
	std::string pattern = (base / "halvex-max-XXXXXX").string();
	// mkdtemp replaces the XXXXXX with a unique suffix and makes the folder. Path is set only
	// after it succeeds, so the destructor never removes a folder it did not make.
	if (ec || !mkdtemp(pattern.data()))
	{
		error = "cannot make a private 3ds Max root in " + base.string();
		return false;
	}
	Path = pattern;
	const fs::path plugins = Path / "plugins";
	// Made absolute so that each link points at the real file whatever folder the link sits in.
	const fs::path realPlugins = fs::absolute(realRoot, ec) / "plugins";
	fs::create_directory(plugins, ec);
	for (fs::directory_iterator it(realPlugins, ec), end; !ec && it != end; it.increment(ec))
	{
		if (it->path().filename() == SettingsName)
			continue;
		std::error_code linkError;
		fs::create_symlink(it->path(), plugins / it->path().filename(), linkError);
		if (linkError)
		{
			error = "cannot link " + it->path().string() + " into a private 3ds Max root: " + linkError.message();
			return false;
		}
	}
	if (ec)
	{
		error = "cannot list " + realPlugins.string() + ": " + ec.message();
		return false;
	}
	// With no settings no file is written, and settingsSaved then counts any file that later
	// appears as saved.
	if (settings.empty())
		return true;
	{
		// The inner block closes the stream before the write time below is read.
		std::ofstream out(settingsPath(), std::ios::binary);
		out << settings;
		if (!out.flush())
		{
			error = "cannot write " + settingsPath().string();
			return false;
		}
	}
	Written = settings;
	WroteFile = true;
	WrittenTime = fs::last_write_time(settingsPath(), ec);
	return true;
}

bool CPrivateRoot::settingsSaved() const
{
	std::error_code ec;
	if (!fs::is_regular_file(settingsPath(), ec))
		return false;
	if (!WroteFile)
		return true;
	bool ok = false;
	const std::string now = readAll(settingsPath(), ok);
	// A save of identical bytes still counts when it changes the file's write time.
	return ok && (now != Written || fs::last_write_time(settingsPath(), ec) != WrittenTime);
}

bool replaceFile(const fs::path& source, const fs::path& target, std::string* reason)
{
	bool ok = false;
	const std::string bytes = readAll(source, ok);
	if (!ok)
	{
		if (reason)
			*reason = "cannot read " + source.string();
		return false;
	}
	return commitBytes(target, bytes, reason);
}

bool commitBytes(const fs::path& target, const std::string& bytes, std::string* reason)
{
	// The one commit of the system: an exclusive temporary file, and a
	// target that is a link, no regular file or protected against writing
	// stays as it is.
	const irr::io::SCommitResult result = irr::io::commitFile(irr::io::path(target.c_str()), bytes.data(), bytes.size());
	if (!result.Ok && reason)
		*reason = result.Reason.c_str();
	return result.Ok;
}

} // namespace halvex
