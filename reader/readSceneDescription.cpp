// Scene description (.des): 8-bit text.
//
//   SceneObjects S DummeyObjects D
//   S + D blocks, the S objects of the geometry file in its order, then the
//   D dummies:
//   Object NAME | Dummey NAME        (the game's files: "Object" for both)
//   {
//       Position:  x y z
//       Quaternion: a b c d
//       TextureAnimation: n u v       optional
//       Custom:                       optional, then a block of free lines
//       {
//       }
//   }
#include "reader/ReadFormats.h"

#include <cstring>

namespace irr
{
namespace reader
{

namespace
{

// Reads the rest of a "Custom:" line and the optional brace block after it into object.Custom. It
// returns with lines on the first line not yet used, so readObject goes on without advancing.
// Nested braces are kept as text. For example, the lines "{", "a", "{", "b", "}", "}" give the
// custom lines "a", "{", "b", "}".
void readCustom(CTextLines& lines, CLineTokens& t, SDescribedObject& object)
{
	// Text on the "Custom:" line itself counts as one custom line.
	const std::string_view inline_ = t.rest();
	if (!inline_.empty())
		object.Custom.push_back(std::string(inline_));
	lines.advance();
	// Without a "{" on the next line there is no block; that line stays current and readObject
	// reads it as its next key.
	if (lines.atEnd() || CLineTokens(lines.line(), lines.number()).peek() != "{")
		return;
	lines.advance();
	int depth = 1;
	for (;;)
	{
		CLineTokens line = lines.tokens("the custom block's '}'");
		const std::string_view text = line.rest();
		// Short-circuit means depth drops only on a "}" line; an inner "}" that leaves depth above
		// zero is stored like any other text.
		if (text == "}" && --depth == 0)
			break;
		if (text == "{")
			++depth;
		object.Custom.push_back(std::string(text));
		lines.advance();
	}
	// Steps past the "}" that closed the block.
	lines.advance();
}

// Reads one entry's brace block with lines on its "{". Position and Quaternion are required and
// TextureAnimation and Custom are optional. A repeated key overwrites the earlier value, and an
// unknown key fails.
void readObject(CTextLines& lines, SDescribedObject& object)
{
	lines.expectAlone("{");
	bool position = false, quaternion = false;
	for (;;)
	{
		CLineTokens t = lines.tokens("the object's '}'");
		const std::string_view key = t.word("an object line");
		if (key == "}")
		{
			t.end("'}'");
			lines.advance();
			break;
		}
		if (key == "Custom:")
		{
			readCustom(lines, t, object);
			continue;
		}
		if (key == "Position:")
		{
			position = true;
			for (int i = 0; i < 3; ++i)
				object.Position[i] = t.real("position");
			t.end("the position");
		}
		else if (key == "Quaternion:")
		{
			quaternion = true;
			for (int i = 0; i < 4; ++i)
				object.Quaternion[i] = t.real("quaternion");
			t.end("the quaternion");
		}
		else if (key == "TextureAnimation:")
		{
			object.TextureAnimation = t.integer("texture animation");
			object.TextureSpeed[0] = t.real("texture animation speed");
			object.TextureSpeed[1] = t.real("texture animation speed");
			t.end("the texture animation");
		}
		else
			failAtLine(lines.number(), "unknown object line " + quoted(key));
		lines.advance();
	}
	// When both lines are missing the message names "Position:", since position is tested first.
	if (!position || !quaternion)
		failAtLine(object.Line, "object " + quoted(object.Name) + " lacks its '"
			+ (position ? "Quaternion:" : "Position:") + "' line");
}

} // namespace

// Parses the counts line shared with the text geometry reader: the two keywords in fixed order,
// each followed by a count and nothing after. It leaves lines on the following line.
void readSceneCounts(CTextLines& lines, std::uint32_t& objects, std::uint32_t& dummies)
{
	CLineTokens t = lines.tokens("'SceneObjects'");
	t.expect("SceneObjects");
	objects = t.count("scene object count");
	t.expect("DummeyObjects");
	dummies = t.count("dummy object count");
	t.end("the dummy object count");
	lines.advance();
}

void readSceneDescription(const char* data, std::size_t size, SSceneDescription& description, CWarningTally&)
{
	CTextLines lines(data, size);
	const std::uint32_t headerLine = lines.number();
	std::uint32_t objects = 0, dummies = 0;
	readSceneCounts(lines, objects, dummies);
	description.SceneObjects = static_cast<std::int32_t>(objects);
	description.DummyObjects = static_cast<std::int32_t>(dummies);

	std::uint32_t objectsSeen = 0, dummiesSeen = 0;
	while (!lines.atEnd())
	{
		CLineTokens t(lines.line(), lines.number());
		const std::string_view kind = t.word("'Object' or 'Dummey'");
		SDescribedObject object;
		if (kind != "Dummey" && kind != "Object")
			failAtLine(lines.number(), "expected 'Object' or 'Dummey', found " + quoted(kind));
		// An "Object" entry past the scene's objects is one of its dummies.
		object.Dummy = kind == "Dummey" || (objectsSeen >= objects && dummiesSeen < dummies);
		object.Name = std::string(t.word("object name"));
		t.end("the object name");
		object.Line = lines.number();
		// The optional TextureAnimation line may be absent, so these start at zero; Position and
		// Quaternion are reset as well.
		std::memset(object.Position, 0, sizeof(object.Position));
		std::memset(object.Quaternion, 0, sizeof(object.Quaternion));
		object.TextureAnimation = 0;
		object.TextureSpeed[0] = object.TextureSpeed[1] = 0.f;
		// Picks the counter for this entry's kind. With "SceneObjects 2 DummeyObjects 1" and four
		// "Object" entries, the third becomes a dummy (objectsSeen 2, dummiesSeen 0). The fourth
		// is not a dummy because dummiesSeen is 1, so objectsSeen reaches 3 > 2 and the read fails
		// with "more objects".
		std::uint32_t& seen = object.Dummy ? dummiesSeen : objectsSeen;
		if (++seen > (object.Dummy ? dummies : objects))
			failAtLine(object.Line, std::string(object.Dummy ? "'DummeyObjects " : "'SceneObjects ")
				+ std::to_string(object.Dummy ? dummies : objects) + "' at line " + std::to_string(headerLine)
				+ " disagrees with what follows: more " + (object.Dummy ? "dummies" : "objects"));
		// readObject expects the "{" on the line after the name.
		lines.advance();
		readObject(lines, object);
		description.Objects.push_back(object);
	}
	// Too few entries of either kind are reported here at the header line; too many already failed
	// inside the loop.
	if (objectsSeen != objects || dummiesSeen != dummies)
		failAtLine(headerLine, "'SceneObjects " + std::to_string(objects) + " DummeyObjects " + std::to_string(dummies)
			+ "' disagrees with what follows: " + std::to_string(objectsSeen) + " objects and "
			+ std::to_string(dummiesSeen) + " dummies");
}

namespace
{

// Strips spaces and tabs from both ends; a line of only blanks gives the empty string.
std::string trimmed(const std::string& text)
{
	const std::size_t a = text.find_first_not_of(" \t");
	if (a == std::string::npos)
		return std::string();
	return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

} // namespace

// Splits each custom line at its first '=' and trims both sides, so "  visible = 0 " marks a hit
// box but "visible = 0.0" does not. Failing that, a name ending in "Box" (case-sensitive) counts.
bool isHitBox(const std::string& name, const std::vector<std::string>& custom)
{
	for (const std::string& line : custom)
	{
		const std::size_t equals = line.find('=');
		if (equals != std::string::npos && trimmed(line.substr(0, equals)) == "visible"
			&& trimmed(line.substr(equals + 1)) == "0")
			return true;
	}
	return name.size() >= 3 && name.compare(name.size() - 3, 3, "Box") == 0;
}

// Non-dummy entries are tested for hit boxes, while dummy names set the weapon flags. A trail
// needs both of its two named dummies somewhere among the dummies, in any order.
SWeaponParts weaponParts(const SSceneDescription& description)
{
	SWeaponParts parts;
	bool rs = false, re = false, ls = false, le = false;
	for (const SDescribedObject& o : description.Objects)
	{
		if (!o.Dummy)
		{
			if (isHitBox(o.Name, o.Custom))
				parts.HitBoxes.push_back(o.Name);
			continue;
		}
		rs = rs || o.Name == "d_wpnRS";
		re = re || o.Name == "d_wpnRE";
		ls = ls || o.Name == "d_wpnLS";
		le = le || o.Name == "d_wpnLE";
		// Any dummy whose name starts with "d_wpn" sets this flag; a shorter name compares
		// unequal.
		parts.WeaponDummies = parts.WeaponDummies || o.Name.compare(0, 5, "d_wpn") == 0;
	}
	parts.RightTrail = rs && re;
	parts.LeftTrail = ls && le;
	return parts;
}

} // namespace reader
} // namespace irr
