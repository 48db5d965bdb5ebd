// The Meteor binary geometry step: .gmb and its scene description, one set.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportGMB()
{
	io::COutputBuffer geometry, description;
	writeGMB(Model, &geometry);
	writeSceneDescription(&description, false);

	const io::SOutputFile files[] = {
		{ outputPath(".gmb"), geometry.bytes().data(), geometry.size() },
		{ outputPath(".des"), description.bytes().data(), description.size() }
	};
	return commitOutputs(files, 2, WriterReport);
}

} // namespace irr
