/*
 * Tests COstrel::exportScene against a substitute scene and host. Each test gets a device with the
 * null driver and a temporary root: a plugins folder for the settings file and an out folder for
 * hero.skc and its log. Export type 99 has no writer, so only the log and the driver's effects on
 * the scene are checked. The tests cover the log header, commit failures injected with
 * CFaultyCommitOps, the coordinate-system table, option bits, the frame range, a missing log
 * folder, a missing application interface, the IGame error callback and writeFormatted.
 */
#include "core/COstrel.h"
#include "core/CExportErrorCallback.h"
#include "SubstituteScene.h"
#include "support/FaultyCommitOps.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <regex>
#include <string>

using irr::COstrel;
using halvex_test::TempDir;
using halvex_test::readFile;
using halvex_test::writeFile;
using halvex_test::CFaultyCommitOps;
using halvex_test::SCommitFault;

namespace
{

// The start and finished marker lines end in these 68 dashes. The 20 + 68 below is the length of
// the finished line: "Exporting finished" is 18 bytes, then 68 dashes and CR LF.
const std::string Dashes(68, '-');

// An exporter inside a running "window" (a device without display), over a
// substitute scene, with its files in a temporary folder.
class ExportFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::filesystem::create_directories(Root.path() / "plugins");
		Out = Root.path() / "out";
		std::filesystem::create_directories(Out);
		Host.setRootDir(Root.wstr());
		Scene.setFileName(L"C:\\scenes\\hero.max");
		// A range of 10 to 40 gives the First and Last frame lines and a FrameCount of 30.
		Scene.setAnimRange(10, 40);
		Current = std::make_unique<maxsub::ScopedCurrentScene>(Scene, &Host);

		Device = irr::createDevice(irr::video::EDT_NULL);
		ASSERT_NE(Device, nullptr);
		Obj.Device = Device;
		Obj.Params.FileName = (Out / "hero.skc").wstring().c_str();
		Obj.ExportType = 99; // no writer: these tests look at the driver only
		// Called after FileName is set; the log is then read from hero.log beside the export file.
		Obj.preparePaths();
	}

	void TearDown() override
	{
		// Obj outlives TearDown, so its pointer to the device is cleared before the device is
		// dropped.
		Obj.Device = nullptr;
		if (Device)
			Device->drop();
	}

	std::string log() const { return readFile(Out / "hero.log"); }

	TempDir Root;
	std::filesystem::path Out;
	maxsub::Scene Scene;
	maxsub::Host Host;
	std::unique_ptr<maxsub::ScopedCurrentScene> Current;
	irr::IrrlichtDevice* Device = nullptr;
	COstrel Obj;
};

