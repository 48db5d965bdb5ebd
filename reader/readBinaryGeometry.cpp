// Binary geometry (.gmb, magic "GMDL V1.00"): unsigned 32-bit little-endian
// integers unless marked, IEEE single reals, no padding; a string is a
// 32-bit byte count and that many bytes.
//
//   10        "GMDL V1.00"
//   4         N textures, then N strings
//   4         N shaders, then per shader: texture (4), kind (string),
//             byte (1 in our files), blend mode (string), opacity (real)
//   4, 4      S scene objects, D dummy objects
//   4, 4      V vertices, F faces: totals over the objects
//   S objects: name (string), v, f (4 each), v x 36 bytes (position,
//             normal: 6 reals; colour red, green, blue, alpha: 4 bytes;
//             u, v: 2 reals), f x 28 bytes (material signed, three vertex
//             indices within the object, three words)
//   D dummies: name (string), position x, y, z, rotation w, x, y, z (reals),
//             or none at all: the game's files count their dummies here and
//             place them in the scene description only
#include "reader/ReadFormats.h"

#include <cstring>

namespace irr
{
namespace reader
{

void readBinaryGeometry(const char* data, std::size_t size, SGeometry& geometry, CWarningTally& warnings)
{
	enum { VertexSize = 36, FaceSize = 28, ShaderMinSize = 17, ObjectMinSize = 12, DummySize = 32 };
	geometry.Binary = true;
	CByteCursor in(data, size);
	const std::string magic = in.bytes(10, "the magic \"GMDL V1.00\"");
	if (magic != "GMDL V1.00")
		failAtOffset(0, "magic is " + quoted(magic) + ", not \"GMDL V1.00\"");

	const std::uint32_t textures = in.count("texture count", 4);
	geometry.Textures.reserve(textures);
	for (std::uint32_t i = 0; i < textures; ++i)
		geometry.Textures.push_back(in.string("a texture name"));

	const std::uint32_t shaders = in.count("shader count", ShaderMinSize);
	geometry.Shaders.resize(shaders);
	for (std::uint32_t i = 0; i < shaders; ++i)
	{
		SShader& s = geometry.Shaders[i];
		s.Number = static_cast<std::int32_t>(i);
		s.Texture = in.s32("a shader's texture");
		s.Kind = in.string("a shader kind");
		s.TwoSide = in.u8("a shader's flag byte");
		s.Blend = in.string("a blend mode");
		s.Opacity = in.f32("a shader's opacity");
	}

	const std::size_t countsAt = in.offset();
	const std::uint32_t objects = in.count("scene object count", ObjectMinSize);
	const std::uint32_t dummies = in.u32("dummy object count");
	geometry.DeclaredVertices = in.u32("the vertex total");
	geometry.DeclaredFaces = in.u32("the face total");

	std::uint64_t vertexSum = 0, faceSum = 0;
	geometry.Objects.resize(objects);
	for (std::uint32_t o = 0; o < objects; ++o)
	{
		SGeometryObject& object = geometry.Objects[o];
		object.Name = in.string("an object name");
		const std::size_t vertexAt = in.offset();
		const std::uint32_t vertices = in.u32("an object's vertex count");
		const std::uint32_t faces = in.u32("an object's face count");
		const std::uint64_t body = static_cast<std::uint64_t>(vertices) * VertexSize
			+ static_cast<std::uint64_t>(faces) * FaceSize;
		if (body > in.left())
			failAtOffset(vertexAt, "object " + quoted(object.Name) + " declares " + std::to_string(vertices)
				+ " vertices and " + std::to_string(faces) + " faces, which disagrees with what follows: "
				+ std::to_string(body) + " bytes needed, " + std::to_string(in.left()) + " left");
		object.Vertices.resize(vertices);
		for (SGeometryVertex& v : object.Vertices)
		{
			for (int i = 0; i < 3; ++i)
				v.Pos[i] = in.f32("a vertex position");
			for (int i = 0; i < 3; ++i)
				v.Normal[i] = in.f32("a vertex normal");
			for (int i = 0; i < 4; ++i)
				v.Color[i] = in.u8("a vertex colour");
			v.UV[0] = in.f32("a texture coordinate");
			v.UV[1] = in.f32("a texture coordinate");
		}
		object.Faces.resize(faces);
		for (SGeometryFace& f : object.Faces)
		{
			const std::size_t at = in.offset();
			f.Material = in.s32("a face's material");
			for (int k = 0; k < 3; ++k)
			{
				f.Indices[k] = in.u32("a face's vertex index");
				if (f.Indices[k] >= vertices)
					failAtOffset(at + 4 + 4 * k, "vertex index " + std::to_string(f.Indices[k]) + " past the "
						+ std::to_string(vertices) + " vertices of the object");
			}
			for (int k = 0; k < 3; ++k)
			{
				const std::uint32_t word = in.u32("a face's trailing word");
				std::memcpy(&f.Extra[k], &word, sizeof(word));
			}
		}
		vertexSum += vertices;
		faceSum += faces;
	}
	geometry.DeclaredDummies = dummies;
	if (in.left() && dummies > in.left() / DummySize)
		failAtOffset(countsAt + 4, "dummy object count " + std::to_string(dummies) + " disagrees with what follows: "
			+ std::to_string(in.left()) + " bytes after the objects hold at most " + std::to_string(in.left() / DummySize));
	geometry.Dummies.resize(in.left() ? dummies : 0);
	for (SGeometryDummy& d : geometry.Dummies)
	{
		d.Name = in.string("a dummy name");
		for (int i = 0; i < 3; ++i)
			d.Pos[i] = in.f32("a dummy position");
		for (int i = 0; i < 4; ++i)
			d.Rotation[i] = in.f32("a dummy rotation");
	}
	if (in.left())
		failAtOffset(in.offset(), std::to_string(in.left()) + " bytes after the last object: the counts disagree with what follows");
	if (vertexSum != geometry.DeclaredVertices || faceSum != geometry.DeclaredFaces)
		failAtOffset(countsAt + 8, "scene totals of " + std::to_string(geometry.DeclaredVertices) + " vertices and "
			+ std::to_string(geometry.DeclaredFaces) + " faces disagree with the objects' "
			+ std::to_string(vertexSum) + " and " + std::to_string(faceSum));
	checkGeometry(geometry, warnings);
}

} // namespace reader
} // namespace irr
