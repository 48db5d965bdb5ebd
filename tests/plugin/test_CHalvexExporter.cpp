// The scene exporter's descriptions and its DoExport against stand-in core
// libraries placed in a temporary 3ds Max root.
#include "plugin/PluginTestUtil.h"

#include "IGame/IGame.h"
#include "SubstituteScene.h"

#include <chrono>
#include <climits>
#include <memory>

using namespace halvex_test;

namespace
{

class CExporterTest : public ::testing::Test
{
protected:
	// Each test starts from an empty plugins directory under a fresh root and an empty output
	// directory; a fatal failure here, such as a null exporter, stops the test before its body
	// runs.
	void SetUp() override
	{
		Root = Temp.path() / "max";
		Out = Temp.path() / "out";
		fs::create_directories(Root / "plugins");
		fs::create_directories(Out);
		// The tests install the core at Root/plugins/Ostrel-64.dll, so the host's root must be
		// this directory before any DoExport.
		Host.setRootDir(widen(Root.string()));
		Exporter.reset(Lib.createExporter());
		ASSERT_NE(Exporter, nullptr);
	}

	void installCore(const char* builtCore)
	{
		// Overwriting lets a test put one core over another without copy_file throwing.
		fs::copy_file(builtCore, corePath(), fs::copy_options::overwrite_existing);
	}
	std::string corePath() const { return (Root / "plugins" / "Ostrel-64.dll").string(); }
	std::wstring outputName(const char* file = "hero.skc") const { return widen((Out / file).string()); }
	// Counts every entry, subdirectories included, without recursing; a missing directory makes
	// the iterator throw.
	int filesIn(const fs::path& dir) const
	{
		int n = 0;
		for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it)
			++n;
		return n;
	}

	TempDir Temp;
	fs::path Root, Out;
	CPluginLibrary Lib;
	maxsub::Host Host;
	ExpInterface ExportIface;
	// Declared last: destroyed before the library that holds its code.
	std::unique_ptr<SceneExport> Exporter;
};

} // namespace

TEST_F(CExporterTest, ExtensionsEndInDesForEveryOtherIndex)
{
	// ExtCount reports 6, but Ext accepts any int: indexes 0 to 4 name the five formats, and every
	// other index, negative or at either int limit, gives "des".
	EXPECT_EQ(Exporter->ExtCount(), 6);
	struct SCase { int N; const wchar_t* Ext; };
	const SCase cases[] = {
		{0, L"amb"}, {1, L"bnc"}, {2, L"skc"}, {3, L"gmb"}, {4, L"gmc"},
		{5, L"des"}, {6, L"des"}, {-1, L"des"}, {INT_MIN, L"des"}, {INT_MAX, L"des"},
	};
	for (const SCase& c : cases)
		EXPECT_STREQ(Exporter->Ext(c.N), c.Ext) << "n = " << c.N;
}

TEST_F(CExporterTest, DescribesItself)
{
	EXPECT_STREQ(Exporter->LongDesc(), L"Mesh Export for Dorwen");
	EXPECT_STREQ(Exporter->ShortDesc(), L"Halvex Exporter");
	EXPECT_STREQ(Exporter->OtherMessage1(), L"message #1");
	EXPECT_STREQ(Exporter->OtherMessage2(), L"message #2");
	EXPECT_STREQ(Exporter->AuthorName(), L"halvex-team@users.example.org");
	EXPECT_STREQ(Exporter->CopyrightMessage(), L"Copyright (C) Halvex Exporter authors");
	// With a null parent window, ShowAbout only has to return.
	Exporter->ShowAbout(nullptr);
}

TEST_F(CExporterTest, VersionIsTheIntegerPartOfTheIGameVersion)
{
	// 3.0f is exact, so the equality holds, and Version keeps its integer part, 3.
	EXPECT_EQ(GetIGameVersion(), 3.0f);
	EXPECT_EQ(Exporter->Version(), 3u);
}

TEST_F(CExporterTest, SupportsEveryExtensionAndOption)
{
	for (int ext : {-1, 0, 3, 5, 6})
		for (DWORD options : {0u, 1u, 0xFFFFFFFFu})
			EXPECT_EQ(Exporter->SupportsOptions(ext, options), 1) << ext << " " << options;
}

TEST_F(CExporterTest, WithoutTheCoreFailsAtOnceAndWritesNothing)
{
	// The one-second bound checks that a missing core fails at once rather than after waiting or
	// retrying.
	const auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(Exporter->DoExport(outputName().c_str(), &ExportIface, &Host, FALSE, 0), 0);
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
	EXPECT_FALSE(fs::exists(Out / "hero.log"));
	EXPECT_EQ(filesIn(Out), 0);
	EXPECT_EQ(filesIn(Root / "plugins"), 0);
}

TEST_F(CExporterTest, WithoutAnInterfaceFails)
{
	installCore(HALVEX_FAKE_CORE_RECORDING);
	// With a null Interface the export fails before the core is loaded: it stays unloaded and no
	// record.txt appears.
	EXPECT_EQ(Exporter->DoExport(outputName().c_str(), &ExportIface, nullptr, FALSE, 0), 0);
	EXPECT_FALSE(isLoaded(corePath()));
	EXPECT_FALSE(fs::exists(Root / "record.txt"));
}

