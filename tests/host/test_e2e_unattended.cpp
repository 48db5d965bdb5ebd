// halvex-max exporting without prompts, as on a build server: no display, no
// X server to start (nothing on PATH), and a display socket that must see no
// connection when DISPLAY names it.
#include "host/E2eSupport.h"

#include <set>
#include <sys/socket.h>
#include <sys/un.h>

using namespace halvex_test;

namespace
{

const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
const std::string Spider = "/usr/share/assimp/models/OBJ/spider.obj";

// A local X display nobody serves: the abstract socket Xlib tries first for
// ":N". A client that connects stays in its queue.
class CDisplayTrap
{
public:
	CDisplayTrap()
	{
		for (int number = 700 + getpid() % 200; number < 1700 && Fd < 0; number += 7)
		{
			const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
			sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
			std::memcpy(address.sun_path + 1, name.data(), name.size());
			const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
			if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 8) == 0)
			{
				Fd = fd;
				Name = ":" + std::to_string(number);
			}
			else
				close(fd);
		}
	}
	~CDisplayTrap()
	{
		if (Fd >= 0)
			close(Fd);
	}
	// True when a client connected since the last call.
	bool connected()
	{
		const int client = accept(Fd, nullptr, nullptr);
		if (client < 0)
			return false;
		close(client);
		return true;
	}
	int Fd = -1;
	std::string Name;
};

class CUnattendedTest : public CE2eTest
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		// No program to start: an X server, xauth or anything else.
		const fs::path nothing = Temp.path() / "empty-path";
		fs::create_directories(nothing);
		Environment.push_back({"PATH", nothing.string()});
	}
};

} // namespace

// Each format with the window's flags: exported at once, the flags used and
// saved as the export button saves them.
TEST_F(CUnattendedTest, EveryFormatWithoutADisplay)
{
	struct SCase
	{
		std::vector<std::string> Args;
		std::string Output;
		std::set<std::string> Files;
		const char* LogLine;
		int ExportType, CoordType;
	};
	const SCase cases[] = {
		{{"--coord", "meteor", "--no-merge-action", Example}, "hero.skc",
			{"hero.amb", "hero.bnc", "hero.log", "hero.skc", "walker.png"}, "Coordinate system: Meteor\r\nObject space: no\r\n", 1, 4},
		{{"--format", "ant", "--coord", "opengl", "--object-space", Example}, "walker.out",
			{"walker.ant", "walker.log", "walker.png"}, "Coordinate system: OpenGL\r\nObject space: yes\r\n", 0, 2},
		{{"--coord", "directx", "--start-frame", "2", Spider}, "spider.gmc",
			{"spider.gmc", "spider.des", "spider.log", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg",
				"wal67ar_small.jpg", "wal69ar_small.jpg"}, "Static frame: 2\r\n", 2, 1},
		{{Spider}, "spider.gmb", {"spider.gmb", "spider.des", "spider.log", "SpiderTex.jpg", "drkwood2.jpg",
			"engineflare1.jpg", "wal67ar_small.jpg", "wal69ar_small.jpg"}, "Coordinate system: Meteor\r\n", 3, 4},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Output);
		const fs::path dir = Out / c.Output;
		fs::create_directories(dir);
		std::vector<std::string> args = {"--suppress-prompts"};
		args.insert(args.end(), c.Args.begin(), c.Args.end());
		args.push_back((dir / c.Output).string());
		const SHostRun run = runHost(args, true, true);
		ASSERT_EQ(run.Status, 0) << run.Err;
		// The export's files and the images they name, then the summary line.
		EXPECT_EQ(namesOf(dir), c.Files);
		EXPECT_EQ(lines(run.Out).size(), c.Files.size() + 1) << run.Out;
		const std::string log = readFile(dir / (c.Output.substr(0, c.Output.find('.')) + ".log"));
		EXPECT_NE(log.find(c.LogLine), std::string::npos) << log.substr(0, 400);
		// The root's settings are what the export used (the gmb line starts
		// from the defaults, not from what the gmc line saved).
		const std::string settings = readFile(Plugins / "HalvexExporter.xml");
		EXPECT_NE(settings.find("\"ExportType\" value=\"" + std::to_string(c.ExportType) + "\""), std::string::npos);
		EXPECT_NE(settings.find("\"CoordType\" value=\"" + std::to_string(c.CoordType) + "\""), std::string::npos);
	}
}

