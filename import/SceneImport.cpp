/*
 * Turns a scene file into a substitute scene in two stages. importScene checks the path and
 * options, has Assimp read the file (triangulated, smooth normals generated, structure validated)
 * and hands the importer's scene to convertScene. convertScene refuses scenes without nodes or
 * with non-finite numbers, poses or holds the skinned meshes in place, sets up the axis and scale
 * conversion and runs CSceneBuilder. The builder gathers names, bones, lights and cameras before
 * it creates any node, because kindOf needs them. It builds meshes only after every node exists,
 * since skin bindings look up the ids of bone nodes through NodeOf.
 */
#include "import/SceneImport.h"
#include "import/ImportAnimation.h"
#include "import/ImportAxes.h"
#include "import/ImportMaterials.h"
#include "import/ImportProperties.h"
#include "import/ImportSkinPose.h"
#include "import/ImportText.h"
#include "import/MeshWeld.h"
#include "import/SceneCheck.h"

#include "model/Limits.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace halvex
{

namespace
{

// The order of the build: names, bones, lights and cameras of the file;
// the take; materials; nodes depth first; meshes; tracks.
class CSceneBuilder
{
public:
	// Src and Dst are held by reference, so both must outlive the builder; the conversion is held
	// by value.
	CSceneBuilder(const aiScene& src, maxsub::Scene& dst, const SConversion& conversion)
		: Src(src), Dst(dst), Conversion(conversion) {}

	// Returns false with `error` set when the take cannot be chosen.
	bool build(const SImportOptions& options, std::string& error);

private:
	// FirstByName keeps only the first node of each name in pre-order, because emplace leaves an
	// existing key alone; bones and tracks that name a duplicated node resolve to its first
	// occurrence.
	void collectNames(const aiNode* node);
	void createNodes(const aiNode* node, maxsub::Node* parent);
	// The order of the tests decides ties: a node with meshes is a mesh node even when a mesh uses
	// it as a bone, and a bone that shares a light's name stays a bone.
	maxsub::Kind kindOf(const aiNode* node) const;
	void buildMesh(const aiNode* node, maxsub::Node& dst);

	const aiScene& Src;
	maxsub::Scene& Dst;
	SConversion Conversion;
	// Set once by build before any mesh is built; when non-null, every mesh node gets it at
	// material index 0.
	maxsub::Material* Multi = nullptr;
	std::map<std::string, const aiNode*> FirstByName;
	std::set<const aiNode*> Bones;
	std::set<std::string> Lights, Cameras;
	// Every node made by createNodes, in pre-order, paired with its source node; the extra root
	// mesh node is not in it.
	std::vector<std::pair<const aiNode*, maxsub::Node*>> Created;
	// Also holds the root when the root carries meshes, so bones resolve to the root mesh node
	// too.
	std::unordered_map<const aiNode*, maxsub::Node*> NodeOf;
	maxsub::Node* RootMeshNode = nullptr;
};

void CSceneBuilder::collectNames(const aiNode* node)
{
	FirstByName.emplace(node->mName.C_Str(), node);
	for (unsigned i = 0; i < node->mNumChildren; ++i)
		collectNames(node->mChildren[i]);
}

maxsub::Kind CSceneBuilder::kindOf(const aiNode* node) const
{
	if (node->mNumMeshes > 0)
		return maxsub::Kind::Mesh;
	if (Bones.count(node))
		return maxsub::Kind::Bone;
	if (Lights.count(node->mName.C_Str()))
		return maxsub::Kind::Light;
	if (Cameras.count(node->mName.C_Str()))
		return maxsub::Kind::Camera;
	return maxsub::Kind::Helper;
}

void CSceneBuilder::createNodes(const aiNode* node, maxsub::Node* parent)
{
	maxsub::Node& n = Dst.addNode(widen(node->mName.C_Str()), kindOf(node), parent);
	n.setUserProps(userProperties(*node));
	Created.emplace_back(node, &n);
	NodeOf[node] = &n;
	for (unsigned i = 0; i < node->mNumChildren; ++i)
		createNodes(node->mChildren[i], &n);
}

void CSceneBuilder::buildMesh(const aiNode* node, maxsub::Node& dst)
{
	// A bone whose name matches no node, or whose node was never created (the root without
	// meshes), is bound to id 0.
	buildNodeMesh(Src, *node, Conversion, [this](const aiBone& bone) {
		auto found = FirstByName.find(bone.mName.C_Str());
		if (found == FirstByName.end())
			return 0;
		auto node = NodeOf.find(found->second);
		return node == NodeOf.end() ? 0 : node->second->id();
	}, dst.mesh());
	if (Multi)
		dst.setMaterial(Multi, 0);
}

bool CSceneBuilder::build(const SImportOptions& options, std::string& error)
{
	const aiNode* root = Src.mRootNode;
	// Walks the root as well, so a bone or track naming the root is found by name.
	collectNames(root);
	for (unsigned m = 0; m < Src.mNumMeshes; ++m)
		for (unsigned b = 0; b < Src.mMeshes[m]->mNumBones; ++b)
		{
			// Only the first node carrying a bone's name becomes a bone node; names without a node
			// are ignored.
			auto found = FirstByName.find(Src.mMeshes[m]->mBones[b]->mName.C_Str());
			if (found != FirstByName.end())
				Bones.insert(found->second);
		}
	for (unsigned i = 0; i < Src.mNumLights; ++i)
		Lights.insert(Src.mLights[i]->mName.C_Str());
	for (unsigned i = 0; i < Src.mNumCameras; ++i)
		Cameras.insert(Src.mCameras[i]->mName.C_Str());

	// A negative index with an empty option means the file has no take, which is not an error.
	int takeIndex = findTake(Src, options.Take);
	if (takeIndex < 0 && !options.Take.empty())
	{
		std::string takes;
		for (unsigned i = 0; i < Src.mNumAnimations; ++i)
			takes += (i ? ", " : ": ") + std::to_string(i) + " \"" + Src.mAnimations[i]->mName.C_Str() + "\"";
		error = "no animation take \"" + options.Take + "\" (the file has "
			+ std::to_string(Src.mNumAnimations) + takes + ")";
		return false;
	}

	// Materials come before the nodes so that Multi is ready when the meshes are built.
	Multi = buildMaterials(Src, Dst, options.MediaParent);
	// Readers that keep all geometry on the root (STL, PLY) still give the
	// user a mesh node.
	if (root->mNumMeshes > 0)
	{
		// Created ahead of the root's children and without a parent, so it stands beside the
		// top-level nodes.
		RootMeshNode = &Dst.addNode(widen(root->mName.C_Str()), maxsub::Kind::Mesh);
		RootMeshNode->setUserProps(userProperties(*root));
		NodeOf[root] = RootMeshNode;
	}
	for (unsigned i = 0; i < root->mNumChildren; ++i)
		createNodes(root->mChildren[i], nullptr);
	// Meshes are built only now, when NodeOf holds every node, so each bone name can resolve to a
	// node id.
	if (RootMeshNode)
		buildMesh(root, *RootMeshNode);
	for (const auto& created : Created)
		if (created.first->mNumMeshes > 0)
			buildMesh(created.first, *created.second);
	animateNodes(Src, takeIndex, Conversion, Created, RootMeshNode, [this](const char* name) {
		auto found = FirstByName.find(name);
		return found == FirstByName.end() ? nullptr : found->second;
	});

	Dst.setFrameRate(options.FPS);
	// Refused before any frame is sampled: an export holds every frame of
	// every bone in memory, and frame times are 32-bit ticks.
	const auto tooLong = [&error](double frames) {
		char text[160];
		std::snprintf(text, sizeof text, "the animation lasts %.0f frames, more than the limit of %d",
			frames, (int)irr::MaxAnimationFrames);
		error = text;
		return false;
	};
	// Filled before any limit check. For example, 48 ticks at 24 ticks a second and 30 FPS give
	// lround(2 × 30) = 60.
	if (options.TakeFrames)
		*options.TakeFrames = takeIndex < 0 ? -1 : std::lround(Src.mAnimations[takeIndex]->mDuration
			/ ticksPerSecond(*Src.mAnimations[takeIndex]) * options.FPS);
	if (options.HasRange)
	{
		// The difference is taken in double so that extreme ints (a start of INT_MIN and an end of
		// INT_MAX) cannot overflow.
		const double frames = (double)options.RangeEnd - options.RangeStart;
		if (frames > irr::MaxAnimationFrames)
			return tooLong(frames);
		// The check runs in double, where taking abs of INT_MIN is defined.
		if (std::abs((double)options.RangeStart) > irr::MaxFrameNumber
			|| std::abs((double)options.RangeEnd) > irr::MaxFrameNumber)
		{
			error = "--range: frame numbers lie beyond frame " + std::to_string((int)irr::MaxFrameNumber);
			return false;
		}
		Dst.setAnimRange(options.RangeStart, options.RangeEnd);
	}
	else
	{
		double frames = 0;
		if (takeIndex >= 0)
		{
			const aiAnimation& anim = *Src.mAnimations[takeIndex];
			frames = std::round(anim.mDuration / ticksPerSecond(anim) * options.FPS);
		}
		// The test is negated so that a NaN frame count is refused as well.
		if (!(frames <= irr::MaxAnimationFrames))
			return tooLong(frames);
		// A negative length gives the range 0 to 0.
		Dst.setAnimRange(0, frames > 0 ? (int)frames : 0);
	}
	return true;
}

} // namespace

std::unique_ptr<maxsub::Scene> importScene(const std::string& path,
	const SImportOptions& options, std::string& error)
{
	error.clear();
	struct stat st;
	if (path.empty() || stat(path.c_str(), &st) != 0)
	{
		error = path + ": no such file";
		return nullptr;
	}
	if (S_ISDIR(st.st_mode))
	{
		error = path + ": is a directory, not a scene file";
		return nullptr;
	}
	// Written as !(x > 0) so that zero and negative rates are refused alike.
	if (!(options.FPS > 0))
	{
		error = path + ": the frame rate must be positive";
		return nullptr;
	}
	// The negated test refuses NaN, and isfinite refuses infinity.
	if (!(options.Scale > 0.f) || !std::isfinite(options.Scale))
	{
		error = path + ": the scale must be a positive number";
		return nullptr;
	}

	Assimp::Importer importer;
	// Skeleton stand-in meshes and pivot helper nodes are Assimp's inventions,
	// not part of the file.
	importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
	importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
	const aiScene* src = importer.ReadFile(path,
		aiProcess_Triangulate | aiProcess_GenSmoothNormals
		| aiProcess_ValidateDataStructure);
	if (!src)
	{
		// With an empty error string the message is only "cannot be read as a scene".
		std::string reason = oneLine(importer.GetErrorString());
		error = path + ": cannot be read as a scene" + (reason.empty() ? "" : ": " + reason);
		return nullptr;
	}
	// The importer's scene is ours to change until it goes with the importer.
	return convertScene(*const_cast<aiScene*>(src), path, options, error);
}

std::unique_ptr<maxsub::Scene> convertScene(aiScene& src, const std::string& path,
	const SImportOptions& options, std::string& error)
{
	error.clear();
	// A null root, or a root with neither children nor meshes, leaves nothing to build.
	if (!src.mRootNode || (src.mRootNode->mNumChildren == 0 && src.mRootNode->mNumMeshes == 0))
	{
		error = path + ": the scene holds no nodes";
		return nullptr;
	}

	// Non-finite numbers (a damaged file) would reach the game files as
	// they are.
	const std::string nonFinite = findNonFiniteData(src);
	if (!nonFinite.empty())
	{
		error = path + ": " + nonFinite + "; the file is probably damaged";
		return nullptr;
	}
	if (options.PoseSkins)
	{
		// The time the exporter samples the static frame at: whole ticks a
		// frame, as the scene counts them.
		const double ticks = (double)options.PoseFrame * (double)(TICKS_PER_SECOND / options.FPS);
		// findTake may be negative here; an unknown take is reported only later, by build.
		poseSkinnedMeshes(src, findTake(src, options.Take), ticks / TICKS_PER_SECOND);
	}
	else
		holdSkinnedMeshesAtBind(src, findTake(src, options.Take), 0.0);

	SConversion conversion;
	// The axes come from the scene metadata, and the scale multiplies positions and translations.
	conversion.init(toMaxAxes(readAxes(src)), options.Scale);
	auto scene = std::make_unique<maxsub::Scene>();
	scene->setFileName(widen(path.c_str()));
	CSceneBuilder builder(src, *scene, conversion);
	std::string reason;
	// The builder's reason is prefixed with the path, so the error stays one line.
	if (!builder.build(options, reason))
	{
		error = path + ": " + reason;
		return nullptr;
	}
	return scene;
}

} // namespace halvex
