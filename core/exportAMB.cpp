// The animation step: the action file to merge is read whole before
// anything is rendered or committed (the two may be the same file, base
// name "action"), and the animation is committed only when complete.
#include "core/COstrel.h"

#include "core/TextUtil.h"

namespace irr
{

namespace
{

// Reads a whole file; empty when it cannot be opened or nothing can be read
// from it.
std::vector<u8> readWholeFile(io::IFileSystem* fs, const io::path& path)
{
	std::vector<u8> bytes;
	io::IReadFile* in = fs->createAndOpenFile(path);
	if (!in)
		return bytes;
	const long size = in->getSize();
	// The reported size is not trusted for the allocation: a folder or a
	// device opens too and reports an enormous size while yielding nothing.
	// The buffer grows block by block with what is really read.
	enum { BlockSize = 1 << 20 };
	size_t done = 0;
	while (size > 0 && done < static_cast<unsigned long>(size))
	{
		const size_t want = core::min_<size_t>(static_cast<unsigned long>(size) - done, BlockSize);
		bytes.resize(done + want);
		const s32 got = in->read(bytes.data() + done, static_cast<u32>(want));
		if (got <= 0)
			break;
		done += static_cast<size_t>(got);
	}
	in->drop();
	if (done == 0)
	{
		std::vector<u8>().swap(bytes);
		return bytes;
	}
	// A file cut short while it was read keeps zeros for its missing tail.
	bytes.resize(static_cast<unsigned long>(size), 0);
	return bytes;
}

} // namespace

bool COstrel::renderAnimation(io::IOutputSink* out, SWriterReport& report)
{
	SMergeSource merge;
	if (MergeAction)
	{
		core::stringw dir, ext;
		splitFileName(Params.OutputDir + Params.BaseName + L".amb", &dir, 0, &ext);
		merge.Path = dir + L"action." + ext;
		merge.Bytes = readWholeFile(Device->getFileSystem(), toFilePath(merge.Path));
	}

	if (writeAMB(Model, writerOptions(), merge, out, LogFile, report))
		return true;
	applyWriterReport(report);
	WriterReport.Outcome = EOO_REFUSED;
	WriterReport.Reason = report.Refusal;
	return false;
}

void COstrel::applyWriterReport(const SWriterReport& report)
{
	if (report.MergeFileUnusable)
		MergeAction = false;
}

bool COstrel::exportAMB()
{
	io::COutputBuffer animation;
	SWriterReport report;
	if (!renderAnimation(&animation, report))
		return false;
	const io::SOutputFile file = { outputPath(".amb"), animation.bytes().data(), animation.size() };
	if (!commitOutputs(&file, 1, WriterReport))
		return false;
	applyWriterReport(report);
	return true;
}

} // namespace irr
