/*
 * Turns export results into three forms: a JSON report for a whole batch, text for people (a file
 * list, a summary line, an aligned table), and a line-based report that parseReport reads back
 * into an SExportResult. Figures are written with a decimal point whatever the locale. In the
 * line-based form, free text is escaped so that each value stays on one line. formatReport and
 * parseReport must agree on keys and field order, and "seconds" must stay last, since a parsed
 * report counts as complete only once that line has been read.
 */
#include "host/ExportReport.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace halvex
{

namespace
{

// Seconds with a point and two decimals, whatever the locale.
std::string seconds(double value)
{
	// Rounds to hundredths: 1.234 gives 123, written "1.23"; 1.995 gives 200, written "2.00".
	const long long centis = static_cast<long long>(value * 100.0 + 0.5);
	char text[32];
	std::snprintf(text, sizeof text, "%lld.%02lld", centis / 100, centis % 100);
	return text;
}

// Line-based reports keep every value on one line, byte for byte: line
// breaks and backslashes are escaped.
std::string oneLine(const std::string& text)
{
	std::string out;
	for (const char c : text)
		if (c == '\\')
			out += "\\\\";
		else if (c == '\n')
			out += "\\n";
		else if (c == '\r')
			out += "\\r";
		else
			out += c;
	return out;
}

std::string fromOneLine(const std::string& text)
{
	std::string out;
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] != '\\' || i + 1 == text.size())
		{
			out += text[i];
			continue;
		}
		const char next = text[++i];
		// A backslash before any other character yields that character, so "\\\\" reads back as
		// one backslash; a lone backslash at the end is kept as it is.
		out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
	}
	return out;
}

// A path as a terminal shows it unmistakably: as it is, or quoted with C
// escapes when it holds a control character or a quote.
std::string shownPath(const std::string& path)
{
	// Quoted only when needed; a plain backslash alone does not cause quoting, but it is escaped
	// once the path is quoted. For example, a tab in "a<TAB>b" gives "\"a\\tb\"".
	if (std::none_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20
			|| c == 0x7f || c == '"'; }))
		return path;
	std::string out = "\"";
	for (const char ch : path)
	{
		const unsigned char c = static_cast<unsigned char>(ch);
		if (c == '"' || c == '\\')
			(out += '\\') += ch;
		else if (c == '\n')
			out += "\\n";
		else if (c == '\r')
			out += "\\r";
		else if (c == '\t')
			out += "\\t";
		else if (c < 0x20 || c == 0x7f)
		{
			char escaped[8];
			// Other control bytes become two hex digits, so byte 0x1b is shown as \x1b.
			std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
			out += escaped;
		}
		else
			out += ch;
	}
	return out + "\"";
}

// A number with a point and `decimals` places, whatever the locale; null
// for what JSON has no number for.
std::string number(double value, int decimals)
{
	if (!std::isfinite(value))
		return "null";
	char text[64];
	std::snprintf(text, sizeof text, "%.*f", decimals, value);
	for (char* c = text; *c; ++c)
		if (*c == ',')
			*c = '.';
	return text;
}

// The value of such a number, whatever the locale.
double pointValue(const std::string& text)
{
	std::istringstream in(text);
	// The classic locale reads the point whatever the global locale is; text that does not parse
	// leaves 0.
	in.imbue(std::locale::classic());
	double value = 0;
	in >> value;
	return value;
}

} // namespace

const char* statusName(int exit)
{
	switch (exit)
	{
	case ExitExported: return "exported";
	case ExitFailed: return "failed";
	case ExitUsage: return "usage";
	case ExitCancelled: return "cancelled";
	// Any exit code not named here is reported as failed.
	default: return "failed";
	}
}

namespace
{

std::string layoutJson(const SObjectLayout& l)
{
	return "{\"objects\": " + jsonList(l.Objects) + ", \"dummies\": " + jsonList(l.Dummies)
		+ ", \"hitBoxes\": " + jsonList(l.HitBoxes) + ", \"rightTrail\": " + (l.RightTrail ? "true" : "false")
		+ ", \"leftTrail\": " + (l.LeftTrail ? "true" : "false") + ", \"weapon\": "
		+ (l.WeaponDummies ? "true" : "false") + "}";
}

} // namespace

