#include "import/ImportSkinPose.h"

#include "import/ImportAnimation.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvex
{

namespace
{

// Global transforms of every node at one time of a take, by node name (the
// first node of a name wins, as bones are found by name).
class CTakePose
{
public:
	CTakePose(const aiScene& scene, int takeIndex, double seconds)
	{
		if (takeIndex >= 0)
		{
			const aiAnimation& anim = *scene.mAnimations[takeIndex];
			Tick = seconds * ticksPerSecond(anim);
			for (unsigned c = 0; c < anim.mNumChannels; ++c)
				Keys.emplace(anim.mChannels[c]->mNodeName.C_Str(), copyKeys(*anim.mChannels[c]));
		}
		walk(scene.mRootNode, aiMatrix4x4());
	}

	// Null when no node has that name.
	const aiMatrix4x4* global(const char* name) const
	{
		auto found = ByName.find(name);
		return found == ByName.end() ? nullptr : &Globals[found->second];
	}
	const aiMatrix4x4& global(const aiNode* node) const { return Globals[ByNode.at(node)]; }

private:
	void walk(const aiNode* node, const aiMatrix4x4& parent)
	{
		// A take's channel drives the first node of its name; later
		// namesakes keep their rest.
		const bool first = ByName.emplace(node->mName.C_Str(), Globals.size()).second;
		auto keys = first ? Keys.find(node->mName.C_Str()) : Keys.end();
		const SNodeKeys* channel = keys != Keys.end() ? &keys->second : nullptr;
		const aiMatrix4x4 global = parent * sampleLocal(channel, node->mTransformation, Tick);
		ByNode.emplace(node, Globals.size());
		Globals.push_back(global);
		for (unsigned i = 0; i < node->mNumChildren; ++i)
			walk(node->mChildren[i], global);
	}

	double Tick = 0.0;
	std::unordered_map<std::string, SNodeKeys> Keys;
	std::unordered_map<const aiNode*, size_t> ByNode;
	std::unordered_map<std::string, size_t> ByName;
	std::vector<aiMatrix4x4> Globals;
};

bool nearIdentity(const aiMatrix4x4& m)
{
	const float* a = m[0];
	for (int i = 0; i < 16; ++i)
		if (std::fabs(a[i] - ((i % 5 == 0) ? 1.f : 0.f)) > 1e-5f)
			return false;
	return true;
}

// The inverse of `m` in `inverse`; false for a matrix without one (a
// node scaled to nothing), whose inverse would carry NaNs into the mesh.
bool inverted(const aiMatrix4x4& m, aiMatrix4x4& inverse)
{
	inverse = m;
	inverse.Inverse();
	const float* a = inverse[0];
	for (int i = 0; i < 16; ++i)
		if (!std::isfinite(a[i]))
			return false;
	return true;
}

bool finite(const aiVector3D& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

aiVector3D turn(const aiMatrix4x4& m, const aiVector3D& v)
{
	return aiVector3D(m.a1 * v.x + m.a2 * v.y + m.a3 * v.z, m.b1 * v.x + m.b2 * v.y + m.b3 * v.z,
		m.c1 * v.x + m.c2 * v.y + m.c3 * v.z);
}

// Deforms one mesh held by a node whose global transform is `holder`.
bool poseMesh(aiMesh& mesh, const aiMatrix4x4& holder, const CTakePose& pose)
{
	aiMatrix4x4 toHolder;
	if (!inverted(holder, toHolder))
		return false;
	// Each bone's deformation, from bind position to the holder's space.
	std::vector<aiMatrix4x4> deform(mesh.mNumBones);
	bool moved = false;
	for (unsigned b = 0; b < mesh.mNumBones; ++b)
	{
		const aiBone& bone = *mesh.mBones[b];
		const aiMatrix4x4* global = pose.global(bone.mName.C_Str());
		// A bone no node carries stays where it was bound.
		deform[b] = global ? toHolder * *global * bone.mOffsetMatrix : aiMatrix4x4();
		moved = moved || !nearIdentity(deform[b]);
	}
	if (!moved)
		return false;

	const unsigned n = mesh.mNumVertices;
	std::vector<aiMatrix4x4> blend(n, aiMatrix4x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
	std::vector<float> total(n, 0.f);
	for (unsigned b = 0; b < mesh.mNumBones; ++b)
	{
		const aiBone& bone = *mesh.mBones[b];
		const float* d = deform[b][0];
		for (unsigned w = 0; w < bone.mNumWeights; ++w)
		{
			const aiVertexWeight& vw = bone.mWeights[w];
			if (vw.mVertexId >= n || !(vw.mWeight != 0.f))
				continue;
			float* m = blend[vw.mVertexId][0];
			for (int i = 0; i < 16; ++i)
				m[i] += vw.mWeight * d[i];
			total[vw.mVertexId] += vw.mWeight;
		}
	}
	// The mesh is bound anew where it now stands.
	for (unsigned b = 0; b < mesh.mNumBones; ++b)
		if (const aiMatrix4x4* global = pose.global(mesh.mBones[b]->mName.C_Str()))
		{
			aiMatrix4x4 offset;
			if (inverted(toHolder * *global, offset))
				mesh.mBones[b]->mOffsetMatrix = offset;
		}
	for (unsigned v = 0; v < n; ++v)
	{
		if (!(total[v] != 0.f) || !std::isfinite(total[v]))
			continue;
		aiMatrix4x4& m = blend[v];
		float* a = m[0];
		for (int i = 0; i < 16; ++i)
			a[i] /= total[v];
		const aiVector3D posed = m * mesh.mVertices[v];
		if (!finite(posed))
			continue;
		mesh.mVertices[v] = posed;
		// Directions turn with the blended transform; normals with its
		// inverse transpose, so that a scaled bone keeps them upright (a
		// bone scaled to nothing leaves them as they are).
		aiMatrix4x4 normalMatrix;
		if (mesh.mNormals && inverted(m, normalMatrix))
		{
			const aiVector3D normal = turn(normalMatrix.Transpose(), mesh.mNormals[v]);
			const float length = normal.Length();
			if (length > 0.f && std::isfinite(length))
				mesh.mNormals[v] = normal / length;
		}
		for (aiVector3D* directions : {mesh.mTangents, mesh.mBitangents})
		{
			const aiVector3D turned = directions ? turn(m, directions[v]) : aiVector3D();
			if (directions && finite(turned))
				directions[v] = turned;
		}
	}
	return true;
}

// Takes a mesh's bind pose into the space of its holder: renderers place a
// skinned vertex at (bone's global transform × offset matrix × position),
// whatever transform the node holding the mesh has, so the bind pose lies
// in the scene's space; the substitute carries a mesh with its node.
bool holdMeshAtBind(aiMesh& mesh, const aiMatrix4x4& holder)
{
	aiMatrix4x4 toHolder;
	if (nearIdentity(holder) || !inverted(holder, toHolder))
		return false;
	const unsigned n = mesh.mNumVertices;
	std::vector<bool> weighted(n, false);
	for (unsigned b = 0; b < mesh.mNumBones; ++b)
	{
		aiBone& bone = *mesh.mBones[b];
		for (unsigned w = 0; w < bone.mNumWeights; ++w)
			if (bone.mWeights[w].mVertexId < n && bone.mWeights[w].mWeight != 0.f)
				weighted[bone.mWeights[w].mVertexId] = true;
		bone.mOffsetMatrix = bone.mOffsetMatrix * holder;
	}
	aiMatrix4x4 normalMatrix = holder;
	normalMatrix.Transpose();
	for (unsigned v = 0; v < n; ++v)
	{
		if (!weighted[v])
			continue;
		mesh.mVertices[v] = toHolder * mesh.mVertices[v];
		if (mesh.mNormals)
		{
			const aiVector3D normal = turn(normalMatrix, mesh.mNormals[v]);
			const float length = normal.Length();
			if (length > 0.f && std::isfinite(length))
				mesh.mNormals[v] = normal / length;
		}
		for (aiVector3D* directions : {mesh.mTangents, mesh.mBitangents})
			if (directions)
				directions[v] = turn(toHolder, directions[v]);
	}
	return true;
}

template <typename FMesh>
unsigned eachSkinnedMesh(aiScene& scene, int takeIndex, double seconds, FMesh change)
{
	if (!scene.mRootNode)
		return 0;
	bool skinned = false;
	for (unsigned m = 0; m < scene.mNumMeshes; ++m)
		skinned = skinned || (scene.mMeshes[m] && scene.mMeshes[m]->mNumBones > 0);
	if (!skinned)
		return 0;
	const CTakePose pose(scene, takeIndex, seconds);
	// A mesh referred to by several nodes is changed once, for its first holder.
	std::vector<bool> done(scene.mNumMeshes, false);
	unsigned changed = 0;
	std::vector<const aiNode*> stack = {scene.mRootNode};
	while (!stack.empty())
	{
		const aiNode* node = stack.back();
		stack.pop_back();
		for (unsigned i = 0; i < node->mNumMeshes; ++i)
		{
			const unsigned index = node->mMeshes[i];
			if (index >= scene.mNumMeshes || done[index] || !scene.mMeshes[index]->mNumBones)
				continue;
			done[index] = true;
			if (change(*scene.mMeshes[index], pose.global(node), pose))
				++changed;
		}
		for (unsigned i = node->mNumChildren; i-- > 0;)
			stack.push_back(node->mChildren[i]);
	}
	return changed;
}

} // namespace

unsigned poseSkinnedMeshes(aiScene& scene, int takeIndex, double seconds)
{
	return eachSkinnedMesh(scene, takeIndex, seconds, poseMesh);
}

unsigned holdSkinnedMeshesAtBind(aiScene& scene, int takeIndex, double seconds)
{
	return eachSkinnedMesh(scene, takeIndex, seconds,
		[](aiMesh& mesh, const aiMatrix4x4& holder, const CTakePose&) { return holdMeshAtBind(mesh, holder); });
}

} // namespace halvex
