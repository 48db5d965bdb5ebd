/*
 * Imports an export's source scene and turns it into a viewable model and its poses.
 * describeSourceScene walks the node tree once, filling the model's bones, vertices, triangles and
 * materials with the parallel lists of bone nodes, vertex nodes and skin bindings.
 * captureSourceFrames then copies the transforms of chosen frames into self-contained SSourceFrame
 * values, and poseSourceFrame turns one into vertex positions through sourceFrameSkin and
 * poseSourceVertex. A frame must be posed with the same described scene it was captured from,
 * since bindings and vertex nodes index that scene's lists.
 */
#include "view/SourceScene.h"
#include "view/Skinning.h"

#include "SubstituteScene.h"
#include "core/ZenthraCoord.h"

#include <filesystem>
#include <functional>
#include <map>
#include <unordered_map>

namespace irr
{
namespace view
{

namespace
{

SVec3 fromPoint(const Point3& p)
{
	return vec3(p.x, p.y, p.z);
}

// Rows 0 to 2 become the rotation and row 3 the translation, the row-vector layout in which a
// point p maps to p * R + T.
SRigid fromMatrix(const GMatrix& m)
{
	SRigid out;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			out.R[i][j] = m.m[i][j];
	out.T = vec3(m.m[3][0], m.m[3][1], m.m[3][2]);
	return out;
}

// Each wide character keeps only its low byte, so characters above 0xFF lose their high bits; a
// null pointer gives an empty string.
std::string narrow(const wchar_t* text)
{
	std::string out;
	for (; text && *text; ++text)
		out += static_cast<char>(*text & 0xFF);
	return out;
}

} // namespace

bool loadSourceScene(const std::string& path, const halvex::SImportOptions& options,
	SSourceScene& source, std::string& error)
{
	source = SSourceScene();
	std::unique_ptr<maxsub::Scene> scene = halvex::importScene(path, options, error);
	if (!scene)
	{
		if (error.empty())
			error = path + ": not a scene file Assimp can read";
		return false;
	}
	// The scene is described before ownership moves into source.Scene; View, set by the
	// description, keeps pointing at the same object after the move. Relative texture names are
	// resolved against the scene file's directory.
	describeSourceScene(*scene, false, std::filesystem::path(path).parent_path(), source);
	source.Scene = std::move(scene);
	source.Model.Name = std::filesystem::path(path).stem().string();
	return true;
}

void describeSourceScene(maxsub::Scene& scene, bool selected, const std::filesystem::path& dir, SSourceScene& source)
{
	source.View = &scene;
	maxsub::ScopedCurrentScene current(scene);
	// The coordinate system is set before any vertex or matrix is read below, so all of them come
	// out in it.
	scene.InitialiseIGame(selected);
	scene.conversion().SetUserCoordSystem(zenthraUserCoord());

	// Flat shades by material ID, textures from the multi-material's maps.
	std::map<int, std::size_t> materialOfId;
	// One view material per distinct material ID, made on first use and cached in materialOfId.
	// The colour is palette entry ID modulo 3, with negative IDs taking entry 0: ID 4 gets entry
	// 1, ID -2 entry 0.
	auto materialFor = [&](int id) -> std::int32_t {
		auto found = materialOfId.find(id);
		if (found != materialOfId.end())
			return static_cast<std::int32_t>(found->second);
		SViewMaterial material;
		const float palette[][3] = { { 0.80f, 0.62f, 0.48f }, { 0.45f, 0.62f, 0.82f }, { 0.62f, 0.80f, 0.50f } };
		for (int i = 0; i < 3; ++i)
			material.Colour[i] = palette[static_cast<std::size_t>(id < 0 ? 0 : id) % 3][i];
		maxsub::Material* multi = scene.GetRootMaterialCount() > 0
			? static_cast<maxsub::Material*>(scene.GetRootMaterial(0)) : nullptr;
		maxsub::Material* sub = multi ? multi->subMaterialForId(id) : nullptr;
		// Only the first map that names a file is looked at, whether or not that file exists; a
		// texture that does exist sets the colour to white.
		for (int m = 0; sub && m < sub->GetNumberOfTextureMaps(); ++m)
			if (const MCHAR* file = sub->GetIGameTextureMap(m)->GetBitmapFileName())
			{
				std::filesystem::path texture(narrow(file));
				if (texture.is_relative())
					texture = dir / texture;
				std::error_code ec;
				if (std::filesystem::is_regular_file(texture, ec))
				{
					material.Texture = texture.string();
					for (float& c : material.Colour)
						c = 1.f;
				}
				break;
			}
		materialOfId[id] = source.Model.Materials.size();
		source.Model.Materials.push_back(material);
		return static_cast<std::int32_t>(source.Model.Materials.size() - 1);
	};

	std::map<int, std::int32_t> boneOfId;
	// Depth-first, parents before children. Bones and helpers (helpers marked Dummy) take the next
	// bone index and pass it down as `here`, so Parent is the nearest bone or helper ancestor, -1
	// at the top, and always a smaller index than the bone itself.
	std::function<void(IGameNode*, std::int32_t)> walk = [&](IGameNode* node, std::int32_t parentBone) {
		maxsub::Node* real = static_cast<maxsub::Node*>(node);
		std::int32_t here = parentBone;
		if (real->kind() == maxsub::Kind::Bone || real->kind() == maxsub::Kind::Helper)
		{
			SViewBone bone;
			bone.Name = narrow(real->GetName());
			bone.Parent = parentBone;
			bone.Dummy = real->kind() == maxsub::Kind::Helper;
			here = static_cast<std::int32_t>(source.Model.Bones.size());
			boneOfId[real->id()] = here;
			source.Model.Bones.push_back(bone);
			source.BoneNodes.push_back(real);
		}
		else if (real->kind() == maxsub::Kind::Mesh && real->mesh().InitializeData())
		{
			maxsub::Mesh& mesh = real->mesh();
			// Face indices are offset by the vertices already gathered: after a first mesh of 100
			// vertices, a second mesh's vertex 0 becomes 100.
			const std::uint32_t base = static_cast<std::uint32_t>(source.Model.Positions.size());
			Tab<int> channels = mesh.GetActiveMapChannelNum();
			IGameSkin* skin = mesh.GetIGameSkin();
			for (int i = 0; i < mesh.GetNumberOfVerts(); ++i)
			{
				Point3 p;
				mesh.GetVertex(i, p, false);
				source.Model.Positions.push_back(fromPoint(p));
				Point3 uv;
				bool found = false;
				// The UV comes from the first active map channel that has this vertex, else (0,
				// 0).
				for (int c = 0; c < channels.Count() && !found; ++c)
					found = mesh.GetMapVertex(channels[c], i, uv);
				source.Model.UV.push_back(found ? uv.x : 0.f);
				source.Model.UV.push_back(found ? uv.y : 0.f);
				source.VertexNode.push_back(real);
				// Each vertex owns Bindings[FirstBinding, FirstBinding + BindingCount). A rigid
				// vertex gets one binding of weight 1, a vertex without a skin none; the bone ids
				// are node ids until remapped after the walk.
				source.FirstBinding.push_back(static_cast<std::uint32_t>(source.Bindings.size()));
				const int count = skin ? (skin->GetVertexType(i) == IGameSkin::IGAME_RIGID ? 1 : skin->GetNumberOfBones(i)) : 0;
				for (int b = 0; b < count; ++b)
					source.Bindings.push_back({ skin->GetBoneID(i, b), skin->GetVertexType(i) == IGameSkin::IGAME_RIGID ? 1.f : skin->GetWeight(i, b) });
				source.BindingCount.push_back(static_cast<std::uint32_t>(count));
			}
			for (int f = 0; f < mesh.GetNumberOfFaces(); ++f)
			{
				FaceEx* face = mesh.GetFace(f);
				SViewTriangle triangle;
				triangle.Material = materialFor(face->matID);
				for (int k = 0; k < 3; ++k)
					triangle.Indices[k] = base + face->vert[k];
				source.Model.Triangles.push_back(triangle);
			}
		}
		for (int c = 0; c < node->GetChildCount(); ++c)
		{
			IGameNode* child = node->GetNodeChild(c);
			if (!child->IsTarget())
				walk(child, here);
		}
	};
	for (int i = 0; i < scene.GetTopLevelNodeCount(); ++i)
	{
		IGameNode* node = scene.GetTopLevelNode(i);
		if (!node->IsTarget())
			walk(node, -1);
	}
	// Bindings name node ids; keep those of bones that were walked.
	for (SSourceBinding& binding : source.Bindings)
	{
		auto found = boneOfId.find(binding.Bone);
		// A node never walked as a bone or helper gets -1, which poseSourceVertex skips.
		binding.Bone = found == boneOfId.end() ? -1 : found->second;
	}
	source.Model.Character = !source.Model.Bones.empty();
	// Where each bone stood when the meshes were bound: the skin's own
	// record where a skin knows the bone, else its place at the static frame.
	const TimeValue bind = scene.staticTime();
	// Matrices from the skin's record pass through the scene's conversion; the fallback is read
	// from the node directly.
	const std::unordered_map<int, GMatrix> bound = scene.boundWorlds();
	for (maxsub::Node* node : source.BoneNodes)
	{
		const auto found = bound.find(node->id());
		source.BindWorld.push_back(found != bound.end() ? scene.conversion().matrix(found->second)
			: node->GetWorldTM(bind));
	}
}

// One SSourceFrame per requested frame, in order; a negative frame reads the static time. What
// depends only on the bind pose is computed once before the loop.
std::vector<SSourceFrame> captureSourceFrames(const SSourceScene& source, const std::vector<int>& frames,
	ESourcePose rule)
{
	maxsub::Scene& scene = *source.View;
	maxsub::ScopedCurrentScene current(scene);
	const TimeValue bind = scene.staticTime();
	const std::size_t bones = source.BoneNodes.size();

	// What the bind pose gives every frame alike: each bone's place against
	// its parent, d_base's place, and where the meshes were bound.
	std::vector<GMatrix> restLocal(bones), bindWorld(bones);
	std::vector<bool> parentIsBone(bones, false);
	for (std::size_t b = 0; b < bones; ++b)
	{
		maxsub::Node* node = source.BoneNodes[b];
		bindWorld[b] = node->GetWorldTM(bind);
		const std::int32_t parent = source.Model.Bones[b].Parent;
		if (parent >= 0)
		{
			// True only when the bone's direct scene parent is the bone listed as its Parent, with
			// no other node between them.
			parentIsBone[b] = node->parent() == source.BoneNodes[static_cast<std::size_t>(parent)];
			// Needed only by the game rule: the bind-time place against the scene parent, in
			// row-vector order world * parentWorld^-1.
			if (rule == ESP_GAME)
				restLocal[b] = bindWorld[b] * node->parent()->GetWorldTM(bind).Inverse();
		}
	}
	std::map<maxsub::Node*, GMatrix> meshBindInverse;
	for (maxsub::Node* node : source.VertexNode)
		if (meshBindInverse.find(node) == meshBindInverse.end())
			meshBindInverse.emplace(node, node->GetWorldTM(bind).Inverse());

	// The inverse bind poses, the same for every frame.
	std::vector<GMatrix> bindInverse(bones);
	// Built from BindWorld, the skin's record, not from bindWorld above; the two may differ for
	// bones the skin recorded itself.
	for (std::size_t b = 0; b < bones; ++b)
		bindInverse[b] = source.BindWorld[b].Inverse();

	std::vector<SSourceFrame> out;
	out.reserve(frames.size());
	std::vector<GMatrix> sceneWorld(bones), world(bones), sceneInverse(bones);
	std::vector<bool> inverted(bones);
	// A frame's world transforms, parents first: each node's place against
	// its parent times the parent's, which its other children share.
	std::unordered_map<const maxsub::Node*, GMatrix> worlds;
	TimeValue t = 0;
	// Memoised per frame, with local * parent world so siblings reuse their parent's result; the
	// returned reference stays valid because an unordered_map does not move its elements on
	// insertion.
	const std::function<const GMatrix&(maxsub::Node*)> worldOf = [&](maxsub::Node* node) -> const GMatrix& {
		const auto known = worlds.find(node);
		if (known != worlds.end())
			return known->second;
		const GMatrix placed = node->parent() ? node->GetLocalTM(t) * worldOf(node->parent()) : node->GetWorldTM(t);
		return worlds.emplace(node, placed).first->second;
	};
	for (const int frame : frames)
	{
		// Frame 3 at 160 ticks per frame reads time 480; worlds and inverted are reset because
		// they hold the previous frame's values.
		t = frame < 0 ? bind : frame * scene.ticksPerFrame();
		worlds.clear();
		std::fill(inverted.begin(), inverted.end(), false);
		SSourceFrame captured;
		captured.BoneWorld.reserve(bones);
		captured.Skinning.reserve(bones);
		for (std::size_t b = 0; b < bones; ++b)
		{
			maxsub::Node* node = source.BoneNodes[b];
			sceneWorld[b] = worldOf(node);
			world[b] = sceneWorld[b];
			const std::int32_t parent = source.Model.Bones[b].Parent;
			if (rule == ESP_GAME && frame >= 0)
			{
				// The game keeps every bone at its pivot and turns it; only the
				// action's root "b" and the dummies above the ground move.
				const std::string& name = source.Model.Bones[b].Name;
				const bool dummy = source.Model.Bones[b].Dummy;
				const std::size_t up = static_cast<std::size_t>(parent);
				// The parent's scene inverse is computed at most once per frame; up indexes a bone
				// handled earlier in this loop because parents precede children.
				if (parent >= 0 && parentIsBone[b] && !inverted[up])
				{
					sceneInverse[up] = sceneWorld[up].Inverse();
					inverted[up] = true;
				}
				// After d_base, an ordinary bone keeps the scene's turn at its rest offset; the
				// root "b" and dummies keep their scene motion relative to a direct bone parent,
				// placed on that parent's game pose; anything else keeps its scene world.
				if (name == "d_base")
					world[b] = bindWorld[b];
				else if (parent >= 0 && name != "b" && !dummy)
				{
					// Bones walk parents first: the parent's scene pose is known.
					GMatrix local = sceneWorld[b]
						* (parentIsBone[b] ? sceneInverse[up] : worldOf(node->parent()).Inverse());
					// Row 3, the translation, is replaced by the rest offset, so the bone turns as
					// in the scene but stays where it was bound relative to its parent.
					for (int k = 0; k < 3; ++k)
						local.m[3][k] = restLocal[b].m[3][k];
					// ... and its pose is the game's already.
					world[b] = local * (parentIsBone[b] ? world[up] : worldOf(node->parent()));
				}
				else if (parent >= 0 && parentIsBone[b])
					world[b] = sceneWorld[b] * sceneInverse[up] * world[up];
			}
			captured.BoneWorld.push_back(fromMatrix(world[b]));
			// Maps bind-pose positions to this frame, bindInverse * world; the static frame gets a
			// default-constructed GMatrix instead.
			captured.Skinning.push_back(frame < 0 ? GMatrix() : bindInverse[b] * world[b]);
		}
		// Moves a mesh's static-frame positions with its node: the bind inverse times the node's
		// world at t.
		for (const auto& mesh : meshBindInverse)
			captured.MeshMotion.emplace(mesh.first, mesh.second * worldOf(mesh.first));
		out.push_back(std::move(captured));
	}
	return out;
}

SSourceFrame captureSourceFrame(const SSourceScene& source, int frame, ESourcePose rule)
{
	return std::move(captureSourceFrames(source, { frame }, rule).front());
}

SSourceFrameSkin sourceFrameSkin(const SSourceFrame& captured)
{
	SSourceFrameSkin skin;
	skin.Captured = &captured;
	// GMatrix::PointTransform, term for term.
	skin.Rows.resize(captured.Skinning.size());
	for (std::size_t b = 0; b < skin.Rows.size(); ++b)
	{
		// Rows 0 to 2 are the rotation and row 3 the translation, the layout skinRows expects.
		const float (&m)[4][4] = captured.Skinning[b].m;
		const float r[3][3] = { { m[0][0], m[0][1], m[0][2] }, { m[1][0], m[1][1], m[1][2] },
			{ m[2][0], m[2][1], m[2][2] } };
		skin.Rows[b] = skinRows(r, m[3][0], m[3][1], m[3][2]);
	}
	return skin;
}

SVec3 poseUnskinnedVertex(const SSourceScene& source, const SSourceFrame& captured, std::size_t v)
{
	const SVec3& rest = source.Model.Positions[v];
	const auto motion = captured.MeshMotion.find(source.VertexNode[v]);
	// Every vertex node of the scene the frame was captured from has an entry; without one the
	// vertex stays at rest.
	return motion == captured.MeshMotion.end() ? rest
		: fromPoint(motion->second.PointTransform(Point3(rest.X, rest.Y, rest.Z)));
}

SPose poseSourceFrame(const SSourceScene& source, const SSourceFrame& captured)
{
	SPose pose;
	pose.BoneWorld = captured.BoneWorld;
	pose.Positions.resize(source.Model.Positions.size());
	const SSourceFrameSkin skin = sourceFrameSkin(captured);
	// Each vertex is its known bones' weighted average, divided by their total weight: weights 0.3
	// and 0.5 are divided by 0.8. With no weight it moves with its mesh node instead.
	for (std::size_t v = 0; v < pose.Positions.size(); ++v)
		pose.Positions[v] = poseSourceVertex(source, skin, v);
	return pose;
}

SPose poseSourceScene(const SSourceScene& source, int frame)
{
	// Captures with the default scene rule; the result is a separate capture on each call.
	return poseSourceFrame(source, captureSourceFrame(source, frame));
}

} // namespace view
} // namespace irr