// Without prompts nothing of the window is loaded: not the engine's
// library, OpenGL or X (the dynamic loader lists every library it loads).
TEST_F(CUnattendedTest, LoadsNoWindowLibrary)
{
	// One file per process: the export itself runs in a child.
	const fs::path traces = Temp.path() / "loader";
	fs::create_directories(traces);
	Environment.push_back({"LD_DEBUG", "files"});
	Environment.push_back({"LD_DEBUG_OUTPUT", (traces / "trace").string()});
	const SHostRun run = runHost({"--suppress-prompts", "--format", "skin", Example, (Out / "hero.skc").string()},
		true, true);
	ASSERT_EQ(run.Status, 0) << run.Err;
	std::string loaded;
	for (const auto& entry : fs::directory_iterator(traces))
		loaded += readFile(entry.path());
	// The loader did speak: the core is loaded as the export starts.
	ASSERT_NE(loaded.find("Ostrel-64.dll"), std::string::npos) << loaded.substr(0, 2000);
	for (const char* library : {"libIrrlicht", "libGL", "libX11", "libXtst", "libXdamage"})
		EXPECT_EQ(loaded.find(std::string("file=") + library), std::string::npos) << library;
}

// A batch takes this path by itself: with DISPLAY naming a display, no
// export connects to it; every good line is exported as a single run
// exports it, a bad line and an unreadable scene fail alone, and the root's
// settings stay as they were.
TEST_F(CUnattendedTest, BatchWithoutWindowsKeepsItsGuarantees)
{
	CDisplayTrap trap;
	ASSERT_GE(trap.Fd, 0) << "no free display number for the trap";
	Environment.push_back({"DISPLAY", trap.Name});
	writeSettings(0, 3);
	const std::string rootSettings = readFile(Plugins / "HalvexExporter.xml");

	const fs::path single = Temp.path() / "single";
	fs::create_directories(single);
	struct SLine { std::string Scene, Output, Flags; };
	const SLine good[] = {
		{Example, "hero.skc", "--coord meteor --no-merge-action"},
		{Spider, "spider.gmc", ""},
		{Spider, "spiderb.gmb", "--coord directx --object-space"},
	};
	std::string batch = "# three exports, a bad line, an unreadable scene\n";
	for (const SLine& line : good)
	{
		std::vector<std::string> args = {"--suppress-prompts"};
		std::istringstream flags(line.Flags);
		for (std::string flag; flags >> flag;)
			args.push_back(flag);
		args.push_back(line.Scene);
		args.push_back((single / line.Output).string());
		ASSERT_EQ(runHost(args).Status, 0);
		writeFile(Plugins / "HalvexExporter.xml", rootSettings);
		batch += line.Scene + "\t" + (Out / line.Output).string() + (line.Flags.empty() ? "" : "\t" + line.Flags) + "\n";
	}
	batch += "no tab here\n";
	batch += (Temp.path() / "missing.obj").string() + "\t" + (Out / "missing.ant").string() + "\n";
	const fs::path file = Temp.path() / "batch.txt";
	writeFile(file, batch);

	const SHostRun run = runHost({"--batch", file.string(), "-j", "2", "--json"});
	EXPECT_EQ(run.Status, 2) << run.Err;
	EXPECT_FALSE(trap.connected());
	EXPECT_EQ(readFile(Plugins / "HalvexExporter.xml"), rootSettings);
	const std::set<std::string> names = namesOf(single);
	EXPECT_EQ(namesOf(Out), names);
	for (const std::string& name : names)
		EXPECT_EQ(comparable(Out / name), comparable(single / name)) << name;
	EXPECT_NE(run.Err.find("batch.txt:5: not SCENE<TAB>OUTPUT"), std::string::npos) << run.Err;
	EXPECT_NE(run.Err.find("missing.obj: no such file"), std::string::npos) << run.Err;
	for (const char* status : {"\"exported\"", "\"usage\""})
		EXPECT_NE(run.Out.find(status), std::string::npos) << run.Out;

	// A single export without prompts does not connect either.
	const SHostRun one = runHost({"--suppress-prompts", Spider, (Temp.path() / "one.gmc").string()});
	EXPECT_EQ(one.Status, 0) << one.Err;
	EXPECT_FALSE(trap.connected());
}
