/*
 * Tests the exporter's path handling and the defaults of a newly built exporter object. In every
 * case in the table, splitFileName cuts the directory after the last '/' and splits the rest at
 * its first dot. preparePaths needs a current scene and host installed first. It then takes the
 * host's root and Params.FileName and fills the plugin directory, the settings path, the output
 * directory and the base name. outputPath joins the output directory, the base name and a suffix
 * into a UTF-8 string.
 */
#include "core/COstrel.h"
#include "SubstituteScene.h"

#include <gtest/gtest.h>

#include <string>

using irr::COstrel;
using irr::core::stringw;

namespace
{

struct SplitCase
{
	const wchar_t* Source;
	const wchar_t* Dir; // as left in an empty output
	const wchar_t* Base;
	const wchar_t* Ext;
};

class SplitFileName : public ::testing::TestWithParam<SplitCase> {};

// A backslash is not a separator here, so "/out/a\\..\\..\\x.skc" keeps "/out/" as dir, and the
// first dot at offset 2 of "a\\..\\..\\x.skc" gives base "a\\" and ext ".\\..\\x.skc".
TEST_P(SplitFileName, SplitsAtTheFirstDotOfTheFileName)
{
	const SplitCase& c = GetParam();
	stringw dir, base, ext;
	// Each output pointer is optional; passing all three checks every part at once.
	COstrel::splitFileName(c.Source, &dir, &base, &ext);
	EXPECT_EQ(std::wstring(dir.c_str()), c.Dir);
	EXPECT_EQ(std::wstring(base.c_str()), c.Base);
	EXPECT_EQ(std::wstring(ext.c_str()), c.Ext);
}

INSTANTIATE_TEST_SUITE_P(Table, SplitFileName, ::testing::Values(
	// '\\' is a character of a file name, never a separator.
	SplitCase{ L"C:\\exports\\hero.skc", L"", L"C:\\exports\\hero", L"skc" },
	SplitCase{ L"/out/dir\\x.skc", L"/out/", L"dir\\x", L"skc" },
	SplitCase{ L"/out/a\\..\\..\\x.skc", L"/out/", L"a\\", L".\\..\\x.skc" },
	SplitCase{ L"/out/..\\x.skc", L"/out/", L"", L".\\x.skc" },
	SplitCase{ L"D:/a/b.c.d", L"D:/a/", L"b", L"c.d" },
	SplitCase{ L"x/name.", L"x/", L"name", L"" },
	SplitCase{ L"hero.skc", L"", L"hero", L"skc" },
	SplitCase{ L"/tmp/out/model.lod.skc", L"/tmp/out/", L"model", L"lod.skc" },
	SplitCase{ L"/tmp/.hidden", L"/tmp/", L"", L"hidden" },
	SplitCase{ L"", L"", L"", L"" }));

// Only the base is asked for; passing nullptr for dir and ext must neither crash nor change the
// base that is filled.
TEST(SplitFileNameOutputs, NullOutputsAreSkipped)
{
	stringw base;
	COstrel::splitFileName(L"/a/b.c", nullptr, &base, nullptr);
	EXPECT_EQ(std::wstring(base.c_str()), L"b");
}

struct PathCase
{
	const wchar_t* Root;
	const wchar_t* FileName;
	const wchar_t* PluginDir;
	const wchar_t* OutputDir;
	const wchar_t* BaseName;
	const char* LogPath;
};

class PreparePaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(PreparePaths, BuildsPluginSettingsAndOutputPaths)
{
	const PathCase& c = GetParam();
	maxsub::Scene scene;
	maxsub::Host host(c.Root);
	// preparePaths takes the host from the current scene, which is why the check on MaxIface
	// expects this very host.
	maxsub::ScopedCurrentScene current(scene, &host);

