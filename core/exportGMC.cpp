// The Meteor text geometry step: .gmc and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMC()
{
	if (!checkObjects())
		return false;
	// The images first: a set that stops midway leaves no file naming an
	// image that is not there.
	io::CCommitSet files(2 + textureFileCount());
	addTextureFiles(files);
	writeGeometryText(Model, files.add(outputPath(".gmc")));
	writeSceneDescription(Model, files.add(outputPath(".des")), true);
	return commitOutputs(files, WriterReport);
}

} // namespace irr
