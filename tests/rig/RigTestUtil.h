// Helpers of the rig tests: generated rig fixtures and skinned vertex
// positions of a substitute scene.
#pragma once

#include "SubstituteScene.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace halvex_test
{

// Writes STYLE.gltf of tests/host/make_rigs.py into `dir` (STYLE-A.gltf or
// STYLE-T.gltf with `pose` "A" or "T": the rig in an A- or T-pose with bone
// frames of its own); the path, or "" when python3 is missing.
inline std::string makeRig(const std::string& style, const std::filesystem::path& dir, const std::string& pose = "")
{
	if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
		return "";
	const std::string command = "python3 '" + std::string(HALVEX_SOURCE_DIR) + "/tests/host/make_rigs.py' "
		+ style + " '" + dir.string() + "'" + (pose.empty() ? "" : " " + pose);
	EXPECT_EQ(std::system(command.c_str()), 0) << command;
	return (dir / (style + (pose.empty() ? "" : "-" + pose) + ".gltf")).string();
}

// Skinned world position of every vertex of every skinned mesh at time t,
// as the game computes it from the exported files: each bone moves the
// vertex from where the bone stood at the bind time (time 0, the start
// frame) to where it stands at t; the weights blend. Keyed by mesh name.
inline std::map<std::wstring, std::vector<Point3>> skinnedPositions(const maxsub::Scene& scene, TimeValue t)
{
	std::map<std::wstring, std::vector<Point3>> out;
	std::map<int, GMatrix> moves; // per bone: from the bind time to t
	const auto move = [&](const maxsub::Node& bone) -> const GMatrix& {
		auto it = moves.find(bone.id());
		if (it == moves.end())
			it = moves.emplace(bone.id(), bone.worldAt(0).Inverse() * bone.worldAt(t)).first;
		return it->second;
	};
	for (const auto& node : scene.nodes())
	{
		if (node->removed() || node->kind() != maxsub::Kind::Mesh || !node->mesh().IsObjectSkinned())
			continue;
		maxsub::Mesh& mesh = node->mesh();
		IGameSkin* skin = mesh.GetIGameSkin();
		const GMatrix meshBind = node->worldAt(0);
		std::vector<Point3>& positions = out[node->name()];
		for (int v = 0; v < mesh.GetNumberOfVerts(); ++v)
		{
			Point3 local;
			mesh.GetVertex(v, local, true);
			const Point3 bind = meshBind.PointTransform(local);
			Point3 sum;
			for (int k = 0; k < skin->GetNumberOfBones(v); ++k)
			{
				const maxsub::Node* bone = scene.findNode(skin->GetBoneID(v, k));
				const float w = skin->GetWeight(v, k);
				if (!bone)
					continue;
				const Point3 p = move(*bone).PointTransform(bind);
				sum = Point3(sum.x + w * p.x, sum.y + w * p.y, sum.z + w * p.z);
			}
			positions.push_back(sum);
		}
	}
	return out;
}

// The diagonal of the box around the bind positions of all skinned meshes.
inline float modelSize(const maxsub::Scene& scene)
{
	float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
	for (const auto& mesh : skinnedPositions(scene, 0))
		for (const Point3& p : mesh.second)
			for (int i = 0; i < 3; ++i)
			{
				lo[i] = std::min(lo[i], p[i]);
				hi[i] = std::max(hi[i], p[i]);
			}
	return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1])
		+ (hi[2] - lo[2]) * (hi[2] - lo[2]));
}

inline std::wstring utf8ToWide(const std::string& ascii)
{
	return std::wstring(ascii.begin(), ascii.end());
}

inline float distance(const Point3& a, const Point3& b)
{
	return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

} // namespace halvex_test
