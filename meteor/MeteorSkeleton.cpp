/*
 * Finds a bone by its Meteor slot, scanning backwards so the last match wins.
 */
#include "meteor/MeteorSkeleton.h"

namespace irr
{

s32 findMeteorBone(const core::array<SExportModel::SBone>& bones, s32 index)
{
	for (s32 i = static_cast<s32>(bones.size()) - 1; i >= 0; --i)
		if (bones[i].MeteorIndex == index)
			return i;
	return -1;
}

} // namespace irr
