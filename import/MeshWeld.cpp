#include "import/MeshWeld.h"

#include <algorithm>
#include <cstring>

namespace halvex
{

namespace
{

uint32_t hashWords(const uint32_t* words, uint32_t count)
{
	uint64_t h = 0x9E3779B97F4A7C15ull ^ count;
	uint32_t i = 0;
	for (; i + 2 <= count; i += 2)
	{
		uint64_t pair;
		std::memcpy(&pair, words + i, sizeof pair);
		h = (h ^ pair) * 0xFF51AFD7ED558CCDull;
		h ^= h >> 32;
	}
	if (i < count)
	{
		h = (h ^ words[i]) * 0xC4CEB9FE1A85EC53ull;
		h ^= h >> 32;
	}
	h *= 0xFF51AFD7ED558CCDull;
	return (uint32_t)(h >> 32);
}

uint32_t bitsOf(float f)
{
	uint32_t u;
	std::memcpy(&u, &f, sizeof u);
	return u;
}

float floatOf(uint32_t u)
{
	float f;
	std::memcpy(&f, &u, sizeof f);
	return f;
}

// Values this close count as the same: what a file's writer rounded
// differently on two corners of one point is one vertex to the user.
const float SquareEpsilon = 1e-5f * 1e-5f;

bool close(const aiVector3D& a, const aiVector3D& b)
{
	return (a - b).SquareLength() <= SquareEpsilon;
}

bool close(const aiColor4D& a, const aiColor4D& b)
{
	const aiColor4D d = a - b;
	return d.r * d.r + d.g * d.g + d.b * d.b + d.a * d.a <= SquareEpsilon;
}

// Vertices `a` and `b` of one mesh at the same position agree closely in
// every other value the mesh has, and exactly in their skin bindings.
bool sameVertex(const aiMesh& m, unsigned a, unsigned b, const std::vector<uint32_t>& start,
	const std::vector<uint32_t>& bindings)
{
	if (m.mNormals && !close(m.mNormals[a], m.mNormals[b]))
		return false;
	if (m.mTangents && !close(m.mTangents[a], m.mTangents[b]))
		return false;
	if (m.mBitangents && !close(m.mBitangents[a], m.mBitangents[b]))
		return false;
	for (int ch = 0; ch < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++ch)
		if (m.mTextureCoords[ch] && !close(m.mTextureCoords[ch][a], m.mTextureCoords[ch][b]))
			return false;
	for (int ch = 0; ch < AI_MAX_NUMBER_OF_COLOR_SETS; ++ch)
		if (m.mColors[ch] && !close(m.mColors[ch][a], m.mColors[ch][b]))
			return false;
	const uint32_t words = start[a + 1] - start[a];
	return words == start[b + 1] - start[b]
		&& std::equal(bindings.begin() + start[a], bindings.begin() + start[a + 1], bindings.begin() + start[b]);
}

} // namespace

CVertexWelder::CVertexWelder(size_t expected)
{
	size_t slots = 16;
	while (slots < expected * 2)
		slots *= 2;
	Slots.assign(slots, 0);
	Mask = slots - 1;
	Starts.reserve(expected + 1);
	Hashes.reserve(expected);
	Starts.push_back(0);
}

void CVertexWelder::rehash(size_t slots)
{
	Slots.assign(slots, 0);
	Mask = slots - 1;
	for (uint32_t k = 0; k < Hashes.size(); ++k)
	{
		size_t s = Hashes[k] & Mask;
		while (Slots[s] != 0)
			s = (s + 1) & Mask;
		Slots[s] = (uint64_t)Hashes[k] << 32 | (k + 1);
	}
}

uint32_t CVertexWelder::weld(const uint32_t* words, uint32_t count, bool& added)
{
	const uint32_t hash = hashWords(words, count);
	size_t s = hash & Mask;
	for (; Slots[s] != 0; s = (s + 1) & Mask)
	{
		if ((uint32_t)(Slots[s] >> 32) != hash)
			continue;
		const uint32_t k = (uint32_t)Slots[s] - 1;
		if (Starts[k + 1] - Starts[k] != count)
			continue;
		// An empty key has no words to compare (and may have no storage at all).
		if (count == 0 || std::memcmp(Words.data() + Starts[k], words, count * sizeof(uint32_t)) == 0)
		{
			added = false;
			return k;
		}
	}
	const uint32_t k = (uint32_t)Hashes.size();
	Words.insert(Words.end(), words, words + count);
	Starts.push_back(Words.size());
	Hashes.push_back(hash);
	Slots[s] = (uint64_t)hash << 32 | (k + 1);
	// At most half full, so probes stay short.
	if (Hashes.size() * 2 > Slots.size())
		rehash(Slots.size() * 2);
	added = true;
	return k;
}

namespace
{

// Builds one node's mesh from its Assimp meshes, one after the other; the
// scratch buffers are kept across the meshes.
class CNodeMeshBuilder
{
public:
	CNodeMeshBuilder(const SConversion& conversion, const std::function<int(const aiBone&)>& boneNodeId,
		maxsub::Mesh& mesh, size_t vertices, bool skinned)
		: Conversion(conversion), BoneNodeId(boneNodeId), Mesh(mesh), Skinned(skinned), Welder(vertices),
		  Base(mesh.GetNumberOfVerts())
	{
	}

