// The Meteor binary geometry step: .gmb and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMB()
{
	io::CCommitSet files(2);
	writeGMB(Model, files.add(outputPath(".gmb")));
	writeSceneDescription(files.add(outputPath(".des")), false);
	return commitOutputs(files, WriterReport);
}

} // namespace irr
