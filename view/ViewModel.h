// What halvex-view draws: a model read from exported files (a character of
// skin, skeleton and animation, or geometry placed by its scene
// description), and its poses, skinned on the CPU from the files' own data.
//
// Plain C++ on top of the reader; no engine types, so that posing can be
// tested without a display.
#pragma once

#include "math/Vec.h"
#include "view/Skinning.h"
#include "reader/MeteorFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace irr
{
namespace view
{

// Posing works in the files' own coordinates (right-handed, Z up) with
// math/'s float vectors and rigid transforms: row vectors, p' = p R + T, the
// convention of the scene's transforms.
using SVec3 = halvex::math::SVec3f;
using halvex::math::SRigid;
using halvex::math::apply;
using halvex::math::compose;
using halvex::math::cross;
using halvex::math::dot;
using halvex::math::inverse;
using halvex::math::length;
using halvex::math::normalized;
using halvex::math::vec3;

// The local transform of a bone as the skeleton and animation files hold
// it: the standard quaternion (written w, x, y, z) of the bone's rotation
// relative to its parent, and the bone's position in its parent; a bone's
// world transform is its parent's after its own, as the game composes them
// (the game's own skeleton stands upright so). The quaternion is normalised
// first: the files round to six decimals.
inline SRigid fileTransform(const float wxyz[4], const float pos[3])
{
	return halvex::math::rigidFromQuaternion(wxyz, pos);
}

struct SViewMaterial
{
	std::string Texture;        // a file found beside the model, or empty
	float Colour[3] = { 0.7f, 0.7f, 0.7f }; // the flat shade without texture
};

struct SViewTriangle
{
	std::int32_t Material;      // into Materials, -1 when out of range
	std::uint32_t Indices[3];
	bool HitBox = false;        // of an object the game hides (drawn as wireframe)
};

struct SViewBone
{
	std::string Name;
	std::int32_t Parent = -1;   // into Bones, -1 for a root
	std::int32_t MeteorIndex = -1;
	bool Dummy = false;
	SRigid RestLocal;
};

struct SViewWeight
{
	std::int32_t Bone;          // into Bones
	float Weight;
};

// One sampled frame: the local transform of every bone.
struct SViewFrame
{
	std::int32_t Number = 0;
	std::vector<SRigid> Local;
};

struct SViewModel
{
	std::string Name;           // the base name of the files
	bool Character = false;
	std::vector<SViewMaterial> Materials;
	std::vector<SVec3> Positions;   // rest pose
	std::vector<float> UV;          // two per vertex
	std::vector<SViewTriangle> Triangles;
	std::vector<SViewBone> Bones;   // parents may follow their children
	std::vector<std::uint32_t> FirstWeight, WeightCount;   // per vertex
	std::vector<SViewWeight> Weights;
	std::vector<SViewFrame> Frames;
};

// A posed model: vertex positions and each bone's world transform.
struct SPose
{
	std::vector<SVec3> Positions;
	std::vector<SRigid> BoneWorld;
};

// World transforms of all bones from their local ones (parents resolved
// whatever their order; a parent cycle is cut at the bone that closes it).
std::vector<SRigid> worldTransforms(const std::vector<SViewBone>& bones, const std::vector<SRigid>& local);

// The rest pose (frame -1) or frame `frame` of Frames. Each vertex moves with
// its bones, weights normalised to their sum; a vertex without weights, or
// with weights summing to zero, keeps its rest position.
SPose poseModel(const SViewModel& model, int frame);

// What poseModel does, in parts, for a caller that walks the vertices its
// own way: the bones' rest in the world, a frame's skinning from it and the
// bones' world transforms in that frame, and one vertex posed with it.
std::vector<SRigid> restWorldTransforms(const SViewModel& model);
std::vector<SSkinRows> modelSkinning(const std::vector<SRigid>& restWorld, const std::vector<SRigid>& world);
inline SVec3 poseModelVertex(const SViewModel& model, const std::vector<SSkinRows>& skinning, std::size_t v)
{
	const SVec3& p = model.Positions[v];
	SLanes sum = { 0.f, 0.f, 0.f, 0.f };
	float total = 0;
	const std::uint32_t first = v < model.FirstWeight.size() ? model.FirstWeight[v] : 0;
	const std::uint32_t count = v < model.WeightCount.size() ? model.WeightCount[v] : 0;
	for (std::uint32_t w = first; w < first + count; ++w)
	{
		const SViewWeight& weight = model.Weights[w];
		sum = sum + transformPoint(skinning[static_cast<std::size_t>(weight.Bone)], p.X, p.Y, p.Z) * weight.Weight;
		total += weight.Weight;
	}
	if (total != 0)
	{
		const float scale = 1.f / total;
		return vec3(sum[0] * scale, sum[1] * scale, sum[2] * scale);
	}
	return p;
}

// Up to `count` frame positions of Frames spread evenly from the first to
// the last (all of them when there are fewer).
std::vector<int> sampleFrames(const SViewModel& model, int count);

// Position of a frame number in Frames, -1 when there is none.
int findFrame(const SViewModel& model, std::int32_t number);

// A character from its files as read: skin, skeleton and, optional, an
// animation. Textures are looked for in `textureDir` (none when empty).
bool characterModel(const reader::SModelFile& skin, const reader::SModelFile& skeleton,
	const reader::SModelFile* animation, const std::string& textureDir, SViewModel& model);

// Loads the model the files name. Every file must share one base name (path
// without extension): a character is a .skc with the .bnc of that name and,
// optional, its .amb (or `animation`, when not empty); geometry is a .gmc,
// .gmb or .ant with the .des of that name when there is one, whose dummies
// become dummies of Bones (at their place, no parent). Textures are
// looked for beside the files. False with a one-line reason on error.
bool loadModel(const std::vector<std::string>& files, const std::string& animation,
	SViewModel& model, std::string& error);

// The height of the rest pose along Z (0 for no vertices).
float modelHeight(const SViewModel& model);

} // namespace view
} // namespace irr
