// The animation step: the action file to merge is read whole before
// anything is rendered or committed (the two may be the same file, base
// name "action"), and the animation is committed only when complete.
#include "core/COstrel.h"

#include "io/ReadRegularFile.h"
#include "io/TextUtil.h"

namespace irr
{

bool COstrel::renderAnimation(io::IOutputSink* out, SWriterReport& report)
{
	SMergeSource merge;
	if (MergeAction)
	{
		core::stringw dir, ext;
		splitFileName(Params.OutputDir + Params.BaseName + L".amb", &dir, 0, &ext);
		merge.Path = dir + L"action." + ext;
		// Only a regular file of at most the longest animation's size is
		// read: a FIFO must not block the export, nor a huge file fill memory.
		core::stringc reason;
		const io::EReadOutcome read = io::readRegularFile(toFilePath(merge.Path),
			AmbHeaderSize + static_cast<size_t>(MaxAnimationFrames) * AmbRecordSize, merge.Bytes, reason);
		if (read == io::ERO_TOO_LARGE)
			merge.ReadProblem = "larger than the longest animation";
		else if (read != io::ERO_READ && read != io::ERO_MISSING)
			merge.ReadProblem = reason;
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
	if (!report.MergeProblem.empty())
		reportProblem(PROBLEM_WARNING, report.MergeProblem);
	for (u32 i = 0; i < report.Warnings.size(); ++i)
		reportProblem(PROBLEM_WARNING, report.Warnings[i]);
}

bool COstrel::exportAMB()
{
	io::CCommitSet files(1);
	SWriterReport report;
	if (!renderAnimation(files.add(outputPath(".amb")), report))
		return false;
	if (!commitOutputs(files, WriterReport))
		return false;
	applyWriterReport(report);
	return true;
}

} // namespace irr