std::string jsonReport(const std::vector<SExportResult>& results, int exit)
{
	std::string out = "{\n  \"exports\": [";
	for (size_t i = 0; i < results.size(); ++i)
	{
		const SExportResult& r = results[i];
		// A comma goes before every entry but the first.
		out += std::string(i ? "," : "") + "\n    {\n";
		out += "      \"scene\": " + jsonString(r.Scene) + ",\n";
		out += "      \"output\": " + jsonString(r.Output) + ",\n";
		out += "      \"format\": " + (r.Format.empty() ? std::string("null") : jsonString(r.Format)) + ",\n";
		out += "      \"status\": " + jsonString(statusName(r.Exit)) + ",\n";
		out += "      \"exit\": " + std::to_string(r.Exit) + ",\n";
		out += "      \"reason\": " + (r.Reason.empty() ? std::string("null") : jsonString(r.Reason)) + ",\n";
		out += "      \"files\": [";
		for (size_t f = 0; f < r.Files.size(); ++f)
			out += std::string(f ? ", " : "") + "{\"path\": " + jsonString(r.Files[f].Path)
				+ ", \"bytes\": " + std::to_string(r.Files[f].Bytes) + "}";
		out += "],\n      \"warnings\": [";
		for (size_t w = 0; w < r.Warnings.size(); ++w)
			out += std::string(w ? ", " : "") + jsonString(r.Warnings[w]);
		out += "],\n";
		if (r.Layout)
			out += "      \"objects\": " + layoutJson(*r.Layout) + ",\n";
		out += "      \"log\": " + (r.Log.empty() ? std::string("null") : jsonString(r.Log)) + ",\n";
		// The summary appears only for exported results. Within it, height is null when
		// ModelHeight is negative, and bones is null when BonesMapped is negative.
		if (r.Exit != ExitExported)
			out += "      \"summary\": null,\n";
		else
			out += "      \"summary\": {\"coord\": " + (r.Coord.empty() ? std::string("null") : jsonString(r.Coord))
				+ ", \"scale\": " + number(r.Scale, 6) + ", \"height\": " + (r.ModelHeight >= 0 ? number(r.ModelHeight, 4) : "null")
				+ ", \"bones\": " + (r.BonesMapped >= 0 ? "{\"mapped\": " + std::to_string(r.BonesMapped) + ", \"made\": "
					+ std::to_string(r.BonesMade) + ", \"removed\": " + std::to_string(r.BonesRemoved) + "}" : std::string("null"))
				+ ", \"textures\": " + std::to_string(r.Textures) + "},\n";
		if (r.MotionChecked)
			out += "      \"motion\": {\"largest_difference\": " + number(r.MotionWorst, 6) + ", \"share_of_height\": "
				+ number(r.MotionShare, 8) + ", \"frame\": " + std::to_string(r.MotionFrame) + "},\n";
		else
			out += "      \"motion\": null,\n";
		// Size is written only with a positive Height.
		if (r.Height > 0)
			out += "      \"size\": {\"scale\": " + number(r.Scale, 6) + ", \"height\": " + number(r.Height, 4)
				+ "},\n";
		out += "      \"seconds\": " + seconds(r.Seconds) + "\n    }";
	}
	// With no results the list closes on its own line as "[]".
	out += std::string(results.empty() ? "" : "\n  ") + "],\n  \"exit\": " + std::to_string(exit) + "\n}\n";
	return out;
}

std::string fileList(const SExportResult& result)
{
	std::string out;
	for (const SWrittenFile& file : result.Files)
		out += shownPath(file.Path) + " (" + std::to_string(file.Bytes) + " bytes)\n";
	return out;
}

