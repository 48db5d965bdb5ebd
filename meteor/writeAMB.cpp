// Meteor bone animation (.amb), optionally behind the frames of action.amb.
//
// All integers signed 32-bit, all reals IEEE single, little-endian, no padding.
//
//   header, 21 bytes
//     0   5   "BANIM"
//     5   4   30, bones per record
//     9   4   6, dummies per record
//     13  4   frame total: merged frames + FrameCount
//     17  4   30
//   merged records: the merge file's bytes from offset 21 on, unchanged
//   one record per frame f, 698 bytes
//     4        -1, record marker
//     4        frame number: merged frames + f
//     12       root position x, y, z (bone 0, "b"; 0, 0, 0 without it)
//     30 x 16  rotation w, x, y, z of bones 0 to 29 (identity for a missing bone)
//     6 x 33   per dummy n: 5 bytes parent name (DummyParentNames[n], zero
//              padded), position x, y, z, rotation w, x, y, z; a missing
//              dummy takes the keys of the first bone
#include "meteor/CLittleEndianWriter.h"
#include "meteor/MeteorOutput.h"
#include "meteor/MeteorSkeleton.h"

#include "io/TextUtil.h"

#include <cstdio>
#include <cstring>

namespace irr
{

namespace
{

s32 readS32(const u8* p)
{
	const u32 v = static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8)
		| (static_cast<u32>(p[2]) << 16) | (static_cast<u32>(p[3]) << 24);
	return static_cast<s32>(v);
}

// Frame numbers and totals come partly from a foreign file; add them without
// signed overflow.
s32 wrappingAdd(s32 a, s32 b)
{
	return static_cast<s32>(static_cast<u32>(a) + static_cast<u32>(b));
}

void writeRotation(io::CLittleEndianWriter& out, const core::quaternion& q)
{
	out.writeF32(q.W);
	out.writeF32(q.X);
	out.writeF32(q.Y);
	out.writeF32(q.Z);
}

void writePosition(io::CLittleEndianWriter& out, const core::vector3df& p)
{
	out.writeF32(p.X);
	out.writeF32(p.Y);
	out.writeF32(p.Z);
}

} // namespace

bool checkMergeFile(const std::vector<u8>& bytes, core::stringc& reason)
{
	c8 text[160];
	if (bytes.size() < AmbHeaderSize)
	{
		std::snprintf(text, sizeof(text), "%lu bytes, shorter than the %d-byte header",
			static_cast<unsigned long>(bytes.size()), static_cast<int>(AmbHeaderSize));
		reason = text;
		return false;
	}
	if (std::memcmp(bytes.data(), "BANIM", 5) != 0)
	{
		reason = "it does not begin with BANIM";
		return false;
	}
	const s32 boneCount = readS32(&bytes[5]);
	const s32 dummyCount = readS32(&bytes[9]);
	const s32 frames = readS32(&bytes[13]);
	if (boneCount != MeteorBoneCount || dummyCount != MeteorDummyCount || readS32(&bytes[17]) != MeteorBoneCount)
	{
		std::snprintf(text, sizeof(text), "its header says %d bones and %d dummies, not %d and %d",
			static_cast<int>(boneCount), static_cast<int>(dummyCount), static_cast<int>(MeteorBoneCount),
			static_cast<int>(MeteorDummyCount));
		reason = text;
		return false;
	}
	if (frames < 0 || frames > MaxAnimationFrames)
	{
		std::snprintf(text, sizeof(text), "its header declares %d frames (at most %d)",
			static_cast<int>(frames), static_cast<int>(MaxAnimationFrames));
		reason = text;
		return false;
	}
	const unsigned long expected = AmbHeaderSize + static_cast<unsigned long>(frames) * AmbRecordSize;
	if (bytes.size() != expected)
	{
		std::snprintf(text, sizeof(text), "its header declares %d frames, which take %lu bytes, but it has %lu",
			static_cast<int>(frames), expected, static_cast<unsigned long>(bytes.size()));
		reason = text;
		return false;
	}
	return true;
}

