#include "core/COstrel.h"
#include "core/FilesReady.h"
#include "model/ExportFormats.h"

#include "io/StepTimes.h"
#include "io/TextUtil.h"
#include "io/Utf8.h"
#include "meteor/MeteorSkeleton.h"
#include "settings/StoredSettings.h"

#include <cstdio>

namespace irr
{

namespace
{

// The settings fields' defaults (settings/StoredSettings.h).
const SSettings SettingsDefaults;

} // namespace

COstrel::COstrel()
	: Device(0), Result(EER_CANCELLED), MergeAction(SettingsDefaults.MergeAction),
	  CoordType(SettingsDefaults.CoordType), ExportType(SettingsDefaults.ExportType),
	  StartFrame(SettingsDefaults.StartFrame), EndFrame(SettingsDefaults.EndFrame), FPS(SettingsDefaults.FPS),
	  UseObjectSpace(SettingsDefaults.UseObjectSpace), ExportSelected(SettingsDefaults.ExportSelected), Scene(0),
	  IGameVersion(0.f), ExporterVersion(1.3f), LogFile(0)
{
}

COstrel::~COstrel()
{
	Model.Materials.clear();
	Model.Bones.clear();
	Model.Faces.clear();
	Model.Verts.clear();
}

SExtraction COstrel::extraction()
{
	SExtraction x(Model, LogFile, StartFrame, UseObjectSpace);
	// The animation is sampled only for a format that writes it.
	const SExportFormat* format = exportFormat(ExportType);
	x.SampleKeys = !format || format->Character;
	return x;
}

void COstrel::exportMaterial(IGameMaterial* material, s32 id)
{
	SExtraction x = extraction();
	extractMaterial(x, material, id);
}

void COstrel::exportNode(IGameNode* node)
{
	SExtraction x = extraction();
	extractNode(x, node);
}

void COstrel::exportMesh(IGameMesh* mesh)
{
	SExtraction x = extraction();
	extractMesh(x, mesh);
}

void COstrel::exportBone(IGameNode* node)
{
	SExtraction x = extraction();
	extractBone(x, node);
}

const c8* COstrel::getName() const
{
	return "Morvath Exporter";
}

SExportParams* COstrel::getParams()
{
	return &Params;
}

IrrlichtDevice* COstrel::getDevice()
{
	return Device;
}

void COstrel::setResult(s32 value)
{
	Result = value;
}

namespace
{

bool endsWithSeparator(const core::stringw& s)
{
	if (s.empty())
		return false;
	const wchar_t last = s[s.size() - 1];
	return last == L'\\' || last == L'/';
}

void slashesForward(core::stringw& s)
{
	s.replace(L'\\', L'/');
}

} // namespace

void COstrel::preparePaths()
{
	Params.MaxIface = GetCOREInterface();

	// 3ds Max reports its root with '\'; here it is a POSIX path. Either
	// separator counts as the trailing one, and the path is used with '/'.
	Params.PluginDir = (Params.MaxIface && Params.MaxIface->GetDir(APP_MAXROOT_DIR))
		? core::stringw(Params.MaxIface->GetDir(APP_MAXROOT_DIR)) : core::stringw();
	if (!endsWithSeparator(Params.PluginDir))
		Params.PluginDir += L"\\";
	Params.PluginDir += L"plugins\\";
	slashesForward(Params.PluginDir);

	splitFileName(Params.FileName, &Params.OutputDir, &Params.BaseName, &Params.Extension);
	if (Params.OutputDir.empty() || Params.OutputDir[Params.OutputDir.size() - 1] != L'/')
		Params.OutputDir += L"/";

	Params.SettingsPath = Params.PluginDir + L"HalvexExporter.xml";
}

void COstrel::splitFileName(const core::stringw& source, core::stringw* dir,
	core::stringw* base, core::stringw* ext)
{
	const s32 len = static_cast<s32>(source.size());
	s32 dot = len;
	for (s32 i = len; i >= 0; --i)
	{
		const wchar_t c = i < len ? source[i] : L'\0';
		if (c == L'.')
		{
			dot = i;
			if (ext)
				*ext = source.subString(i + 1, len - i - 1);
		}
		else if (c == L'/')
		{
			// Only '/' separates: '\\' is a character of a POSIX file name.
			if (base)
				*base = source.subString(i + 1, dot - i - 1);
			if (dir)
				*dir = source.subString(0, i + 1);
			return;
		}
	}
	if (base)
		*base = source.subString(0, dot);
}

io::path COstrel::outputPath(const c8* ext) const
{
	return toFilePath(Params.OutputDir + Params.BaseName + widenBytes(ext));
}

SWriterOptions COstrel::writerOptions() const
{
	SWriterOptions options;
	options.CoordType = CoordType;
	options.MergeAction = MergeAction;
	options.UseObjectSpace = UseObjectSpace;
	return options;
}

namespace
{

// What the application answers while it looks at the files before commit.
struct SReview
{
	io::IOutputSink* Log;
	bool Refused;
	core::stringc Reason;
};

void reviewLog(void* review, const char* line)
{
	SReview* r = static_cast<SReview*>(review);
	if (r->Log && line)
		writeFormatted(r->Log, "%s\r\n", line);
}

void reviewRefuse(void* review, const char* reason)
{
	SReview* r = static_cast<SReview*>(review);
	if (!r->Refused)
		r->Reason = reason ? reason : "the files were refused";
	r->Refused = true;
}

} // namespace

bool COstrel::commitOutputs(io::CCommitSet& files, SOutputReport& report)
{
	// The files are complete under their temporary names: the application
	// may read them and hold the commit back, in which case no destination
	// changes and the temporary files go with the set.
	bool complete;
	{
		io::CStepTime timed("core complete files");
		complete = files.complete();
	}
	if (complete && files.size() > 0)
	{
		core::array<const char*> staged, destinations;
		for (u32 i = 0; i < files.size(); ++i)
		{
			staged.push_back(files.staged(i).c_str());
			destinations.push_back(files.destination(i).c_str());
		}
		SReview review = { LogFile, false, core::stringc() };
		SFilesReady ready = { files.size(), staged.const_pointer(), destinations.const_pointer(),
			&review, &reviewLog, &reviewRefuse };
		{
			io::CStepTime timed("core review (read-back)");
			BroadcastNotification(NOTIFY_HALVEX_FILES_READY, &ready);
		}
		if (review.Refused)
		{
			report.Outcome = EOO_REFUSED;
			report.Reason = review.Reason;
			writeFormatted(LogFile, "Not written: %s\r\n", review.Reason.c_str());
			return false;
		}
	}
	io::SCommitResult result;
	{
		io::CStepTime timed("core commit");
		result = files.commit();
	}
	for (u32 i = 0; i < result.Renamed; ++i)
		report.Written.push_back(files.destination(i));
	if (result.Ok)
	{
		report.Outcome = EOO_WRITTEN;
		return true;
	}
	report.Outcome = EOO_COMMIT_FAILED;
	report.Reason = result.Reason;
	report.FailedPath = result.FailedPath;
	writeFormatted(LogFile, "Cannot write %s: %s\r\n", result.FailedPath.c_str(), result.Reason.c_str());
	// A set is renamed into place only once every file of it is complete, so
	// this happens only when a rename fails midway: say which files changed.
	for (u32 i = 0; i < result.Renamed; ++i)
		writeFormatted(LogFile, "Written before the failure: %s\r\n", files.destination(i).c_str());
	return false;
}

void COstrel::reportProblem(s32 severity, const core::stringc& text)
{
	if (!Params.MaxIface)
		return;
	// The reasons are English ASCII; file names in them are UTF-8.
	Params.MaxIface->ReportProblem(severity, fromUtf8(text.c_str(), text.size()).c_str());
}

core::array<core::stringc> COstrel::exportFailures() const
{
	core::array<core::stringc> failures;
	const SOutputReport* const reports[] = { &WriterReport, &LogReport };
	for (const SOutputReport* report : reports)
	{
		switch (report->Outcome)
		{
		case EOO_WRITTEN:
			break;
		case EOO_REFUSED:
			failures.push_back(report->Reason);
			break;
		case EOO_COMMIT_FAILED:
			failures.push_back(core::stringc("cannot write ") + report->FailedPath + ": " + report->Reason);
			break;
		case EOO_NONE:
			if (report == &WriterReport)
			{
				c8 text[80];
				std::snprintf(text, sizeof(text), "export type %d names no format; nothing was exported",
					static_cast<int>(ExportType));
				failures.push_back(text);
			}
			break;
		}
	}
	return failures;
}

void COstrel::mapMeteorBones()
{
	const s32 missing = irr::mapMeteorBones(Model, CoordType, LogFile);
	if (missing <= 0)
		return;
	c8 text[96];
	std::snprintf(text, sizeof(text), "%d of the %d Meteor bones are not in the scene (see the log)",
		static_cast<int>(missing), static_cast<int>(MeteorSkeletonSize));
	reportProblem(PROBLEM_WARNING, text);
}

} // namespace irr