std::string summaryLine(const SExportResult& r)
{
	// Figures with a point, whatever the locale.
	const auto figure = [](const char* format, double value) {
		char text[64];
		std::snprintf(text, sizeof text, format, value);
		std::string out = text;
		// For example, "%.6g" of 1.5 under a comma locale gives "1,5", which becomes "1.5".
		std::replace(out.begin(), out.end(), ',', '.');
		return out;
	};
	std::string line = r.Format.empty() ? std::string("export") : r.Format;
	if (!r.Coord.empty())
		line += ", " + r.Coord + " axes";
	line += ", scale " + figure("%.6g", r.Scale);
	if (r.ModelHeight >= 0)
		line += ", height " + figure("%.4g", r.ModelHeight) + " game units";
	// Bone counts are shown only for the skin format.
	if (r.BonesMapped >= 0 && r.Format == "skin")
		line += ", bones " + std::to_string(r.BonesMapped) + " mapped/" + std::to_string(r.BonesMade) + " made/"
			+ std::to_string(r.BonesRemoved) + " removed";
	line += ", " + std::to_string(r.Textures) + (r.Textures == 1 ? " texture" : " textures") + " written";
	if (r.MotionChecked)
		line += ", motion check " + figure("%.2g", r.MotionShare) + " of the height";
	return line;
}

std::string summaryTable(const std::vector<SExportResult>& results)
{
	std::vector<std::vector<std::string>> rows = {{"file", "format", "status", "seconds", "warnings"}};
	for (const SExportResult& r : results)
		rows.push_back({r.Output, r.Format.empty() ? "-" : r.Format, statusName(r.Exit), seconds(r.Seconds),
			std::to_string(r.Warnings.size())});
	// Each column is as wide as its longest cell, header included.
	std::vector<size_t> width(rows[0].size(), 0);
	for (const auto& row : rows)
		for (size_t c = 0; c < row.size(); ++c)
			width[c] = std::max(width[c], row[c].size());
	std::string out;
	for (const auto& row : rows)
	{
		std::string line;
		for (size_t c = 0; c < row.size(); ++c)
		{
			// Numbers are right-aligned, text left-aligned.
			const std::string pad(width[c] - row[c].size(), ' ');
			// Columns from index 3 on (seconds and warnings) are right-aligned; trailing spaces
			// are then trimmed from each line.
			line += (c ? "  " : "") + (c >= 3 ? pad + row[c] : row[c] + pad);
		}
		while (!line.empty() && line.back() == ' ')
			line.pop_back();
		out += line + "\n";
	}
	return out;
}

std::string formatReport(const SExportResult& r)
{
	// The version line that parseReport requires first.
	std::string out = "halvex-report 1\n";
	out += "scene " + oneLine(r.Scene) + "\n";
	out += "output " + oneLine(r.Output) + "\n";
	// Format, and Coord in the summary line, are written without escaping.
	out += "format " + r.Format + "\n";
	out += "exit " + std::to_string(r.Exit) + "\n";
	out += "reason " + oneLine(r.Reason) + "\n";
	for (const SWrittenFile& f : r.Files)
		out += "file " + std::to_string(f.Bytes) + " " + oneLine(f.Path) + "\n";
	for (const std::string& w : r.Warnings)
		out += "warning " + oneLine(w) + "\n";
	out += "log " + oneLine(r.Log) + "\n";
	if (r.MotionChecked)
		out += "motion " + number(r.MotionWorst, 6) + " " + number(r.MotionShare, 8) + " " + std::to_string(r.MotionFrame) + "\n";
	if (r.Height > 0)
		out += "size " + number(r.Scale, 6) + " " + number(r.Height, 4) + "\n";
	if (r.Layout)
	{
		for (const std::string& o : r.Layout->Objects)
			out += "layout-object " + oneLine(o) + "\n";
		for (const std::string& d : r.Layout->Dummies)
			out += "layout-dummy " + oneLine(d) + "\n";
		for (const std::string& b : r.Layout->HitBoxes)
			out += "layout-hitbox " + oneLine(b) + "\n";
		out += std::string("layout-trail ") + (r.Layout->RightTrail ? "1" : "0") + (r.Layout->LeftTrail ? "1" : "0")
			+ (r.Layout->WeaponDummies ? "1" : "0") + "\n";
	}
	// Always written, even for failed exports. parseReport reads the fields in this order: scale,
	// height, three bone counts, textures, coord. Coord is last, so when it is empty the line
	// simply ends.
	out += "summary " + number(r.Scale, 9) + " " + number(r.ModelHeight, 6) + " " + std::to_string(r.BonesMapped) + " "
		+ std::to_string(r.BonesMade) + " " + std::to_string(r.BonesRemoved) + " " + std::to_string(r.Textures) + " "
		+ r.Coord + "\n";
	// Must remain the last line; it is what marks the report as complete.
	out += "seconds " + seconds(r.Seconds) + "\n";
	return out;
}

