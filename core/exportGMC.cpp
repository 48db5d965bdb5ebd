// The Meteor text geometry step: .gmc and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMC()
{
	io::COutputBuffer geometry, description;
	writeGeometryText(Model, &geometry);
	writeSceneDescription(&description, true);

	const io::SOutputFile files[] = {
		{ outputPath(".gmc"), geometry.bytes().data(), geometry.size() },
		{ outputPath(".des"), description.bytes().data(), description.size() }
	};
	return commitOutputs(files, 2, WriterReport);
}

} // namespace irr
