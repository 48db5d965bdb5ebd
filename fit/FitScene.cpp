#include "fit/FitScene.h"

#include "reader/MeteorNames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace halvex
{

namespace
{

SVec vec(const Point3& p) { return {p.x, p.y, p.z}; }
Point3 point(const SVec& v) { return Point3((float)v.X, (float)v.Y, (float)v.Z); }

// The fitting works with standard quaternions, as the game's files hold
// them; 3ds Max's turn the other way round (each is the other's conjugate).
SQuat standard(const Quat& q) { return SQuat{q.w, -q.x, -q.y, -q.z}; }
Quat maxQuat(const SQuat& q) { return Quat((float)-q.X, (float)-q.Y, (float)-q.Z, (float)q.W); }

void setPose(SPose& pose, int slot, const GMatrix& world)
{
	pose.Pos[(size_t)slot] = vec(world.Translation());
	pose.Rot[(size_t)slot] = normalized(standard(world.Rotation()));
}

// World pose of the slot nodes at time t, as the scene stands.
SPose scenePose(const std::array<maxsub::Node*, FitSlotCount>& nodes, TimeValue t)
{
	SPose pose;
	for (int s = 0; s < FitSlotCount; ++s)
		setPose(pose, s, nodes[(size_t)s]->worldAt(t));
	return pose;
}

// The pose the skinned meshes were bound in, which need not be the pose at
// time 0 (an animation may start anywhere): a slot stands where the first
// skin that knows its bind pose puts it; any other slot keeps its place at
// time 0 relative to the slot it hangs from.
SPose bindPose(const maxsub::Scene& scene, const std::array<maxsub::Node*, FitSlotCount>& nodes)
{
	std::array<GMatrix, FitSlotCount> world;
	std::array<int, FitSlotCount> state{}; // 0 unknown, 1 working, 2 known
	for (int s = 0; s < FitSlotCount; ++s)
		if (scene.boundWorld(*nodes[(size_t)s], world[(size_t)s]))
			state[(size_t)s] = 2;
	std::function<const GMatrix&(int)> resolve = [&](int s) -> const GMatrix& {
		if (state[(size_t)s] == 0)
		{
			state[(size_t)s] = 1;
			const maxsub::Node* node = nodes[(size_t)s];
			const auto parent = std::find(nodes.begin(), nodes.end(), node->parent());
			world[(size_t)s] = node->worldAt(0);
			if (parent != nodes.end() && state[(size_t)(parent - nodes.begin())] != 1)
				world[(size_t)s] = world[(size_t)s] * node->parent()->worldAt(0).Inverse()
					* resolve((int)(parent - nodes.begin()));
			state[(size_t)s] = 2;
		}
		return world[(size_t)s];
	};
	SPose pose;
	for (int s = 0; s < FitSlotCount; ++s)
		setPose(pose, s, resolve(s));
	return pose;
}

// The local transform whose export gives this pivot and rotation: it turns
// by `rotation`, and the exporter writes the inverse of 3ds Max's
// quaternion of that, which is `rotation` again.
GMatrix localMatrix(const SVec& pivot, const SQuat& rotation)
{
	return GMatrix::FromTRS(point(pivot), maxQuat(rotation));
}

// Everything the fitted tracks read, shared by the 36 of them.
struct SFittedTracks
{
	SLocalPose Rest;
	std::vector<SLocalPose> Frames;   // frame k at time k * TicksPerFrame
	TimeValue TicksPerFrame = 160;
	// Scene parents of the roots (null for top-level roots), which keep
	// their own transforms.
	std::array<const maxsub::Node*, FitSlotCount> RootParent{};

	const SLocalPose& at(TimeValue t) const
	{
		if (Frames.empty() || t < 0)
			return Rest;
		const long k = std::lround(double(t) / double(TicksPerFrame));
		return Frames[(size_t)std::min<long>(k, (long)Frames.size() - 1)];
	}
};

// Turns the skinned meshes onto the fitted skeleton through their skin
// weights, while the old bones still stand where the meshes were bound.
// Blended vertices are placed to follow the motion (`poses`, the scene's
// frames) as closely as they can; a long animation is sampled evenly, its
// first and last frame included. Returns how many vertices moved.
int placeSkinnedMeshes(maxsub::Scene& scene, const SFit& fit, const std::array<maxsub::Node*, FitSlotCount>& nodes,
	std::vector<SPose> poses)
{
	constexpr size_t MotionSamples = 64;
	if (poses.size() > MotionSamples)
	{
		std::vector<SPose> sampled;
		for (size_t i = 0; i < MotionSamples; ++i)
			sampled.push_back(poses[i * (poses.size() - 1) / (MotionSamples - 1)]);
		poses.swap(sampled);
	}
	const SFitMotion motion = fitMotion(fit, poses);

	std::map<int, int> slotOfId;
	for (int s = 0; s < FitSlotCount; ++s)
		slotOfId[nodes[(size_t)s]->id()] = s;
	int moved = 0;
	for (const auto& n : scene.nodes())
	{
		if (n->kind() != maxsub::Kind::Mesh || !n->mesh().IsObjectSkinned())
			continue;
		maxsub::Mesh& mesh = n->mesh();
		IGameSkin* skin = mesh.GetIGameSkin();
		const GMatrix world = n->worldAt(0), toObject = world.Inverse();
		const int count = std::min(mesh.GetNumberOfVerts(), skin->GetNumOfSkinnedVerts());
		std::vector<std::vector<std::pair<int, double>>> weights((size_t)count);
		for (int v = 0; v < count; ++v)
		{
			double sum = 0;
			for (int k = 0; k < skin->GetNumberOfBones(v); ++k)
			{
				const auto it = slotOfId.find(skin->GetBoneID(v, k));
				if (it != slotOfId.end() && skin->GetWeight(v, k) > 0)
				{
					weights[(size_t)v].push_back({it->second, skin->GetWeight(v, k)});
					sum += skin->GetWeight(v, k);
				}
			}
			for (auto& w : weights[(size_t)v])
				w.second /= sum;
			if (weights[(size_t)v].empty())
				continue;
			const SVec p = vec(world.PointTransform(mesh.vertexAt(v)));
			mesh.setVertex(v, toObject.PointTransform(point(bindPointInMotion(fit, weights[(size_t)v], p, motion))));
			++moved;
		}
		// A normal turns with the vertex of the first corner that uses it.
		std::vector<bool> turned((size_t)mesh.GetNumberOfNormals(), false);
		for (int f = 0; f < mesh.GetNumberOfFaces(); ++f)
			for (int c = 0; c < 3; ++c)
			{
				const FaceEx& face = mesh.face(f);
				const int v = (int)face.vert[c], i = (int)face.norm[c];
				if (v >= count || i >= (int)turned.size() || turned[(size_t)i] || weights[(size_t)v].empty())
					continue;
				turned[(size_t)i] = true;
				const SVec normal = vec(world.VectorTransform(mesh.normalAt(i)));
				SVec turnedNormal;
				for (const auto& [slot, w] : weights[(size_t)v])
					turnedNormal = turnedNormal + reposeVector(fit, slot, normal) * w;
				const double l = length(turnedNormal);
				if (l > 1e-12)
					mesh.setNormal(i, toObject.VectorTransform(point(turnedNormal * (1.0 / l))));
			}
	}
	return moved;
}

} // namespace

double fittedRootHeight(const SGameSkeleton& game)
{
	return length(game.Pivot[irr::EMS_ROOT]);
}

const char* proportionsName(EFitProportions proportions)
{
	return proportions == EFitProportions::Game ? "game" : "own";
}

bool fitScene(maxsub::Scene& scene, const SGameSkeleton& game, EFitProportions proportions,
	SFitReport& report, std::string& error)
{
	std::array<maxsub::Node*, FitSlotCount> nodes{};
	std::string missing;
	for (int s = 0; s < FitSlotCount; ++s)
	{
		const std::string name = irr::MeteorBoneNames[s];
		maxsub::Node* node = scene.findNode(std::wstring(name.begin(), name.end()));
		if (!node || (node->kind() != maxsub::Kind::Bone && node->kind() != maxsub::Kind::Helper))
			missing += (missing.empty() ? "" : ", ") + name;
		nodes[(size_t)s] = node;
	}
	if (!missing.empty())
	{
		error = "--fit-skeleton needs the game's whole skeleton; the scene lacks " + missing
			+ " (see halvex-max --list SCENE and --rig)";
		return false;
	}
	// The character as its meshes were bound, and its motion frame by
	// frame, in its own hierarchy.
	auto tracks = std::make_shared<SFittedTracks>();
	const SPose rest = bindPose(scene, nodes);
	const SFit fit = fitSkeleton(game, rest, proportions);
	tracks->Rest = fit.Rest;
	// With the character's own proportions every joint of the fitted
	// skeleton can stand where the scene's stood: the rest keeps the pose
	// the meshes were bound in, each bone framed as the game frames it (its
	// pivots the game's directions). Skinned through that rest, every
	// vertex moves with the fitted motion exactly as with the scene's, a
	// vertex blended over bones the fit turned apart too; the mesh stays as
	// it is. The game's proportions move the joints, and the mesh with them.
	const bool keepBind = proportions == EFitProportions::Own;
	if (keepBind)
	{
		std::array<SQuat, FitSlotCount> framed;
		for (int s = 0; s < FitSlotCount; ++s)
			framed[(size_t)s] = normalized(conjugate(fit.Turn[(size_t)s]) * fit.NewRest.Rot[(size_t)s]);
		for (int s = 0; s < FitSlotCount; ++s)
		{
			const int p = game.Parent[(size_t)s];
			tracks->Rest.Rotation[(size_t)s] = p < 0 ? framed[(size_t)s]
				: normalized(conjugate(framed[(size_t)p]) * framed[(size_t)s]);
		}
	}
	tracks->TicksPerFrame = scene.ticksPerFrame();
	const Interval range = scene.animRange();
	report.Animated = range.End() > range.Start() && range.End() > 0;
	std::vector<SPose> poses;
	if (report.Animated)
		for (TimeValue k = 0; k <= range.End() / tracks->TicksPerFrame; ++k)
		{
			poses.push_back(scenePose(nodes, k * tracks->TicksPerFrame));
			tracks->Frames.push_back(fittedPose(fit, poses.back()));
		}
	report.Vertices = keepBind ? 0 : placeSkinnedMeshes(scene, fit, nodes, poses);

	// The game's hierarchy: a slot hangs from the game's parent slot; a root
	// keeps whatever other node it hangs from (not a slot).
	// All slots come loose first, so that no old descendant stands in the
	// way of its new child.
	for (int s = 0; s < FitSlotCount; ++s)
	{
		maxsub::Node* parent = nodes[(size_t)s]->parent();
		if (game.Parent[(size_t)s] < 0 && parent && std::find(nodes.begin(), nodes.end(), parent) == nodes.end())
			tracks->RootParent[(size_t)s] = parent;
		else
			nodes[(size_t)s]->setParent(nullptr);
	}
	for (int s : parentFirstOrder(game.Parent))
		if (game.Parent[(size_t)s] >= 0)
			nodes[(size_t)s]->setParent(nodes[(size_t)game.Parent[(size_t)s]]);
	for (int s = 0; s < FitSlotCount; ++s)
		nodes[(size_t)s]->setLocalTrack([tracks, s](TimeValue t) {
			const SLocalPose& pose = tracks->at(t);
			const GMatrix local = localMatrix(pose.Pivot[(size_t)s], pose.Rotation[(size_t)s]);
			const maxsub::Node* parent = tracks->RootParent[(size_t)s];
			// A root under some other node: its pose is a world pose.
			return parent ? local * parent->worldAt(t).Inverse() : local;
		});

	report.Skeleton = game.Path;
	report.Proportions = proportions;
	report.Angle = fit.Angle;
	report.Largest = largestTurn(fit);
	return true;
}

std::vector<std::string> fitReportLines(const SFitReport& report, bool perBone)
{
	// One decimal, by hand: C formatting would follow the locale.
	const auto degrees = [](double angle) {
		const long tenths = std::lround(angle * 10.0);
		return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " degrees";
	};
	std::vector<std::string> lines;
	lines.push_back("fitted onto the game skeleton " + report.Skeleton + " (" + proportionsName(report.Proportions)
		+ " proportions); " + (report.Largest >= 0 ? "largest turn " + degrees(report.Angle[(size_t)report.Largest])
		+ " (" + irr::MeteorBoneNames[report.Largest] + ")" : std::string("no bone turned")));
	if (!perBone)
		return lines;
	for (int s = 0; s < irr::MeteorBoneCount; ++s)
		if (principalChild(s) >= 0)
		{
			std::string name = irr::MeteorBoneNames[s];
			name.resize(std::max<size_t>(name.size(), 16), ' ');
			lines.push_back("  " + name + "turned " + degrees(report.Angle[(size_t)s]));
		}
	return lines;
}

} // namespace halvex