TEST_F(CExporterTest, TheRequestArrivesInTheExportParameters)
{
	installCore(HALVEX_FAKE_CORE_RECORDING);
	const std::wstring name = outputName("hero.lod.skc");
	EXPECT_EQ(Exporter->DoExport(name.c_str(), &ExportIface, &Host, TRUE, SCENE_EXPORT_SELECTED), 1);

	// The host is printed as an Interface pointer because that is what the core receives, and a
	// base-class pointer can differ from &Host.
	char pointers[128];
	std::snprintf(pointers, sizeof pointers, "ExportIface=%p\nMaxIface=%p\n",
		static_cast<void*>(&ExportIface), static_cast<void*>(static_cast<Interface*>(&Host)));
	// The record holds the output name unchanged, both interface pointers, TRUE as 1,
	// SCENE_EXPORT_SELECTED as Options=1, and one creation and destruction in the core.
	EXPECT_EQ(readFile(Root / "record.txt"),
		"FileName=" + (Out / "hero.lod.skc").string() + "\n" + pointers +
		"SuppressPrompts=1\nOptions=1\nCreated=1\ndestroyed\n");
	EXPECT_FALSE(isLoaded(corePath()));
}

TEST_F(CExporterTest, TheCoreIsLoadedAfreshForEveryExport)
{
	installCore(HALVEX_FAKE_CORE_RECORDING);
	for (int run = 0; run < 2; ++run)
	{
		SCOPED_TRACE(run);
		fs::remove(Root / "record.txt");
		// The options reach the core unchanged and are printed as unsigned decimal, 0xFFFFFFFE as
		// 4294967294.
		EXPECT_EQ(Exporter->DoExport(outputName().c_str(), &ExportIface, &Host, FALSE, 0xFFFFFFFEu), 1);
		const std::string record = readFile(Root / "record.txt");
		// A core kept loaded between exports would count two creations.
		EXPECT_NE(record.find("Options=4294967294\nCreated=1\ndestroyed\n"), std::string::npos) << record;
		EXPECT_FALSE(isLoaded(corePath()));
	}
}

TEST_F(CExporterTest, ReturnsWhatTheCoresRunReturns)
{
	installCore(HALVEX_FAKE_CORE_RECORDING);
	for (int result : {0, 1, 2})
	{
		// The temporary stream is closed at the end of this statement, so result.txt is complete
		// before DoExport runs and the recording core returns its value.
		std::ofstream(Root / "result.txt") << result;
		EXPECT_EQ(Exporter->DoExport(outputName().c_str(), &ExportIface, &Host, FALSE, 0), result);
	}
}

TEST_F(CExporterTest, RootsWithAndWithoutTrailingSeparatorFindTheCore)
{
	installCore(HALVEX_FAKE_CORE_RECORDING);
	// Five spellings of the same root: plain, with a trailing slash or backslash, and with every
	// slash turned into a backslash, with and without a trailing one.
	std::string backslashed = Root.string();
	for (char& c : backslashed)
		if (c == '/')
			c = '\\';
	const std::string roots[] = {
		Root.string(), Root.string() + "/", Root.string() + "\\", backslashed, backslashed + "\\",
	};
	for (const std::string& root : roots)
	{
		SCOPED_TRACE(root);
		fs::remove(Root / "record.txt");
		// A host built per spelling, so the fixture's Host is not used here.
		maxsub::Host host(widen(root));
		EXPECT_EQ(Exporter->DoExport(outputName().c_str(), &ExportIface, &host, FALSE, 0), 1);
		EXPECT_TRUE(fs::exists(Root / "record.txt"));
	}
}

// Name becomes the suffix of the test name; Library is the file installed as the core.
struct SBrokenCore
{
	const char* Name;
	const char* Library;
};

class CBrokenCoreTest : public CExporterTest, public ::testing::WithParamInterface<SBrokenCore>
{
};

TEST_P(CBrokenCoreTest, FailsAndUnloadsTheCore)
{
	installCore(GetParam().Library);
	EXPECT_EQ(Exporter->DoExport(outputName().c_str(), &ExportIface, &Host, FALSE, 0), 0);
	EXPECT_FALSE(isLoaded(corePath()));
	EXPECT_EQ(filesIn(Out), 0);
	EXPECT_FALSE(fs::exists(Root / "record.txt"));
}

// The last case installs a source file, which the loader cannot open as a library.
INSTANTIATE_TEST_SUITE_P(Cores, CBrokenCoreTest, ::testing::Values(
	SBrokenCore{"WithoutGetPluginModule", HALVEX_FAKE_CORE_NO_ENTRY},
	SBrokenCore{"GetPluginModuleGivesNull", HALVEX_FAKE_CORE_NULL_MODULE},
	SBrokenCore{"NotALibrary", HALVEX_SOURCE_DIR "/tests/plugin/FakeCore.cpp"}),
	[](const ::testing::TestParamInfo<SBrokenCore>& info) { return std::string(info.param.Name); });

TEST_F(CExporterTest, TheRealCoreIsUnloadedAfterItsRun)
{
	// A link to the built core library, so the path that isLoaded checks is the one in
	// HALVEX_PLUGINS_DIR.
	fs::create_symlink(HALVEX_PLUGINS_DIR "/Ostrel-64.dll", corePath());
	// Without a display the options window cannot open: the core reports a
	// cancelled export without touching anything.
	const char* display = std::getenv("DISPLAY");
	// The value is copied before unsetenv, since unsetenv may invalidate the string getenv
	// returned.
	const std::string saved = display ? display : "";
	unsetenv("DISPLAY");
	const int result = Exporter->DoExport(outputName().c_str(), &ExportIface, &Host, FALSE, 0);
	if (display)
		setenv("DISPLAY", saved.c_str(), 1);
	// 2 is the cancelled result: no output is written and no settings file is saved.
	EXPECT_EQ(result, 2);
	EXPECT_FALSE(isLoaded(HALVEX_PLUGINS_DIR "/Ostrel-64.dll"));
	EXPECT_EQ(filesIn(Out), 0);
	EXPECT_FALSE(fs::exists(Root / "plugins" / "HalvexExporter.xml"));
}
