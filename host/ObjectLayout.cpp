/*
 * Builds an object layout (the object names, the dummies, the hit boxes and the weapon trails)
 * from a live scene or by reading back the file an export wrote, and turns it into listing lines.
 * Both builders fill the same SObjectLayout the same way, and each calls findTrails last, because
 * the trail flags depend on the full list of dummies.
 */
#include "host/ObjectLayout.h"

#include "io/Utf8.h"
#include "reader/MeteorReader.h"

#include <functional>

namespace halvex
{

namespace
{

// The name as the files carry it: blanks made underscores.
std::string fileName(const std::wstring& name)
{
	// Blanks are replaced after the UTF-8 conversion, and only the ASCII space: tabs and other
	// whitespace are kept as they are.
	std::string out = irr::toUtf8(name);
	for (char& c : out)
		if (c == ' ')
			c = '_';
	return out;
}

void addWeaponDummy(SObjectLayout& layout, const std::string& name)
{
	layout.Dummies.push_back(name);
	// The flag only ever goes from false to true, so a single "d_wpn..." name anywhere marks the
	// whole layout as a weapon.
	layout.WeaponDummies = layout.WeaponDummies || name.compare(0, 5, "d_wpn") == 0;
}

void findTrails(SObjectLayout& layout)
{
	auto has = [&layout](const char* name) {
		for (const std::string& d : layout.Dummies)
			if (d == name)
				return true;
		return false;
	};
	// A trail needs both of its ends: a layout with only d_wpnRS has no right trail.
	layout.RightTrail = has("d_wpnRS") && has("d_wpnRE");
	layout.LeftTrail = has("d_wpnLS") && has("d_wpnLE");
}

std::string joined(const std::vector<std::string>& items, const char* separator)
{
	std::string out;
	for (size_t i = 0; i < items.size(); ++i)
		out += (i ? separator : "") + items[i];
	return out;
}

} // namespace

SObjectLayout sceneObjectLayout(const maxsub::Scene& scene)
{
	SObjectLayout layout;
	std::function<void(const maxsub::Node&)> walk = [&](const maxsub::Node& node) {
		if (node.removed())
			return;
		const std::string name = fileName(node.name());
		if (node.kind() == maxsub::Kind::Mesh)
		{
			std::vector<std::string> custom;
			const std::string text = irr::toUtf8(node.userProps());
			size_t start = 0;
			// The test uses `<=` so that empty text still yields one empty line, and text ending
			// in a newline adds a trailing empty line. The '\r' strip handles CRLF properties.
			while (start <= text.size())
			{
				size_t end = text.find('\n', start);
				if (end == std::string::npos)
					end = text.size();
				std::string line = text.substr(start, end - start);
				if (!line.empty() && line.back() == '\r')
					line.pop_back();
				custom.push_back(line);
				start = end + 1;
			}
			layout.Objects.push_back(name);
			if (irr::reader::isHitBox(name, custom))
				layout.HitBoxes.push_back(name);
		}
		else if ((node.kind() == maxsub::Kind::Helper || node.kind() == maxsub::Kind::Bone)
			&& name.compare(0, 2, "d_") == 0)
			addWeaponDummy(layout, name);
		// Null children are skipped, and so are targets, along with everything below them.
		for (const maxsub::Node* child : node.children())
			if (child && !const_cast<maxsub::Node*>(child)->IsTarget())
				walk(*child);
	};
	// Only parentless nodes start a walk; all other nodes are reached through their parents'
	// children.
	for (const auto& node : scene.nodes())
		if (!node->parent() && !node->removed() && !node->IsTarget())
			walk(*node);
	findTrails(layout);
	return layout;
}

SObjectLayout writtenObjectLayout(const SExportResult& result)
{
	using namespace irr::reader;
	SObjectLayout layout;
	const SWrittenFile* chosen = nullptr;
	for (const SWrittenFile& f : result.Files)
	{
		const std::string& p = f.Path;
		const std::string ext = p.size() >= 4 ? p.substr(p.size() - 4) : std::string();
		// Any .des file wins over an .ant file whatever their order. Among several .des files the
		// last one wins, and among .ant files the first.
		if (ext == ".des" || (ext == ".ant" && !chosen))
			chosen = &f;
	}
	SModelFile file;
	SReadMessage error;
	// An unreadable file gives an empty layout, and no error is reported.
	if (!chosen || !readModelFile(chosen->Path, file, error))
		return layout;
	if (file.Kind == EFK_SCENE_DESCRIPTION)
		for (const SDescribedObject& o : file.Description.Objects)
		{
			if (o.Dummy)
				addWeaponDummy(layout, o.Name);
			else
			{
				layout.Objects.push_back(o.Name);
				if (isHitBox(o.Name, o.Custom))
					layout.HitBoxes.push_back(o.Name);
			}
		}
	else
		for (const SGeometryObject& o : file.Geometry.Objects)
		{
			layout.Objects.push_back(o.Name);
			// Geometry objects carry no custom properties, so a hit box is judged by its name
			// alone.
			if (isHitBox(o.Name, {}))
				layout.HitBoxes.push_back(o.Name);
		}
	findTrails(layout);
	return layout;
}

std::vector<std::string> objectLayoutLines(const SObjectLayout& layout)
{
	std::vector<std::string> lines;
	lines.push_back("objects: " + (layout.Objects.empty() ? std::string("none") : joined(layout.Objects, ", ")));
	lines.push_back("dummies: " + (layout.Dummies.empty() ? std::string("none") : joined(layout.Dummies, ", ")));
	lines.push_back("hit box: " + (layout.HitBoxes.empty() ? std::string("none") : joined(layout.HitBoxes, ", ")));
	std::string trail;
	if (layout.RightTrail)
		trail = "d_wpnRS d_wpnRE";
	// With both trails present, the line reads "trail: d_wpnRS d_wpnRE, d_wpnLS d_wpnLE".
	if (layout.LeftTrail)
		trail += (trail.empty() ? "" : ", ") + std::string("d_wpnLS d_wpnLE");
	lines.push_back("trail: " + (trail.empty() ? std::string("none") : trail));
	if (layout.WeaponDummies && layout.HitBoxes.empty())
		lines.push_back("warning: weapon dummies (d_wpn...) but no hit box: the game's weapon does no damage without"
			" an object whose custom property is visible=0 or whose name ends in Box");
	return lines;
}

} // namespace halvex
