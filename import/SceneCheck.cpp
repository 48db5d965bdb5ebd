/*
 * Finds the first NaN or infinite number in an Assimp scene and describes it in one line, or
 * returns empty text when there is none. findNonFiniteData checks node transforms and their meshes
 * depth-first from the root, then meshes that no node reached, then each animation's duration and
 * keys. The first hit ends the whole search. meshesSeen is shared through the recursion, so a mesh
 * held by several nodes is checked once, under the first node's name.
 */
#include "import/SceneCheck.h"

#include <assimp/scene.h>

#include <cmath>
#include <set>

namespace halvex
{

namespace
{

// "NaN", "infinite" or null when finite.
const char* badNumber(double v)
{
	if (std::isnan(v))
		return "NaN";
	if (std::isinf(v))
		return "infinite";
	return nullptr;
}

const char* badVector(const aiVector3D& v)
{
	for (float c : {v.x, v.y, v.z})
		if (const char* bad = badNumber(c))
			return bad;
	return nullptr;
}

const char* badMatrix(const aiMatrix4x4& m)
{
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			if (const char* bad = badNumber(m[r][c]))
				return bad;
	return nullptr;
}

// For example, problem("node", "Hip", "its transform", "NaN") gives: node "Hip": its transform is
// NaN.
std::string problem(const char* kind, const aiString& name, const char* what, const char* bad)
{
	return std::string(kind) + " \"" + name.C_Str() + "\": " + what + " is " + bad;
}

// The first non-finite datum of a mesh, or empty.
std::string checkMesh(const aiMesh& mesh, const char* kind, const aiString& owner)
{
	const char* bad = nullptr;
	// Each vertex is checked for position, then normal, then every texture channel, so the message
	// names the first bad value in that order.
	for (unsigned v = 0; v < mesh.mNumVertices; ++v)
	{
		if (mesh.mVertices && (bad = badVector(mesh.mVertices[v])))
			return problem(kind, owner, "a vertex position", bad);
		if (mesh.mNormals && (bad = badVector(mesh.mNormals[v])))
			return problem(kind, owner, "a vertex normal", bad);
		for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
			if (mesh.mTextureCoords[c] && (bad = badVector(mesh.mTextureCoords[c][v])))
				return problem(kind, owner, "a texture coordinate", bad);
	}
	// Null bone pointers are skipped, not reported.
	for (unsigned b = 0; b < mesh.mNumBones; ++b)
	{
		const aiBone* bone = mesh.mBones[b];
		if (!bone)
			continue;
		if ((bad = badMatrix(bone->mOffsetMatrix)))
			return problem(kind, owner, "a bone's bind matrix", bad);
		for (unsigned w = 0; w < bone->mNumWeights; ++w)
			if ((bad = badNumber(bone->mWeights[w].mWeight)))
				return problem(kind, owner, "a skin weight", bad);
	}
	return std::string();
}

std::string checkNode(const aiScene& scene, const aiNode& node, std::set<unsigned>& meshesSeen, unsigned depth)
{
	if (const char* bad = badMatrix(node.mTransformation))
		return problem("node", node.mName, "its transform", bad);
	for (unsigned i = 0; i < node.mNumMeshes; ++i)
	{
		const unsigned m = node.mMeshes[i];
		// Out-of-range indices, null meshes and meshes already checked under another node are
		// skipped.
		if (m >= scene.mNumMeshes || !scene.mMeshes[m] || !meshesSeen.insert(m).second)
			continue;
		const std::string found = checkMesh(*scene.mMeshes[m], "node", node.mName);
		if (!found.empty())
			return found;
	}
	// Assimp validates the hierarchy; the depth bound only keeps a damaged
	// one from exhausting the stack.
	if (depth > 10000)
		return std::string();
	// Null children are skipped, and the search returns as soon as a child's subtree reports a
	// problem.
	for (unsigned i = 0; i < node.mNumChildren; ++i)
		if (node.mChildren[i])
		{
			const std::string found = checkNode(scene, *node.mChildren[i], meshesSeen, depth + 1);
			if (!found.empty())
				return found;
		}
	return std::string();
}

} // namespace

std::string findNonFiniteData(const aiScene& scene)
{
	std::set<unsigned> meshesSeen;
	if (scene.mRootNode)
	{
		const std::string found = checkNode(scene, *scene.mRootNode, meshesSeen, 0);
		if (!found.empty())
			return found;
	}
	// Meshes that no node holds are still checked, reported as "mesh" under their own name.
	for (unsigned m = 0; m < scene.mNumMeshes; ++m)
		if (scene.mMeshes[m] && !meshesSeen.count(m))
		{
			const std::string found = checkMesh(*scene.mMeshes[m], "mesh", scene.mMeshes[m]->mName);
			if (!found.empty())
				return found;
		}
	for (unsigned a = 0; a < scene.mNumAnimations; ++a)
	{
		const aiAnimation* anim = scene.mAnimations[a];
		if (!anim)
			continue;
		if (const char* bad = badNumber(anim->mDuration))
			return problem("animation", anim->mName, "its duration", bad);
		for (unsigned c = 0; c < anim->mNumChannels; ++c)
		{
			const aiNodeAnim* ch = anim->mChannels[c];
			if (!ch)
				continue;
			const char* bad = nullptr;
			// For each key the value is checked before its time, so a key with both bad reports
			// the value's fault.
			for (unsigned k = 0; k < ch->mNumPositionKeys; ++k)
				if ((bad = badVector(ch->mPositionKeys[k].mValue))
					|| (bad = badNumber(ch->mPositionKeys[k].mTime)))
					return problem("node", ch->mNodeName, "a position key", bad);
			for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
			{
				const aiQuaternion& q = ch->mRotationKeys[k].mValue;
				// The quaternion's float parts are widened to double so that one loop checks them
				// together with the key's time.
				for (double v : {static_cast<double>(q.w), static_cast<double>(q.x), static_cast<double>(q.y),
						static_cast<double>(q.z), ch->mRotationKeys[k].mTime})
					if ((bad = badNumber(v)))
						return problem("node", ch->mNodeName, "a rotation key", bad);
			}
			for (unsigned k = 0; k < ch->mNumScalingKeys; ++k)
				if ((bad = badVector(ch->mScalingKeys[k].mValue))
					|| (bad = badNumber(ch->mScalingKeys[k].mTime)))
					return problem("node", ch->mNodeName, "a scaling key", bad);
		}
	}
	return std::string();
}

} // namespace halvex
