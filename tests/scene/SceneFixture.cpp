/*
 * Builds the shared setup of the scene tests: SetUp makes a temporary folder, a null-driver
 * device, a substitute host rooted in that folder and an exporter set to write only its log, and
 * TearDown releases them. begin() repeats the driver's preparation so single export calls can run
 * on their own. finishLog() detaches and returns that in-memory log, while runExport() runs the
 * whole export and reads back the log file it wrote.
 */
#include "SceneFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace halvex_test
{

std::wstring widen(const std::string& text)
{
	// Each char becomes one wchar_t of the same value; no locale or multibyte decoding takes
	// place.
	return std::wstring(text.begin(), text.end());
}

void CSceneTest::SetUp()
{
	Dir = Temp.str();
	std::filesystem::create_directories(Dir + "/max/plugins");
	std::filesystem::create_directories(Dir + "/out");

	irr::SIrrlichtCreationParameters params;
	params.DriverType = irr::video::EDT_NULL;
	params.LoggingLevel = irr::ELL_NONE;
	Device = irr::createDeviceEx(params);
	ASSERT_NE(Device, nullptr);

	Host = std::make_unique<maxsub::Host>(widen(Dir + "/max"));
	Obj.Device = Device;
	Obj.Params.FileName = widen(Dir + "/out/model.skc").c_str();
	Obj.Params.Options = 0;
	Obj.CoordType = 0;   // 3ds Max's own system: values arrive as built
	Obj.ExportType = -1; // no writer: the log holds extraction only
}

void CSceneTest::TearDown()
{
	Obj.LogFile = nullptr;
	Current.reset();
	if (Device)
		Device->drop();
	Obj.Device = nullptr;
	// A failed test keeps its folder for the .actual files it wrote.
	if (HasFailure())
		std::printf("test output kept in %s\n", Dir.c_str());
}

void CSceneTest::begin()
{
	Current = std::make_unique<maxsub::ScopedCurrentScene>(S, Host.get());
	Obj.preparePaths();
	Log.clear();
	Obj.LogFile = &Log;
	// Only these counters are zeroed; bone, vertex and other lists survive a repeated begin() on
	// the same exporter.
	Obj.Model.VertCount = 0;
	Obj.Model.FaceCount = 0;
	S.InitialiseIGame(false);
	S.SetStaticFrame(Obj.StartFrame);
	Obj.Scene = &S;
	Obj.Model.TicksPerFrame = GetTicksPerFrame();
	const Interval range = Host->GetAnimRange();
	// Integer division of the range in ticks: at 160 ticks per frame, frames 10 to 50 give (8000 -
	// 1600) / 160 = 40, and an empty range gives 0.
	Obj.Model.FrameCount = (range.End() - range.Start()) / Obj.Model.TicksPerFrame;
}

void CSceneTest::exportMaterials()
{
	for (int i = 0; i < S.GetRootMaterialCount(); ++i)
		Obj.exportMaterial(S.GetRootMaterial(i), i);
}

void CSceneTest::exportNodes()
{
	for (int i = 0; i < S.GetTopLevelNodeCount(); ++i)
	{
		IGameNode* node = S.GetTopLevelNode(i);
		if (node->IsTarget())
			continue;
		Obj.exportNode(node);
		node->ReleaseIGameObject();
	}
}

std::string CSceneTest::finishLog()
{
	Obj.LogFile = nullptr;
	return std::string(Log.bytes().begin(), Log.bytes().end());
}

std::string CSceneTest::runExport()
{
	Current = std::make_unique<maxsub::ScopedCurrentScene>(S, Host.get());
	Obj.preparePaths();
	// exportScene does its own preparation and writes the log to out/model.log, so begin() is not
	// called first.
	EXPECT_TRUE(Obj.exportScene());
	// Without a format the export runs through and reports that it wrote
	// nothing but the log.
	EXPECT_EQ(Obj.Result, 0);
	return readFile(Dir + "/out/model.log");
}

::testing::AssertionResult near3(const irr::core::vector3df& a, float x, float y, float z, float eps)
{
	if (std::fabs(a.X - x) <= eps && std::fabs(a.Y - y) <= eps && std::fabs(a.Z - z) <= eps)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.X << ", " << a.Y << ", " << a.Z
		<< ") != (" << x << ", " << y << ", " << z << ")";
}

::testing::AssertionResult nearQuat(const irr::core::quaternion& q, float x, float y, float z, float w, float eps)
{
	if (std::fabs(q.X - x) <= eps && std::fabs(q.Y - y) <= eps && std::fabs(q.Z - z) <= eps
		&& std::fabs(q.W - w) <= eps)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << q.X << ", " << q.Y << ", " << q.Z << ", " << q.W
		<< ") != (" << x << ", " << y << ", " << z << ", " << w << ")";
}

::testing::AssertionResult nearColour(const irr::video::SColorf& c, float r, float g, float b, float a, float eps)
{
	if (std::fabs(c.r - r) <= eps && std::fabs(c.g - g) <= eps && std::fabs(c.b - b) <= eps
		&& std::fabs(c.a - a) <= eps)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a
		<< ") != (" << r << ", " << g << ", " << b << ", " << a << ")";
}

} // namespace halvex_test
