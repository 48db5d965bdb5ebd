// The Meteor text geometry step: .gmc and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMC()
{
	if (!checkObjects())
		return false;
	io::CCommitSet files(2);
	writeGeometryText(Model, files.add(outputPath(".gmc")));
	writeSceneDescription(Model, files.add(outputPath(".des")), true);
	return commitOutputs(files, WriterReport);
}

} // namespace irr
