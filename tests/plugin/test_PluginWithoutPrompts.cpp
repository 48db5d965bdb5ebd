// The plug-in with the real core on a machine without a display: an export
// with prompts suppressed (a script's export) runs at once with the stored
// settings and never touches X11, OpenGL or FreeType.
//
// This program exports the functions below (ENABLE_EXPORTS), so the core
// and the engine library reach them in place of the system's: each call is
// counted before it is passed on.
#include "plugin/PluginTestUtil.h"

#include "SubstituteScene.h"

#include <algorithm>
#include <atomic>
#include <memory>

using namespace halvex_test;

namespace
{

std::atomic<int> g_displayCalls{0};

template <typename F>
F nextSymbol(const char* name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C"
{

// X11: the connection to a display.
__attribute__((visibility("default"))) void* XOpenDisplay(const char* name)
{
	++g_displayCalls;
	auto next = nextSymbol<void* (*)(const char*)>("XOpenDisplay");
	return next ? next(name) : nullptr;
}

// OpenGL through GLX: a visual, and the driver's entry points.
__attribute__((visibility("default"))) void* glXChooseVisual(void* display, int screen, int* attributes)
{
	++g_displayCalls;
	auto next = nextSymbol<void* (*)(void*, int, int*)>("glXChooseVisual");
	return next ? next(display, screen, attributes) : nullptr;
}

__attribute__((visibility("default"))) void* glXGetProcAddress(const unsigned char* name)
{
	++g_displayCalls;
	auto next = nextSymbol<void* (*)(const unsigned char*)>("glXGetProcAddress");
	return next ? next(name) : nullptr;
}

__attribute__((visibility("default"))) void* glXGetProcAddressARB(const unsigned char* name)
{
	++g_displayCalls;
	auto next = nextSymbol<void* (*)(const unsigned char*)>("glXGetProcAddressARB");
	return next ? next(name) : nullptr;
}

// FreeType: the font's library.
__attribute__((visibility("default"))) int FT_Init_FreeType(void** library)
{
	++g_displayCalls;
	auto next = nextSymbol<int (*)(void**)>("FT_Init_FreeType");
	return next ? next(library) : 1;
}

} // extern "C"

namespace
{

// A settings file as the core saves it, with the given format, coordinate
// system and selection.
std::string settingsFile(int exportType, int coordType, bool selected)
{
	return std::string("<!--Game Config File, Date: 2010-09-10, Author: halvex-team@users.example.org-->"
		"<!--\xE6\xAD\xA4\xE6\x96\x87\xE4\xBB\xB6\xE5\x8F\xAF\xE6\x89\x8B\xE5\x8A\xA8\xE4\xBF\xAE"
		"\xE6\x94\xB9\xEF\xBC\x8C\xE4\xBD\x86\xE8\xAF\xB7\xE6\x85\x8E\xE9\x87\x8D\xE3\x80\x82-->\r\n"
		"\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n"
		"<GameConfig>\r\n"
		"\t<attributes>\r\n"
		"\t\t<bool name=\"MergeAction\" value=\"false\" />\r\n"
		"\t\t<bool name=\"UseObjectSpace\" value=\"true\" />\r\n"
		"\t\t<bool name=\"ExportSelected\" value=\"") + (selected ? "true" : "false") + "\" />\r\n"
		"\t\t<int name=\"FPS\" value=\"24\" />\r\n"
		"\t\t<int name=\"StartFrame\" value=\"1\" />\r\n"
		"\t\t<int name=\"EndFrame\" value=\"7\" />\r\n"
		"\t\t<int name=\"ExportType\" value=\"" + std::to_string(exportType) + "\" />\r\n"
		"\t\t<int name=\"CoordType\" value=\"" + std::to_string(coordType) + "\" />\r\n"
		"\t</attributes>\r\n"
		"\r\n"
		"</GameConfig>\r\n";
}

class CWithoutPromptsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// No display at all, whatever the test run was given.
		if (const char* display = std::getenv("DISPLAY"))
			SavedDisplay = display;
		unsetenv("DISPLAY");
		g_displayCalls = 0;

		Root = Temp.path() / "max";
		Out = Temp.path() / "out";
		fs::create_directories(Root / "plugins");
		fs::create_directories(Out);
		for (const char* file : {"Ostrel-64.dll", "VelmarFont.ttc"})
			fs::create_symlink(fs::path(HALVEX_PLUGINS_DIR) / file, Root / "plugins" / file);
		Host.setRootDir(widen(Root.string()));
		Exporter.reset(Lib.createExporter());
		ASSERT_NE(Exporter, nullptr);

		// One bone and a quad bound to it, animated over three frames.
		maxsub::Node& bone = Scene.addNode(L"b", maxsub::Kind::Bone);
		maxsub::Node& quad = Scene.addNode(L"quad", maxsub::Kind::Mesh);
		quad.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0));
		for (int v = 0; v < 4; ++v)
			quad.mesh().skin().bind(v, {{bone.id(), 1.f}});
		Scene.setAnimRange(0, 3);
	}

	void TearDown() override
	{
		if (!SavedDisplay.empty())
			setenv("DISPLAY", SavedDisplay.c_str(), 1);
	}

	int exportTo(const fs::path& output, BOOL suppressPrompts, DWORD options)
	{
		maxsub::ScopedCurrentScene current(Scene, &Host);
		return Exporter->DoExport(widen(output.string()).c_str(), &ExportIface, &Host, suppressPrompts, options);
	}

	fs::path settingsPath() const { return Root / "plugins" / "HalvexExporter.xml"; }

	std::string SavedDisplay;
	TempDir Temp;
	fs::path Root, Out;
	CPluginLibrary Lib;
	maxsub::Host Host;
	maxsub::Scene Scene;
	ExpInterface ExportIface;
	std::unique_ptr<SceneExport> Exporter;
};

