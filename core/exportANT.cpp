// The Zenthra text geometry step: the text of a .gmc under the name .ant.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportANT()
{
	io::COutputBuffer geometry;
	writeGeometryText(Model, &geometry);
	const io::SOutputFile file = { outputPath(".ant"), geometry.bytes().data(), geometry.size() };
	return commitOutputs(&file, 1, WriterReport);
}

} // namespace irr
