// The Zenthra text geometry step: the text of a .gmc under the name .ant.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportANT()
{
	if (!checkObjects())
		return false;
	// The images first: a set that stops midway leaves no file naming an
	// image that is not there.
	io::CCommitSet files(1 + textureFileCount());
	addTextureFiles(files);
	writeGeometryText(Model, files.add(outputPath(".ant")));
	return commitOutputs(files, WriterReport);
}

} // namespace irr