std::vector<std::string> namesIn(const fs::path& dir)
{
	std::vector<std::string> names;
	for (const auto& entry : fs::directory_iterator(dir))
		names.push_back(entry.path().filename().string());
	std::sort(names.begin(), names.end());
	return names;
}

} // namespace

// Each format as the settings file names it: the export runs at once, writes
// that format's files and the log, and saves the settings as the export
// button does (the selection from the command, as always).
TEST_F(CWithoutPromptsTest, ExportsAtOnceWithTheStoredSettings)
{
	struct SCase
	{
		int ExportType;
		DWORD Options;
		std::vector<std::string> Files;
	};
	const SCase cases[] = {
		{0, 0, {"hero.ant", "hero.log"}},
		{1, 0, {"hero.amb", "hero.bnc", "hero.log", "hero.skc"}},
		{2, 0, {"hero.des", "hero.gmc", "hero.log"}},
		{3, SCENE_EXPORT_SELECTED, {"hero.des", "hero.gmb", "hero.log"}},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.ExportType);
		const fs::path out = Out / std::to_string(c.ExportType);
		fs::create_directories(out);
		writeFile(settingsPath(), settingsFile(c.ExportType, 4, false));
		Scene.findNode(L"quad")->select();

		EXPECT_EQ(exportTo(out / "hero.xyz", TRUE, c.Options), 1);
		EXPECT_EQ(namesIn(out), c.Files);
		const std::string log = readFile(out / "hero.log");
		EXPECT_EQ(log.compare(0, 22, "Exporter Version 1.30\r"), 0) << log.substr(0, 40);
		// The stored settings, not the defaults, decided.
		EXPECT_NE(log.find("Static frame: 1\r\n"), std::string::npos) << log;
		EXPECT_NE(log.find("Coordinate system: Meteor\r\nObject space: yes\r\n"), std::string::npos) << log;
		EXPECT_NE(log.find("Exporting finished"), std::string::npos);
		EXPECT_EQ(Scene.selectionOnly(), c.Options == SCENE_EXPORT_SELECTED);
		EXPECT_EQ(readFile(settingsPath()), settingsFile(c.ExportType, 4, c.Options == SCENE_EXPORT_SELECTED));
		EXPECT_FALSE(isLoaded(HALVEX_PLUGINS_DIR "/Ostrel-64.dll"));
	}
	EXPECT_EQ(g_displayCalls, 0);
}

// Without a settings file the defaults export (the Zenthra text format) and
// the settings are saved; an export that cannot write its log fails with 0
// and saves nothing, as after the export button.
TEST_F(CWithoutPromptsTest, DefaultsAndFailuresGiveTheWindowsResults)
{
	EXPECT_EQ(exportTo(Out / "hero.skc", TRUE, 0), 1);
	EXPECT_EQ(namesIn(Out), (std::vector<std::string>{"hero.ant", "hero.log"}));
	EXPECT_TRUE(fs::exists(settingsPath()));

	fs::remove(settingsPath());
	EXPECT_EQ(exportTo(Out / "missing" / "hero.skc", TRUE, 0), 0);
	EXPECT_FALSE(fs::exists(Out / "missing"));
	EXPECT_FALSE(fs::exists(settingsPath()));
	EXPECT_EQ(g_displayCalls, 0);
}

// The counting above sees the core's display work: with prompts, the same
// request wants a window, asks for a display, finds none and cancels.
TEST_F(CWithoutPromptsTest, WithPromptsTheWindowWantsADisplay)
{
	EXPECT_EQ(exportTo(Out / "hero.ant", FALSE, 0), 2);
	EXPECT_GT(g_displayCalls, 0);
	EXPECT_TRUE(namesIn(Out).empty());
	EXPECT_FALSE(fs::exists(settingsPath()));
}
