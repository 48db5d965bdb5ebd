// The readers of the single formats. Each throws CReadFailure at the first
// layout error; readModelData catches it.
#pragma once

#include "reader/MeteorFiles.h"
#include "reader/ReadSupport.h"

#include <cstddef>

namespace irr
{
namespace reader
{

void readSkin(const char* data, std::size_t size, SSkin& skin, CWarningTally& warnings);
void readSkeleton(const char* data, std::size_t size, SSkeleton& skeleton, CWarningTally& warnings);
void readAnimation(const char* data, std::size_t size, SAnimation& animation, CWarningTally& warnings);
void readTextGeometry(const char* data, std::size_t size, SGeometry& geometry, CWarningTally& warnings);
void readBinaryGeometry(const char* data, std::size_t size, SGeometry& geometry, CWarningTally& warnings);
void readSceneDescription(const char* data, std::size_t size, SSceneDescription& description,
	CWarningTally& warnings);

// "SceneObjects S DummeyObjects D", the line geometry text and scene
// descriptions share.
void readSceneCounts(CTextLines& lines, std::uint32_t& objects, std::uint32_t& dummies);

// Checks shared by both geometry forms once a file is read: face references
// within the object, counts against the header, materials against shaders.
void checkGeometry(const SGeometry& geometry, CWarningTally& warnings);

} // namespace reader
} // namespace irr