	COstrel obj;
	obj.Params.FileName = c.FileName;
	// The root may come with or without a trailing separator and with backslashes. "C:\\Max\\" and
	// "C:\\Max" both give "C:/Max/plugins/", and an empty root gives "/plugins/".
	obj.preparePaths();
	EXPECT_EQ(obj.Params.MaxIface, &host);
	EXPECT_EQ(std::wstring(obj.Params.PluginDir.c_str()), c.PluginDir);
	// The settings file always sits inside the plugin directory, so its expected value is built
	// from the table's PluginDir.
	EXPECT_EQ(std::wstring(obj.Params.SettingsPath.c_str()), std::wstring(c.PluginDir) + L"HalvexExporter.xml");
	EXPECT_EQ(std::wstring(obj.Params.OutputDir.c_str()), c.OutputDir);
	EXPECT_EQ(std::wstring(obj.Params.BaseName.c_str()), c.BaseName);
	// In the last table row, FileName has no directory, so OutputDir becomes "/" and the log goes
	// to "/hero.log" rather than a path relative to the working directory.
	EXPECT_STREQ(obj.outputPath(".log").c_str(), c.LogPath);
}

INSTANTIATE_TEST_SUITE_P(Table, PreparePaths, ::testing::Values(
	PathCase{ L"/opt/max", L"/out/hero.skc", L"/opt/max/plugins/", L"/out/", L"hero", "/out/hero.log" },
	PathCase{ L"/opt/max/", L"/out/hero.skc", L"/opt/max/plugins/", L"/out/", L"hero", "/out/hero.log" },
	PathCase{ L"C:\\Max", L"/exports/hero.skc", L"C:/Max/plugins/", L"/exports/", L"hero", "/exports/hero.log" },
	PathCase{ L"C:\\Max\\", L"/exports/hero.skc", L"C:/Max/plugins/", L"/exports/", L"hero", "/exports/hero.log" },
	// A backslash never takes the files to another folder.
	PathCase{ L"/opt/max", L"/out/a\\..\\..\\x.skc", L"/opt/max/plugins/", L"/out/", L"a\\", "/out/a\\.log" },
	PathCase{ L"", L"hero.skc", L"/plugins/", L"/", L"hero", "/hero.log" }));

TEST(ExporterObject, FreshObjectFacts)
{
	COstrel obj;
	// No device is attached until one is set, so a fresh object reports null.
	EXPECT_EQ(obj.getDevice(), nullptr);
	EXPECT_STREQ(obj.getName(), "Morvath Exporter");
	// getParams hands out the object's own Params, not a copy.
	EXPECT_EQ(static_cast<void*>(obj.getParams()), static_cast<void*>(&obj.Params));
	// Params is the first data member: right behind the vtable pointer.
	EXPECT_EQ(reinterpret_cast<char*>(obj.getParams()), reinterpret_cast<char*>(&obj) + sizeof(void*));
	EXPECT_TRUE(obj.MergeAction);
	EXPECT_EQ(obj.CoordType, 3);
	EXPECT_EQ(obj.ExportType, 0);
	EXPECT_EQ(obj.StartFrame, 0);
	EXPECT_EQ(obj.FPS, 30);
	EXPECT_FALSE(obj.UseObjectSpace);
	EXPECT_FLOAT_EQ(obj.ExporterVersion, 1.3f);
	EXPECT_EQ(obj.Model.Verts.size(), 0u);
	EXPECT_EQ(obj.Model.Bones.size(), 0u);
	// setResult stores its value straight into the public Result field.
	obj.setResult(7);
	EXPECT_EQ(obj.Result, 7);
}

TEST(ExporterObject, PluginModuleMakesANewObjectPerCall)
{
	// Each call allocates a separate object that the caller owns and must delete, as the test does
	// with both.
	irr::IOstrel* a = getPluginModule();
	irr::IOstrel* b = getPluginModule();
	ASSERT_NE(a, nullptr);
	EXPECT_NE(a, b);
	EXPECT_STREQ(a->getName(), "Morvath Exporter");
	delete a;
	delete b;
}

TEST(OutputPath, WidePathsBecomeUtf8)
{
	COstrel obj;
	obj.Params.OutputDir = L"/tmp/\u00e9t\u00e9/";
	obj.Params.BaseName = L"h\u4e2d";
	// The wide path is converted to UTF-8: each U+00E9 becomes the two bytes C3 A9, and U+4E2D
	// becomes the three bytes E4 B8 AD.
	EXPECT_STREQ(obj.outputPath(".log").c_str(), "/tmp/\xc3\xa9t\xc3\xa9/h\xe4\xb8\xad.log");
}

} // namespace