	void addMesh(const aiMesh& src)
	{
		bindBones(src);
		markUsedVertices(src);
		findTextureChannels(src);
		addVertices(src);
		addFaces(src);
	}

private:
	// Each vertex's bindings (node id, weight bits) in the file's bone
	// order, all in one array: vertex v owns
	// BindingWords[BindingStart[v] .. BindingStart[v + 1]).
	void bindBones(const aiMesh& src)
	{
		const unsigned n = src.mNumVertices;
		BindingStart.assign(n + 1, 0);
		BoneIds.assign(src.mNumBones, 0);
		for (unsigned b = 0; b < src.mNumBones; ++b)
		{
			const aiBone& bone = *src.mBones[b];
			BoneIds[b] = BoneNodeId(bone);
			if (BoneIds[b] == 0)
				continue;
			// The offset matrix takes the mesh into the bone as it stood
			// at binding; its inverse is that bone in the mesh's space.
			aiMatrix4x4 bound = bone.mOffsetMatrix;
			Mesh.skin().setBoneBind(BoneIds[b], Conversion.transform(bound.Inverse()));
			// Readers pad unused influences with weight 0; they bind nothing.
			for (unsigned w = 0; w < bone.mNumWeights; ++w)
				if (bone.mWeights[w].mVertexId < n && bone.mWeights[w].mWeight != 0.f)
					BindingStart[bone.mWeights[w].mVertexId + 1] += 2;
		}
		for (unsigned v = 0; v < n; ++v)
			BindingStart[v + 1] += BindingStart[v];
		BindingWords.resize(BindingStart[n]);
		Fill.assign(BindingStart.begin(), BindingStart.end() - 1);
		for (unsigned b = 0; b < src.mNumBones; ++b)
		{
			const aiBone& bone = *src.mBones[b];
			if (BoneIds[b] == 0)
				continue;
			for (unsigned w = 0; w < bone.mNumWeights; ++w)
			{
				const aiVertexWeight& vw = bone.mWeights[w];
				if (vw.mVertexId >= n || vw.mWeight == 0.f)
					continue;
				uint32_t& at = Fill[vw.mVertexId];
				BindingWords[at++] = (uint32_t)BoneIds[b];
				BindingWords[at++] = bitsOf(vw.mWeight);
			}
		}
	}

	// Only vertices that some face (of any kind) uses are part of the
	// surface.
	void markUsedVertices(const aiMesh& src)
	{
		const unsigned n = src.mNumVertices;
		Used.assign(n, 0);
		for (unsigned f = 0; f < src.mNumFaces; ++f)
			for (unsigned k = 0; k < src.mFaces[f].mNumIndices; ++k)
				if (src.mFaces[f].mIndices[k] < n)
					Used[src.mFaces[f].mIndices[k]] = 1;
	}

	void findTextureChannels(const aiMesh& src)
	{
		ChannelCount = 0;
		for (int ch = 0; ch < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++ch)
			if (src.mTextureCoords[ch])
				Channels[ChannelCount++] = ch;
	}

	// Within one mesh, a vertex at the very position of an earlier one that
	// agrees with it closely (see sameVertex) is that vertex; the earlier
	// vertices at each position are chained in order. The others are
	// welded across the node's meshes.
	void addVertices(const aiMesh& src)
	{
		const unsigned n = src.mNumVertices;
		CVertexWelder positions(n);
		FirstAt.clear();
		LastAt.clear();
		NextAt.assign(n, -1);
		Index.assign(n, -1);
		for (unsigned v = 0; v < n; ++v)
		{
			if (!Used[v])
				continue;
			const aiVector3D& p = src.mVertices[v];
			// 0 and -0 are one position.
			const uint32_t at[3] = {bitsOf(p.x + 0.f), bitsOf(p.y + 0.f), bitsOf(p.z + 0.f)};
			bool newPosition = false;
			const uint32_t slot = positions.weld(at, 3, newPosition);
			if (newPosition)
			{
				FirstAt.push_back((int)v);
				LastAt.push_back((int)v);
			}
			else
			{
				int match = FirstAt[slot];
				while (match >= 0 && !sameVertex(src, (unsigned)match, v, BindingStart, BindingWords))
					match = NextAt[(size_t)match];
				if (match >= 0)
				{
					Index[v] = Index[(size_t)match];
					continue;
				}
				NextAt[(size_t)LastAt[slot]] = (int)v;
				LastAt[slot] = (int)v;
			}
			Index[v] = weldVertex(src, v);
		}
	}