TEST_F(ExportFixture, WritesTheLogHeaderAndMarkers)
{
	const irr::ITimer::RealTimeDate before = Device->getTimer()->getRealTimeAndDate();
	ASSERT_TRUE(Obj.exportScene());
	// No format chosen: the export ran, wrote its log and nothing else, and
	// says so to the application.
	EXPECT_EQ(Obj.Result, 0);
	EXPECT_EQ(Obj.LogFile, nullptr);
	ASSERT_EQ(Host.problems().size(), 1u);
	EXPECT_EQ(Host.problems()[0].Severity, PROBLEM_ERROR);
	EXPECT_EQ(Host.problems()[0].Text, "export type 99 names no format; nothing was exported");

	const std::string text = log();
	// regex_match must cover the whole log, so no other line may appear. Static frame follows
	// StartFrame, as StaticFrameAndRangeReachTheScene shows.
	const std::regex head(
		"Exporter Version 1\\.30\r\n Date: (\\d+)-(\\d+)-(\\d+) (\\d+):(\\d+):(\\d+)\r\n Author:[^\r\n]+\r\n"
		"Scene File: C:\\\\scenes\\\\hero\\.max\r\n"
		"Static frame: 0\r\n"
		"First frame: 10\r\n"
		"Last frame: 40\r\n"
		"Frame rate: 30\r\n"
		"Ticks per frame : 160\r\n"
		"Coordinate system: Zenthra\r\n"
		"Object space: no\r\n"
		"Exporting start-{68}\r\n"
		"Vertex: 0          Face: 0          Bone: 0\r\n"
		"Export type 99 names no format, nothing exported\\.\r\n"
		"Exporting finished-{68}\r\n");
	std::smatch m;
	ASSERT_TRUE(std::regex_match(text, m, head)) << text;
	EXPECT_EQ(std::stoi(m[1]), before.Year);
	EXPECT_EQ(std::stoul(m[2]), before.Month);
	EXPECT_EQ(std::stoul(m[3]), before.Day);
	// No zero padding: a single-digit field has no leading zero.
	for (int i = 2; i <= 6; ++i)
		EXPECT_TRUE(m[i].length() == 1 || m[i].str()[0] != '0') << m[i];
	// 40 - 10 frames.
	EXPECT_EQ(Obj.Model.FrameCount, 30);
	EXPECT_EQ(Obj.Model.TicksPerFrame, 160);
	EXPECT_FLOAT_EQ(Obj.IGameVersion, GetIGameVersion());
	// The scene is initialised and released exactly once per export.
	EXPECT_EQ(Scene.initialiseCount(), 1);
	EXPECT_EQ(Scene.releaseCount(), 1);
	// IGame must not keep a pointer to the export's callback.
	EXPECT_EQ(maxsub::errorCallback(), nullptr);
}

