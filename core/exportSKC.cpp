// The Meteor character step: animation, skin and skeleton rendered, then
// committed as one set; without an animation nothing is written.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportSKC()
{
	io::COutputBuffer animation, skin, skeleton;
	SWriterReport report;
	if (!renderAnimation(&animation, report))
		return false;
	writeSKC(Model, &skin, LogFile);
	writeBNC(Model, writerOptions(), &skeleton);

	const io::SOutputFile files[] = {
		{ outputPath(".amb"), animation.bytes().data(), animation.size() },
		{ outputPath(".skc"), skin.bytes().data(), skin.size() },
		{ outputPath(".bnc"), skeleton.bytes().data(), skeleton.size() }
	};
	if (!commitOutputs(files, 3, WriterReport))
		return false;
	applyWriterReport(report);
	return true;
}

} // namespace irr
