#include "core/COstrel.h"

#include <cmath>

#include "core/CExportErrorCallback.h"
#include "model/ExportFormats.h"
#include "model/Identity.h"
#include "io/StepTimes.h"
#include "io/TextUtil.h"
#include "core/ZenthraCoord.h"

#include <cstdio>
#include <ctime>

namespace irr
{

namespace
{

// The step that writes each format, in the order of its row.
typedef bool (COstrel::*FExportStep)();
const FExportStep ExportSteps[ExportFormatCount] = {
	&COstrel::exportANT, &COstrel::exportSKC, &COstrel::exportGMC, &COstrel::exportGMB };
static_assert(EET_ANT == 0 && EET_SKC == 1 && EET_GMC == 2 && EET_GMB == 3, "steps stand in the rows' order");

} // namespace

void CExportErrorCallback::ErrorProc(IGameError error)
{
	const MCHAR* text = GetLastIGameErrorText();
	DebugPrint(L"Error: %d, ErrorText = %s\n", error, text ? text : L"");
}

namespace
{

const c8* const Dashes = "--------------------------------------------------------------------";

// The local date and time as the engine's timer gives them, for an export
// without a device.
ITimer::RealTimeDate localDateTime()
{
	ITimer::RealTimeDate date = {};
	const std::time_t now = std::time(0);
	std::tm local;
	if (!localtime_r(&now, &local))
		return date;
	date.Hour = static_cast<u32>(local.tm_hour);
	date.Minute = static_cast<u32>(local.tm_min);
	date.Second = static_cast<u32>(local.tm_sec);
	date.Day = static_cast<u32>(local.tm_mday);
	date.Month = static_cast<u32>(local.tm_mon + 1);
	date.Year = local.tm_year + 1900;
	date.Weekday = static_cast<ITimer::EWeekday>(local.tm_wday);
	date.Yearday = static_cast<u32>(local.tm_yday + 1);
	date.IsDST = local.tm_isdst != 0;
	return date;
}

} // namespace

namespace
{

bool finite(const core::vector3df& v)
{
	return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

bool finite(const core::quaternion& q)
{
	return std::isfinite(q.X) && std::isfinite(q.Y) && std::isfinite(q.Z) && std::isfinite(q.W);
}

// The first kind of value of the model that is no finite number (a scale
// too large for the scene overflows), or null: the files have no way to
// carry such a value.
const c8* nonFiniteValues(const SExportModel& model)
{
	for (u32 i = 0; i < model.Verts.size(); ++i)
	{
		const SExportModel::SVert& v = model.Verts[i];
		if (!finite(v.Pos))
			return "vertex positions";
		if (!finite(v.Normal))
			return "vertex normals";
		if (!std::isfinite(v.TCoords.X) || !std::isfinite(v.TCoords.Y))
			return "texture coordinates";
		for (u32 w = 0; w < v.Weights.size(); ++w)
			if (!std::isfinite(v.Weights[w]))
				return "skin weights";
	}
	for (u32 b = 0; b < model.Bones.size(); ++b)
	{
		const SExportModel::SBone& bone = model.Bones[b];
		if (!finite(bone.Pivot) || !finite(bone.Rotation))
			return "bone positions or rotations";
		for (u32 k = 0; k < bone.Keys.size(); ++k)
			if (!finite(bone.Keys[k].Pos) || !finite(bone.Keys[k].Scale) || !finite(bone.Keys[k].Rotation))
				return "animation keys";
	}
	for (const core::array<SExportModel::SObject>* objects : { &model.Objects, &model.Dummies })
		for (u32 o = 0; o < objects->size(); ++o)
			if (!finite((*objects)[o].Position) || !finite((*objects)[o].Rotation))
				return "object positions or rotations";
	return 0;
}

} // namespace

bool COstrel::exportScene()
{
	// Without prompts there is no window: the settings stand as loaded.
	const bool withoutPrompts = !Device && Params.SuppressPrompts;
	if (!Device && !withoutPrompts)
		return false;

	takeWindowOptions();
	// Without its log nothing else happens.
	io::CCommitFile log;
	if (!openLog(log))
		return false;
	resetModel();
	// IGame keeps the pointer until it is unregistered after ReleaseIGame.
	CExportErrorCallback errorCallback;
	SetErrorCallBack(&errorCallback);
	beginIGame();
	const long long frames = readAnimationRange();
	writeLogHeader();
	applyCoordSystem();
	writeExportOptions();
	if (frames > MaxAnimationFrames)
		refuseLongAnimation(frames);
	else
	{
		{
			io::CStepTime timed("core extractScene");
			extractScene();
		}
		{
			io::CStepTime timed("core writeFormat");
			writeFormat();
		}
		logWrittenTextures();
	}
	Scene->ReleaseIGame();
	SetErrorCallBack(0);
	// The settings are saved while the log is open, so that a failure to
	// save them is logged; what they record includes a writer's changes.
	saveSettings();
	finishLog(log);
	reportOutcome();
	return true;
}

void COstrel::takeWindowOptions()
{
	if (Device)
		readWindowOptions(Device->getGUIEnvironment());
	// The edit boxes take any number; frame times are formed from them.
	limitSettings(false);
	WriterReport = SOutputReport();
	LogReport = SOutputReport();
	SettingsReport = SOutputReport();
}

bool COstrel::openLog(io::CCommitFile& log)
{
	// Written to a temporary file beside its destination, the log takes
	// the place of an earlier one only when complete.
	if (log.open(outputPath(".log")))
	{
		LogFile = &log;
		return true;
	}
	LogReport.Outcome = EOO_COMMIT_FAILED;
	LogReport.FailedPath = log.destination();
	LogReport.Reason = log.reason();
	Result = EER_FAILED;
	// The application hears why: nothing else tells it.
	reportProblem(PROBLEM_ERROR, core::stringc("cannot write ") + log.destination() + ": " + log.reason());
	return false;
}

void COstrel::resetModel()
{
	Model.VertCount = 0;
	Model.FaceCount = 0;
	Model.Objects.clear();
	Model.Dummies.clear();
	Model.CustomProblem = "";
	Model.Verts.reallocate(20000, false);
	Model.Faces.reallocate(15000, false);
}

void COstrel::beginIGame()
{
	// The 3ds Max command (export or export selected) decides what is read.
	ExportSelected = (Params.Options & SCENE_EXPORT_SELECTED) != 0;
	const SExportFormat* format = exportFormat(ExportType);
	Model.SeparateObjects = (Params.Options & EXPORT_SEPARATE_OBJECTS) != 0 && format && !format->Character;
	IGameVersion = GetIGameVersion();
	Scene = GetIGameInterface();
	Scene->InitialiseIGame(ExportSelected);
	Scene->SetStaticFrame(StartFrame);
}

long long COstrel::readAnimationRange()
{
	// Without the application's interface (a host that registered none)
	// there is no animation range: an empty one, rather than a crash.
	const Interval range = Params.MaxIface ? Params.MaxIface->GetAnimRange() : Interval();
	Model.TicksPerFrame = GetTicksPerFrame();
	// In 64 bits: the two ends of a long range may lie more than 2^31 ticks
	// apart.
	const long long frames = Model.TicksPerFrame
		? (static_cast<long long>(range.End()) - range.Start()) / Model.TicksPerFrame : 0;
	Model.FrameCount = frames > MaxAnimationFrames ? 0 : static_cast<s32>(frames);
	return frames;
}

void COstrel::writeLogHeader()
{
	const ITimer::RealTimeDate now = Device ? Device->getTimer()->getRealTimeAndDate() : localDateTime();
	writeFormatted(LogFile, "Exporter Version %.2f\r\n Date: %d-%u-%u %u:%u:%u\r\n Author:%s\r\n",
		ExporterVersion, now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second,
		HalvexAuthor);
	writeFormatted(LogFile, "Scene File: %s\r\n", narrowLowByte(Scene->GetSceneFileName()).c_str());
	writeFormatted(LogFile, "Static frame: %d\r\n", StartFrame);
	const s32 sceneTicks = Scene->GetSceneTicks();
	writeFormatted(LogFile, "First frame: %d\r\n", sceneTicks ? Scene->GetSceneStartTime() / sceneTicks : 0);
	writeFormatted(LogFile, "Last frame: %d\r\n", sceneTicks ? Scene->GetSceneEndTime() / sceneTicks : 0);
	writeFormatted(LogFile, "Frame rate: %d\r\n", GetFrameRate());
	writeFormatted(LogFile, "Ticks per frame : %d\r\n", sceneTicks);
}

void COstrel::applyCoordSystem()
{
	IGameConversionManager* conversion = GetConversionManager();
	switch (CoordType)
	{
	case ECT_MAX:
		conversion->SetCoordSystem(IGameConversionManager::IGAME_MAX);
		writeFormatted(LogFile, "Coordinate system: 3dmax\r\n");
		break;
	case ECT_DIRECTX:
		conversion->SetCoordSystem(IGameConversionManager::IGAME_D3D);
		writeFormatted(LogFile, "Coordinate system: DirectX\r\n");
		break;
	case ECT_OPENGL:
		conversion->SetCoordSystem(IGameConversionManager::IGAME_OGL);
		writeFormatted(LogFile, "Coordinate system: OpenGL\r\n");
		break;
	case ECT_METEOR:
		conversion->SetUserCoordSystem(zenthraUserCoord());
		writeFormatted(LogFile, "Coordinate system: Meteor\r\n");
		break;
	default:
		conversion->SetUserCoordSystem(zenthraUserCoord());
		writeFormatted(LogFile, "Coordinate system: Zenthra\r\n");
		break;
	}
}

void COstrel::writeExportOptions()
{
	writeFormatted(LogFile, UseObjectSpace ? "Object space: yes\r\n" : "Object space: no\r\n");
	if (Model.SeparateObjects)
		writeFormatted(LogFile, "Objects: separate\r\n");
	writeFormatted(LogFile, "Exporting start%s\r\n", Dashes);
	for (u32 i = 0; i < SettingsProblems.size(); ++i)
		writeFormatted(LogFile, "Settings: %s\r\n", SettingsProblems[i].c_str());
}

void COstrel::refuseLongAnimation(long long frames)
{
	// Sampling would hold every frame of every bone in memory.
	c8 reason[120];
	std::snprintf(reason, sizeof(reason), "the animation lasts %lld frames, more than the limit of %d",
		frames, static_cast<int>(MaxAnimationFrames));
	writeFormatted(LogFile, "Animation too long: %s, stop exporting.\r\n", reason);
	WriterReport.Outcome = EOO_REFUSED;
	WriterReport.Reason = reason;
}

void COstrel::extractScene()
{
	for (s32 i = 0; i < Scene->GetRootMaterialCount(); ++i)
		exportMaterial(Scene->GetRootMaterial(i), i);
	// The count is asked again before every pass.
	for (s32 i = 0; i < Scene->GetTopLevelNodeCount(); ++i)
	{
		IGameNode* node = Scene->GetTopLevelNode(i);
		if (!node || node->IsTarget())
			continue;
		exportNode(node);
		node->ReleaseIGameObject();
	}
	mapMeteorBones();
	// The images the files name, found and named before they are written.
	prepareTextures();
}

void COstrel::writeFormat()
{
	// A writer's outcome does not change what follows; it decides the
	// export's result. Values the files cannot carry stop it before
	// anything is written.
	const c8* nonFinite = nonFiniteValues(Model);
	const SExportFormat* format = exportFormat(ExportType);
	if (nonFinite)
	{
		c8 reason[160];
		std::snprintf(reason, sizeof(reason), "the %s are not finite numbers (is the scene's scale too large?);"
			" nothing was written", nonFinite);
		writeFormatted(LogFile, "Values not finite: %s, stop exporting.\r\n", reason);
		WriterReport.Outcome = EOO_REFUSED;
		WriterReport.Reason = reason;
	}
	else if (format)
		(this->*ExportSteps[format->Type])();
	else
		writeFormatted(LogFile, "Export type %d names no format, nothing exported.\r\n", ExportType);
}

void COstrel::finishLog(io::CCommitFile& log)
{
	// An earlier log stays as it was when this one cannot be written.
	writeFormatted(LogFile, "Exporting finished%s\r\n", Dashes);
	LogFile = 0;
	if (log.finish() && log.publish())
	{
		LogReport.Outcome = EOO_WRITTEN;
		LogReport.Written.push_back(log.destination());
	}
	else
	{
		LogReport.Outcome = EOO_COMMIT_FAILED;
		LogReport.FailedPath = log.destination();
		LogReport.Reason = log.reason();
	}
}

void COstrel::reportOutcome()
{
	// Exported only when every file of the chosen format and the log are in
	// place; otherwise the application hears why, a reason a line (the log
	// holds each).
	const core::array<core::stringc> failures = exportFailures();
	for (u32 i = 0; i < failures.size(); ++i)
		reportProblem(PROBLEM_ERROR, failures[i]);
	Result = failures.empty() ? EER_EXPORTED : EER_FAILED;
}

} // namespace irr
