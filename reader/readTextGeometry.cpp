// Text geometry (.gmc text, Zenthra .ant): 8-bit text.
//
//   Textures N  { N lines, one texture file name each }
//   Shaders N   then N blocks "shader i { Texture t KIND / TwoSide n /
//               Blend MODE... / Opaque x }"
//   SceneObjects S DummeyObjects D
//   Vertices V  Faces: F        totals over the objects (the game's files
//                               also write "Faces F"; "Vertices:" is read too)
//   S blocks "Object NAME { Vertices v  Faces: f, v vertex lines, f face lines }"
//     vertex: "v x y z n x y z c r g b a t u v" (the UV tag "t" or "vt")
//     face:   "f material a b c x y z" (vertex indices within the object)
//   D blocks "Dummey NAME { ... }", or none: the game's files count their
//   dummies here and place them in the scene description only
#include "reader/ReadFormats.h"

#include <cmath>
#include <cstring>

namespace irr
{
namespace reader
{

namespace
{

void readShader(CTextLines& lines, SShader& shader)
{
	const std::uint32_t first = lines.number();
	lines.expectAlone("{");
	bool texture = false, twoSide = false, blend = false, opaque = false;
	for (;;)
	{
		CLineTokens t = lines.tokens("the shader's '}'");
		const std::string_view key = t.word("a shader line");
		bool* seen = 0;
		if (key == "}")
		{
			t.end("'}'");
			lines.advance();
			break;
		}
		if (key == "Texture")
		{
			seen = &texture;
			shader.Texture = t.integer("texture number");
			shader.Kind = std::string(t.word("shader kind"));
			t.end("the shader kind");
		}
		else if (key == "TwoSide")
		{
			seen = &twoSide;
			shader.TwoSide = t.integer("TwoSide");
			t.end("TwoSide");
		}
		else if (key == "Blend")
		{
			seen = &blend;
			std::string mode;
			while (!t.empty())
			{
				if (!mode.empty())
					mode += ' ';
				mode += t.word("blend mode");
			}
			if (mode.empty())
				t.word("blend mode");
			shader.Blend = mode;
		}
		else if (key == "Opaque")
		{
			seen = &opaque;
			shader.Opacity = t.real("Opaque");
			t.end("Opaque");
		}
		else
			failAtLine(lines.number(), "unknown shader line " + quoted(key));
		if (*seen)
			failAtLine(lines.number(), "second " + quoted(key) + " line in one shader");
		*seen = true;
		lines.advance();
	}
	if (!texture || !twoSide || !blend || !opaque)
		failAtLine(first, std::string("shader lacks its '") + (!texture ? "Texture" : !twoSide ? "TwoSide"
			: !blend ? "Blend" : "Opaque") + "' line");
}

std::uint8_t colourComponent(CLineTokens& t)
{
	const float c = t.real("colour");
	if (c < 0.f || c > 255.f)
		failAtLine(t.lineNumber(), "colour component " + formatReal(c) + " outside 0 to 255");
	return static_cast<std::uint8_t>(std::lround(c));
}

void readVertex(CLineTokens& t, SGeometryVertex& v)
{
	t.expect("v");
	for (int i = 0; i < 3; ++i)
		v.Pos[i] = t.real("position");
	t.expect("n");
	for (int i = 0; i < 3; ++i)
		v.Normal[i] = t.real("normal");
	t.expect("c");
	for (int i = 0; i < 4; ++i)
		v.Color[i] = colourComponent(t);
	const std::string_view tag = t.word("'t'");
	if (tag != "t" && tag != "vt")
		failAtLine(t.lineNumber(), "expected the texture coordinate tag 't' (or 'vt'), found " + quoted(tag));
	v.UV[0] = t.real("texture u");
	v.UV[1] = t.real("texture v");
	t.end("the texture coordinates");
}

void readFace(CLineTokens& t, SGeometryFace& f, std::size_t vertices)
{
	t.expect("f");
	f.Material = t.integer("material");
	for (int k = 0; k < 3; ++k)
	{
		f.Indices[k] = t.count("vertex index");
		if (f.Indices[k] >= vertices)
			failAtLine(t.lineNumber(), "vertex index " + std::to_string(f.Indices[k]) + " past the "
				+ std::to_string(vertices) + " vertices of the object");
	}
	for (int k = 0; k < 3; ++k)
		f.Extra[k] = t.real("face value");
	t.end("the face");
}

// "KEYWORD N" alone on the current line, N being the `what`; then on to the
// next line.
std::uint32_t readCountLine(CTextLines& lines, const char* keyword, const std::string& what)
{
	CLineTokens t = lines.tokens(("'" + std::string(keyword) + "'").c_str());
	t.expect(keyword);
	const std::uint32_t n = t.count(what.c_str());
	t.end(("the " + what).c_str());
	lines.advance();
	return n;
}

// "Vertices V  Faces: F" after the given keyword tokens.
void readTotals(CLineTokens& t, std::uint32_t& vertices, std::uint32_t& faces)
{
	// The game's parser takes the keywords with or without a colon.
	const std::string_view v = t.word("'Vertices'");
	if (v != "Vertices" && v != "Vertices:")
		failAtLine(t.lineNumber(), "expected 'Vertices', found " + quoted(v));
	vertices = t.count("vertex count");
	const std::string_view f = t.word("'Faces:'");
	if (f != "Faces:" && f != "Faces")
		failAtLine(t.lineNumber(), "expected 'Faces:', found " + quoted(f));
	faces = t.count("face count");
	t.end("the face count");
}

void readObject(CTextLines& lines, SGeometryObject& object, std::size_t size)
{
	lines.expectAlone("{");
	const std::uint32_t countLine = lines.number();
	std::uint32_t vertices = 0, faces = 0;
	{
		CLineTokens t = lines.tokens("the object's 'Vertices'");
		readTotals(t, vertices, faces);
		lines.advance();
	}
	object.Vertices.reserve(vertices < size / 16 ? vertices : size / 16);
	readCountedLines(lines, "v", vertices, "Vertices " + std::to_string(vertices), countLine,
		[&](CLineTokens& t, std::uint32_t)
		{
			object.Vertices.emplace_back();
			readVertex(t, object.Vertices.back());
		});
	object.Faces.reserve(faces < size / 16 ? faces : size / 16);
	readCountedLines(lines, "f", faces, "Faces: " + std::to_string(faces), countLine,
		[&](CLineTokens& t, std::uint32_t)
		{
			object.Faces.emplace_back();
			readFace(t, object.Faces.back(), object.Vertices.size());
		});
	lines.expectAlone("}");
}

void readDummy(CTextLines& lines, SGeometryDummy& dummy)
{
	std::memset(dummy.Pos, 0, sizeof(dummy.Pos));
	std::memset(dummy.Rotation, 0, sizeof(dummy.Rotation));
	lines.expectAlone("{");
	for (;;)
	{
		CLineTokens t = lines.tokens("the dummy's '}'");
		if (t.peek() == "}")
		{
			t.word("}");
			t.end("'}'");
			lines.advance();
			return;
		}
		dummy.Lines.push_back(std::string(t.rest()));
		lines.advance();
	}
}

} // namespace

void readTextGeometry(const char* data, std::size_t size, SGeometry& geometry, CWarningTally& warnings)
{
	geometry.Binary = false;
	CTextLines lines(data, size);

	const std::uint32_t textureLine = lines.number();
	const std::uint32_t textures = readCountLine(lines, "Textures", "texture count");
	{
		// A texture name may be empty: every line up to the brace is one.
		CLineTokens t = lines.tokens("'{'");
		t.expect("{");
		t.end("'{'");
		lines.advance(true);
	}
	while (!lines.startsWith("}"))
	{
		CLineTokens t = lines.tokens("the textures' '}'");
		geometry.Textures.push_back(std::string(t.rest()));
		lines.advance(true);
	}
	if (geometry.Textures.size() != textures)
		failCount(textureLine, "Textures " + std::to_string(textures), textureLine,
			std::to_string(geometry.Textures.size()) + " names");
	lines.expectAlone("}");

	const std::uint32_t shaderLine = lines.number();
	const std::uint32_t shaders = readCountLine(lines, "Shaders", "shader count");
	for (std::uint32_t i = 0; i < shaders; ++i)
	{
		if (!lines.startsWith("shader"))
			failCount(lines.number(), "Shaders " + std::to_string(shaders), shaderLine,
				std::to_string(i) + " shader blocks");
		CLineTokens t(lines.line(), lines.number());
		t.expect("shader");
		SShader shader;
		shader.Number = t.integer("shader number");
		t.end("the shader number");
		lines.advance();
		readShader(lines, shader);
		geometry.Shaders.push_back(shader);
	}
	if (lines.startsWith("shader"))
		failCount(lines.number(), "Shaders " + std::to_string(shaders), shaderLine, "more shader blocks");

	const std::uint32_t sceneLine = lines.number();
	std::uint32_t objects = 0, dummies = 0;
	readSceneCounts(lines, objects, dummies);
	{
		CLineTokens t = lines.tokens("the scene's 'Vertices'");
		readTotals(t, geometry.DeclaredVertices, geometry.DeclaredFaces);
		lines.advance();
	}

	const std::string sceneText = "SceneObjects " + std::to_string(objects) + " DummeyObjects " + std::to_string(dummies);
	std::uint64_t vertexSum = 0, faceSum = 0;
	for (std::uint32_t i = 0; i < objects; ++i)
	{
		if (!lines.startsWith("Object"))
			failCount(lines.number(), sceneText, sceneLine, std::to_string(i) + " objects");
		CLineTokens t(lines.line(), lines.number());
		t.expect("Object");
		geometry.Objects.emplace_back();
		SGeometryObject& object = geometry.Objects.back();
		object.Name = std::string(t.word("object name"));
		t.end("the object name");
		lines.advance();
		readObject(lines, object, size);
		vertexSum += object.Vertices.size();
		faceSum += object.Faces.size();
	}
	geometry.DeclaredDummies = dummies;
	// Dummy blocks are optional as a whole: the game's files have none.
	for (std::uint32_t i = 0; i < dummies && !(i == 0 && lines.atEnd()); ++i)
	{
		if (lines.atEnd() || CLineTokens(lines.line(), lines.number()).peek().substr(0, 6) != "Dummey")
			failCount(lines.number(), sceneText, sceneLine, std::to_string(i) + " dummies");
		CLineTokens t(lines.line(), lines.number());
		t.word("Dummey");
		geometry.Dummies.emplace_back();
		geometry.Dummies.back().Name = std::string(t.word("dummy name"));
		t.end("the dummy name");
		lines.advance();
		readDummy(lines, geometry.Dummies.back());
	}
	if (!lines.atEnd())
	{
		const std::string_view next = CLineTokens(lines.line(), lines.number()).peek();
		if (next == "Object")
			failCount(lines.number(), sceneText, sceneLine, "more objects");
		if (next.substr(0, 6) == "Dummey")
			failCount(lines.number(), sceneText, sceneLine, "more dummies");
		failAtLine(lines.number(), "unexpected " + quoted(next) + " after the last object");
	}
	if (vertexSum != geometry.DeclaredVertices || faceSum != geometry.DeclaredFaces)
		failAtLine(sceneLine + 1, "scene totals of " + std::to_string(geometry.DeclaredVertices) + " vertices and "
			+ std::to_string(geometry.DeclaredFaces) + " faces disagree with the objects' "
			+ std::to_string(vertexSum) + " and " + std::to_string(faceSum));
	checkGeometry(geometry, warnings);
}

void checkGeometry(const SGeometry& geometry, CWarningTally& warnings)
{
	for (const SGeometryObject& object : geometry.Objects)
		for (const SGeometryFace& f : object.Faces)
			if (f.Material < 0 || static_cast<std::size_t>(f.Material) >= geometry.Shaders.size())
				warnings.add(std::string(), "material " + std::to_string(f.Material) + " of a face in "
					+ quoted(object.Name) + " is not one of the " + std::to_string(geometry.Shaders.size()) + " shaders", "face material");
	for (const SShader& s : geometry.Shaders)
		if (s.Texture < 0 || static_cast<std::size_t>(s.Texture) >= geometry.Textures.size())
			warnings.add(std::string(), "shader " + std::to_string(s.Number) + " uses texture "
				+ std::to_string(s.Texture) + ", not one of the " + std::to_string(geometry.Textures.size()), "shader texture");
}

} // namespace reader
} // namespace irr
