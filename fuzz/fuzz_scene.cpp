// The host's scene conversion: a small skinned and animated model, read by
// Assimp from memory once, is copied for every input and its numbers are
// overwritten as the input says (NaN, infinities, huge and negative values,
// key times out of order); the conversion either refuses the scene with a
// reason or gives a scene whose transforms can be sampled over its range.
#include "import/SceneImport.h"

#include <assimp/Importer.hpp>
#include <assimp/cexport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{

// Reads the model file once; the static importer keeps the scene it owns alive across inputs. A
// failed read returns null, which the fuzzer traps on.
const aiScene* model()
{
	static Assimp::Importer importer;
	static const aiScene* scene = [] {
		std::ifstream in(HALVEX_FUZZ_MODEL, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		const std::string bytes = text.str();
		return importer.ReadFileFromMemory(bytes.data(), bytes.size(),
			aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure, "gltf");
	}();
	return scene;
}

// Every number the input may overwrite, by kind.
struct SSlots
{
	// Floats by kind: 0 vertices, 1 normals, 2 first texture coordinates, 3 bone weights, 4 bone
	// offset matrices, 5 node transforms, 6 position key values, 7 rotation key values. Doubles: 0
	// key times, 1 durations, 2 ticks per second.
	std::vector<float*> Floats[8];
	std::vector<double*> Doubles[3];
};

// Recurses through every node under the root, depth first.
void collect(aiNode* node, SSlots& slots)
{
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			slots.Floats[5].push_back(&node->mTransformation[r][c]);
	for (unsigned i = 0; i < node->mNumChildren; ++i)
		collect(node->mChildren[i], slots);
}

SSlots slotsOf(aiScene* scene)
{
	SSlots slots;
	for (unsigned m = 0; m < scene->mNumMeshes; ++m)
	{
		aiMesh* mesh = scene->mMeshes[m];
		for (unsigned v = 0; v < mesh->mNumVertices; ++v)
		{
			for (float* f : {&mesh->mVertices[v].x, &mesh->mVertices[v].y, &mesh->mVertices[v].z})
				slots.Floats[0].push_back(f);
			if (mesh->mNormals)
				for (float* f : {&mesh->mNormals[v].x, &mesh->mNormals[v].y, &mesh->mNormals[v].z})
					slots.Floats[1].push_back(f);
			if (mesh->mTextureCoords[0])
				for (float* f : {&mesh->mTextureCoords[0][v].x, &mesh->mTextureCoords[0][v].y})
					slots.Floats[2].push_back(f);
		}
		for (unsigned b = 0; b < mesh->mNumBones; ++b)
		{
			aiBone* bone = mesh->mBones[b];
			for (unsigned w = 0; w < bone->mNumWeights; ++w)
				slots.Floats[3].push_back(&bone->mWeights[w].mWeight);
			for (int r = 0; r < 4; ++r)
				for (int c = 0; c < 4; ++c)
					slots.Floats[4].push_back(&bone->mOffsetMatrix[r][c]);
		}
	}
	collect(scene->mRootNode, slots);
	for (unsigned a = 0; a < scene->mNumAnimations; ++a)
	{
		aiAnimation* anim = scene->mAnimations[a];
		slots.Doubles[1].push_back(&anim->mDuration);
		slots.Doubles[2].push_back(&anim->mTicksPerSecond);
		for (unsigned c = 0; c < anim->mNumChannels; ++c)
		{
			aiNodeAnim* ch = anim->mChannels[c];
			for (unsigned k = 0; k < ch->mNumPositionKeys; ++k)
			{
				slots.Doubles[0].push_back(&ch->mPositionKeys[k].mTime);
				for (float* f : {&ch->mPositionKeys[k].mValue.x, &ch->mPositionKeys[k].mValue.y,
						&ch->mPositionKeys[k].mValue.z})
					slots.Floats[6].push_back(f);
			}
			for (unsigned k = 0; k < ch->mNumRotationKeys; ++k)
			{
				slots.Doubles[0].push_back(&ch->mRotationKeys[k].mTime);
				aiQuaternion& q = ch->mRotationKeys[k].mValue;
				for (float* f : {&q.w, &q.x, &q.y, &q.z})
					slots.Floats[7].push_back(f);
			}
			// Scaling keys offer only their times; their values are never overwritten.
			for (unsigned k = 0; k < ch->mNumScalingKeys; ++k)
				slots.Doubles[0].push_back(&ch->mScalingKeys[k].mTime);
		}
	}
	// The pointers point into `scene` and stay valid until it is freed.
	return slots;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const aiScene* source = model();
	if (!source)
		__builtin_trap();
	aiScene* scene = nullptr;
	// Writes go to a copy, so the shared source stays unchanged for the next input; the copy is
	// freed at the end.
	aiCopyScene(source, &scene);
	SSlots slots = slotsOf(scene);

	// Records of six bytes: kind, index, a float's bits.
	for (size_t at = 0; at + 6 <= size; at += 6)
	{
		// Kinds 0 to 7 pick a float list, 8 to 10 a double list. Byte 1 picks the slot modulo the
		// list size, e.g. kind 9 and byte 3 with two durations writes durations[1]. A tail shorter
		// than six bytes is ignored.
		const unsigned kind = data[at] % 11;
		float value;
		std::memcpy(&value, data + at + 2, 4);
		if (kind < 8)
		{
			std::vector<float*>& list = slots.Floats[kind];
			if (!list.empty())
				*list[data[at + 1] % list.size()] = value;
		}
		else
		{
			std::vector<double*>& list = slots.Doubles[kind - 8];
			if (!list.empty())
				*list[data[at + 1] % list.size()] = static_cast<double>(value);
		}
	}

	halvex::SImportOptions options;
	std::string error;
	std::unique_ptr<maxsub::Scene> converted = halvex::convertScene(*scene, "fuzz.gltf", options, error);
	if (converted)
	{
		// Halves are added rather than the sum halved, so two large times cannot overflow the
		// middle sample.
		const Interval range = converted->animRange();
		for (const auto& node : converted->nodes())
			for (TimeValue t : {range.Start(), (range.Start() / 2) + (range.End() / 2), range.End()})
				node->worldAt(t);
	}
	else if (error.empty())
		__builtin_trap();
	aiFreeScene(scene);
	return 0;
}