std::vector<std::string> fileNames(const std::filesystem::path& dir)
{
	std::vector<std::string> names;
	for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir))
		names.push_back(e.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

TEST_F(ExportFixture, LogThatCannotBeWrittenLeavesTheEarlierLog)
{
	writeFile(Out / "hero.log", "earlier log");
	SCommitFault fault;
	// The fault hits the temporary file the log is written to before commit. The commit fails with
	// the no-space reason, and the earlier log stays with no temporary file left behind.
	fault.Match = "/.hero.log.tmp";
	fault.WriteLimit = 100;
	{
		CFaultyCommitOps faults(fault);
		ASSERT_TRUE(Obj.exportScene());
	}
	EXPECT_EQ(log(), "earlier log");
	EXPECT_EQ(fileNames(Out), std::vector<std::string>{ "hero.log" });
	EXPECT_EQ(Obj.LogReport.Outcome, COstrel::EOO_COMMIT_FAILED);
	EXPECT_STREQ(Obj.LogReport.Reason.c_str(), "No space left on device");
	EXPECT_STREQ(Obj.LogReport.FailedPath.c_str(), (Out / "hero.log").c_str());
}

TEST_F(ExportFixture, SettingsThatCannotBeSavedAreKeptAndTheFailureLogged)
{
	const std::filesystem::path settings = Root.path() / "plugins" / "HalvexExporter.xml";
	writeFile(settings, "earlier settings");
	SCommitFault fault;
	fault.Match = "/.HalvexExporter.xml.tmp";
	// Closing the temporary settings file fails, so the settings commit fails with an input/output
	// error.
	fault.FailClose = true;
	{
		CFaultyCommitOps faults(fault);
		ASSERT_TRUE(Obj.exportScene());
	}
	EXPECT_EQ(readFile(settings), "earlier settings");
	EXPECT_EQ(fileNames(Root.path() / "plugins"), std::vector<std::string>{ "HalvexExporter.xml" });
	EXPECT_EQ(Obj.SettingsReport.Outcome, COstrel::EOO_COMMIT_FAILED);
	const std::string text = log();
	const std::string line = "Cannot write " + settings.string() + ": Input/output error\r\n";
	// The failure is the last line before the finished marker, and the log itself still commits.
	EXPECT_NE(text.find(line + "Exporting finished" + Dashes + "\r\n"), std::string::npos) << text;
	EXPECT_EQ(Obj.LogReport.Outcome, COstrel::EOO_WRITTEN);
}

struct CoordCase
{
	irr::s32 CoordType;
	const char* Line;
	IGameConversionManager::CoordSystem System;
};

class CoordinateSystem : public ExportFixture, public ::testing::WithParamInterface<CoordCase> {};

TEST_P(CoordinateSystem, ChoosesTheConversionAndTheLogLine)
{
	const CoordCase& c = GetParam();
	Obj.CoordType = c.CoordType;
	ASSERT_TRUE(Obj.exportScene());
	EXPECT_NE(log().find(std::string("\r\nCoordinate system: ") + c.Line + "\r\nObject space: no\r\n"), std::string::npos) << log();
	EXPECT_EQ(Scene.conversion().GetCoordSystem(), c.System);
	// The conversion is set exactly once per export.
	EXPECT_EQ(Scene.conversion().setCount(), 1);
	// Every user-system case, Meteor included, expects these same axes.
	if (c.System == IGameConversionManager::IGAME_USER)
	{
		const UserCoord u = Scene.conversion().GetUserCoordSystem();
		EXPECT_EQ(u.rotation, 1);
		EXPECT_EQ(u.xAxis, 1);
		EXPECT_EQ(u.yAxis, 4);
		EXPECT_EQ(u.zAxis, 2);
		EXPECT_EQ(u.uAxis, 1);
		EXPECT_EQ(u.vAxis, 1);
	}
}

// The values -1 and 5 lie outside the table and are logged as Zenthra with the user conversion,
// the same as 3.
INSTANTIATE_TEST_SUITE_P(Table, CoordinateSystem, ::testing::Values(
	CoordCase{ -1, "Zenthra", IGameConversionManager::IGAME_USER },
	CoordCase{ 0, "3dmax", IGameConversionManager::IGAME_MAX },
	CoordCase{ 1, "DirectX", IGameConversionManager::IGAME_D3D },
	CoordCase{ 2, "OpenGL", IGameConversionManager::IGAME_OGL },
	CoordCase{ 3, "Zenthra", IGameConversionManager::IGAME_USER },
	CoordCase{ 4, "Meteor", IGameConversionManager::IGAME_USER },
	CoordCase{ 5, "Zenthra", IGameConversionManager::IGAME_USER }));

TEST_F(ExportFixture, ObjectSpaceLine)
{
	Obj.UseObjectSpace = true;
	ASSERT_TRUE(Obj.exportScene());
	EXPECT_NE(log().find("\r\nObject space: yes\r\nExporting start"), std::string::npos);
}

TEST_F(ExportFixture, ExportSelectedComesFromOptionBitZero)
{
	// Bit 0 of Options asks for the selection only.
	Obj.Params.Options = 1;
	Obj.ExportSelected = false;
	ASSERT_TRUE(Obj.exportScene());
	EXPECT_TRUE(Obj.ExportSelected);
	EXPECT_TRUE(Scene.selectionOnly());

	COstrel second;
	second.Device = Device;
	second.Params.FileName = Obj.Params.FileName;
	// The option bits decide, whatever ExportSelected held before the export.
	second.Params.Options = 2; // other bits do not select
	second.ExportSelected = true;
	second.ExportType = 99;
	second.preparePaths();
	ASSERT_TRUE(second.exportScene());
	EXPECT_FALSE(second.ExportSelected);
	EXPECT_FALSE(Scene.selectionOnly());
	second.Device = nullptr;
}

TEST_F(ExportFixture, StaticFrameAndRangeReachTheScene)
{
	Obj.StartFrame = 7;
	Scene.setAnimRange(0, 100);
	ASSERT_TRUE(Obj.exportScene());
	// Static time is the start frame in ticks: 7 * 160 = 1120.
	EXPECT_EQ(Scene.staticTime(), 7 * 160);
	EXPECT_EQ(Obj.Model.FrameCount, 100);
	EXPECT_NE(log().find("Static frame: 7\r\nFirst frame: 0\r\nLast frame: 100\r\n"), std::string::npos);
}

TEST_F(ExportFixture, WithoutTheApplicationInterfaceTheRangeIsEmpty)
{
	// Without the application interface there is no range, yet the log still ends with the
	// finished marker.
	Obj.Params.MaxIface = nullptr;
	ASSERT_TRUE(Obj.exportScene());
	EXPECT_EQ(Obj.Model.FrameCount, 0);
	EXPECT_EQ(Obj.Result, 0);
	EXPECT_EQ(log().substr(log().size() - (20 + 68)), "Exporting finished" + Dashes + "\r\n");
}

TEST_F(ExportFixture, WithoutALogNothingElseHappens)
{
	// The folder does not exist, so no log can be opened. The export then stops before
	// initialising the scene or setting the conversion, and creates no folder.
	Obj.Params.FileName = (Out / "missing" / "hero.skc").wstring().c_str();
	Obj.preparePaths();
	EXPECT_FALSE(Obj.exportScene());
	EXPECT_EQ(Obj.Result, 0);
	EXPECT_EQ(Scene.initialiseCount(), 0);
	EXPECT_EQ(Scene.conversion().setCount(), 0);
	EXPECT_FALSE(std::filesystem::exists(Out / "missing"));
}

TEST_F(ExportFixture, EmptySceneStillGivesACompleteLog)
{
	// Type 0 names a format, so Result is 1 even for an empty scene.
	Obj.ExportType = 0;
	ASSERT_TRUE(Obj.exportScene());
	const std::string text = log();
	EXPECT_NE(text.find("Exporting start" + Dashes + "\r\n"), std::string::npos);
	EXPECT_EQ(text.substr(text.size() - (20 + 68)), "Exporting finished" + Dashes + "\r\n");
	EXPECT_EQ(Obj.Result, 1);
}

TEST_F(ExportFixture, IGameErrorsGoToTheDebugOutput)
{
	irr::CExportErrorCallback callback;
	SetErrorCallBack(&callback);
	::testing::internal::CaptureStderr();
	maxsub::raiseError(5, L"bad vertex \u00e9");
	const std::string err = ::testing::internal::GetCapturedStderr();
	SetErrorCallBack(nullptr);
	// The wide error text arrives on stderr encoded as UTF-8.
	EXPECT_EQ(err, "Error: 5, ErrorText = bad vertex \xc3\xa9\n");
}

class WriteFormatted : public ExportFixture {};

TEST_F(WriteFormatted, LongTextIsWrittenWhole)
{
	irr::io::COutputBuffer out;
	const std::string name(3000, 'n');
	// A 3000-byte name is written whole. A null format or a null output writes nothing.
	irr::writeFormatted(&out, "name=%s|%d\r\n", name.c_str(), 42);
	irr::writeFormatted(&out, nullptr);
	irr::writeFormatted(nullptr, "%d", 1);
	EXPECT_EQ(std::string(out.bytes().begin(), out.bytes().end()), "name=" + name + "|42\r\n");
}

TEST_F(WriteFormatted, DecimalPointWhateverTheLocale)
{
	const char* comma = std::setlocale(LC_ALL, "de_DE.UTF-8");
	ASSERT_NE(comma, nullptr) << "the de_DE.UTF-8 locale is missing (scripts/setup.sh makes it)";
	char probe[32];
	std::snprintf(probe, sizeof probe, "%.1f", 1.5);
	EXPECT_STREQ(probe, "1,5"); // the locale is really in force

	irr::io::COutputBuffer out;
	irr::writeFormatted(&out, "%f %.2f %3.0f\r\n", 1.5, -0.25, 255.0);
	// The C locale is restored before the check, so a failure here leaves later tests unaffected.
	std::setlocale(LC_ALL, "C");
	EXPECT_EQ(std::string(out.bytes().begin(), out.bytes().end()), "1.500000 -0.25 255\r\n");
}

} // namespace
