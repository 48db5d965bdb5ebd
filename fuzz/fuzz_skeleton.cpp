// Skeletons (.bnc) of many bones whose parents the input chooses: long
// chains, chains whose blocks stand child first, cycles, parents by code,
// missing and self-naming parents. A skeleton read must have every parent
// chain end at a root, and the parents the reader worked out once must be
// those a search by name finds; a refused one must be refused for a reason.
#include "reader/MeteorNames.h"
#include "reader/MeteorReader.h"

#include <cstdint>
#include <string>

namespace
{

// The parent a byte picks for bone i of n: mostly the bone before (a chain),
// else one further up or down, itself, a Meteor code, a root or a name no
// block carries.
std::string parentName(std::uint8_t pick, std::uint8_t extra, std::size_t i, std::size_t n)
{
	switch (pick % 16)
	{
	case 0: return "NULL";
	case 1: return "b" + std::to_string(extra % 32);
	case 2: return "d" + std::to_string(extra % 8);
	case 3: return "c" + std::to_string((i + 1 + extra) % n);
	case 4: return "c" + std::to_string(i);
	case 5: return "lost" + std::to_string(extra);
	case 6: return std::string(irr::MeteorBoneNames[extra % irr::MeteorSkeletonSize]);
	default: return i ? "c" + std::to_string(i - 1) : "NULL";
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 3)
		return 0;
	// Two bytes give the number of bones (long chains need few input bytes:
	// a missing byte means "the bone before"), one the order of the blocks.
	const std::size_t n = 1 + ((static_cast<std::size_t>(data[0]) << 8 | data[1]) % 6000);
	const bool childFirst = data[2] & 1;
	data += 3;
	size -= 3;
	std::string text = "Bones: " + std::to_string(n) + "   Dummey: " + std::to_string(n) + "\n";
	for (std::size_t k = 0; k < n; ++k)
	{
		const std::size_t i = childFirst ? n - 1 - k : k;
		const std::uint8_t pick = 2 * i < size ? data[2 * i] : 7;
		const std::uint8_t extra = 2 * i + 1 < size ? data[2 * i + 1] : 0;
		// Some blocks carry a Meteor name, so that codes find them.
		const std::string name = pick == 0xFF ? std::string(irr::MeteorBoneNames[extra % irr::MeteorSkeletonSize])
			: "c" + std::to_string(i);
		text += (pick & 0x80 ? "Dummey " : "bone ") + name + "\n{\n    parent " + parentName(pick, extra, i, n)
			+ "\n    pivot 0 0 1\n    quaternion 1 0 0 0\n}\n";
	}

	irr::reader::SModelFile file;
	irr::reader::SReadMessage error;
	if (!irr::reader::readModelData("chain.bnc", text.data(), text.size(), file, error))
	{
		if (error.Rule.empty())
			__builtin_trap();
		return 0;
	}
	const irr::reader::SSkeleton& skeleton = file.Skeleton;
	if (skeleton.ParentBlocks.size() != skeleton.Bones.size())
		__builtin_trap();
	// The same parents as a skeleton without the reader's table finds them.
	irr::reader::SSkeleton searched;
	searched.Bones = skeleton.Bones;
	const std::size_t checked = skeleton.Bones.size() < 64 ? skeleton.Bones.size() : 64;
	for (std::size_t i = 0; i < checked; ++i)
		if (irr::reader::parentOf(searched, i) != irr::reader::parentOf(skeleton, i))
			__builtin_trap();
	// No cycle: every chain ends at a root within as many steps as bones.
	for (std::size_t i = 0; i < skeleton.Bones.size(); i += 1 + skeleton.Bones.size() / 64)
	{
		std::int32_t at = static_cast<std::int32_t>(i);
		for (std::size_t steps = 0; at >= 0; ++steps)
		{
			if (steps > skeleton.Bones.size() || static_cast<std::size_t>(at) >= skeleton.Bones.size())
				__builtin_trap();
			at = irr::reader::parentOf(skeleton, static_cast<std::size_t>(at));
		}
	}
	return 0;
}