bool writeAMB(const SExportModel& model, const SWriterOptions& options, const SMergeSource& merge,
	io::IOutputSink* out, io::IOutputSink* log, SWriterReport& report)
{
	bool mergeAction = false;
	if (options.MergeAction)
	{
		const core::stringc path = narrowLowByte(merge.Path);
		core::stringc problem = merge.ReadProblem;
		if (problem.empty() && !merge.Bytes.empty())
			mergeAction = checkMergeFile(merge.Bytes, problem);
		if (mergeAction)
			writeFormatted(log, "Merge file: %s\r\n", path.c_str());
		else if (problem.empty())
			writeFormatted(log, "No merge file: ---> %s\r\n", path.c_str());
		else
		{
			// A file is there but not of the layout: merging it would give a
			// file whose header disagrees with its records.
			report.MergeProblem = core::stringc("merge file unusable: ") + path + ": " + problem;
			writeFormatted(log, "%s\r\n", report.MergeProblem.c_str());
		}
		report.MergeFileUnusable = !mergeAction;
	}

	const core::array<SExportModel::SBone>& bones = model.Bones;
	const s32 frameCount = model.FrameCount;
	if (!isMeteorSystem(options.CoordType))
	{
		writeFormatted(log, "Not choose the Meteor or Irrlicht system, stop exporting .amb .\r\n");
		report.Refusal = "the coordinate system is neither Zenthra nor Meteor";
		return false;
	}
	const u32 boneCount = bones.size();
	if (boneCount < MeteorSkeletonSize)
	{
		writeFormatted(log, "Bones sum=%d,  This mesh can't be used for Meteor which needs 36 bones.\r\n",
			static_cast<s32>(boneCount));
		if (boneCount == 0)
		{
			writeFormatted(log, "Bones sum=%d,  Has no bones,  stop exporting .amb .\r\n",
				static_cast<s32>(boneCount));
			report.Refusal = "the scene has no bones";
			return false;
		}
	}

	if (frameCount < 1)
	{
		writeFormatted(log, "Frame sum=%d,  The animation has no frames,  stop exporting .amb .\r\n",
			frameCount);
		report.Refusal = "the animation has no frames";
		return false;
	}

	// Header.
	writeFormatted(out, "%s", "BANIM");
	io::CLittleEndianWriter le(out);
	le.writeS32(MeteorBoneCount);
	le.writeS32(MeteorDummyCount);
	s32 merged = 0;
	s32 total = frameCount;
	if (mergeAction)
	{
		merged = readS32(&merge.Bytes[13]);
		total = wrappingAdd(merged, frameCount);
		writeFormatted(log, "Merge file's frame sum: %d\r\n", merged);
		writeFormatted(log, "Mesh file's frame sum: %d\r\n", frameCount);
		writeFormatted(log, "All file's frame sum: %d = %d + %d\r\n", total, merged, frameCount);
	}
	le.writeS32(total);
	le.writeS32(MeteorBoneCount);
	if (mergeAction)
		le.writeBytes(&merge.Bytes[AmbHeaderSize], static_cast<u32>(merge.Bytes.size() - AmbHeaderSize));

	s32 slot[MeteorSkeletonSize];
	for (s32 k = 0; k < MeteorSkeletonSize; ++k)
		slot[k] = findMeteorBone(bones, k);

	// Every record has its full size whatever bones are missing: readers
	// step through the file by the counts of the header.
	const core::vector3df origin(0.f, 0.f, 0.f);
	const core::quaternion identity(0.f, 0.f, 0.f, 1.f);
	for (s32 f = 0; f < frameCount; ++f)
	{
		const bool logFrame = f == 0;
		le.writeS32(-1);
		le.writeS32(wrappingAdd(merged, f));

		for (s32 k = 0; k < MeteorBoneCount; ++k)
		{
			const SExportModel::SBone* bone = slot[k] >= 0 ? &bones[slot[k]] : 0;
			// A bone with fewer keys than frames (never after a full scene
			// walk) gets the rest pose placeholder rather than a stray read.
			const SExportModel::SFrameKey* key = bone && static_cast<u32>(f) < bone->Keys.size() ? &bone->Keys[f] : 0;
			if (k == 0)
			{
				writePosition(le, key ? key->Pos : origin);
				if (logFrame && bone)
					writeFormatted(log, "Amb::Bone::Position:   action root id = %d  name=%s   parent name=%s\r\n",
						bone->MeteorIndex, bone->Name.c_str(), bone->ParentName.c_str());
			}
			writeRotation(le, key ? key->Rotation : identity);
			if (logFrame && bone)
				writeFormatted(log, "Amb::Bone::Rotation:   normal id = %d  name=%s   parent name=%s\r\n",
					bone->MeteorIndex, bone->Name.c_str(), bone->ParentName.c_str());
		}

		for (s32 n = 0; n < MeteorDummyCount; ++n)
		{
			const s32 k = MeteorBoneCount + n;
			if (logFrame && slot[k] < 0)
				writeFormatted(log, "Bones id=%d, parent is: %s --------> not found.\r\n",
					k, DummyParentNames[n]);
			const SExportModel::SBone& bone = bones[slot[k] >= 0 ? slot[k] : 0];
			const SExportModel::SFrameKey* key = static_cast<u32>(f) < bone.Keys.size() ? &bone.Keys[f] : 0;

			c8 parent[5] = { 0, 0, 0, 0, 0 };
			for (u32 i = 0; i < sizeof(parent) && DummyParentNames[n][i]; ++i)
				parent[i] = DummyParentNames[n][i];
			le.writeBytes(parent, sizeof(parent));
			writePosition(le, key ? key->Pos : origin);
			writeRotation(le, key ? key->Rotation : identity);
			if (logFrame)
				writeFormatted(log, "Amb::Bone::Position+Rotation:  dummey id = %d  name=%s   parent name=%s\r\n",
					bone.MeteorIndex, bone.Name.c_str(), bone.ParentName.c_str());
		}
	}
	return true;
}

} // namespace irr
