// Skin (.skc): 8-bit text.
//
//   Static Skins: 1 Dynamic Skins: 0
//   Static Skin NAME
//   {
//   Materials: N            then N blocks "Material" with the lines Texture,
//                           ColorKey a r g b, Ambient, Diffuse, Specular,
//                           Emissive (r g b), Opacity, Option, TwoSide
//   Vertices: V             then V lines "v x y z vt u v Bones n (ref weight)*n"
//   Triangles: F            then F lines "f 3 material a b c"
//   }
//
// Every vertex needs its "Bones" piece: the game reads the word after the
// texture coordinates as the count. References are Meteor indices (0 to 35),
// -1 for a bone outside the Meteor table; the weights of a vertex sum to 1.
#include "reader/ReadFormats.h"

#include "reader/MeteorNames.h"

#include <cmath>
#include <cstring>

namespace irr
{
namespace reader
{

namespace
{

// Bound on |sum - 1| for a vertex's weights: a sum of 0.9995 passes and 0.998 fails.
const float WeightSumTolerance = 1e-3f;

// "Vertices: N" where keyword is "Vertices:"; the count line's text kept for
// messages.
std::uint32_t readCountLine(CTextLines& lines, const char* keyword, std::string& text, std::uint32_t& line)
{
	// The stored text is rebuilt from the parsed number, so failCount messages show the canonical
	// "Vertices: 12" form together with the recorded line.
	CLineTokens t = lines.tokens((std::string("'") + keyword + "'").c_str());
	line = lines.number();
	t.expect(keyword);
	const std::uint32_t n = t.count(keyword);
	t.end(keyword);
	text = std::string(keyword) + " " + std::to_string(n);
	lines.advance();
	return n;
}

// ColorKey passes four components and the other colours three; any extra token on the line fails.
void readColour(CLineTokens& t, float* out, int n, const char* what)
{
	for (int i = 0; i < n; ++i)
		out[i] = t.real(what);
	t.end(what);
}

// Reads the key lines after a "Material" header, in any order, until a line whose first word is
// none of the nine keys. That line is left for the caller. Each key must appear exactly once, so
// the defaults set below are always overwritten when the read succeeds.
void readMaterial(CTextLines& lines, SSkinMaterial& m)
{
	enum { Texture = 1, ColorKey = 2, Ambient = 4, Diffuse = 8, Specular = 16, Emissive = 32, Opacity = 64,
		Option = 128, TwoSide = 256, All = 511 };
	static const char* const Names[] = { "Texture", "ColorKey", "Ambient", "Diffuse", "Specular", "Emissive",
		"Opacity", "Option", "TwoSide" };
	std::memset(m.ColorKey, 0, sizeof(m.ColorKey));
	m.Opacity = 1.f;
	const std::uint32_t first = lines.number();
	unsigned seen = 0;
	while (!lines.atEnd())
	{
		CLineTokens t(lines.line(), lines.number());
		const std::string_view key = t.peek();
		int bit = -1;
		// A key's index in Names is its bit number, matching the enum values, so 1 << bit selects
		// the case.
		for (int i = 0; i < 9; ++i)
			if (key == Names[i])
				bit = i;
		if (bit < 0)
			break;
		t.word(Names[bit]);
		if (seen & (1u << bit))
			failAtLine(lines.number(), std::string("second '") + Names[bit] + "' line in one material");
		seen |= 1u << bit;
		switch (1 << bit)
		{
		case Texture: m.Texture = std::string(t.rest()); break;
		case ColorKey: readColour(t, m.ColorKey, 4, "ColorKey"); break;
		case Ambient: readColour(t, m.Ambient, 3, "Ambient"); break;
		case Diffuse: readColour(t, m.Diffuse, 3, "Diffuse"); break;
		case Specular: readColour(t, m.Specular, 3, "Specular"); break;
		case Emissive: readColour(t, m.Emissive, 3, "Emissive"); break;
		case Opacity: m.Opacity = t.real("Opacity"); t.end("Opacity"); break;
		case Option: m.Option = std::string(t.rest()); break;
		// Bit 8 is TwoSide, the only key left for default.
		default: m.TwoSide = std::string(t.rest()); break;
		}
		lines.advance();
	}
	// All has the nine low bits set. The first missing key in Names order is reported at the
	// material's first line, so a material that is straight away followed by "Vertices:" fails
	// naming "Texture".
	if (seen != All)
		for (int i = 0; i < 9; ++i)
			if (!(seen & (1u << i)))
				failAtLine(first, std::string("material lacks its '") + Names[i] + "' line");
}

// Parses one vertex line and appends its bone references to the shared skin.Weights pool. The
// vertex keeps only an offset and a count into that pool. Bad references or weights fail; a -1
// reference, a zero weight or an out-of-order weight only warns.
void readVertex(CLineTokens& t, SSkin& skin, CWarningTally& warnings)
{
	SSkinVertex v;
	t.expect("v");
	for (int i = 0; i < 3; ++i)
		v.Pos[i] = t.real("position");
	const std::string_view tag = t.word("'vt'");
	if (tag != "vt" && tag != "t")
		failAtLine(t.lineNumber(), "expected the texture coordinate tag 'vt' (or 't'), found " + quoted(tag));
	v.UV[0] = t.real("texture u");
	v.UV[1] = t.real("texture v");
	// The offset is the pool size before this vertex: if earlier vertices added 5 weights, this
	// vertex's weights sit at 5 up to 5 + n - 1.
	v.FirstWeight = static_cast<std::uint32_t>(skin.Weights.size());
	v.WeightCount = 0;
	if (t.empty())
		failAtLine(t.lineNumber(), "vertex has no 'Bones' piece: the game reads a bone count after the texture "
			"coordinates of every vertex");
	t.expect("Bones");
	const std::uint32_t n = t.count("bone count");
	if (n == 0)
		failAtLine(t.lineNumber(), "vertex has 'Bones 0': every vertex needs at least one bone");
	// At most MeteorSkeletonSize references per vertex.
	if (n > MeteorSkeletonSize)
		failAtLine(t.lineNumber(), "bone count " + std::to_string(n) + " exceeds the 36 bones of the skeleton");
	// Summed in double before being compared with WeightSumTolerance.
	double sum = 0.0;
	float previous = 0.f;
	for (std::uint32_t i = 0; i < n; ++i)
	{
		SBoneWeight w;
		w.Bone = t.integer("bone reference");
		w.Weight = t.real("weight");
		if (w.Bone < -1 || w.Bone >= MeteorSkeletonSize)
			failAtLine(t.lineNumber(), "bone reference " + std::to_string(w.Bone) + " outside the skeleton (0 to 35)");
		if (w.Weight < 0.f)
			failAtLine(t.lineNumber(), "negative weight " + formatReal(w.Weight));
		if (w.Bone == -1)
			warnings.add(linePlace(t.lineNumber()), "bone reference -1: a bone outside the Meteor skeleton");
		if (w.Weight == 0.f)
			warnings.add(linePlace(t.lineNumber()), "a bone reference with weight 0");
		// The i > 0 guard keeps the first weight from being compared with the zero start value. "3
		// 0.3 5 0.7" warns, while "3 0.7 5 0.3" does not.
		if (i > 0 && w.Weight > previous)
			warnings.add(linePlace(t.lineNumber()), "bone references not heaviest first");
		previous = w.Weight;
		sum += w.Weight;
		skin.Weights.push_back(w);
	}
	t.end("the bone references");
	if (std::fabs(sum - 1.0) > WeightSumTolerance)
		failAtLine(t.lineNumber(), "weights sum to " + formatReal(sum) + ", not 1");
	// The count is set only once every reference has been checked.
	v.WeightCount = n;
	skin.Vertices.push_back(v);
}

} // namespace

// Reads the whole skin in a fixed order: the counts line (exactly one static and no dynamic skin),
// "Static Skin NAME" and "{". Then come the Materials, Vertices and Triangles sections, each led
// by its count line, and finally a "}" with nothing after it.
void readSkin(const char* data, std::size_t size, SSkin& skin, CWarningTally& warnings)
{
	CTextLines lines(data, size);
	{
		CLineTokens t = lines.tokens("'Static Skins:'");
		t.expect("Static");
		t.expect("Skins:");
		const std::uint32_t statics = t.count("static skin count");
		t.expect("Dynamic");
		t.expect("Skins:");
		const std::uint32_t dynamics = t.count("dynamic skin count");
		t.end("the skin counts");
		if (statics != 1 || dynamics != 0)
			failAtLine(lines.number(), "a skin file holds one static skin and no dynamic one, this says "
				+ std::to_string(statics) + " and " + std::to_string(dynamics));
		lines.advance();
	}
	{
		CLineTokens t = lines.tokens("'Static Skin'");
		t.expect("Static");
		t.expect("Skin");
		skin.Name = std::string(t.word("skin name"));
		t.end("the skin name");
		lines.advance();
	}
	lines.expectAlone("{");

	std::string countText;
	std::uint32_t countLine = 0;
	const std::uint32_t materials = readCountLine(lines, "Materials:", countText, countLine);
	for (std::uint32_t i = 0; i < materials; ++i)
	{
		// With "Materials: 2" and only one block, this line sees "Vertices:" and fails with "1
		// material blocks".
		if (!lines.startsWith("Material"))
			failCount(lines.number(), countText, countLine, std::to_string(i) + " material blocks");
		lines.advance();
		skin.Materials.emplace_back();
		readMaterial(lines, skin.Materials.back());
	}
	// A block past the declared count.
	if (lines.startsWith("Material"))
		failCount(lines.number(), countText, countLine, "more material blocks");

	const std::uint32_t vertices = readCountLine(lines, "Vertices:", countText, countLine);
	// Capping at size / 16 limits the reservation to the file's size: a declared 4000000 in a
	// 3200-byte file reserves 200. The vector still grows if more are read.
	skin.Vertices.reserve(vertices < size / 16 ? vertices : size / 16);
	readCountedLines(lines, "v", vertices, countText, countLine,
		[&](CLineTokens& t, std::uint32_t) { readVertex(t, skin, warnings); });

	const std::uint32_t triangles = readCountLine(lines, "Triangles:", countText, countLine);
	skin.Triangles.reserve(triangles < size / 8 ? triangles : size / 8);
	readCountedLines(lines, "f", triangles, countText, countLine, [&](CLineTokens& t, std::uint32_t)
	{
		t.expect("f");
		const std::uint32_t corners = t.count("corner count");
		// Only triangles are accepted; "f 4 ..." fails.
		if (corners != 3)
			failAtLine(t.lineNumber(), "a face of " + std::to_string(corners) + " corners: only triangles ('f 3')");
		STriangle f;
		f.Material = t.integer("material");
		for (int k = 0; k < 3; ++k)
		{
			f.Indices[k] = t.count("vertex index");
			// All vertices are read before the triangles, so this checks against the full vertex
			// count.
			if (f.Indices[k] >= skin.Vertices.size())
				failAtLine(t.lineNumber(), "vertex index " + std::to_string(f.Indices[k]) + " past the "
					+ std::to_string(skin.Vertices.size()) + " vertices");
		}
		t.end("the triangle");
		// A material outside the list only warns, unlike a bad vertex index, which fails.
		if (f.Material < 0 || static_cast<std::uint32_t>(f.Material) >= skin.Materials.size())
			warnings.add(linePlace(t.lineNumber()), "material " + std::to_string(f.Material)
				+ " of a triangle is not one of the " + std::to_string(skin.Materials.size()) + " materials",
				"triangle material");
		skin.Triangles.push_back(f);
	});

	// Checked first so that a missing brace gets its own message.
	if (lines.atEnd())
		failAtLine(lines.number(), "file ends before the closing '}'");
	lines.expectAlone("}");
	// Nothing may follow the closing brace.
	if (!lines.atEnd())
		failAtLine(lines.number(), "text after the skin's closing '}'");
}

} // namespace reader
} // namespace irr
