// The Zenthra text geometry step: the text of a .gmc under the name .ant.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportANT()
{
	if (!checkObjects())
		return false;
	io::CCommitSet files(1);
	writeGeometryText(Model, files.add(outputPath(".ant")));
	return commitOutputs(files, WriterReport);
}

} // namespace irr
