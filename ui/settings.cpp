#include "core/COstrel.h"

#include "io/CommitFile.h"
#include "io/TextUtil.h"
#include "io/ReadRegularFile.h"
#include "settings/SettingsCodec.h"
#include "settings/SettingsLayout.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace irr
{

SSettings COstrel::storedSettings() const
{
	SSettings s;
	s.MergeAction = MergeAction;
	s.UseObjectSpace = UseObjectSpace;
	s.ExportSelected = ExportSelected;
	s.FPS = FPS;
	s.StartFrame = StartFrame;
	s.EndFrame = EndFrame;
	s.ExportType = ExportType;
	s.CoordType = CoordType;
	return s;
}

void COstrel::takeSettings(const SSettings& s)
{
	MergeAction = s.MergeAction;
	UseObjectSpace = s.UseObjectSpace;
	ExportSelected = s.ExportSelected;
	FPS = s.FPS;
	StartFrame = s.StartFrame;
	EndFrame = s.EndFrame;
	ExportType = s.ExportType;
	CoordType = s.CoordType;
}

bool COstrel::loadSettings()
{
	// Loaded where they are saved: with the window's device or for an
	// export without prompts.
	if (!canKeepSettings())
		return false;

	// The bytes are read whole and checked for the settings' own shape
	// before their fields are taken.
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
		std::string problem = unusableSettingsProblem(settingsPath.c_str(), reason.c_str());
		// Kept aside, so that the next save does not overwrite what the
		// user may want to mend by hand.
		if (keepAside)
		{
			const io::path aside = settingsPath + ".bad";
			if (::rename(settingsPath.c_str(), aside.c_str()) == 0)
				problem += settingsKeptAside(aside.c_str());
			else
				problem += settingsNotKeptAside(io::errorText(errno).c_str());
		}
		SettingsProblems.push_back(problem.c_str());
		reportProblem(PROBLEM_WARNING, problem.c_str());
		return false;
	}

	takeSettings(readSettings(reinterpret_cast<const c8*>(bytes.data()), bytes.size(), storedSettings()));
	limitSettings(true);
	return true;
}

void COstrel::limitSettings(bool modes)
{
	SSettings fields = storedSettings();
	std::vector<std::string> problems;
	irr::limitSettings(fields, modes, problems);
	takeSettings(fields);
	for (const std::string& problem : problems)
	{
		SettingsProblems.push_back(problem.c_str());
		reportProblem(PROBLEM_WARNING, problem.c_str());
	}
}

bool COstrel::saveSettings()
{
	// Without the window's device or an export without prompts nothing is
	// written.
	if (!canKeepSettings())
		return false;

	// The whole file is rendered first and then committed: a failed save
	// leaves the earlier settings as they were.
	const std::string rendered = formatSettings(storedSettings());
	io::CCommitSet files(1);
	files.add(toFilePath(Params.SettingsPath))->write(rendered.data(), rendered.size());
	return commitOutputs(files, SettingsReport);
}

// The fields as an attribute set of the engine, under the file's keys: the
// engine's own reading and writing of a settings file (ui/SettingsReader.h,
// ui/CXMLWriterUTF8.h) take and give them so; the exporter loads and saves
// with the codec.
void COstrel::readSettingsAttributes(io::IAttributes* attrs)
{
	if (!attrs)
		return;
	// A missing key yields false or 0, not the previous value.
	SSettings fields;
	for (const SSettingField& field : SettingFields)
	{
		if (field.Kind == ESK_BOOL)
			fields.*field.Flag = attrs->getAttributeAsBool(field.Key);
		else
			fields.*field.Number = attrs->getAttributeAsInt(field.Key);
	}
	takeSettings(fields);
}

void COstrel::writeSettingsAttributes(io::IAttributes* attrs)
{
	if (!attrs)
		return;
	const SSettings fields = storedSettings();
	for (const SSettingField& field : SettingFields)
	{
		if (field.Kind == ESK_BOOL)
			attrs->addBool(field.Key, fields.*field.Flag);
		else
			attrs->addInt(field.Key, fields.*field.Number);
	}
}

} // namespace irr
