// The Meteor character step: animation, skin and skeleton rendered into
// their temporary files, then committed as one set; without an animation
// nothing is written.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::exportSKC()
{
	// The images first: a set that stops midway leaves no file naming an
	// image that is not there.
	io::CCommitSet files(3 + textureFileCount());
	addTextureFiles(files);
	SWriterReport report;
	if (!renderAnimation(files.add(outputPath(".amb")), report))
		return false;
	writeSKC(Model, files.add(outputPath(".skc")), LogFile, &report);
	writeBNC(Model, writerOptions(), files.add(outputPath(".bnc")));
	if (!commitOutputs(files, WriterReport))
		return false;
	applyWriterReport(report);
	return true;
}

} // namespace irr
