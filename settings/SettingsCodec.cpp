/*
 * Converts between the settings file's bytes and the stored fields, and holds loaded numbers to
 * their ranges. readSettings finds each "<attributes>" … "</attributes>" span and hands its inside
 * to readBlock. readBlock first collects every tag that has a quoted name attribute, then fills
 * all eight fields by looking up each key from SettingFields, so every later block replaces every
 * field. formatSettings walks the same SettingFields table, so entries are written in the order
 * readBlock looks for them. The three problem-text helpers only join words into one sentence.
 */
#include "settings/SettingsCodec.h"

#include "model/Identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace irr
{

namespace
{

// The same four blanks that the layout check accepts between the parts of a tag.
bool isBlank(c8 c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of attribute `key` in the text of a tag (between '<' and '>'):
// the key after a blank, '=' with blanks around it allowed, then a quoted
// value. False when the tag has none.
bool attributeOf(std::string_view tag, std::string_view key, std::string_view& value)
{
	// Each occurrence of the key is tried in turn. A hit inside a longer word fails the
	// preceding-blank test: "name" inside "rename" or inside another attribute's value does. The
	// search then resumes one byte further on.
	for (size_t at = tag.find(key); at != std::string_view::npos; at = tag.find(key, at + 1))
	{
		// Position 0 holds the entry's type name, which is never an attribute.
		if (at == 0 || !isBlank(tag[at - 1]))
			continue;
		size_t i = at + key.size();
		while (i < tag.size() && isBlank(tag[i]))
			++i;
		if (i == tag.size() || tag[i] != '=')
			continue;
		++i;
		while (i < tag.size() && isBlank(tag[i]))
			++i;
		if (i == tag.size() || tag[i] != '"')
			continue;
		// An opening quote with no closing one ends the search for good, because any later
		// occurrence of the key would lie inside this unterminated value.
		const size_t end = tag.find('"', i + 1);
		if (end == std::string_view::npos)
			return false;
		value = tag.substr(i + 1, end - i - 1);
		return true;
	}
	return false;
}

// An int entry's value as the engine's attribute sets read it: the C
// library's reading of a decimal long (blanks, a sign, the digits up to the
// first other character), kept to its low 32 bits, so that a number beyond
// the range of s32 wraps around.
s32 numberOf(std::string_view text)
{
	// strtol needs a terminated string, and a string_view into the file bytes is not one.
	const std::string terminated(text);
	const long value = std::strtol(terminated.c_str(), nullptr, 10);
	// Where long has 64 bits, "4294967297" keeps its low 32 bits and gives 1, and "2147483648"
	// gives -2147483648. Where long has 32 bits, strtol clamps an out-of-range number to LONG_MAX
	// or LONG_MIN first.
	return static_cast<s32>(static_cast<u32>(static_cast<unsigned long>(value)));
}

struct SEntry
{
	std::string_view Name, Type, Value;
};

// One attribute block's text (between its tags): all eight fields.
SSettings readBlock(std::string_view block)
{
	// First pass over every tag in the block. Closing tags, comments and declarations are dropped
	// by their first character, and so is any tag without a name attribute.
	std::vector<SEntry> entries;
	for (size_t open = block.find('<'); open != std::string_view::npos; open = block.find('<', open + 1))
	{
		// A '<' with no later '>' ends the scan, so a broken tail adds no entry.
		const size_t close = block.find('>', open);
		if (close == std::string_view::npos)
			break;
		const std::string_view tag = block.substr(open + 1, close - open - 1);
		SEntry entry;
		// Type is the text up to the first blank or '/'. For example, "bool" comes from `bool
		// name="FPS" value="1" /`.
		entry.Type = tag.substr(0, tag.find_first_of(" \t\r\n/"));
		if (entry.Type.empty() || entry.Type[0] == '/' || entry.Type[0] == '!' || !attributeOf(tag, "name", entry.Name))
			continue;
		// A missing value leaves Value empty, which reads as false for a bool entry and as 0 for
		// an int entry.
		attributeOf(tag, "value", entry.Value);
		entries.push_back(entry);
	}

	SSettings settings;
	// Second pass: a linear search per field where the first match wins, so a repeated key keeps
	// its first value.
	for (const SSettingField& field : SettingFields)
	{
		const SEntry* found = nullptr;
		for (const SEntry& e : entries)
			if (e.Name == field.Key)
			{
				found = &e;
				break;
			}
		const bool isBool = found && found->Type == "bool";
		const bool truth = isBool && found->Value == "true";
		// A bool entry under a number's name gives 1 or 0. An entry of any other type under a
		// flag's name is true unless its number is 0; "float" or "int" entries are read as numbers
		// this way.
		if (field.Kind == ESK_BOOL)
			settings.*field.Flag = found && (isBool ? truth : numberOf(found->Value) != 0);
		else
			settings.*field.Number = !found ? 0 : isBool ? (truth ? 1 : 0) : numberOf(found->Value);
	}
	return settings;
}

// The comment text escaped as the XML writer escapes it.
std::string escaped(const c8* text)
{
	// Only the four characters below change; an apostrophe passes through as it is.
	std::string out;
	for (const c8* c = text; *c; ++c)
	{
		switch (*c)
		{
		case '&': out += "&amp;"; break;
		case '<': out += "&lt;"; break;
		case '>': out += "&gt;"; break;
		case '"': out += "&quot;"; break;
		default: out += *c;
		}
	}
	return out;
}

} // namespace

SSettings readSettings(const c8* data, size_t size, const SSettings& start)
{
	const std::string_view bytes(data, size);
	const std::string_view open = "<attributes>", close = "</attributes>";
	// With no block in the bytes, start is returned unchanged.
	SSettings settings = start;
	for (size_t at = bytes.find(open); at != std::string_view::npos; at = bytes.find(open, at + open.size()))
	{
		// An unclosed last block runs to the end of the bytes and is still read.
		const size_t end = bytes.find(close, at);
		settings = readBlock(bytes.substr(at + open.size(),
			end == std::string_view::npos ? std::string_view::npos : end - at - open.size()));
		if (end == std::string_view::npos)
			break;
		// Resuming after the close tag means an inner "<attributes>" belongs to the current
		// block's text and never starts a block of its own.
		at = end;
	}
	return settings;
}

SSettings readSettings(const std::string& bytes, const SSettings& start)
{
	return readSettings(bytes.data(), bytes.size(), start);
}

// The byte order mark comes after the two comments. The layout check's skipMisc accepts it there,
// among blanks and comments, before the declaration.
std::string formatSettings(const SSettings& settings)
{
	// The second comment: "this file may be edited by hand, but with care".
	std::string bytes = "<!--Game Config File, Date: 2010-09-10, Author: " + escaped(HalvexAuthor) + "-->"
		"<!--\xE6\xAD\xA4\xE6\x96\x87\xE4\xBB\xB6\xE5\x8F\xAF\xE6\x89\x8B\xE5\x8A\xA8\xE4\xBF\xAE"
		"\xE6\x94\xB9\xEF\xBC\x8C\xE4\xBD\x86\xE8\xAF\xB7\xE6\x85\x8E\xE9\x87\x8D\xE3\x80\x82-->\r\n"
		"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
		"<GameConfig>\r\n"
		"\t<attributes>\r\n";
	for (const SSettingField& field : SettingFields)
	{
		const bool isBool = field.Kind == ESK_BOOL;
		// Each entry has a blank after the type, a quoted name, a blank, a quoted value and " />".
		// This is exactly the entry shape the layout check accepts.
		bytes += std::string(isBool ? "\t\t<bool name=\"" : "\t\t<int name=\"") + field.Key + "\" value=\"";
		bytes += isBool ? (settings.*field.Flag ? "true" : "false") : std::to_string(settings.*field.Number);
		bytes += "\" />\r\n";
	}
	bytes += "\t</attributes>\r\n\r\n</GameConfig>\r\n";
	return bytes;
}

void limitSettings(SSettings& settings, bool modes, std::vector<std::string>& problems)
{
	const SSettings defaults;
	// snprintf truncates a longer message to the 200 bytes rather than overflow the buffer.
	c8 text[200];
	// With modes false, ExportType and CoordType pass unchecked.
	if (modes && (settings.ExportType < SettingsLeastExportType || settings.ExportType > SettingsMostExportType))
	{
		std::snprintf(text, sizeof(text), "setting ExportType %d is not one of the formats %d to %d; using %d",
			static_cast<int>(settings.ExportType), static_cast<int>(SettingsLeastExportType),
			static_cast<int>(SettingsMostExportType), static_cast<int>(defaults.ExportType));
		problems.push_back(text);
		settings.ExportType = defaults.ExportType;
	}
	if (modes && (settings.CoordType < SettingsLeastCoordType || settings.CoordType > SettingsMostCoordType))
	{
		std::snprintf(text, sizeof(text), "setting CoordType %d is not one of the coordinate systems %d to %d;"
			" using %d", static_cast<int>(settings.CoordType), static_cast<int>(SettingsLeastCoordType),
			static_cast<int>(SettingsMostCoordType), static_cast<int>(defaults.CoordType));
		problems.push_back(text);
		settings.CoordType = defaults.CoordType;
	}
	for (const SSettingField& field : SettingFields)
	{
		// Only the two frame fields are limited. They are found by member pointer, so the message
		// uses the same Key as the file.
		if (field.Number != &SSettings::StartFrame && field.Number != &SSettings::EndFrame)
			continue;
		s32& value = settings.*field.Number;
		if (value >= -SettingsMostFrame && value <= SettingsMostFrame)
			continue;
		// A value below -SettingsMostFrame becomes -SettingsMostFrame, one above becomes
		// SettingsMostFrame, and values inside the range are left as they are.
		const s32 limited = value < 0 ? -SettingsMostFrame : SettingsMostFrame;
		std::snprintf(text, sizeof(text), "setting %s %d lies beyond frame %d; using %d", field.Key,
			static_cast<int>(value), static_cast<int>(limited), static_cast<int>(limited));
		problems.push_back(text);
		value = limited;
	}
}

std::string unusableSettingsProblem(const std::string& path, const std::string& reason)
{
	// The result is meant to be followed by settingsKeptAside or settingsNotKeptAside, whose texts
	// begin with a comma to continue the sentence.
	return "settings file " + path + " unusable: " + reason + "; the defaults are used";
}

std::string settingsKeptAside(const std::string& aside)
{
	return ", the file is kept as " + aside;
}

std::string settingsNotKeptAside(const std::string& reason)
{
	return ", and it cannot be kept aside: " + reason;
}

} // namespace irr
