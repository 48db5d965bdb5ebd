/*
 * Builds a node's user-property text from its Assimp metadata. userProperties walks the entries in
 * the file's order: it copies a string entry named UserProperties whole, drops entries whose key
 * is empty, listed in fbxBookkeeping or starts with "Lcl", and writes the rest through valueText
 * and number as "key = value" lines. The lines are joined by CR LF and widened to wide text at the
 * end.
 */
#include "import/ImportProperties.h"
#include "import/ImportText.h"

#include <assimp/scene.h>

#include <cstdio>
#include <cstring>
#include <set>

namespace halvex
{

namespace
{

// FBX node properties that Assimp reports as metadata but that describe the
// node itself, not the user's properties.
const std::set<std::string>& fbxBookkeeping()
{
	// A function-local static, so the set is built once, on the first call, and shared by every
	// later lookup.
	static const std::set<std::string> names = {
		"IsNull", "DefaultAttributeIndex", "InheritType", "RotationActive", "RotationOrder", "ScalingMax",
		"ScalingMin", "ScalingActive", "PreRotation", "PostRotation", "RotationOffset", "RotationPivot",
		"ScalingOffset", "ScalingPivot", "GeometricTranslation", "GeometricRotation", "GeometricScaling",
		"Visibility", "Visibility Inheritance", "MaxHandle", "Show", "Freeze", "LODBox", "currentUVSet",
		"lockInfluenceWeights", "Casts Shadows", "Receive Shadows", "Primary Visibility", "MultiTake",
		"ManipulationMode", "SetPreferedAngle", "PivotsVisibility", "RotationSpaceForLimitOnly",
		"QuaternionInterpolate", "TranslationActive", "TranslationMin", "TranslationMax", "RotationMin",
		"RotationMax", "NegativePercentShapeSupport", "Culling", "Shading", "UserProperties"};
	return names;
}

// 48 characters hold any float or double in the two formats used here; snprintf would cut a longer
// text rather than overrun.
std::string number(const char* format, double value)
{
	char text[48];
	std::snprintf(text, sizeof text, format, value);
	return text;
}

// The entry's value as text; false for a kind that has none (nested data).
bool valueText(const aiMetadataEntry& entry, std::string& out)
{
	if (!entry.mData)
		return false;
	switch (entry.mType)
	{
	// Booleans become "1" or "0", not words.
	case AI_BOOL: out = *static_cast<const bool*>(entry.mData) ? "1" : "0"; return true;
	case AI_INT32: out = std::to_string(*static_cast<const int32_t*>(entry.mData)); return true;
	case AI_UINT64: out = std::to_string(*static_cast<const uint64_t*>(entry.mData)); return true;
	// Nine significant digits read back as the same float and seventeen as the same double; for
	// example, 0.1f prints as 0.100000001.
	case AI_FLOAT: out = number("%.9g", *static_cast<const float*>(entry.mData)); return true;
	case AI_DOUBLE: out = number("%.17g", *static_cast<const double*>(entry.mData)); return true;
	case AI_AISTRING: out = static_cast<const aiString*>(entry.mData)->C_Str(); return true;
	case AI_AIVECTOR3D:
	{
		const aiVector3D& v = *static_cast<const aiVector3D*>(entry.mData);
		// A vector becomes three numbers separated by single spaces, such as "1 2.5 0".
		out = number("%.9g", v.x) + " " + number("%.9g", v.y) + " " + number("%.9g", v.z);
		return true;
	}
	default: return false;
	}
}

} // namespace

std::wstring userProperties(const aiNode& node)
{
	const aiMetadata* meta = node.mMetaData;
	if (!meta)
		return std::wstring();
	std::string text;
	for (unsigned i = 0; i < meta->mNumProperties; ++i)
	{
		const std::string key = meta->mKeys[i].C_Str();
		std::string value;
		// 3ds Max's own text, as an FBX file carries it, is taken whole.
		if (key == "UserProperties" && meta->mValues[i].mType == AI_AISTRING)
		{
			// An empty text adds no line. This branch runs before the filters below, which also
			// list "UserProperties", so a non-string entry of that name is dropped there.
			value = static_cast<const aiString*>(meta->mValues[i].mData)->C_Str();
			if (!value.empty())
				text += (text.empty() ? "" : "\r\n") + value;
			continue;
		}
		// compare clamps to the key's length, so a key shorter than three characters is simply not
		// an "Lcl" key.
		if (key.empty() || fbxBookkeeping().count(key) || key.compare(0, 3, "Lcl") == 0
			|| !valueText(meta->mValues[i], value))
			continue;
		// The separator goes only between lines, so the text never ends in CR LF.
		text += (text.empty() ? "" : "\r\n") + key + " = " + value;
	}
	return widen(text.c_str());
}

} // namespace halvex
