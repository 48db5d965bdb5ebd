// Bone hierarchy and animation sampling.
#include "scene/Extraction.h"

#include "scene/NodeText.h"

namespace irr
{

void extractBone(SExtraction& x, IGameNode* node)
{
	if (!node)
		return;

	// Filled in place: the keys go straight into the record's own array.
	x.Model.Bones.push_back(SExportModel::SBone());
	SExportModel::SBone& bone = x.Model.Bones.getLast();
	bone.MeteorIndex = -1;
	bone.NodeID = node->GetNodeID();
	bone.ChildCount = 0;
	bone.Name = fileNodeName(node->GetName());
	if (IGameNode* parent = node->GetNodeParent())
		bone.ParentName = fileNodeName(parent->GetName());

	writeFormatted(x.Log, "Bone::Exporting:   maxID=%d   name=%s   parent name=%s\r\n",
		bone.NodeID, bone.Name.c_str(), bone.ParentName.c_str());

	const GMatrix bind = node->GetLocalTM(x.StaticFrame * x.Model.TicksPerFrame);
	const Point3 pivot = bind.Translation();
	bone.Pivot.set(pivot.x, pivot.y, pivot.z);
	bone.Rotation = fileRotation(bind, bone.Pivot);

	const s32 frames = x.Model.FrameCount;
	if (frames <= 0 || !x.SampleKeys)
		return;
	bone.Keys.reallocate(static_cast<u32>(frames), false);
	// Keys count from time 0, whatever the start of the animation range.
	for (s32 k = 0; k < frames; ++k)
	{
		const GMatrix local = node->GetLocalTM(k * x.Model.TicksPerFrame);
		const Point3 pos = local.Translation();
		const Point3 scale = local.Scaling();
		SExportModel::SFrameKey key;
		key.Frame = static_cast<f32>(k);
		key.Pos.set(pos.x, pos.y, pos.z);
		key.Scale.set(scale.x, scale.y, scale.z);
		key.Rotation = fileRotation(local, bone.Pivot);
		bone.Keys.push_back(key);
	}
}

} // namespace irr
