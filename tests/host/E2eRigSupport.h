// Shared by the end-to-end rig tests: generated rig fixtures in a private
// root and small readers of the Meteor files.
#pragma once

#include "host/E2eSupport.h"
#include "rig/RigTestUtil.h"

#include <sstream>

namespace halvex_test
{

const char* const Epileptic = "/usr/share/assimp/models/X/BCN_Epileptic.X";
const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

inline bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

// The skin of a Meteor character: every vertex bound to bones 0 to 29 with
// weights summing to 1; the vertex count.
inline int checkSkin(const std::string& skc)
{
	std::istringstream in(skc);
	int vertices = 0;
	for (std::string line; std::getline(in, line);)
	{
		const size_t at = line.find("Bones ");
		if (line.compare(0, 6, "    v ") != 0)
			continue;
		++vertices;
		if (at == std::string::npos)
		{
			ADD_FAILURE() << "vertex without bones: " << line;
			continue;
		}
		std::istringstream refs(line.substr(at + 6));
		int count = 0;
		refs >> count;
		float sum = 0.f;
		for (int k = 0; k < count; ++k)
		{
			int bone = -1;
			float weight = 0.f;
			refs >> bone >> weight;
			EXPECT_TRUE(bone >= 0 && bone < 30) << line;
			sum += weight;
		}
		EXPECT_NEAR(sum, 1.f, 1e-5f) << line;
	}
	return vertices;
}

class CE2eRigTest : public CE2eTest
{
protected:
	std::string fixture(const std::string& style, const std::string& pose = "")
	{
		const std::string path = makeRig(style, Temp.path() / "rigs", pose);
		if (path.empty())
			ADD_FAILURE() << "python3 is needed for the rig fixtures";
		return path;
	}
};

} // namespace halvex_test
