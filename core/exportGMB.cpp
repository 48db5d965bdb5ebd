// The Meteor binary geometry step: .gmb and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMB()
{
	if (!checkObjects())
		return false;
	// The images first: a set that stops midway leaves no file naming an
	// image that is not there.
	io::CCommitSet files(2 + textureFileCount());
	addTextureFiles(files);
	writeGMB(Model, files.add(outputPath(".gmb")));
	writeSceneDescription(Model, files.add(outputPath(".des")), false);
	return commitOutputs(files, WriterReport);
}

} // namespace irr
