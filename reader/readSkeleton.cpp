// Skeleton (.bnc): 8-bit text.
//
//   Bones: B   Dummey: D
//   then one block per bone or dummy:
//   bone NAME | Dummey NAME
//   {
//       parent P          a bone name, "NULL", or "bN" (bone of Meteor index N)
//                         or "dN" (dummy number N)
//       pivot x y z
//       quaternion w x y z
//       children n        bones of a Meteor skeleton only
//   }
//
// The header's counts are those of the full skeleton; a skeleton that lacks
// some of the Meteor bones has fewer blocks than it declares, never more.
#include "reader/ReadFormats.h"

#include "reader/MeteorNames.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace irr
{
namespace reader
{

namespace
{

bool codeNumber(const std::string& text, char letter, std::int32_t limit, std::int32_t& n)
{
	if (text.size() < 2 || text[0] != letter)
		return false;
	std::int32_t value = 0;
	if (!parseInteger(std::string_view(text).substr(1), value) || value < 0 || value >= limit)
		return false;
	n = value;
	return true;
}

std::int32_t findByName(const SSkeleton& skeleton, const std::string& name)
{
	for (std::size_t i = skeleton.Bones.size(); i-- > 0;)
		if (skeleton.Bones[i].Name == name)
			return static_cast<std::int32_t>(i);
	return -1;
}

// The block a parent name stands for: by name first, then as a code; -1 for
// a root, -2 when the file holds no such block. `named` finds a block by its
// name, `meteor` by its Meteor index; both give -1 when there is none.
template <class FindName, class FindMeteor>
std::int32_t resolveParent(const std::string& parent, FindName named, FindMeteor meteor)
{
	if (parent.empty() || parent == "NULL")
		return -1;
	const std::int32_t byName = named(parent);
	if (byName >= 0)
		return byName;
	std::int32_t n = 0;
	if (codeNumber(parent, 'b', MeteorBoneCount, n) || codeNumber(parent, 'd', MeteorDummyCount, n))
	{
		const std::int32_t found = meteor(parent[0] == 'b' ? n : MeteorBoneCount + n);
		return found >= 0 ? found : -2;
	}
	return -2;
}

void readBlock(CTextLines& lines, SSkeletonBone& bone)
{
	enum { Parent = 1, Pivot = 2, Quaternion = 4, Children = 8 };
	lines.expectAlone("{");
	unsigned seen = 0;
	for (;;)
	{
		if (lines.atEnd())
			failAtLine(lines.number(), "file ends inside the block of " + quoted(bone.Name));
		CLineTokens t(lines.line(), lines.number());
		const std::string_view key = t.word("a block line");
		unsigned bit = 0;
		if (key == "}")
		{
			t.end("'}'");
			lines.advance();
			break;
		}
		else if (key == "parent")
		{
			bit = Parent;
			// A root may be written without a parent name.
			bone.Parent = std::string(t.rest());
			if (bone.Parent.find_first_of(" \t") != std::string::npos)
				failAtLine(lines.number(), "parent name " + quoted(bone.Parent) + " holds a blank");
		}
		else if (key == "pivot")
		{
			bit = Pivot;
			for (int i = 0; i < 3; ++i)
				bone.Pivot[i] = t.real("pivot");
			t.end("the pivot");
		}
		else if (key == "quaternion")
		{
			bit = Quaternion;
			for (int i = 0; i < 4; ++i)
				bone.Rotation[i] = t.real("quaternion");
			t.end("the quaternion");
		}
		else if (key == "children")
		{
			bit = Children;
			bone.Children = t.integer("children count");
			if (bone.Children < 0)
				failAtLine(lines.number(), "negative children count " + std::to_string(bone.Children));
			t.end("the children count");
		}
		else
			failAtLine(lines.number(), "unknown line " + quoted(key) + " in the block of " + quoted(bone.Name));
		if (seen & bit)
			failAtLine(lines.number(), "second " + quoted(key) + " line in the block of " + quoted(bone.Name));
		seen |= bit;
		lines.advance();
	}
	static const char* const Required[] = { "parent", "pivot", "quaternion" };
	for (int i = 0; i < 3; ++i)
		if (!(seen & (1u << i)))
			failAtLine(bone.Line, "the block of " + quoted(bone.Name) + " lacks its '" + Required[i] + "' line");
}

} // namespace

std::int32_t findMeteorBlock(const SSkeleton& skeleton, std::int32_t meteorIndex)
{
	for (std::size_t i = skeleton.Bones.size(); i-- > 0;)
		if (skeleton.Bones[i].MeteorIndex == meteorIndex)
			return static_cast<std::int32_t>(i);
	return -1;
}

std::int32_t parentOf(const SSkeleton& skeleton, std::size_t bone)
{
	if (skeleton.ParentBlocks.size() == skeleton.Bones.size())
		return skeleton.ParentBlocks[bone];
	return resolveParent(skeleton.Bones[bone].Parent,
		[&skeleton](const std::string& name) { return findByName(skeleton, name); },
		[&skeleton](std::int32_t index) { return findMeteorBlock(skeleton, index); });
}

void readSkeleton(const char* data, std::size_t size, SSkeleton& skeleton, CWarningTally& warnings)
{
	CTextLines lines(data, size);
	if (lines.atEnd())
		failAtLine(lines.number(), "empty file: expected 'Bones:'");
	const std::uint32_t headerLine = lines.number();
	{
		CLineTokens t(lines.line(), lines.number());
		t.expect("Bones:");
		skeleton.DeclaredBones = static_cast<std::int32_t>(t.count("bone count"));
		t.expect("Dummey:");
		skeleton.DeclaredDummies = static_cast<std::int32_t>(t.count("dummy count"));
		t.end("the dummy count");
		lines.advance();
	}

	// Names are unique: a second block of a name is refused below.
	std::unordered_map<std::string, std::int32_t> blockOfName;
	std::int32_t bones = 0, dummies = 0;
	while (!lines.atEnd())
	{
		CLineTokens t(lines.line(), lines.number());
		const std::string_view kind = t.word("'bone' or 'Dummey'");
		SSkeletonBone bone;
		bone.Dummy = kind == "Dummey";
		if (!bone.Dummy && kind != "bone")
			failAtLine(lines.number(), "expected 'bone' or 'Dummey', found " + quoted(kind));
		bone.Name = std::string(t.word("bone name"));
		t.end("the bone name");
		bone.Line = lines.number();
		bone.Children = -1;
		bone.MeteorIndex = meteorIndexOf(bone.Name.c_str());
		std::memset(bone.Pivot, 0, sizeof(bone.Pivot));
		std::memset(bone.Rotation, 0, sizeof(bone.Rotation));
		lines.advance();
		readBlock(lines, bone);

		if (!blockOfName.emplace(bone.Name, static_cast<std::int32_t>(skeleton.Bones.size())).second)
			failAtLine(bone.Line, "second block named " + quoted(bone.Name));
		(bone.Dummy ? dummies : bones) += 1;
		if (bone.Dummy ? dummies > skeleton.DeclaredDummies : bones > skeleton.DeclaredBones)
			failAtLine(bone.Line, std::string(bone.Dummy ? "'Dummey: " : "'Bones: ")
				+ std::to_string(bone.Dummy ? skeleton.DeclaredDummies : skeleton.DeclaredBones) + "' at line "
				+ std::to_string(headerLine) + " disagrees with what follows: more " + (bone.Dummy ? "dummies" : "bones"));
		const double length = std::sqrt(double(bone.Rotation[0]) * bone.Rotation[0]
			+ double(bone.Rotation[1]) * bone.Rotation[1] + double(bone.Rotation[2]) * bone.Rotation[2]
			+ double(bone.Rotation[3]) * bone.Rotation[3]);
		if (std::fabs(length - 1.0) > 1e-2)
			warnings.add(linePlace(bone.Line), "quaternion of length " + formatReal(length) + ", not 1", "quaternion length");
		if (bone.MeteorIndex < 0)
			warnings.add(linePlace(bone.Line), "bone " + quoted(bone.Name) + " is not in the Meteor skeleton", "bone outside the table");
		skeleton.Bones.push_back(bone);
	}
	if (bones < skeleton.DeclaredBones || dummies < skeleton.DeclaredDummies)
		warnings.add(linePlace(headerLine), "the header declares " + std::to_string(skeleton.DeclaredBones)
			+ " bones and " + std::to_string(skeleton.DeclaredDummies) + " dummies, the file holds "
			+ std::to_string(bones) + " and " + std::to_string(dummies));

	// Each parent once; the Meteor blocks a code names (the last of each
	// index, as findMeteorBlock), once.
	std::int32_t meteorBlocks[MeteorSkeletonSize];
	for (std::int32_t k = 0; k < MeteorSkeletonSize; ++k)
		meteorBlocks[k] = -1;
	for (std::size_t i = 0; i < skeleton.Bones.size(); ++i)
		if (skeleton.Bones[i].MeteorIndex >= 0 && skeleton.Bones[i].MeteorIndex < MeteorSkeletonSize)
			meteorBlocks[skeleton.Bones[i].MeteorIndex] = static_cast<std::int32_t>(i);
	const auto named = [&blockOfName](const std::string& name) {
		const auto it = blockOfName.find(name);
		return it == blockOfName.end() ? -1 : it->second;
	};
	skeleton.ParentBlocks.clear();
	skeleton.ParentBlocks.reserve(skeleton.Bones.size());
	const auto meteor = [&meteorBlocks](std::int32_t index) { return meteorBlocks[index]; };
	for (const SSkeletonBone& bone : skeleton.Bones)
		skeleton.ParentBlocks.push_back(resolveParent(bone.Parent, named, meteor));

	// Every parent chain must end at a root: a cycle leaves the game's
	// skeleton without one. Each block is walked over once: a chain that
	// reaches a block already known to end at a root ends there too.
	enum { Unknown = 0, OnChain = 1, EndsAtRoot = 2 };
	std::vector<unsigned char> state(skeleton.Bones.size(), Unknown);
	for (std::size_t i = 0; i < skeleton.Bones.size(); ++i)
	{
		std::int32_t at = static_cast<std::int32_t>(i);
		while (at >= 0 && state[static_cast<std::size_t>(at)] == Unknown)
		{
			state[static_cast<std::size_t>(at)] = OnChain;
			at = skeleton.ParentBlocks[static_cast<std::size_t>(at)];
		}
		if (at >= 0 && state[static_cast<std::size_t>(at)] == OnChain)
			failAtLine(skeleton.Bones[i].Line, "the parents of " + quoted(skeleton.Bones[i].Name) + " form a cycle");
		for (at = static_cast<std::int32_t>(i); at >= 0 && state[static_cast<std::size_t>(at)] == OnChain;
			at = skeleton.ParentBlocks[static_cast<std::size_t>(at)])
			state[static_cast<std::size_t>(at)] = EndsAtRoot;
		if (skeleton.ParentBlocks[i] == -2)
			warnings.add(linePlace(skeleton.Bones[i].Line), "parent " + quoted(skeleton.Bones[i].Parent)
				+ " of " + quoted(skeleton.Bones[i].Name) + " is not in the file", "parent not in the file");
	}
}

} // namespace reader
} // namespace irr
