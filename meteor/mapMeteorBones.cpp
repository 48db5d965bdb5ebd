#include "meteor/MeteorSkeleton.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace irr
{

namespace
{

s32 findBoneByName(const core::array<SExportModel::SBone>& bones, const core::stringc& name)
{
	for (s32 i = static_cast<s32>(bones.size()) - 1; i >= 0; --i)
		if (bones[i].Name == name)
			return i;
	return -1;
}

// A multi-material only groups its sub-materials, which carry its faces:
// written, it would be a material without a face whose texture the game
// looks for in vain. Those that no face resolves to go; true when any went.
bool dropUnusedGroups(core::array<SExportModel::SMaterial>& materials,
	const core::array<SExportModel::SFace>& faces, const std::unordered_map<s32, s32>& materialOfId)
{
	bool groups = false;
	for (u32 i = 0; i < materials.size() && !groups; ++i)
		groups = materials[i].Multi;
	if (!groups)
		return false;
	std::vector<bool> used(materials.size(), false);
	for (u32 f = 0; f < faces.size(); ++f)
	{
		const std::unordered_map<s32, s32>::const_iterator it = materialOfId.find(faces[f].MaterialID);
		if (it != materialOfId.end())
			used[static_cast<u32>(it->second)] = true;
	}
	core::array<SExportModel::SMaterial> kept;
	kept.reallocate(materials.size());
	for (u32 i = 0; i < materials.size(); ++i)
		if (!materials[i].Multi || used[i])
			kept.push_back(materials[i]);
	const bool dropped = kept.size() != materials.size();
	if (dropped)
		materials = kept;
	return dropped;
}

} // namespace

s32 mapMeteorBones(SExportModel& model, s32 coordType, io::IOutputSink* log)
{
	s32 missing = 0;
	core::array<SExportModel::SBone>& Bones = model.Bones;
	core::array<SExportModel::SVert>& Verts = model.Verts;
	core::array<SExportModel::SFace>& Faces = model.Faces;
	core::array<SExportModel::SMaterial>& Materials = model.Materials;
	const u32 boneCount = Bones.size();

	// Children: the bones that name a bone's name as their parent (a bone
	// may name itself and then counts itself; bones of one name count the
	// same children).
	{
		std::unordered_map<std::string, s32> childrenOf;
		childrenOf.reserve(boneCount);
		for (u32 b = 0; b < boneCount; ++b)
			++childrenOf[std::string(Bones[b].ParentName.c_str(), Bones[b].ParentName.size())];
		for (u32 a = 0; a < boneCount; ++a)
		{
			const auto it = childrenOf.find(std::string(Bones[a].Name.c_str(), Bones[a].Name.size()));
			if (it != childrenOf.end())
				Bones[a].ChildCount += it->second;
		}
	}

	writeFormatted(log, "Vertex: %d          Face: %d          Bone: %d\r\n",
			static_cast<s32>(Verts.size()), static_cast<s32>(Faces.size()),
			static_cast<s32>(boneCount));

	const bool meteorSystem = isMeteorSystem(coordType);
	if (meteorSystem)
	{
		for (s32 k = 0; k < MeteorSkeletonSize; ++k)
		{
			const core::stringc tableName(MeteorBoneNames[k]);
			const s32 hit = findBoneByName(Bones, tableName);
			if (hit < 0)
			{
				if (boneCount)
				{
					writeFormatted(log, "Bone: %s ---> not found.\r\n", tableName.c_str());
					++missing;
				}
				continue;
			}

			SExportModel::SBone& bone = Bones[hit];
			if (k >= MeteorBoneCount && coordType == ECT_METEOR)
			{
				// The game hangs each dummy under a fixed parent whatever the
				// scene says; the scene parent loses that child. The dummy
				// number counts missing dummies too, so it is always k - 30.
				const s32 parent = findBoneByName(Bones, bone.ParentName);
				if (parent >= 0)
					--Bones[parent].ChildCount;
				bone.ParentName = DummyParentNames[k - MeteorBoneCount];
			}
			bone.MeteorIndex = k;
		}
	}

	// Vertex bone references: node id -> Meteor index or position in Bones.
	// Filling the map front to back lets the last bone of an id win, as a
	// search from the last element would.
	std::unordered_map<s32, s32> boneOfNode;
	for (u32 i = 0; i < boneCount; ++i)
		boneOfNode[Bones[i].NodeID] = meteorSystem ? Bones[i].MeteorIndex : static_cast<s32>(i);
	if (!boneOfNode.empty())
	{
		for (u32 v = Verts.size(); v-- > 0;)
		{
			core::CInlineArray<s32, 4>& ids = Verts[v].BoneIDs;
			for (u32 j = ids.size(); j-- > 0;)
			{
				const std::unordered_map<s32, s32>::const_iterator it = boneOfNode.find(ids[j]);
				if (it != boneOfNode.end())
					ids[j] = it->second;
			}
		}
	}

	// Face materials: material id -> position in Materials, last match wins.
	std::unordered_map<s32, s32> materialOfId;
	for (u32 i = 0; i < Materials.size(); ++i)
		materialOfId[Materials[i].ID] = static_cast<s32>(i);
	if (dropUnusedGroups(Materials, Faces, materialOfId))
	{
		materialOfId.clear();
		for (u32 i = 0; i < Materials.size(); ++i)
			materialOfId[Materials[i].ID] = static_cast<s32>(i);
	}
	if (!materialOfId.empty())
	{
		for (u32 f = Faces.size(); f-- > 0;)
		{
			const std::unordered_map<s32, s32>::const_iterator it = materialOfId.find(Faces[f].MaterialID);
			if (it != materialOfId.end())
				Faces[f].MaterialID = it->second;
		}
	}
	return missing;
}

} // namespace irr
