// An action file to merge: whatever its bytes, the check decides without
// reading outside them, and the animation written behind an accepted file
// has exactly the size its header promises.
#include "meteor/MeteorOutput.h"
#include "meteor/MeteorSkeleton.h"

#include <cstdint>
#include <cstring>

namespace
{

// A character of every Meteor bone with two frames.
const irr::SExportModel& character()
{
	static irr::SExportModel model;
	if (model.Bones.empty())
	{
		model.FrameCount = 2;
		for (irr::s32 k = 0; k < irr::MeteorSkeletonSize; ++k)
		{
			irr::SExportModel::SBone bone;
			bone.Name = irr::MeteorBoneNames[k];
			bone.MeteorIndex = k;
			for (irr::s32 f = 0; f < model.FrameCount; ++f)
			{
				irr::SExportModel::SFrameKey key;
				key.Frame = static_cast<irr::f32>(f);
				key.Pos.set(1.f * k, 2.f * f, 3.f);
				key.Rotation.set(0.f, 0.f, 0.f, 1.f);
				bone.Keys.push_back(key);
			}
			model.Bones.push_back(bone);
		}
	}
	return model;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	irr::SMergeSource merge;
	merge.Path = L"/fuzz/action.amb";
	merge.Bytes.assign(data, data + size);
	irr::SWriterOptions options;
	options.CoordType = irr::ECT_METEOR;
	options.MergeAction = true;
	irr::io::COutputBuffer out, log;
	irr::SWriterReport report;
	if (!irr::writeAMB(character(), options, merge, &out, &log, report))
		__builtin_trap();
	if (report.MergeFileUnusable)
	{
		if (out.size() != irr::AmbHeaderSize + 2u * irr::AmbRecordSize)
			__builtin_trap();
		return 0;
	}
	// Accepted: the merged records follow the header unchanged.
	if (out.size() != size + 2u * irr::AmbRecordSize
		|| std::memcmp(out.bytes().data() + irr::AmbHeaderSize, data + irr::AmbHeaderSize,
			size - irr::AmbHeaderSize) != 0)
		__builtin_trap();
	return 0;
}
