// Shared by the end-to-end rig tests: generated rig fixtures in a private
// root and small readers of the Meteor files.
#pragma once

#include "host/E2eSupport.h"
#include "host/RigTestUtil.h"


namespace halvex_test
{

const char* const Epileptic = "/usr/share/assimp/models/X/BCN_Epileptic.X";
const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

inline bool contains(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

class CE2eRigTest : public CE2eTest
{
protected:
	std::string fixture(const std::string& style)
	{
		const std::string path = makeRig(style, Temp.path() / "rigs");
		if (path.empty())
			ADD_FAILURE() << "python3 is needed for the rig fixtures";
		return path;
	}
};

} // namespace halvex_test