bool parseReport(const std::string& text, SExportResult& r)
{
	std::istringstream in(text);
	std::string line;
	// Any other first line rejects the whole text.
	if (!std::getline(in, line) || line != "halvex-report 1")
		return false;
	bool ended = false;
	while (std::getline(in, line))
	{
		const size_t space = line.find(' ');
		const std::string key = line.substr(0, space);
		// The key runs up to the first space; a line with no space gets an empty value.
		const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
		if (key == "scene")
			r.Scene = fromOneLine(value);
		else if (key == "output")
			r.Output = fromOneLine(value);
		else if (key == "format")
			r.Format = value;
		else if (key == "exit")
			r.Exit = std::atoi(value.c_str());
		else if (key == "reason")
			r.Reason = fromOneLine(value);
		else if (key == "file")
		{
			const size_t gap = value.find(' ');
			if (gap == std::string::npos)
				return false;
			// The byte count comes before the first space and the path after it, so spaces inside
			// the path survive.
			r.Files.push_back({fromOneLine(value.substr(gap + 1)), std::strtoull(value.c_str(), nullptr, 10)});
		}
		else if (key == "warning")
			r.Warnings.push_back(fromOneLine(value));
		else if (key == "log")
			r.Log = fromOneLine(value);
		else if (key == "summary")
		{
			std::istringstream figures(value);
			std::string scale, height;
			figures >> scale >> height >> r.BonesMapped >> r.BonesMade >> r.BonesRemoved >> r.Textures >> r.Coord;
			r.Scale = pointValue(scale);
			r.ModelHeight = height == "null" ? -1 : pointValue(height);
		}
		else if (key == "motion")
		{
			std::istringstream figures(value);
			std::string worst, share;
			figures >> worst >> share >> r.MotionFrame;
			// A motion line alone is what sets MotionChecked.
			r.MotionChecked = true;
			r.MotionWorst = pointValue(worst);
			r.MotionShare = pointValue(share);
		}
		else if (key == "size")
		{
			std::istringstream figures(value);
			std::string scale, height;
			figures >> scale >> height;
			// formatReport writes this line before the summary line, which sets Scale again from
			// the same value with nine decimals, so the summary's figure is the one kept.
			r.Scale = pointValue(scale);
			r.Height = pointValue(height);
		}
		else if (key.compare(0, 7, "layout-") == 0)
		{
			// Any layout- key creates the layout, even when no object, dummy or hitbox line comes.
			if (!r.Layout)
				r.Layout = SObjectLayout();
			if (key == "layout-object")
				r.Layout->Objects.push_back(fromOneLine(value));
			else if (key == "layout-dummy")
				r.Layout->Dummies.push_back(fromOneLine(value));
			else if (key == "layout-hitbox")
				r.Layout->HitBoxes.push_back(fromOneLine(value));
			else if (key == "layout-trail" && value.size() == 3)
			{
				r.Layout->RightTrail = value[0] == '1';
				r.Layout->LeftTrail = value[1] == '1';
				r.Layout->WeaponDummies = value[2] == '1';
			}
		}
		else if (key == "seconds")
		{
			// Written with a point; read without the locale's help.
			const size_t point = value.find('.');
			// The integer part plus the digits after the point over 100, matching the two decimals
			// that seconds() writes: "12.05" gives 12 + 5/100.
			r.Seconds = std::atof(value.substr(0, point).c_str())
				+ (point == std::string::npos ? 0.0 : std::atof(value.substr(point + 1).c_str()) / 100.0);
			ended = true;
		}
	}
	// True only when the seconds line was read; unknown keys are passed over.
	return ended;
}

} // namespace halvex
