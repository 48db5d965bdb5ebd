// Bone animation (.amb): little-endian, signed 32-bit integers, IEEE single
// reals, no padding.
//
//   0   5   "BANIM"
//   5   4   B, bones per record (30)
//   9   4   D, dummies per record (6)
//   13  4   T, number of frame records
//   17  4   30
//   T records of 8 + 12 + 16 B + 33 D bytes (698 for 30 and 6):
//     4        -1, record marker
//     4        frame number
//     12       root position x, y, z
//     B x 16   rotation w, x, y, z of bones 0 to B - 1
//     D x 33   5 bytes parent name (zero padded), position x, y, z,
//              rotation w, x, y, z
//
// The game steps through the records by the header's counts, so every record
// has the size the header implies and the file ends with the last record.
#include "reader/ReadFormats.h"

#include "reader/MeteorNames.h"

#include <cstring>

namespace irr
{
namespace reader
{

void readAnimation(const char* data, std::size_t size, SAnimation& animation, CWarningTally& warnings)
{
	enum { HeaderSize = 21, MaxSlots = 1024 };
	CByteCursor in(data, size);
	const std::string magic = in.bytes(5, "the magic \"BANIM\"");
	if (magic != "BANIM")
		failAtOffset(0, "magic is " + quoted(magic) + ", not \"BANIM\"");
	animation.BoneCount = in.s32("the bone count");
	animation.DummyCount = in.s32("the dummy count");
	animation.FrameTotal = in.s32("the frame count");
	animation.LastHeaderWord = in.s32("the header's last word");
	if (animation.BoneCount < 1 || animation.BoneCount > MaxSlots)
		failAtOffset(5, "bone count " + std::to_string(animation.BoneCount) + " outside 1 to 1024");
	if (animation.DummyCount < 0 || animation.DummyCount > MaxSlots)
		failAtOffset(9, "dummy count " + std::to_string(animation.DummyCount) + " outside 0 to 1024");
	if (animation.FrameTotal < 0)
		failAtOffset(13, "negative frame count " + std::to_string(animation.FrameTotal));
	if (animation.BoneCount != MeteorBoneCount || animation.DummyCount != MeteorDummyCount)
		warnings.add(offsetPlace(5), "the header declares " + std::to_string(animation.BoneCount) + " bones and "
			+ std::to_string(animation.DummyCount) + " dummies, the Meteor skeleton has 30 and 6");
	if (animation.LastHeaderWord != MeteorBoneCount)
		warnings.add(offsetPlace(17), "the header's last word is " + std::to_string(animation.LastHeaderWord) + ", not 30");

	const std::uint32_t bones = static_cast<std::uint32_t>(animation.BoneCount);
	const std::uint32_t dummies = static_cast<std::uint32_t>(animation.DummyCount);
	animation.RecordSize = 8 + 12 + 16 * bones + 33 * dummies;
	const std::uint64_t records = static_cast<std::uint64_t>(size - HeaderSize);
	const std::uint64_t needed = static_cast<std::uint64_t>(animation.FrameTotal) * animation.RecordSize;
	if (records != needed)
	{
		// Say which rule the size breaks: records of another length, or a
		// frame count that disagrees with the records.
		if (records % animation.RecordSize != 0)
			failAtOffset(HeaderSize, "record length other than the header's: " + std::to_string(records)
				+ " bytes of records are no whole number of " + std::to_string(animation.RecordSize)
				+ "-byte records (" + std::to_string(bones) + " bones, " + std::to_string(dummies) + " dummies)");
		failAtOffset(13, "frame count " + std::to_string(animation.FrameTotal) + " disagrees with what follows: "
			+ std::to_string(records / animation.RecordSize) + " records of " + std::to_string(animation.RecordSize)
			+ " bytes");
	}

	animation.Frames.resize(static_cast<std::size_t>(animation.FrameTotal));
	for (std::size_t f = 0; f < animation.Frames.size(); ++f)
	{
		SAnimationFrame& frame = animation.Frames[f];
		frame.Offset = static_cast<std::uint32_t>(in.offset());
		const std::int32_t marker = in.s32("the record marker");
		if (marker != -1)
			failAtOffset(frame.Offset, "record " + std::to_string(f) + " does not begin with the marker -1 (found "
				+ std::to_string(marker) + "): record length other than the header's");
		frame.Number = in.s32("the frame number");
		if (frame.Number != static_cast<std::int32_t>(f))
			warnings.add(offsetPlace(frame.Offset + 4), "frame number " + std::to_string(frame.Number)
				+ " in record " + std::to_string(f), "frame number");
		for (int i = 0; i < 3; ++i)
			frame.RootPos[i] = in.f32("the root position");
		frame.Rotations.resize(4 * bones);
		for (float& r : frame.Rotations)
			r = in.f32("a bone rotation");
		frame.Dummies.resize(dummies);
		for (std::uint32_t n = 0; n < dummies; ++n)
		{
			SAnimationDummy& d = frame.Dummies[n];
			const std::size_t at = in.offset();
			const std::string name = in.bytes(5, "a dummy's parent name");
			d.Parent = std::string(name.c_str());
			if (n < MeteorDummyCount && d.Parent != DummyParentNames[n])
				warnings.add(offsetPlace(at), "dummy " + std::to_string(n) + " has the parent " + quoted(d.Parent)
					+ ", the game's skeleton " + quoted(DummyParentNames[n]), "dummy parent");
			for (int i = 0; i < 3; ++i)
				d.Pos[i] = in.f32("a dummy position");
			for (int i = 0; i < 4; ++i)
				d.Rotation[i] = in.f32("a dummy rotation");
		}
	}
}

} // namespace reader
} // namespace irr
