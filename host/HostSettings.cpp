#include "host/HostSettings.h"

#include "io/CommitFile.h"

#include "ui/SettingsLayout.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;

namespace halvex
{

namespace
{

const char* const SettingsName = "HalvexExporter.xml";

// The value of attribute `key` in the tag text `tag`, or nothing.
bool attributeOf(const std::string& tag, const std::string& key, std::string& value)
{
	const std::string lead = key + "=\"";
	for (size_t at = tag.find(lead); at != std::string::npos; at = tag.find(lead, at + 1))
	{
		if (at > 0 && tag[at - 1] != ' ' && tag[at - 1] != '\t' && tag[at - 1] != '\r' && tag[at - 1] != '\n')
			continue;
		const size_t start = at + lead.size();
		const size_t end = tag.find('"', start);
		if (end == std::string::npos)
			return false;
		value = tag.substr(start, end - start);
		return true;
	}
	return false;
}

// The engine's reading of an integer (as atoi): leading blanks, an optional
// sign, then digits up to the first other character, clamped to the range.
int engineInt(const std::string& text)
{
	const long long value = std::strtoll(text.c_str(), nullptr, 10);
	return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

struct SEntry
{
	std::string Type, Value;
};

// One attribute block: the first entry of each name counts.
SSettings readBlock(const std::string& block)
{
	std::vector<std::pair<std::string, SEntry>> entries;
	for (size_t open = block.find('<'); open != std::string::npos; open = block.find('<', open + 1))
	{
		const size_t close = block.find('>', open);
		if (close == std::string::npos)
			break;
		const std::string tag = block.substr(open + 1, close - open - 1);
		const size_t typeEnd = tag.find_first_of(" \t\r\n/");
		SEntry entry;
		entry.Type = tag.substr(0, typeEnd);
		std::string name;
		if (entry.Type.empty() || entry.Type[0] == '/' || entry.Type[0] == '!' || !attributeOf(tag, "name", name))
			continue;
		attributeOf(tag, "value", entry.Value);
		entries.emplace_back(name, entry);
	}
	auto find = [&entries](const char* key) -> const SEntry* {
		for (const auto& e : entries)
			if (e.first == key)
				return &e.second;
		return nullptr;
	};
	auto flag = [&find](const char* key) {
		const SEntry* e = find(key);
		if (!e)
			return false;
		return e->Type == "bool" ? e->Value == "true" : engineInt(e->Value) != 0;
	};
	auto number = [&find](const char* key) {
		const SEntry* e = find(key);
		if (!e)
			return 0;
		return e->Type == "bool" ? (e->Value == "true" ? 1 : 0) : engineInt(e->Value);
	};
	SSettings s;
	s.MergeAction = flag("MergeAction");
	s.UseObjectSpace = flag("UseObjectSpace");
	s.ExportSelected = flag("ExportSelected");
	s.FPS = number("FPS");
	s.StartFrame = number("StartFrame");
	s.EndFrame = number("EndFrame");
	s.ExportType = number("ExportType");
	s.CoordType = number("CoordType");
	return s;
}

std::string readAll(const fs::path& path, bool& ok)
{
	std::ifstream in(path, std::ios::binary);
	ok = static_cast<bool>(in);
	return ok ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

} // namespace

SSettings readSettings(const std::string& bytes)
{
	SSettings settings;
	const std::string open = "<attributes>", close = "</attributes>";
	for (size_t at = bytes.find(open); at != std::string::npos; at = bytes.find(open, at + open.size()))
	{
		const size_t end = bytes.find(close, at);
		settings = readBlock(bytes.substr(at + open.size(), end == std::string::npos ? std::string::npos
			: end - at - open.size()));
		if (end == std::string::npos)
			break;
		at = end;
	}
	return settings;
}

std::string formatSettings(const SSettings& s)
{
	auto flag = [](const char* key, bool value) {
		return std::string("\t\t<bool name=\"") + key + "\" value=\"" + (value ? "true" : "false") + "\" />\r\n";
	};
	auto number = [](const char* key, int value) {
		return std::string("\t\t<int name=\"") + key + "\" value=\"" + std::to_string(value) + "\" />\r\n";
	};
	return std::string("<!--Game Config File, Date: 2010-09-10, Author: halvex-team@users.example.org-->"
		"<!--\xE6\xAD\xA4\xE6\x96\x87\xE4\xBB\xB6\xE5\x8F\xAF\xE6\x89\x8B\xE5\x8A\xA8\xE4\xBF\xAE"
		"\xE6\x94\xB9\xEF\xBC\x8C\xE4\xBD\x86\xE8\xAF\xB7\xE6\x85\x8E\xE9\x87\x8D\xE3\x80\x82-->\r\n"
		"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
		"<GameConfig>\r\n"
		"\t<attributes>\r\n")
		+ flag("MergeAction", s.MergeAction) + flag("UseObjectSpace", s.UseObjectSpace)
		+ flag("ExportSelected", s.ExportSelected) + number("FPS", s.FPS) + number("StartFrame", s.StartFrame)
		+ number("EndFrame", s.EndFrame) + number("ExportType", s.ExportType) + number("CoordType", s.CoordType)
		+ "\t</attributes>\r\n\r\n</GameConfig>\r\n";
}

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
		if (!ok)
			reason = "cannot be read";
		else if (bytes.empty() || irr::io::checkSettingsLayout(
			reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), reason))
			return bytes;
	}
	problem = "settings file " + source.string() + " unusable: " + reason + "; the defaults are used";
	if (keepAside && fs::is_regular_file(status))
	{
		const fs::path aside = source.string() + ".bad";
		fs::rename(source, aside, ec);
		problem += ec ? ", and it cannot be kept aside: " + ec.message() : ", the file is kept as " + aside.string();
	}
	return std::string();
}

CPrivateRoot::~CPrivateRoot()
{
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
	if (ec || !mkdtemp(pattern.data()))
	{
		error = "cannot make a private 3ds Max root in " + base.string();
		return false;
	}
	Path = pattern;
	const fs::path plugins = Path / "plugins";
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
	if (settings.empty())
		return true;
	{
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
