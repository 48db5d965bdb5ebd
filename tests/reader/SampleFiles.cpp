// Small valid files of every kind, hand-written to the writers' layouts.
#include "reader/SampleFiles.h"

#include "reader/MeteorNames.h"
#include "support/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace halvex_test
{

// Text with LF line ends turned into the CR LF the files use.
std::string crlf(const std::string& text)
{
	// Each '\n' gets a '\r' put before it and every other character is copied as is, so "a\nb"
	// becomes "a\r\nb". Text that already holds "\r\n" would come out as "\r\r\n", so the texts
	// handed in here are written with LF only.
	std::string out;
	for (char c : text)
	{
		if (c == '\n')
			out += '\r';
		out += c;
	}
	return out;
}

const std::string& skinText()
{
	static const std::string text = crlf(
	"# Export by someone\n"
	"# URL:   somewhere\n"
	"Static Skins: 1 Dynamic Skins: 0\n"
	"Static Skin Skin01\n"
	"{\n"
	"Materials: 1\n"
	"Material\n"
	"    Texture hero skin.jpg\n"
	"    ColorKey 0 1 2 3\n"
	"    Ambient 0.500000 0.250000 0.125000\n"
	"    Diffuse 1.000000 1.000000 1.000000\n"
	"    Specular 0.000000 0.000000 0.000000\n"
	"    Emissive 0.100000 0.200000 0.300000\n"
	"    Opacity 0.5\n"
	"    Option NONE\n"
	"    TwoSide FALSE\n"
	"Vertices: 3\n"
	"    v 1.000000 2.000000 3.000000 vt 0.250000  0.750000 Bones 1 13 1.000000 \n"
	"    v -1.500000 0.000000 2.250000 vt 1.000000  0.000000 Bones 2 17 0.750000 25 0.250000 \n"
	"    v 0.000000 -3.000000 0.125000 vt 0.500000  0.500000 Bones 1 0 1.000000 \n"
	"Triangles: 1\n"
	"    f 3 0 2 1 0\n"
	"}\n");
	return text;
}

std::string skeletonText(bool withExtraBone)
{
	std::string text =
		"# Export by someone\n"
		"Bones: 30   Dummey: 6\n"
		"bone b\n{\n    parent \n    pivot 0.000000 0.000000 1.500000\n"
		"    quaternion 1.000000 0.000000 0.000000 0.000000\n    children 1\n}\n"
		"bone bau_Head\n{\n    parent b\n    pivot 0.000000 0.000000 2.000000\n"
		"    quaternion 0.000000 1.000000 0.000000 0.000000\n    children 1\n}\n"
		"bone bau_L_Hand\n{\n    parent b\n    pivot 1.000000 0.000000 0.000000\n"
		"    quaternion 1.000000 0.000000 0.000000 0.000000\n    children 0\n}\n"
		"bone bau_R_Hand\n{\n    parent b\n    pivot -1.000000 0.000000 0.000000\n"
		"    quaternion 1.000000 0.000000 0.000000 0.000000\n    children 0\n}\n"
		"Dummey d_base\n{\n    parent NULL\n    pivot 0.000000 0.000000 0.000000\n"
		"    quaternion 1.000000 0.000000 0.000000 0.000000\n}\n"
		"Dummey d_top\n{\n    parent b13\n    pivot 0.000000 0.000000 3.000000\n"
		"    quaternion 1.000000 0.000000 0.000000 0.000000\n}\n";
	// The extra bone is appended after the dummies, without a "children" line, and the header
	// still says 30 and 6.
	if (withExtraBone)
		text += "bone Bip01_Footsteps\n{\n    parent b\n    pivot 0 0 0\n    quaternion 1 0 0 0\n}\n";
	return crlf(text);
}

std::string skeletonChain(int count, bool rootLast, bool closed)
{
	std::string text = "Bones: " + std::to_string(count) + "   Dummey: 0\r\n";
	for (int k = 0; k < count; ++k)
	{
		// With rootLast the loop walks the bone numbers backwards: for count 3 the blocks stand as
		// c2, c1, c0 instead of c0, c1, c2, while each block's content stays the same.
		const int i = rootLast ? count - 1 - k : k;
		// Every bone but c0 names the bone one up the chain; c0 names "NULL", or with closed the
		// deepest bone, c(count - 1), which turns the chain into a cycle.
		const std::string parent = i > 0 ? "c" + std::to_string(i - 1) : closed ? "c" + std::to_string(count - 1) : "NULL";
		// Only the deepest bone, count - 1, gets "children 0"; every other bone has one child.
		text += "bone c" + std::to_string(i) + "\r\n{\r\n    parent " + parent
			+ "\r\n    pivot 0.000000 0.000000 1.000000\r\n    quaternion 1.000000 0.000000 0.000000 0.000000\r\n"
			"    children " + std::to_string(i + 1 < count ? 1 : 0) + "\r\n}\r\n";
	}
	return text;
}

void putS32(std::string& s, std::int32_t v)
{
	// Every binary number below takes one four-byte word, which is what the offset sums in the
	// tests count.
	s += le32(v);
}

void putF32(std::string& s, float f)
{
	s += le32f(f);
}

void putString(std::string& s, const std::string& text)
{
	// A string is its length as a 32-bit count followed by its bytes with no terminator, so
	// "null.jpg" takes 4 + 8 = 12 bytes.
	putS32(s, static_cast<std::int32_t>(text.size()));
	s += text;
}

// An animation of the Meteor layout: frames records of 698 bytes, bone k's
// rotation (k, 0, 0, 0.5), root at (1, 2, frame).
std::string animationBytes(std::int32_t frames)
{
	// The 5-byte magic and four counts end at offset 21, where the records begin; the frame count
	// is the word at offset 13. Each record is marker 4 + frame 4 + root 12 + 30 rotations of 16 +
	// 6 dummies of 33 = 698 bytes, so record f starts at 21 + 698 * f.
	std::string s("BANIM");
	putS32(s, 30);
	putS32(s, 6);
	putS32(s, frames);
	putS32(s, 30);
	for (std::int32_t f = 0; f < frames; ++f)
	{
		// The marker -1 opens every record, followed by the record's frame number.
		putS32(s, -1);
		putS32(s, f);
		putF32(s, 1.f);
		putF32(s, 2.f);
		putF32(s, static_cast<float>(f));
		for (int k = 0; k < 30; ++k)
		{
			putF32(s, static_cast<float>(k));
			putF32(s, 0.f);
			putF32(s, 0.f);
			putF32(s, 0.5f);
		}
		for (int n = 0; n < 6; ++n)
		{
			// A dummy's parent name takes exactly five zero-padded bytes, so a name from
			// DummyParentNames must fit in five; the seven floats that follow are n + i, so dummy
			// 5 holds 5 to 11.
			char parent[5] = {};
			std::memcpy(parent, irr::DummyParentNames[n], std::strlen(irr::DummyParentNames[n]));
			s.append(parent, 5);
			for (int i = 0; i < 7; ++i)
				putF32(s, static_cast<float>(n + i));
		}
	}
	return s;
}

// Binary geometry: one texture, one shader, one object of three vertices
// and one face; colour (124, 110, 120, 255).
std::string binaryGeometryBytes()
{
	// Offsets: texture count at 10, the name up to 25, shader count at 26, texture index at 30,
	// "NORMAL" at 34, a flag byte at 44, the blend string at 45, opacity at 60, object and dummy
	// counts at 64 and 68, vertex and face totals at 72 and 76, the object name at 80, its vertex
	// and face counts at 89 and 93, vertices from 97, the face from 205, and the end at 233.
	std::string s("GMDL V1.00");
	putS32(s, 1);
	putString(s, "null.jpg");
	putS32(s, 1);
	putS32(s, 0);
	putString(s, "NORMAL");
	s += '\x01';
	putString(s, "DISABLE 1 0");
	putF32(s, 0.5f);
	putS32(s, 1);
	putS32(s, 0);
	putS32(s, 3);
	putS32(s, 1);
	putString(s, "mBody");
	putS32(s, 3);
	putS32(s, 1);
	// A vertex is 36 bytes: position (10v, 10v + 1, 10v + 2), normal (10v + 3 to 10v + 5), four
	// colour bytes and UV (0.25v, 1 - 0.25v); vertex 2 thus holds 20, 21, 22, normal 23, 24, 25
	// and UV 0.5, 0.5, the same values the text geometry writes.
	for (int v = 0; v < 3; ++v)
	{
		for (int i = 0; i < 6; ++i)
			putF32(s, static_cast<float>(v * 10 + i));
		s += "\x7C\x6E\x78\xFF";
		putF32(s, 0.25f * v);
		putF32(s, 1.f - 0.25f * v);
	}
	// The face mirrors the text's "f 0 2 1 0 0.000000 0.000000 0.000000": material 0, indices 2,
	// 1, 0, then three zero words, whose all-zero bits read as 0.0f.
	putS32(s, 0);
	putS32(s, 2);
	putS32(s, 1);
	putS32(s, 0);
	for (int i = 0; i < 3; ++i)
		putS32(s, 0);
	return s;
}

const std::string& geometryText()
{
	static const std::string text = crlf(
	"# Export by someone\n"
	"Textures 1\n{\n    null.jpg\n}\n"
	"Shaders 1\nshader 0\n{\n    Texture 0 NORMAL\n    TwoSide 0\n    Blend   DISABLE 1 0\n    Opaque 0.500000\n}\n"
	"SceneObjects 1 DummeyObjects 0\nVertices 3  Faces: 1\n"
	"Object  mBody\n{\n    Vertices 3  Faces: 1\n"
	"    v 0.000000 1.000000 2.000000 n 3.000000 4.000000 5.000000 c 124 110 120 255 t 0.000000  1.000000\n"
	"    v 10.000000 11.000000 12.000000 n 13.000000 14.000000 15.000000 c 124 110 120 255 t 0.250000  0.750000\n"
	"    v 20.000000 21.000000 22.000000 n 23.000000 24.000000 25.000000 c 124 110 120 255 t 0.500000  0.500000\n"
	"    f 0 2 1 0 0.000000 0.000000 0.000000\n"
	"}\n");
	return text;
}

const std::string& descriptionText()
{
	static const std::string text = crlf(
	"# Export by someone\n# just make fun\nSceneObjects 1 DummeyObjects 0\nObject mBody\n{\n"
	"    Position:  0.000 -0.000  0.000\n    Quaternion: -1.000 0.000 0.000 0.000\n"
	"    TextureAnimation: 0 0.000 0.000\n    Custom:\n    {\n    }\n}\n");
	return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
	// Only the first match is replaced. A missing from records a non-fatal test failure and
	// returns the text unchanged, so the test still runs; this is called while the tables at
	// namespace scope are built as well as inside tests.
	const std::size_t at = text.find(from);
	EXPECT_NE(at, std::string::npos) << from;
	if (at != std::string::npos)
		text.replace(at, from.size(), to);
	return text;
}

const std::string& weaponGeometryText()
{
	static const std::string text = crlf(
	"# made for the reader's tests\nTextures 1\n{\n    w7_15.bmp\n}\nShaders 1\nshader 0\n{\n"
	"    Texture 0 NORMAL\n    TwoSide 0\n    Blend   DISABLE 1 0\n    Opaque 1.000000\n}\n"
	"SceneObjects 2 DummeyObjects 2\nVertices 6 Faces 2\n"
	"Object w7_15\n{\n    Vertices 3 Faces 1\n"
	"    v 0.000000 0.000000 5.000000 n 1.000000 0.000000 0.000000 c 255 255 255 255 t 0.000000  0.000000\n"
	"    v 2.000000 0.000000 5.000000 n 1.000000 0.000000 0.000000 c 255 255 255 255 t 1.000000  0.000000\n"
	"    v 0.000000 0.000000 60.000000 n 1.000000 0.000000 0.000000 c 255 255 255 255 t 0.000000  1.000000\n"
	"    f 0 0 1 2 0.000000 0.000000 0.000000\n}\n"
	"Object hgat\n{\n    Vertices 3 Faces 1\n"
	"    v -3.000000 0.000000 5.000000 n 0.000000 1.000000 0.000000 c 255 255 255 255 t 0.000000  0.000000\n"
	"    v 3.000000 0.000000 5.000000 n 0.000000 1.000000 0.000000 c 255 255 255 255 t 0.000000  0.000000\n"
	"    v 0.000000 0.000000 62.000000 n 0.000000 1.000000 0.000000 c 255 255 255 255 t 0.000000  0.000000\n"
	"    f 0 0 1 2 0.000000 0.000000 0.000000\n}\n");
	return text;
}

namespace
{

std::string entry(const std::string& name, const std::string& position, const std::string& custom)
{
	// Builds LF text for the callers to pass through crlf; custom must supply whole lines with
	// their own indent and '\n'. An entry with no custom lines spans 9 lines and each custom line
	// adds one.
	return "Object " + name + "\n{\n    Position: " + position + "\n    Quaternion: -1.000 0.000 0.000 0.000\n"
		"    TextureAnimation: 0 0.000 0.000\n    Custom:\n    {\n" + custom + "    }\n}\n";
}

} // namespace

const std::string& weaponDescriptionText()
{
	static const std::string text = crlf("# made for the reader's tests\nSceneObjects 2 DummeyObjects 2\n"
		+ entry("w7_15", " 0.000 -0.000  0.000", "") + entry("hgat", " 0.000 -0.000  0.000", "        visible=0\n")
		+ entry("d_wpnRS", " 0.000  0.000  5.000", "") + entry("d_wpnRE", " 0.000  0.000 60.000", ""));
	return text;
}

std::string levelGeometryBytes()
{
	// Same layout as binaryGeometryBytes but shifted one byte by the longer texture name: object
	// count 3 at 65, dummy count 1 at 69, totals 9 and 3 at 73 and 77. No dummy record follows the
	// objects although one is declared.
	std::string s("GMDL V1.00");
	putS32(s, 1);
	putString(s, "stove.bmp");
	putS32(s, 1);
	putS32(s, 0);
	putString(s, "NORMAL");
	s += '\x01';
	putString(s, "DISABLE 1 0");
	putF32(s, 1.f);
	putS32(s, 3);
	putS32(s, 1);
	putS32(s, 9);
	putS32(s, 3);
	for (const char* name : { "Stove01", "Stove01_a", "Stove01_b" })
	{
		putString(s, name);
		putS32(s, 3);
		putS32(s, 1);
		for (int v = 0; v < 3; ++v)
		{
			for (int i = 0; i < 6; ++i)
				putF32(s, static_cast<float>(v == i));
			s += "\xFF\xFF\xFF\xFF";
			putF32(s, 0.f);
			putF32(s, 0.f);
		}
		// The face is material 0 with the indices 0, 1, 2, then three zero words.
		putS32(s, 0);
		putS32(s, 0);
		putS32(s, 1);
		putS32(s, 2);
		for (int i = 0; i < 3; ++i)
			putS32(s, 0);
	}
	return s;
}

const std::string& levelDescriptionText()
{
	static const std::string text = crlf("# made for the reader's tests\nSceneObjects 3 DummeyObjects 1\n"
		+ entry("Stove01", "100.000 -0.000 20.000", "        blockplayer=no\n")
		+ entry("Stove01_a", "100.000 -0.000 20.000", "")
		+ entry("Stove01_b", "100.000 -0.000 20.000", "        blockplayer=no\n")
		+ entry("d_fire", "100.000 10.000 20.000", ""));
	return text;
}

} // namespace halvex_test
