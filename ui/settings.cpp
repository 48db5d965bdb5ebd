#include "core/COstrel.h"

#include "io/CommitFile.h"
#include "model/ExportFormats.h"
#include "model/Identity.h"
#include "io/TextUtil.h"
#include "io/ReadRegularFile.h"
#include "ui/CXMLWriterUTF8.h"
#include "ui/SettingsLayout.h"
#include "ui/SettingsReader.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace irr
{

namespace
{

const c8* const KeyMergeAction = "MergeAction";
const c8* const KeyUseObjectSpace = "UseObjectSpace";
const c8* const KeyExportSelected = "ExportSelected";
const c8* const KeyFPS = "FPS";
const c8* const KeyStartFrame = "StartFrame";
const c8* const KeyEndFrame = "EndFrame";
const c8* const KeyExportType = "ExportType";
const c8* const KeyCoordType = "CoordType";

} // namespace

bool COstrel::loadSettings()
{
	io::IFileSystem* fs = settingsFileSystem();
	if (!fs)
		return false;

	// The bytes are read and checked here; the engine's XML reader reads
	// past its buffer on malformed text and gets only a file of the
	// settings' own shape, from memory.
	const io::path settingsPath = toFilePath(Params.SettingsPath);
	std::vector<u8> bytes;
	core::stringc reason;
	const io::EReadOutcome read = io::readRegularFile(settingsPath, io::SettingsFileLimit, bytes, reason);
	if (read == io::ERO_MISSING || (read == io::ERO_READ && bytes.empty()))
		return false;
	bool keepAside = false;
	if (read == io::ERO_TOO_LARGE)
	{
		reason = "larger than 64 KB";
		keepAside = true;
	}
	else if (read == io::ERO_READ)
	{
		std::string layoutProblem;
		if (!io::checkSettingsLayout(bytes.data(), bytes.size(), layoutProblem))
		{
			reason = layoutProblem.c_str();
			keepAside = true;
		}
	}
	if (read != io::ERO_READ || keepAside)
	{
		core::stringc problem = core::stringc("settings file ") + settingsPath + " unusable: " + reason
			+ "; the defaults are used";
		// Kept aside, so that the next save does not overwrite what the
		// user may want to mend by hand.
		if (keepAside)
		{
			const io::path aside = settingsPath + ".bad";
			if (::rename(settingsPath.c_str(), aside.c_str()) == 0)
				problem += core::stringc(", the file is kept as ") + aside;
			else
				problem += core::stringc(", and it cannot be kept aside: ") + io::errorText(errno);
		}
		SettingsProblems.push_back(problem);
		reportProblem(PROBLEM_WARNING, problem);
		return false;
	}

	if (!io::readSettingsBlocks(fs, bytes.data(), bytes.size(), settingsPath,
			[this](io::IAttributes* attrs) { readSettingsAttributes(attrs); }))
		return false;
	limitSettings(true);
	return true;
}

void COstrel::limitSettings(bool modes)
{
	c8 text[200];
	if (modes && !exportFormat(ExportType))
	{
		std::snprintf(text, sizeof(text), "setting ExportType %d is not one of the formats 0 to %d; using %d",
			static_cast<int>(ExportType), static_cast<int>(ExportFormatCount - 1), static_cast<int>(EET_ANT));
		ExportType = EET_ANT;
		SettingsProblems.push_back(text);
		reportProblem(PROBLEM_WARNING, text);
	}
	if (modes && (CoordType < ECT_MAX || CoordType > ECT_METEOR))
	{
		std::snprintf(text, sizeof(text), "setting CoordType %d is not one of the coordinate systems 0 to 4;"
			" using %d", static_cast<int>(CoordType), static_cast<int>(ECT_ZENTHRA));
		CoordType = ECT_ZENTHRA;
		SettingsProblems.push_back(text);
		reportProblem(PROBLEM_WARNING, text);
	}
	struct SFrameSetting { const c8* Key; s32* Value; };
	const SFrameSetting frames[] = { { KeyStartFrame, &StartFrame }, { KeyEndFrame, &EndFrame } };
	for (const SFrameSetting& frame : frames)
	{
		if (*frame.Value >= -MaxFrameNumber && *frame.Value <= MaxFrameNumber)
			continue;
		const s32 limited = *frame.Value < 0 ? -MaxFrameNumber : MaxFrameNumber;
		std::snprintf(text, sizeof(text), "setting %s %d lies beyond frame %d; using %d", frame.Key,
			static_cast<int>(*frame.Value), static_cast<int>(limited), static_cast<int>(limited));
		*frame.Value = limited;
		SettingsProblems.push_back(text);
		reportProblem(PROBLEM_WARNING, text);
	}
}

bool COstrel::saveSettings()
{
	io::IFileSystem* fs = settingsFileSystem();
	if (!fs)
		return false;

	// The whole file is rendered first and then committed: a failed save
	// leaves the earlier settings as they were.
	const io::path settingsPath = toFilePath(Params.SettingsPath);
	io::COutputBuffer rendered;
	io::IWriteFile* file = new io::CBufferWriteFile(rendered, settingsPath);
	io::CXMLWriterUTF8* writer = new io::CXMLWriterUTF8(file);

	const core::stringw author = core::stringw(L"Game Config File, Date: 2010-09-10, Author: ")
		+ widenBytes(HalvexAuthor);
	writer->writeComment(author.c_str());
	writer->writeComment(L"此文件可手动修改，但请慎重。");
	writer->writeLineBreak();
	writer->writeXMLHeader();
	writer->writeElement(L"GameConfig", false);
	writer->writeLineBreak();

	// Flags and numbers only: the set needs no video driver.
	io::IAttributes* attrs = fs->createEmptyAttributes(0);
	writeSettingsAttributes(attrs);
	if (attrs->getAttributeCount() > 0)
		attrs->write(writer, false, 0);
	attrs->drop();

	writer->writeLineBreak();
	writer->writeClosingTag(L"GameConfig");
	writer->writeLineBreak();

	writer->drop();
	file->drop();
	io::CCommitSet files(1);
	files.add(settingsPath)->write(rendered.bytes().data(), rendered.size());
	return commitOutputs(files, SettingsReport);
}

void COstrel::readSettingsAttributes(io::IAttributes* attrs)
{
	if (!attrs)
		return;
	// A missing key yields false or 0, not the previous value.
	MergeAction = attrs->getAttributeAsBool(KeyMergeAction);
	UseObjectSpace = attrs->getAttributeAsBool(KeyUseObjectSpace);
	ExportSelected = attrs->getAttributeAsBool(KeyExportSelected);
	FPS = attrs->getAttributeAsInt(KeyFPS);
	StartFrame = attrs->getAttributeAsInt(KeyStartFrame);
	EndFrame = attrs->getAttributeAsInt(KeyEndFrame);
	ExportType = attrs->getAttributeAsInt(KeyExportType);
	CoordType = attrs->getAttributeAsInt(KeyCoordType);
}

void COstrel::writeSettingsAttributes(io::IAttributes* attrs)
{
	if (!attrs)
		return;
	attrs->addBool(KeyMergeAction, MergeAction);
	attrs->addBool(KeyUseObjectSpace, UseObjectSpace);
	attrs->addBool(KeyExportSelected, ExportSelected);
	attrs->addInt(KeyFPS, FPS);
	attrs->addInt(KeyStartFrame, StartFrame);
	attrs->addInt(KeyEndFrame, EndFrame);
	attrs->addInt(KeyExportType, ExportType);
	attrs->addInt(KeyCoordType, CoordType);
}

} // namespace irr
