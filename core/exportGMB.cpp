// The Meteor binary geometry step: .gmb and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMB()
{
	if (!checkObjects())
		return false;
	io::CCommitSet files(2);
	writeGMB(Model, files.add(outputPath(".gmb")));
	writeSceneDescription(Model, files.add(outputPath(".des")), false);
	return commitOutputs(files, WriterReport);
}

} // namespace irr
