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
		Slots[s] = k + 1;
	}
}

uint32_t CVertexWelder::weld(const uint32_t* words, uint32_t count, bool& added)
{
	const uint32_t hash = hashWords(words, count);
	size_t s = hash & Mask;
	for (; Slots[s] != 0; s = (s + 1) & Mask)
	{
		const uint32_t k = Slots[s] - 1;
		if (Hashes[k] != hash || Starts[k + 1] - Starts[k] != count)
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
	Slots[s] = k + 1;
	// At most half full, so probes stay short.
	if (Hashes.size() * 2 > Slots.size())
		rehash(Slots.size() * 2);
	added = true;
	return k;
}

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

	// Vertices equal in every respect are joined across the node's meshes
	// too, so the merged mesh shares geometry vertices where the parts meet.
	CVertexWelder welder(vertices);
	const int base = mesh.GetNumberOfVerts();
	std::vector<uint32_t> key;
	std::vector<std::pair<int, float>> bones;
	std::vector<uint32_t> bindingStart, bindingWords;
	std::vector<uint8_t> used;
	std::vector<int> index;
	for (unsigned m = 0; m < node.mNumMeshes; ++m)
	{
		const aiMesh& src = *scene.mMeshes[node.mMeshes[m]];
		const unsigned n = src.mNumVertices;

		// Each vertex's bindings (node id, weight bits) in the file's bone
		// order, all in one array: vertex v owns
		// bindingWords[bindingStart[v] .. bindingStart[v + 1]).
		bindingStart.assign(n + 1, 0);
		std::vector<int> boneIds(src.mNumBones, 0);
		for (unsigned b = 0; b < src.mNumBones; ++b)
		{
			const aiBone& bone = *src.mBones[b];
			boneIds[b] = boneNodeId(bone);
			if (boneIds[b] == 0)
				continue;
			// The offset matrix takes the mesh into the bone as it stood
			// at binding; its inverse is that bone in the mesh's space.
			aiMatrix4x4 bound = bone.mOffsetMatrix;
			mesh.skin().setBoneBind(boneIds[b], conversion.transform(bound.Inverse()));
			// Readers pad unused influences with weight 0; they bind nothing.
			for (unsigned w = 0; w < bone.mNumWeights; ++w)
				if (bone.mWeights[w].mVertexId < n && bone.mWeights[w].mWeight != 0.f)
					bindingStart[bone.mWeights[w].mVertexId + 1] += 2;
		}
		for (unsigned v = 0; v < n; ++v)
			bindingStart[v + 1] += bindingStart[v];
		bindingWords.resize(bindingStart[n]);
		{
			std::vector<uint32_t> fill(bindingStart.begin(), bindingStart.end() - 1);
			for (unsigned b = 0; b < src.mNumBones; ++b)
			{
				const aiBone& bone = *src.mBones[b];
				if (boneIds[b] == 0)
					continue;
				for (unsigned w = 0; w < bone.mNumWeights; ++w)
				{
					const aiVertexWeight& vw = bone.mWeights[w];
					if (vw.mVertexId >= n || vw.mWeight == 0.f)
						continue;
					uint32_t& at = fill[vw.mVertexId];
					bindingWords[at++] = (uint32_t)boneIds[b];
					bindingWords[at++] = bitsOf(vw.mWeight);
				}
			}
		}

		// Only vertices that some face (of any kind) uses are part of the
		// surface.
		used.assign(n, 0);
		for (unsigned f = 0; f < src.mNumFaces; ++f)
			for (unsigned k = 0; k < src.mFaces[f].mNumIndices; ++k)
				if (src.mFaces[f].mIndices[k] < n)
					used[src.mFaces[f].mIndices[k]] = 1;

		int channels[AI_MAX_NUMBER_OF_TEXTURECOORDS];
		int channelCount = 0;
		for (int ch = 0; ch < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++ch)
			if (src.mTextureCoords[ch])
				channels[channelCount++] = ch;

		// Within one mesh, a vertex at the very position of an earlier one
		// that agrees with it closely (see sameVertex) is that vertex; the
		// earlier vertices at each position are chained in order.
		CVertexWelder positions(n);
		std::vector<int> firstAt, lastAt, nextAt(n, -1);
		index.assign(n, -1);
		for (unsigned v = 0; v < n; ++v)
		{
			if (!used[v])
				continue;
			{
				const aiVector3D& p = src.mVertices[v];
				// 0 and -0 are one position.
				const uint32_t at[3] = {bitsOf(p.x + 0.f), bitsOf(p.y + 0.f), bitsOf(p.z + 0.f)};
				bool newPosition = false;
				const uint32_t slot = positions.weld(at, 3, newPosition);
				if (newPosition)
				{
					firstAt.push_back((int)v);
					lastAt.push_back((int)v);
				}
				else
				{
					int match = firstAt[slot];
					while (match >= 0 && !sameVertex(src, (unsigned)match, v, bindingStart, bindingWords))
						match = nextAt[(size_t)match];
					if (match >= 0)
					{
						index[v] = index[(size_t)match];
						continue;
					}
					nextAt[(size_t)lastAt[slot]] = (int)v;
					lastAt[slot] = (int)v;
				}
			}
			const Point3 pos = conversion.point(src.mVertices[v]);
			const Point3 normal = src.mNormals ? conversion.normal(src.mNormals[v]) : Point3(0, 0, 0);
			Point3 colour(1, 1, 1);
			float alpha = 1.f;
			if (src.mColors[0])
			{
				const aiColor4D& c = src.mColors[0][v];
				colour = Point3(c.r, c.g, c.b);
				alpha = c.a;
			}
			key.clear();
			for (float f : {pos.x, pos.y, pos.z, normal.x, normal.y, normal.z, colour.x, colour.y, colour.z, alpha})
				key.push_back(bitsOf(f));
			key.push_back((uint32_t)channelCount);
			for (int c = 0; c < channelCount; ++c)
			{
				const aiVector3D& uv = src.mTextureCoords[channels[c]][v];
				key.insert(key.end(), {(uint32_t)(channels[c] + 1), bitsOf(uv.x), bitsOf(uv.y), bitsOf(uv.z)});
			}
			key.push_back((bindingStart[v + 1] - bindingStart[v]) / 2);
			key.insert(key.end(), bindingWords.begin() + bindingStart[v], bindingWords.begin() + bindingStart[v + 1]);

			bool added = false;
			const uint32_t welded = welder.weld(key.data(), (uint32_t)key.size(), added);
			index[v] = base + (int)welded;
			if (!added)
				continue;
			const int i = mesh.addVertex(pos);
			mesh.addNormal(normal);
			mesh.addColor(colour);
			mesh.addAlpha(alpha);
			for (int c = 0; c < channelCount; ++c)
			{
				const aiVector3D& uv = src.mTextureCoords[channels[c]][v];
				mesh.setMapVertex(channels[c] + 1, i, uv.x, uv.y);
			}
			if (skinned)
			{
				bones.clear();
				for (uint32_t w = bindingStart[v]; w < bindingStart[v + 1]; w += 2)
					bones.emplace_back((int)bindingWords[w], floatOf(bindingWords[w + 1]));
				mesh.skin().bind(i, bones);
			}
		}

		for (unsigned f = 0; f < src.mNumFaces; ++f)
		{
			const aiFace& face = src.mFaces[f];
			// Points and lines that survive triangulation are no surface.
			if (face.mNumIndices != 3 || face.mIndices[0] >= n || face.mIndices[1] >= n || face.mIndices[2] >= n)
				continue;
			const int a = index[face.mIndices[0]], b = index[face.mIndices[1]], c = index[face.mIndices[2]];
			// A mirroring axis change would turn every face inside out.
			if (conversion.Mirror)
				mesh.addFace(a, c, b, (int)src.mMaterialIndex);
			else
				mesh.addFace(a, b, c, (int)src.mMaterialIndex);
		}
	}
	if (skinned)
		mesh.skin(); // a skin even when no vertex kept a binding
}

} // namespace halvex