	// The vertex's index in the node's mesh: an earlier one equal to it bit
	// for bit, or a new one.
	int weldVertex(const aiMesh& src, unsigned v)
	{
		const Point3 pos = Conversion.point(src.mVertices[v]);
		const Point3 normal = src.mNormals ? Conversion.normal(src.mNormals[v]) : Point3(0, 0, 0);
		Point3 colour(1, 1, 1);
		float alpha = 1.f;
		if (src.mColors[0])
		{
			const aiColor4D& c = src.mColors[0][v];
			colour = Point3(c.r, c.g, c.b);
			alpha = c.a;
		}
		Key.clear();
		for (float f : {pos.x, pos.y, pos.z, normal.x, normal.y, normal.z, colour.x, colour.y, colour.z, alpha})
			Key.push_back(bitsOf(f));
		Key.push_back((uint32_t)ChannelCount);
		for (int c = 0; c < ChannelCount; ++c)
		{
			const aiVector3D& uv = src.mTextureCoords[Channels[c]][v];
			Key.insert(Key.end(), {(uint32_t)(Channels[c] + 1), bitsOf(uv.x), bitsOf(uv.y), bitsOf(uv.z)});
		}
		Key.push_back((BindingStart[v + 1] - BindingStart[v]) / 2);
		Key.insert(Key.end(), BindingWords.begin() + BindingStart[v], BindingWords.begin() + BindingStart[v + 1]);

		bool added = false;
		const uint32_t welded = Welder.weld(Key.data(), (uint32_t)Key.size(), added);
		if (!added)
			return Base + (int)welded;
		const int i = Mesh.addVertex(pos);
		Mesh.addNormal(normal);
		Mesh.addColor(colour);
		Mesh.addAlpha(alpha);
		for (int c = 0; c < ChannelCount; ++c)
		{
			const aiVector3D& uv = src.mTextureCoords[Channels[c]][v];
			Mesh.setMapVertex(Channels[c] + 1, i, uv.x, uv.y);
		}
		if (Skinned)
		{
			Bones.clear();
			for (uint32_t w = BindingStart[v]; w < BindingStart[v + 1]; w += 2)
				Bones.emplace_back((int)BindingWords[w], floatOf(BindingWords[w + 1]));
			Mesh.skin().bind(i, Bones);
		}
		return Base + (int)welded;
	}

	void addFaces(const aiMesh& src)
	{
		const unsigned n = src.mNumVertices;
		for (unsigned f = 0; f < src.mNumFaces; ++f)
		{
			const aiFace& face = src.mFaces[f];
			// Points and lines that survive triangulation are no surface.
			if (face.mNumIndices != 3 || face.mIndices[0] >= n || face.mIndices[1] >= n || face.mIndices[2] >= n)
				continue;
			const int a = Index[face.mIndices[0]], b = Index[face.mIndices[1]], c = Index[face.mIndices[2]];
			// A mirroring axis change would turn every face inside out.
			if (Conversion.Mirror)
				Mesh.addFace(a, c, b, (int)src.mMaterialIndex);
			else
				Mesh.addFace(a, b, c, (int)src.mMaterialIndex);
		}
	}

	const SConversion& Conversion;
	const std::function<int(const aiBone&)>& BoneNodeId;
	maxsub::Mesh& Mesh;
	const bool Skinned;
	// Vertices equal in every respect are joined across the node's meshes
	// too, so the merged mesh shares geometry vertices where the parts meet.
	CVertexWelder Welder;
	const int Base;

	std::vector<int> BoneIds;
	std::vector<uint32_t> BindingStart, BindingWords, Fill;
	std::vector<uint8_t> Used;
	int Channels[AI_MAX_NUMBER_OF_TEXTURECOORDS] = {};
	int ChannelCount = 0;
	std::vector<int> FirstAt, LastAt, NextAt, Index;
	std::vector<uint32_t> Key;
	std::vector<std::pair<int, float>> Bones;
};

} // namespace

void buildNodeMesh(const aiScene& scene, const aiNode& node, const SConversion& conversion,
	const std::function<int(const aiBone&)>& boneNodeId, maxsub::Mesh& mesh)
{
	bool skinned = false;
	size_t vertices = 0, faces = 0, pairs = 0;
	for (unsigned m = 0; m < node.mNumMeshes; ++m)
	{
		const aiMesh& src = *scene.mMeshes[node.mMeshes[m]];
		skinned = skinned || src.mNumBones > 0;
		vertices += src.mNumVertices;
		faces += src.mNumFaces;
		for (unsigned b = 0; b < src.mNumBones; ++b)
			pairs += src.mBones[b]->mNumWeights;
	}
	// Room for everything at once: a million faces grown step by step would
	// be copied over and over, and hold twice their size while they are.
	mesh.reserve((size_t)mesh.GetNumberOfVerts() + vertices, (size_t)mesh.GetNumberOfFaces() + faces);
	if (skinned)
		mesh.skin().reserve((size_t)mesh.GetNumberOfVerts() + vertices, pairs);

	CNodeMeshBuilder builder(conversion, boneNodeId, mesh, vertices, skinned);
	for (unsigned m = 0; m < node.mNumMeshes; ++m)
		builder.addMesh(*scene.mMeshes[node.mMeshes[m]]);
	if (skinned)
		mesh.skin(); // a skin even when no vertex kept a binding
}

} // namespace halvex
