/*
 * A command-line inspector for exported game files. runInspect parses the options, then reads each
 * path with readModelFile, skipping non-game files and listing export logs. It prints a summary
 * line per file unless JSON output is chosen. Files that were read are cross-checked against each
 * other and grouped by base name into model summaries. Read and cross-check errors go to the error
 * stream after the output and set the exit status.
 */
#include "inspect/Inspect.h"

#include "reader/MeteorNames.h"
#include "reader/MeteorReader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace irr
{
namespace inspect
{

namespace
{

using reader::SModelFile;
using reader::SReadMessage;

const char* const Usage =
	"usage: halvex-inspect [--verbose] [--json] FILE...\n"
	"Reads exported Meteor and Zenthra files (.amb .skc .bnc .gmc .ant .gmb .des;\n"
	"an export log .log is listed and passed over, any other file is skipped),\n"
	"prints one summary line per file, checks the files of one base name\n"
	"against each other and sums up each character or model: its bones, frames\n"
	"and textures, and whether the textures lie beside it. Every file given is\n"
	"checked, also after one that fails. Exit status: 0 all read, 1 a file\n"
	"breaks its layout or disagrees with another, 2 usage error.\n"
	"  --verbose  also the skeleton tree with Meteor indices and the frame range\n"
	"  --json     one JSON document on standard output, for scripts\n";

std::string jsonString(const std::string& text)
{
	std::string out("\"");
	for (char c : text)
	{
		const unsigned char u = static_cast<unsigned char>(c);
		if (c == '"' || c == '\\')
			(out += '\\') += c;
		else if (u < 0x20)
		{
			char hex[8];
			std::snprintf(hex, sizeof(hex), "\\u%04X", u);
			out += hex;
		}
		else
			out += c;
	}
	return out + "\"";
}

std::string jsonMessage(const SReadMessage& m)
{
	return "{\"file\": " + jsonString(m.File) + ", \"place\": " + jsonString(m.Place) + ", \"rule\": "
		+ jsonString(m.Rule) + "}";
}

// Nine significant digits are enough to round-trip any float; 0.1f prints as 0.100000001.
std::string number(float value)
{
	char text[32];
	std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(value));
	return text;
}

// A pointer to a member lets one table drive both the text and the JSON summaries.
struct SCountField
{
	const char* Name;
	std::int64_t reader::SFileCounts::*Member;
};

// The order here is the order in which counts are printed. A negative count means the file's kind
// has no such count, and it is left out.
const SCountField CountFields[] =
{
	{ "objects", &reader::SFileCounts::Objects },
	{ "vertices", &reader::SFileCounts::Vertices },
	{ "faces", &reader::SFileCounts::Faces },
	{ "bones", &reader::SFileCounts::Bones },
	{ "dummies", &reader::SFileCounts::Dummies },
	{ "frames", &reader::SFileCounts::Frames },
	{ "materials", &reader::SFileCounts::Materials },
	{ "textures", &reader::SFileCounts::Textures },
};

// A scene description's objects as the game's weapon loader sees them;
// empty for the single merged object.
std::vector<std::string> weaponLines(const SModelFile& file)
{
	std::vector<std::string> lines;
	const reader::SSceneDescription& des = file.Description;
	// Only scene descriptions with more than one scene object, or with any dummy, get a weapon
	// line.
	if (file.Kind != reader::EFK_SCENE_DESCRIPTION || (des.SceneObjects <= 1 && des.DummyObjects == 0))
		return lines;
	const reader::SWeaponParts parts = reader::weaponParts(des);
	std::string boxes, trail;
	for (const std::string& b : parts.HitBoxes)
		boxes += (boxes.empty() ? "" : ", ") + b;
	if (parts.RightTrail)
		trail = "d_wpnRS d_wpnRE";
	if (parts.LeftTrail)
		trail += (trail.empty() ? "" : ", ") + std::string("d_wpnLS d_wpnLE");
	lines.push_back("hit box: " + (boxes.empty() ? std::string("none") : boxes) + "; trail: "
		+ (trail.empty() ? std::string("none") : trail));
	if (parts.WeaponDummies && parts.HitBoxes.empty())
		lines.push_back("warning: weapon dummies (d_wpn...) but no hit box: the game's weapon does no damage");
	return lines;
}

std::string summaryLine(const SModelFile& file)
{
	// For example "out/hero.skc: <kind>, 40 bones, 3 dummies", where only the non-negative counts
	// appear.
	std::string line = file.Path + ": " + reader::kindName(file.Kind);
	const reader::SFileCounts counts = reader::countsOf(file);
	for (const SCountField& f : CountFields)
		if (counts.*f.Member >= 0)
			line += ", " + std::to_string(counts.*f.Member) + " " + f.Name;
	return line;
}

std::string meteorLabel(std::int32_t index)
{
	// Index 5 gives "[5]"; any negative index gives "[-]".
	return index >= 0 ? "[" + std::to_string(index) + "]" : "[-]";
}

// Levels of the tree shown by indentation; deeper blocks are indented as
// the last of them and name their depth, so that a long chain prints a line
// of bounded length per bone.
const int MaxIndent = 32;

// The skeleton as a tree, roots and children in file order. A long chain is
// walked with a stack of its own, not this program's.
void printTree(const reader::SSkeleton& skeleton, std::ostream& out)
{
	// Roots and each child list are filled in index order, which keeps the file order.
	const std::size_t n = skeleton.Bones.size();
	std::vector<std::int32_t> parents(n);
	std::vector<std::vector<std::size_t> > children(n);
	std::vector<std::size_t> roots;
	for (std::size_t i = 0; i < n; ++i)
	{
		// Negative for a root; -2 marks a parent named in the file but not present in it.
		parents[i] = reader::parentOf(skeleton, i);
		if (parents[i] < 0)
			roots.push_back(i);
		else
			children[static_cast<std::size_t>(parents[i])].push_back(i);
	}
	// Blocks still to print with their depth, the next on top.
	std::vector<std::pair<std::size_t, int> > stack;
	// Roots are pushed in reverse so that the first root is on top and prints first.
	for (std::size_t r = roots.size(); r-- > 0;)
		stack.emplace_back(roots[r], 0);
	while (!stack.empty())
	{
		const std::size_t i = stack.back().first;
		const int depth = stack.back().second;
		stack.pop_back();
		const std::int32_t p = parents[i];
		const reader::SSkeletonBone& b = skeleton.Bones[i];
		// Indentation stops at MaxIndent levels, so a bone at depth 40 gets 4 + 64 spaces and the
		// note "(depth 40)".
		out << "    " << std::string(static_cast<std::size_t>(std::min(depth, MaxIndent)) * 2, ' ')
			<< meteorLabel(b.MeteorIndex) << ' ' << b.Name;
		if (depth > MaxIndent)
			out << " (depth " << depth << ')';
		if (b.Dummy)
			out << " (dummy)";
		if (p < 0)
			out << " (parent " << (b.Parent.empty() ? "none" : b.Parent) << (p == -2 ? ", not in the file" : "") << ')';
		else if (b.Parent != skeleton.Bones[static_cast<std::size_t>(p)].Name)
			out << " (parent " << b.Parent << ')';
		out << '\n';
		// Children are pushed in reverse, which prints them in file order directly after their
		// parent.
		for (std::size_t c = children[i].size(); c-- > 0;)
			stack.emplace_back(children[i][c], depth + 1);
	}
}

void printDetails(const SModelFile& file, std::ostream& out)
{
	if (file.Kind == reader::EFK_SKELETON)
	{
		out << "  skeleton tree (Meteor index, name):\n";
		printTree(file.Skeleton, out);
	}
	else if (file.Kind == reader::EFK_ANIMATION)
	{
		const reader::SAnimation& a = file.Animation;
		if (a.Frames.empty())
			out << "  no frames\n";
		else
			out << "  frames " << a.Frames.front().Number << " to " << a.Frames.back().Number << ", records of "
				<< a.RecordSize << " bytes\n";
	}
	else if (file.Kind == reader::EFK_TEXT_GEOMETRY || file.Kind == reader::EFK_BINARY_GEOMETRY)
	{
		for (const reader::SGeometryObject& o : file.Geometry.Objects)
			out << "  object " << o.Name << ": " << o.Vertices.size() << " vertices, " << o.Faces.size() << " faces\n";
		for (const reader::SGeometryDummy& d : file.Geometry.Dummies)
			out << "  dummy " << d.Name << '\n';
	}
	else if (file.Kind == reader::EFK_SCENE_DESCRIPTION)
		for (const reader::SDescribedObject& o : file.Description.Objects)
		{
			out << "  " << (o.Dummy ? "dummy " : "object ") << o.Name << " at " << o.Position[0] << ' '
				<< o.Position[1] << ' ' << o.Position[2] << '\n';
			for (const std::string& line : o.Custom)
				out << "    " << line << '\n';
		}
}

std::string jsonFile(const SModelFile& file, bool verbose)
{
	// Uses the same count table as summaryLine. Hit boxes and trails appear for every scene
	// description, while the skeleton, the objects and the frame range appear only with verbose.
	std::string json = "{\"path\": " + jsonString(file.Path) + ", \"kind\": " + jsonString(reader::kindName(file.Kind));
	const reader::SFileCounts counts = reader::countsOf(file);
	for (const SCountField& f : CountFields)
		if (counts.*f.Member >= 0)
			json += ", \"" + std::string(f.Name) + "\": " + std::to_string(counts.*f.Member);
	if (verbose && file.Kind == reader::EFK_SKELETON)
	{
		json += ", \"skeleton\": [";
		for (std::size_t i = 0; i < file.Skeleton.Bones.size(); ++i)
		{
			const reader::SSkeletonBone& b = file.Skeleton.Bones[i];
			// parentBlock is parentOf's raw result, so it is negative for roots and -2 for a
			// parent that is not in the file.
			const std::int32_t p = reader::parentOf(file.Skeleton, i);
			json += std::string(i ? ", " : "") + "{\"name\": " + jsonString(b.Name) + ", \"meteorIndex\": "
				+ std::to_string(b.MeteorIndex) + ", \"dummy\": " + (b.Dummy ? "true" : "false") + ", \"parent\": "
				+ jsonString(b.Parent) + ", \"parentBlock\": " + std::to_string(p) + "}";
		}
		json += "]";
	}
	if (file.Kind == reader::EFK_SCENE_DESCRIPTION)
	{
		const reader::SWeaponParts parts = reader::weaponParts(file.Description);
		json += ", \"hitBoxes\": [";
		for (std::size_t i = 0; i < parts.HitBoxes.size(); ++i)
			json += (i ? ", " : "") + jsonString(parts.HitBoxes[i]);
		json += std::string("], \"rightTrail\": ") + (parts.RightTrail ? "true" : "false") + ", \"leftTrail\": "
			+ (parts.LeftTrail ? "true" : "false");
		if (verbose)
		{
			json += ", \"objects\": [";
			for (std::size_t i = 0; i < file.Description.Objects.size(); ++i)
			{
				const reader::SDescribedObject& o = file.Description.Objects[i];
				json += std::string(i ? ", " : "") + "{\"name\": " + jsonString(o.Name) + ", \"dummy\": "
					+ (o.Dummy ? "true" : "false") + ", \"position\": [" + number(o.Position[0]) + ", "
					+ number(o.Position[1]) + ", " + number(o.Position[2]) + "], \"custom\": [";
				for (std::size_t k = 0; k < o.Custom.size(); ++k)
					json += (k ? ", " : "") + jsonString(o.Custom[k]);
				json += "]}";
			}
			json += "]";
		}
	}
	if (verbose && file.Kind == reader::EFK_ANIMATION && !file.Animation.Frames.empty())
		json += ", \"firstFrame\": " + std::to_string(file.Animation.Frames.front().Number) + ", \"lastFrame\": "
			+ std::to_string(file.Animation.Frames.back().Number);
	json += ", \"warnings\": [";
	for (std::size_t i = 0; i < file.Warnings.size(); ++i)
		json += (i ? ", " : "") + jsonMessage(file.Warnings[i]);
	return json + "]}";
}

// One character or model: the files of one base name (the path up to the
// extension), summed up.
struct SModelSummary
{
	// The path without its extension, so "out/hero.skc" and "out/hero.ant" share "out/hero".
	std::string Base;
	bool Character = false;                 // a skin, skeleton or animation among them
	// -1 means no file of the group gave the number: summaryText leaves it out and summaryJson
	// prints -1.
	std::int64_t Bones = -1, Frames = -1, Objects = -1;
	std::vector<std::pair<std::string, bool>> Textures; // name, beside the files
};

std::vector<SModelSummary> summarise(const std::vector<const SModelFile*>& files)
{
	// The map sorts by base, so order keeps the bases in the order their first file was given.
	std::map<std::string, SModelSummary> byBase;
	std::vector<std::string> order;
	for (const SModelFile* file : files)
	{
		const std::filesystem::path path(file->Path);
		const std::string base = (path.parent_path() / path.stem()).string();
		if (!byBase.count(base))
			order.push_back(base);
		SModelSummary& s = byBase[base];
		s.Base = base;
		const reader::SFileCounts counts = reader::countsOf(*file);
		std::vector<std::string> textures;
		switch (file->Kind)
		{
		case reader::EFK_SKIN:
			s.Character = true;
			for (const reader::SSkinMaterial& m : file->Skin.Materials)
				textures.push_back(m.Texture);
			break;
		case reader::EFK_SKELETON:
			s.Character = true;
			// A negative dummy count means the file has none to count, so it adds 0. A skeleton
			// sets the bone count whatever came before it.
			s.Bones = counts.Bones + std::max<std::int64_t>(counts.Dummies, 0);
			break;
		case reader::EFK_ANIMATION:
			s.Character = true;
			s.Frames = counts.Frames;
			// An animation fills in the bone count only when no skeleton has set it yet.
			if (s.Bones < 0)
				s.Bones = counts.Bones + std::max<std::int64_t>(counts.Dummies, 0);
			break;
		case reader::EFK_TEXT_GEOMETRY:
		case reader::EFK_BINARY_GEOMETRY:
			s.Objects = counts.Objects;
			textures = file->Geometry.Textures;
			break;
		default:
			break;
		}
		for (const std::string& t : textures)
		{
			// "null.jpg" is what the files name for a material without an image.
			if (t.empty() || t == "NULL" || t == "null.jpg")
				continue;
			// A texture named by several files of the group is listed once, at its first mention.
			bool known = false;
			for (const auto& k : s.Textures)
				known = known || k.first == t;
			std::error_code ec;
			// The texture is looked for in the model file's own directory; a filesystem error sets
			// ec and counts as missing.
			if (!known)
				s.Textures.push_back({t, std::filesystem::is_regular_file(path.parent_path() / t, ec)});
		}
	}
	std::vector<SModelSummary> out;
	for (const std::string& base : order)
		out.push_back(byBase[base]);
	return out;
}

std::string summaryText(const SModelSummary& s)
{
	// For example "character out/hero: 40 bones, 120 frames, textures: hero.png (beside it)".
	std::string line = std::string(s.Character ? "character " : "model ") + s.Base + ":";
	std::string parts;
	if (s.Bones >= 0)
		parts += " " + std::to_string(s.Bones) + " bones,";
	if (s.Frames >= 0)
		parts += " " + std::to_string(s.Frames) + " frames,";
	if (s.Objects >= 0)
		parts += " " + std::to_string(s.Objects) + " objects,";
	parts += " textures:";
	if (s.Textures.empty())
		parts += " none";
	for (size_t i = 0; i < s.Textures.size(); ++i)
		parts += std::string(i ? ", " : " ") + s.Textures[i].first
			+ (s.Textures[i].second ? " (beside it)" : " (MISSING beside it)");
	return line + parts;
}

std::string summaryJson(const SModelSummary& s)
{
	// Counts nobody gave are written as -1, not left out.
	std::string json = "{\"base\": " + jsonString(s.Base) + ", \"kind\": \"" + (s.Character ? "character" : "model")
		+ "\", \"bones\": " + std::to_string(s.Bones) + ", \"frames\": " + std::to_string(s.Frames)
		+ ", \"objects\": " + std::to_string(s.Objects) + ", \"textures\": [";
	for (size_t i = 0; i < s.Textures.size(); ++i)
		json += std::string(i ? ", " : "") + "{\"name\": " + jsonString(s.Textures[i].first) + ", \"beside\": "
			+ (s.Textures[i].second ? "true" : "false") + "}";
	return json + "]}";
}

} // namespace

int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
	bool verbose = false, json = false;
	std::vector<std::string> paths;
	for (const std::string& a : args)
	{
		// Options may stand anywhere among the paths; a lone "-" is taken as a path because of the
		// size check below.
		if (a == "--verbose" || a == "-v")
			verbose = true;
		else if (a == "--json")
			json = true;
		else if (a == "--help" || a == "-h")
		{
			// Help ends the run at once with status 0, even when paths or other options follow.
			out << Usage;
			return 0;
		}
		else if (a.size() > 1 && a[0] == '-')
		{
			err << "halvex-inspect: unknown option " << a << '\n' << Usage;
			return 2;
		}
		else
			paths.push_back(a);
	}
	if (paths.empty())
	{
		err << Usage;
		return 2;
	}

	std::vector<std::unique_ptr<SModelFile> > files;
	std::vector<SReadMessage> errors, warnings;
	std::vector<std::string> logs, skipped;
	for (const std::string& path : paths)
	{
		// What an export folder holds besides the game's files (its preview
		// picture, the textures) is skipped, with one note for all.
		std::error_code ec;
		// Only an existing file of unknown kind is skipped. A missing path goes on to
		// readModelFile and is reported there as an error.
		if (reader::kindOfFile(path, nullptr, 0) == reader::EFK_UNKNOWN
			&& !(path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0)
			&& std::filesystem::exists(path, ec))
		{
			skipped.push_back(path);
			continue;
		}
		// The export log lies beside the files ("out/hero.*"); it has no
		// layout to check.
		if (path.size() > 4 && path.compare(path.size() - 4, 4, ".log") == 0)
		{
			logs.push_back(path);
			if (!json)
				out << path << ": export log, not checked\n";
			continue;
		}
		std::unique_ptr<SModelFile> file(new SModelFile);
		SReadMessage error;
		if (!reader::readModelFile(path, *file, error))
		{
			// The others are still checked; a broken file takes no part in
			// the checks between files.
			errors.push_back(error);
			continue;
		}
		if (!json)
		{
			out << summaryLine(*file) << '\n';
			for (const std::string& line : weaponLines(*file))
				out << "  " << line << '\n';
			for (const SReadMessage& w : file->Warnings)
				out << "  warning: " << w.text() << '\n';
			if (verbose)
				printDetails(*file, out);
		}
		files.push_back(std::move(file));
	}
	std::vector<const SModelFile*> read;
	for (const std::unique_ptr<SModelFile>& f : files)
		read.push_back(f.get());
	// Cross checks see only the files that were read, and add to the same error and warning lists.
	reader::crossCheck(read, errors, warnings);
	const std::vector<SModelSummary> summaries = summarise(read);

	if (json)
	{
		out << "{\"files\": [";
		for (std::size_t i = 0; i < files.size(); ++i)
			out << (i ? ",\n  " : "\n  ") << jsonFile(*files[i], verbose);
		// Logs follow the files in JSON, and the separator depends on whether any file came before
		// them.
		for (std::size_t i = 0; i < logs.size(); ++i)
			out << (i || !files.empty() ? ",\n  " : "\n  ") << "{\"path\": " << jsonString(logs[i])
				<< ", \"kind\": \"export log\"}";
		out << "],\n \"models\": [";
		for (std::size_t i = 0; i < summaries.size(); ++i)
			out << (i ? ",\n  " : "\n  ") << summaryJson(summaries[i]);
		out << "],\n \"skipped\": [";
		for (std::size_t i = 0; i < skipped.size(); ++i)
			out << (i ? ", " : "") << jsonString(skipped[i]);
		out << "],\n \"crossWarnings\": [";
		for (std::size_t i = 0; i < warnings.size(); ++i)
			out << (i ? ", " : "") << jsonMessage(warnings[i]);
		out << "],\n \"errors\": [";
		for (std::size_t i = 0; i < errors.size(); ++i)
			out << (i ? ", " : "") << jsonMessage(errors[i]);
		// ok is false for read errors and for cross-check errors alike.
		out << "],\n \"ok\": " << (errors.empty() ? "true" : "false") << "}\n";
	}
	else
	{
		for (const SReadMessage& w : warnings)
			out << "warning: " << w.text() << '\n';
		for (const SModelSummary& summary : summaries)
			out << summaryText(summary) << '\n';
		if (!skipped.empty())
		{
			out << "skipped, not game files:";
			for (std::size_t i = 0; i < skipped.size(); ++i)
				out << (i ? ", " : " ") << skipped[i];
			out << '\n';
		}
	}
	// Errors go to the error stream in both modes, after all normal output.
	for (const SReadMessage& e : errors)
		err << "halvex-inspect: " << e.text() << '\n';
	// Status 2 is returned only by the usage checks above; here any read or cross-check error
	// gives 1.
	return errors.empty() ? 0 : 1;
}

} // namespace inspect
} // namespace irr
