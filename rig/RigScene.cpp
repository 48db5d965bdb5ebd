#include "rig/RigScene.h"

#include "io/Utf8.h"
#include "math/Vec.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace halvex
{

namespace
{

using math::SVec3f;
using namespace irr; // the slots' names (EMeteorSlot)

// World positions of the game's own character in its rest pose (game
// units; Z up, the character faces -Y, its left side is +X), in slot order.
const SVec3f GamePose[RigSlotCount] = {
	{0.000f, 0.000f, 20.264f}, // b
	{0.000f, 0.060f, 20.264f}, // bad_Pelvis
	{0.000f, 0.063f, 22.848f}, // bau_Spine
	{1.797f, 0.059f, 20.263f}, // bad_L_Thigh
	{2.611f, 0.601f, 10.819f}, // bad_L_Calf
	{3.359f, 1.122f, 2.142f}, // bad_L_Foot
	{3.803f, -3.103f, -0.005f}, // bbd_L_Toe0
	{-1.797f, 0.059f, 20.263f}, // bad_R_Thigh
	{-2.611f, 0.601f, 10.819f}, // bad_R_Calf
	{-3.359f, 1.122f, 2.142f}, // bad_R_Foot
	{-3.803f, -3.103f, -0.005f}, // bbd_R_Toe0
	{0.000f, 0.176f, 27.146f}, // bau_Spine1
	{0.000f, 0.295f, 31.787f}, // bau_Neck
	{0.000f, 0.115f, 33.243f}, // bau_Head
	{1.089f, 0.733f, 30.243f}, // bau_L_Clavicle
	{3.524f, 0.728f, 30.075f}, // bau_L_UpperArm
	{9.673f, 1.053f, 30.149f}, // bau_L_Forearm
	{14.570f, 1.212f, 30.214f}, // bau_L_Hand
	{14.790f, 1.072f, 29.686f}, // bbu_L_Finger0
	{15.890f, 0.385f, 29.653f}, // bbu_L_Finger01
	{16.278f, 1.273f, 30.538f}, // bbu_L_Finger1
	{17.501f, 1.582f, 30.659f}, // bbu_L_Finger11
	{-1.089f, 0.733f, 30.243f}, // bau_R_Clavicle
	{-3.524f, 0.728f, 30.075f}, // bau_R_UpperArm
	{-9.673f, 1.053f, 30.149f}, // bau_R_Forearm
	{-14.570f, 1.212f, 30.214f}, // bau_R_Hand
	{-14.790f, 1.072f, 29.686f}, // bbu_R_Finger0
	{-15.890f, 0.385f, 29.653f}, // bbu_R_Finger01
	{-16.278f, 1.273f, 30.538f}, // bbu_R_Finger1
	{-17.501f, 1.582f, 30.659f}, // bbu_R_Finger11
	{0.000f, 0.000f, 0.000f}, // d_base
	{0.000f, 0.220f, 37.254f}, // d_top
	{16.766f, 0.496f, 30.142f}, // d_wpnL
	{16.766f, 0.496f, 30.142f}, // d_wpnLP
	{-16.318f, 0.425f, 29.685f}, // d_wpnR
	{-16.318f, 0.425f, 29.685f}, // d_wpnRP
};

SVec3f vec(const Point3& p) { return {p.x, p.y, p.z}; }

SVec3f unit(const SVec3f& a, const SVec3f& fallback) { return unitOr(a, fallback, 1e-12f); }

// Rotates v by the shortest rotation that turns unit vector `from` into `to`.
SVec3f turn(const SVec3f& v, const SVec3f& from, const SVec3f& to)
{
	const SVec3f axis = cross(from, to);
	const float s = length(axis), c = dot(from, to);
	if (s < 1e-6f)
		return c > 0 ? v : v * -1.f;
	const SVec3f k = axis * (1.f / s);
	// Rodrigues' formula.
	return v * c + cross(k, v) * s + k * (dot(k, v) * (1.f - c));
}

// The character's up: from the root to the head at time 0.
SVec3f upOf(const maxsub::Node* root, const maxsub::Node* head)
{
	if (!root || !head)
		return math::vec3(0, 0, 1);
	return unit(vec(head->worldAt(0).Translation()) - vec(root->worldAt(0).Translation()), math::vec3(0, 0, 1));
}

bool isSkeletonKind(const maxsub::Node& n)
{
	return n.kind() == maxsub::Kind::Bone || n.kind() == maxsub::Kind::Helper;
}

// Every node's transform as imported, kept apart from the scene so that
// new tracks can refer to the old hierarchy while the scene changes.
struct SOldPose
{
	std::map<const maxsub::Node*, std::pair<maxsub::Track, maxsub::Node*>> Nodes;
	// A move of the whole scene made after the rigging (see SceneMover).
	GMatrix Offset;
	bool Moved = false;

	GMatrix world(const maxsub::Node* node, TimeValue t) const
	{
		GMatrix m;
		bool first = true;
		for (const maxsub::Node* n = node; n;)
		{
			auto it = Nodes.find(n);
			if (it == Nodes.end())
				break;
			const GMatrix local = it->second.first(t);
			m = first ? local : m * local;
			first = false;
			n = it->second.second;
		}
		return Moved ? m * Offset : m;
	}
};

// Where the made slots go: the game's rest pose, turned and scaled onto
// the character as it stands at time 0.
class CPlacer
{
public:
	CPlacer(const SOldPose& pose, const std::array<maxsub::Node*, RigSlotCount>& nodes, float ground)
		: Pose(pose), Nodes(nodes)
	{
		for (int s = 0; s < RigSlotCount; ++s)
			if (Nodes[(size_t)s])
			{
				Known[(size_t)s] = true;
				Pos[(size_t)s] = vec(Pose.world(Nodes[(size_t)s], 0).Translation());
			}
		Up = upOf(Nodes[EMS_ROOT], Nodes[EMS_HEAD]);
		SVec3f side = Pos[EMS_L_THIGH] - Pos[EMS_R_THIGH];
		if (length(side) < 1e-6f)
			side = Pos[EMS_L_UPPERARM] - Pos[EMS_R_UPPERARM];
		Left = unit(side - Up * dot(side, Up), math::vec3(1, 0, 0));
		Back = cross(Up, Left);
		const float height = dot(Pos[EMS_ROOT], Up) - ground;
		Body = height > 1e-6f ? height / GameRootHeight
			: length(Pos[EMS_HEAD] - Pos[EMS_ROOT]) / length(GamePose[EMS_HEAD] - GamePose[EMS_ROOT]);
	}

	// A made slot's world position.
	SVec3f place(int slot, float ground)
	{
		SVec3f p;
		const int parent = rigSlotParent(slot);
		switch (slot)
		{
		case EMS_D_BASE: // on the ground under the root
			p = Pos[EMS_ROOT] - Up * (dot(Pos[EMS_ROOT], Up) - ground);
			break;
		case EMS_PELVIS: // the pelvis where the root is
			p = Pos[EMS_ROOT];
			break;
		case EMS_SPINE1: // between spine and neck (or head)
			p = between(EMS_SPINE, Known[EMS_NECK] ? EMS_NECK : EMS_HEAD, EMS_SPINE1);
			break;
		case EMS_NECK:
			p = between(EMS_SPINE1, EMS_HEAD, EMS_NECK);
			break;
		case EMS_L_CLAVICLE: case EMS_R_CLAVICLE: // inwards of the upper arm
			p = Pos[(size_t)slot + 1] + body(GamePose[slot] - GamePose[slot + 1]);
			break;
		default:
			if (slot >= EMS_L_FINGER0 && slot <= EMS_L_FINGER11)
				p = Pos[(size_t)parent] + hand(slot, EMS_L_HAND);
			else if (slot >= EMS_R_FINGER0 && slot <= EMS_R_FINGER11)
				p = Pos[(size_t)parent] + hand(slot, EMS_R_HAND);
			else if (slot == EMS_D_WPNLP || slot == EMS_D_WPNL)
				p = Pos[(size_t)parent] + hand(slot, EMS_L_HAND);
			else if (slot == EMS_D_WPNRP || slot == EMS_D_WPNR)
				p = Pos[(size_t)parent] + hand(slot, EMS_R_HAND);
			else
				p = Pos[(size_t)parent] + body(GamePose[slot] - GamePose[parent]);
			break;
		}
		Pos[(size_t)slot] = p;
		Known[(size_t)slot] = true;
		return p;
	}

private:
	// A game offset in the character's own axes and size.
	SVec3f body(const SVec3f& d) const { return (Left * d.X + Back * d.Y + Up * d.Z) * Body; }

	// An offset from the hand's side of the game skeleton, following the
	// character's arm (T pose or not) and its forearm's length.
	SVec3f hand(int slot, int handSlot) const
	{
		const int parent = rigSlotParent(slot);
		const SVec3f gameArm = GamePose[handSlot] - GamePose[handSlot - 1];
		const SVec3f arm = Pos[(size_t)handSlot] - Pos[(size_t)handSlot - 1];
		const float scale = length(arm) / length(gameArm);
		const SVec3f offset = body(GamePose[slot] - GamePose[parent]) * (1.f / Body);
		return turn(offset, unit(body(gameArm), Left), unit(arm, Left)) * scale;
	}

	SVec3f between(int from, int to, int slot) const
	{
		const float a = length(GamePose[slot] - GamePose[from]);
		const float b = length(GamePose[to] - GamePose[slot]);
		return Pos[(size_t)from] + (Pos[(size_t)to] - Pos[(size_t)from]) * (a / (a + b));
	}

	const SOldPose& Pose;
	const std::array<maxsub::Node*, RigSlotCount>& Nodes;
	std::array<SVec3f, RigSlotCount> Pos;
	std::array<bool, RigSlotCount> Known{};
	SVec3f Up, Left, Back;
	float Body = 1.f;
};

// The lowest point along `up` at time 0 of the skinned meshes, else of all
// meshes, else of the given bones.
float groundOf(const maxsub::Scene& scene, const std::vector<const maxsub::Node*>& feet, const SVec3f& up)
{
	float low = std::numeric_limits<float>::max();
	for (int pass = 0; pass < 2 && low == std::numeric_limits<float>::max(); ++pass)
		for (const auto& node : scene.nodes())
		{
			if (node->removed() || node->kind() != maxsub::Kind::Mesh)
				continue;
			maxsub::Mesh& mesh = node->mesh();
			if (pass == 0 && !mesh.IsObjectSkinned())
				continue;
			const GMatrix world = node->worldAt(0);
			for (int v = 0; v < mesh.GetNumberOfVerts(); ++v)
			{
				Point3 p;
				mesh.GetVertex(v, p, true);
				low = std::min(low, dot(vec(world.PointTransform(p)), up));
			}
		}
	if (low == std::numeric_limits<float>::max())
		for (const maxsub::Node* f : feet)
			if (f)
				low = std::min(low, dot(vec(f->worldAt(0).Translation()), up));
	return low == std::numeric_limits<float>::max() ? 0.f : low;
}

} // namespace

std::string utf8(const std::wstring& text)
{
	return irr::toUtf8(text);
}

SSceneSkeleton sceneSkeleton(const maxsub::Scene& scene)
{
	SSceneSkeleton s;
	std::map<const maxsub::Node*, int> index;
	std::function<void(maxsub::Node*, int)> walk = [&](maxsub::Node* node, int parent) {
		int here = parent;
		if (isSkeletonKind(*node))
		{
			here = (int)s.Bones.size();
			index[node] = here;
			SRigBone b;
			b.Name = utf8(node->name());
			b.Parent = parent;
			s.Bones.push_back(b);
			s.Nodes.push_back(node);
		}
		for (maxsub::Node* c : node->children())
			walk(c, here);
	};
	for (const auto& n : scene.nodes())
		if (!n->parent() && !n->removed())
			walk(n.get(), -1);
	return s;
}

namespace
{

// Moves the top-level nodes that do not take their transforms from `old`;
// the others follow through it.
SceneMover sceneMover(maxsub::Scene& scene, std::shared_ptr<SOldPose> old,
	std::set<const maxsub::Node*> followOld)
{
	return [&scene, old, followOld](const GMatrix& shift) {
		if (old)
		{
			old->Offset = shift;
			old->Moved = true;
		}
		for (const auto& n : scene.nodes())
		{
			if (n->removed() || n->parent() || followOld.count(n.get()))
				continue;
			const maxsub::Track track = n->currentTrack();
			n->setLocalTrack([track, shift](TimeValue t) { return track(t) * shift; });
		}
	};
}

} // namespace

SceneMover applyRig(maxsub::Scene& scene, const SSceneSkeleton& skeleton, const SRigMapping& mapping)
{
	if (!mapping.Apply)
		return sceneMover(scene, nullptr, {});

	auto old = std::make_shared<SOldPose>();
	std::set<const maxsub::Node*> followOld;
	for (const auto& n : scene.nodes())
		if (!n->removed())
			old->Nodes[n.get()] = {n->currentTrack(), n->parent()};

	std::array<maxsub::Node*, RigSlotCount> slotNode{};
	for (int s = 0; s < RigSlotCount; ++s)
		if (mapping.SlotBone[(size_t)s] >= 0)
			slotNode[(size_t)s] = skeleton.Nodes[(size_t)mapping.SlotBone[(size_t)s]];
	std::set<const maxsub::Node*> removed;
	for (const SRemovedBone& r : mapping.Removed)
		removed.insert(skeleton.Nodes[(size_t)r.Bone]);

	std::vector<const maxsub::Node*> feet = {slotNode[EMS_L_FOOT], slotNode[EMS_R_FOOT], slotNode[EMS_L_TOE0],
		slotNode[EMS_R_TOE0]};
	const float ground = groundOf(scene, feet, upOf(slotNode[EMS_ROOT], slotNode[EMS_HEAD]));
	CPlacer placer(*old, slotNode, ground);

	// Kept bones take their game names and parents; made slots join them.
	for (int slot : RigSlotOrder)
	{
		const int parentSlot = rigSlotParent(slot);
		maxsub::Node* parent = parentSlot >= 0 ? slotNode[(size_t)parentSlot] : nullptr;
		const std::wstring name(rigSlotName(slot), rigSlotName(slot) + std::string(rigSlotName(slot)).size());
		if (maxsub::Node* node = slotNode[(size_t)slot])
		{
			node->rename(name);
			if (node->parent() == parent)
				continue; // the parent keeps its world transform, so does the node
			node->setParent(parent);
			followOld.insert(node);
			node->setLocalTrack([old, node, parent](TimeValue t) {
				const GMatrix world = old->world(node, t);
				return parent ? world * parent->worldAt(t).Inverse() : world;
			});
			continue;
		}
		if (!mapping.Created[(size_t)slot])
			continue;
		const SVec3f at = placer.place(slot, ground);
		const bool dummy = slot >= RigBoneSlotCount;
		maxsub::Node& made = scene.addNode(name, dummy ? maxsub::Kind::Helper : maxsub::Kind::Bone, parent);
		GMatrix world = parent && slot != EMS_D_BASE ? parent->worldAt(0) : GMatrix();
		world.m[3][0] = at.X;
		world.m[3][1] = at.Y;
		world.m[3][2] = at.Z;
		made.setLocal(parent ? world * parent->worldAt(0).Inverse() : world);
		slotNode[(size_t)slot] = &made;
	}

	// Whatever hung from a removed node moves to the nearest kept ancestor,
	// keeping its world transform.
	for (const auto& n : scene.nodes())
	{
		maxsub::Node* node = n.get();
		if (node->removed() || removed.count(node) || !old->Nodes.count(node))
			continue;
		maxsub::Node* parent = old->Nodes[node].second;
		if (!parent || !removed.count(parent))
			continue;
		if (std::find(slotNode.begin(), slotNode.end(), node) != slotNode.end())
			continue; // a slot; placed above
		while (parent && removed.count(parent))
			parent = old->Nodes[parent].second;
		node->setParent(parent);
		node->setLocalTrack([old, node, parent](TimeValue t) {
			const GMatrix world = old->world(node, t);
			return parent ? world * parent->worldAt(t).Inverse() : world;
		});
	}

	// Skin weights of removed bones go to their slots.
	std::map<int, int> weightsTo;
	for (const SRemovedBone& r : mapping.Removed)
	{
		const maxsub::Node* target = slotNode[(size_t)r.WeightsTo];
		weightsTo[skeleton.Nodes[(size_t)r.Bone]->id()] = target ? target->id() : -1;
	}
	for (const auto& n : scene.nodes())
	{
		if (n->removed() || n->kind() != maxsub::Kind::Mesh || !n->mesh().IsObjectSkinned())
			continue;
		auto* skin = dynamic_cast<maxsub::Skin*>(n->mesh().GetIGameSkin());
		if (!skin)
			continue;
		for (int v = 0; v < skin->GetNumOfSkinnedVerts(); ++v)
		{
			const int count = skin->GetNumberOfBones(v);
			std::vector<std::pair<int, float>> bound;
			bool changed = false;
			float sum = 0.f;
			for (int k = 0; k < count; ++k)
			{
				int id = skin->GetBoneID(v, k);
				const float w = skin->GetWeight(v, k);
				auto to = weightsTo.find(id);
				if (to != weightsTo.end() && to->second >= 0)
				{
					id = to->second;
					changed = true;
				}
				sum += w;
				bool merged = false;
				for (auto& b : bound)
					if (b.first == id)
					{
						b.second += w;
						merged = changed = true;
					}
				if (!merged)
					bound.emplace_back(id, w);
			}
			if (sum > 0.f && std::fabs(sum - 1.f) > 1e-6f)
				changed = true;
			if (!changed)
				continue;
			if (sum > 0.f)
				for (auto& b : bound)
					b.second /= sum;
			skin->bind(v, bound);
		}
	}

	// Removed nodes go, deepest first, once nothing hangs from them.
	std::vector<maxsub::Node*> order(skeleton.Nodes.rbegin(), skeleton.Nodes.rend());
	for (maxsub::Node* node : order)
		if (removed.count(node))
			scene.removeNode(*node);
	return sceneMover(scene, old, followOld);
}

float rootHeight(const maxsub::Scene& scene)
{
	const maxsub::Node* root = scene.findNode(std::wstring(L"b"));
	if (!root)
		return 0.f;
	std::vector<const maxsub::Node*> feet;
	for (const wchar_t* name : {L"bad_L_Foot", L"bad_R_Foot", L"bbd_L_Toe0", L"bbd_R_Toe0"})
		feet.push_back(scene.findNode(std::wstring(name)));
	const SVec3f up = upOf(root, scene.findNode(std::wstring(L"bau_Head")));
	return dot(vec(root->worldAt(0).Translation()), up) - groundOf(scene, feet, up);
}

} // namespace halvex
