// halvex-max refusing what it must not write: a failed export never
// replaces an earlier good one, names in files keep their layout, OUTPUT is
// a regular file in the folder asked for, under the name asked for, files
// the user protected or linked stay as they are, two batch lines never write
// one file, and an I/O failure says why.
#include "host/E2eSupport.h"

#include "reader/MeteorReader.h"

#include <sys/stat.h>
#include <utf8.h>

#include <map>

using namespace halvex_test;

namespace
{

const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

class CE2eRefusalTest : public CE2eTest
{
protected:
	SHostRun exportTo(const std::string& scene, const fs::path& output, std::vector<std::string> extra = {})
	{
		extra.insert(extra.begin(), "--suppress-prompts");
		extra.push_back(scene);
		extra.push_back(output.string());
		return runHost(extra);
	}

	// Every file of a folder with its bytes.
	std::map<std::string, std::string> contents(const fs::path& folder)
	{
		std::map<std::string, std::string> files;
		for (const auto& entry : fs::recursive_directory_iterator(folder))
			files[entry.path().lexically_relative(folder).string()]
				= entry.is_regular_file() ? readFile(entry.path()) : std::string("(not a file)");
		return files;
	}

	// The example with its texture's URI replaced.
	std::string exampleWithTextureUri(const std::string& jsonUri)
	{
		const fs::path dir = Temp.path() / "scene";
		fs::create_directories(dir);
		std::string gltf = readFile(Example);
		const size_t at = gltf.find("\"walker.png\"");
		EXPECT_NE(at, std::string::npos);
		gltf.replace(at, 12, "\"" + jsonUri + "\"");
		writeFile(dir / "walker.gltf", gltf);
		fs::copy_file(HALVEX_SOURCE_DIR "/examples/walker.bin", dir / "walker.bin");
		return (dir / "walker.gltf").string();
	}
};

// The first byte where two files differ, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b)
{
	size_t i = 0;
	while (i < a.size() && i < b.size() && a[i] == b[i])
		++i;
	return "first difference at offset " + std::to_string(i) + " (sizes " + std::to_string(a.size()) + ", "
		+ std::to_string(b.size()) + ")";
}

TEST_F(CE2eRefusalTest, AnExportWithNonFiniteResultsLeavesTheEarlierFilesAsTheyWere)
{
	writeSettings(1, 4);
	ASSERT_EQ(exportTo(Example, Out / "walker.skc").Status, 0);
	const auto before = contents(Out);
	ASSERT_TRUE(before.count("walker.skc"));

	const SHostRun run = exportTo(Example, Out / "walker.skc", { "--scale", "3e38" });
	EXPECT_EQ(run.Status, 1) << run.Err;
	const auto after = contents(Out);
	ASSERT_EQ(after.size(), before.size()) << run.Err;
	// The log tells of the failed attempt; every file of the export is the
	// earlier one, byte for byte.
	for (const auto& file : before)
	{
		if (file.first != "walker.log")
		{
			EXPECT_TRUE(after.at(file.first) == file.second) << file.first << ": "
				<< firstDifference(file.second, after.at(file.first));
		}
	}
	EXPECT_NE(after.at("walker.log").find("are not finite numbers"), std::string::npos) << after.at("walker.log");
	EXPECT_NE(run.Err.find("are not finite numbers"), std::string::npos) << run.Err;
}

struct SUriCase
{
	const char* Format;
	const char* Output;
	const char* Textures;
};

class CE2eTextureUriTest : public CE2eRefusalTest, public ::testing::WithParamInterface<SUriCase>
{
};

// A line end inside a texture's name never reaches the files: each text file
// keeps one CR LF per line, and every file reads back.
TEST_P(CE2eTextureUriTest, ALineEndInATextureUriKeepsTheFilesLayout)
{
	const SUriCase& c = GetParam();
	const SHostRun run = exportTo(exampleWithTextureUri("walk\\r\\ner.png"), Out / c.Output,
		{ "--format", c.Format, "--textures", c.Textures });
	ASSERT_EQ(run.Status, 0) << run.Err;
	int read = 0;
	std::vector<std::string> out = lines(run.Out);
	// The last line sums the export up.
	ASSERT_FALSE(out.empty());
	out.pop_back();
	for (const std::string& line : out)
	{
		const std::string path = line.substr(0, line.find(" ("));
		const std::string ext = fs::path(path).extension().string();
		if (ext == ".png" || ext == ".jpg")
			continue;
		const std::string bytes = readFile(path);
		for (size_t i = 0; ext != ".log" && ext != ".bnc" && ext != ".amb" && ext != ".gmb" && i < bytes.size(); ++i)
		{
			if (bytes[i] == '\r')
			{
				ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << path << ": a lone CR at offset " << i;
			}
			if (bytes[i] == '\n')
			{
				ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << path << ": a lone LF at offset " << i;
			}
		}
		if (ext == ".log")
			continue;
		irr::reader::SModelFile file;
		irr::reader::SReadMessage error;
		EXPECT_TRUE(irr::reader::readModelFile(path, file, error)) << path << ": " << error.text();
		++read;
	}
	EXPECT_GT(read, 0) << run.Out;
}

INSTANTIATE_TEST_SUITE_P(Table, CE2eTextureUriTest, ::testing::Values(
	SUriCase{ "skin", "hero.skc", "none" },
	SUriCase{ "gmc", "hero.gmc", "none" },
	SUriCase{ "ant", "hero.ant", "none" },
	SUriCase{ "skin", "hero.skc", "copy" },
	SUriCase{ "gmc", "hero.gmc", "copy" }));

// '\' is a character of a file name: the files stay in the folder of OUTPUT.
TEST_F(CE2eRefusalTest, ABackslashInOutputNeverLeadsToAnotherFolder)
{
	fs::create_directories(Out / "dir");
	const SHostRun run = exportTo(Example, Out / "dir\\x.gmc", { "--format", "gmc" });
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_TRUE(fs::is_empty(Out / "dir"));
	EXPECT_TRUE(fs::is_regular_file(Out / "dir\\x.gmc"));
	EXPECT_NE(run.Out.find((Out / "dir\\x.gmc").string()), std::string::npos) << run.Out;

	// A file name whose base name is empty: refused, nothing written, here
	// or in the parent folder.
	fs::create_directories(Out / "sub");
	const SHostRun climb = exportTo(Example, Out / "sub" / "..\\x.gmc", { "--format", "gmc" });
	EXPECT_EQ(climb.Status, 2) << climb.Err;
	EXPECT_NE(climb.Err.find("no base name"), std::string::npos) << climb.Err;
	EXPECT_TRUE(fs::is_empty(Out / "sub"));
	EXPECT_FALSE(fs::exists(Out / "x.gmc"));
	EXPECT_FALSE(fs::exists(Out / "x.log"));
}

// OUTPUT names a regular file or a new one: a device, a pipe or a folder is
// refused before anything is written.
TEST_F(CE2eRefusalTest, OutputThatIsNoRegularFileIsRefused)
{
	ASSERT_EQ(mkfifo((Out / "pipe.gmc").c_str(), 0600), 0);
	fs::create_directories(Out / "folder.gmc");
	const std::map<std::string, std::string> before = contents(Out);
	struct SCase
	{
		fs::path Output;
		const char* Says;
	};
	for (const SCase& c : { SCase{ "/dev/null", "not a regular file" }, SCase{ Out / "pipe.gmc", "not a regular file" },
			SCase{ Out / "folder.gmc", "is a directory" } })
	{
		const SHostRun run = exportTo(Example, c.Output, { "--format", "gmc" });
		EXPECT_EQ(run.Status, 2) << c.Output << ": " << run.Err;
		EXPECT_NE(run.Err.find(c.Output.string() + ": " + c.Says), std::string::npos) << run.Err;
	}
	EXPECT_EQ(contents(Out), before);
	for (const char* ext : { ".gmc", ".des", ".log" })
		EXPECT_FALSE(fs::exists(std::string("/dev/null") + ext)) << ext;
}

// The settings file the export saves: one its owner made read-only or a
// symbolic link stays as it is (with a warning saying why); a regular one
// keeps its permissions.
TEST_F(CE2eRefusalTest, TheSettingsFileKeepsItsProtectionItsLinkAndItsMode)
{
	const fs::path settings = Plugins / "HalvexExporter.xml";
	const fs::path elsewhere = Temp.path() / "shared.xml";
	struct SCase
	{
		const char* Name;
		bool Link;
		fs::perms Mode;
		const char* Warning;   // null: saved
	};
	for (const SCase& c : { SCase{ "read-only", false, fs::perms(0444), "Permission denied" },
			SCase{ "link", true, fs::perms(0644), "is a symbolic link" },
			SCase{ "group", false, fs::perms(0640), nullptr } })
	{
		fs::remove(settings);
		writeSettings(3, 4);
		if (c.Link)
		{
			fs::remove(elsewhere);
			fs::rename(settings, elsewhere);
			fs::create_symlink(elsewhere, settings);
		}
		const fs::path real = c.Link ? elsewhere : settings;
		fs::permissions(real, c.Mode);
		const std::string bytes = readFile(real);
		const SHostRun run = exportTo(Example, Out / "hero.gmc", { "--format", "gmc" });
		ASSERT_EQ(run.Status, 0) << c.Name << ": " << run.Err;
		EXPECT_EQ(fs::is_symlink(settings), c.Link) << c.Name;
		EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, c.Mode) << c.Name;
		if (c.Warning)
		{
			EXPECT_EQ(readFile(real), bytes) << c.Name;
			EXPECT_NE(run.Err.find("cannot save the settings in " + settings.string() + ": " + c.Warning),
				std::string::npos) << c.Name << ": " << run.Err;
		}
		else
			EXPECT_NE(readFile(real).find("name=\"ExportType\" value=\"2\""), std::string::npos) << c.Name;
	}
}

// Two lines of a batch that name one file (through a linked folder, or a
// name cut at a NUL byte) never run both.
TEST_F(CE2eRefusalTest, BatchLinesWritingTheSameFilesThroughALinkAreRefused)
{
	writeSettings(3, 4);
	fs::create_directories(Out / "real");
	fs::create_directory_symlink(Out / "real", Out / "link");
	const fs::path batch = Temp.path() / "batch.txt";
	writeFile(batch, Example + "\t" + (Out / "real" / "hero.gmc").string() + "\n"
		+ Example + "\t" + (Out / "link" / "hero.gmc").string() + "\n"
		+ Example + "\t" + (Out / "real" / "cut").string() + std::string(1, '\0') + "x.gmc\n");
	const SHostRun run = runHost({ "--batch", batch.string(), "--json" });
	EXPECT_EQ(run.Status, 2) << run.Err;
	EXPECT_NE(run.Err.find("batch.txt:2: " + (Out / "link" / "hero.gmc").string() + " writes the same files as line 1"),
		std::string::npos) << run.Err;
	EXPECT_NE(run.Err.find("batch.txt:3: a NUL byte in the line"), std::string::npos) << run.Err;
	EXPECT_FALSE(fs::exists(Out / "real" / "cut"));
	EXPECT_TRUE(::utf8::is_valid(run.Out.begin(), run.Out.end()));
	// One export ran.
	size_t exported = 0;
	for (size_t at = run.Out.find("\"status\": \"exported\""); at != std::string::npos;
		at = run.Out.find("\"status\": \"exported\"", at + 1))
		++exported;
	EXPECT_EQ(exported, 1u) << run.Out;
}

// A name that is not UTF-8 would be written under another name: refused,
// and the JSON report stays UTF-8.
TEST_F(CE2eRefusalTest, AnOutputNameThatIsNotUtf8IsRefused)
{
	writeSettings(3, 4);
	for (const bool json : { false, true })
	{
		std::vector<std::string> extra = { "--format", "gmc" };
		if (json)
			extra.push_back("--json");
		const SHostRun run = exportTo(Example, Out / "h\xffx.gmc", extra);
		EXPECT_EQ(run.Status, 2) << run.Err;
		EXPECT_NE(run.Err.find("h\\xffx.gmc: the name is not valid UTF-8"), std::string::npos) << run.Err;
		EXPECT_TRUE(fs::is_empty(Out));
		EXPECT_TRUE(::utf8::is_valid(run.Out.begin(), run.Out.end())) << run.Out;
		if (json)
		{
			EXPECT_NE(run.Out.find("\"status\": \"usage\""), std::string::npos) << run.Out;
		}
	}
}

// Names as long as the system allows are written; longer ones and a
// damaged core library fail with the system's own reason.
TEST_F(CE2eRefusalTest, FailuresToWriteSayWhy)
{
	writeSettings(3, 4);
	const std::string longest(251, 'n');   // with ".gmc": 255 bytes
	SHostRun run = exportTo(Example, Out / (longest + ".gmc"), { "--format", "gmc" });
	EXPECT_EQ(run.Status, 0) << run.Err;
	EXPECT_TRUE(fs::is_regular_file(Out / (longest + ".log")));

	fs::remove_all(Out);
	fs::create_directories(Out);
	run = exportTo(Example, Out / (longest + "nn.gmc"), { "--format", "gmc" });
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_NE(run.Err.find("File name too long"), std::string::npos) << run.Err;
	for (const auto& entry : fs::directory_iterator(Out))
		ADD_FAILURE() << "written: " << entry.path();

	fs::remove(Plugins / "Ostrel-64.dll");
	writeFile(Plugins / "Ostrel-64.dll", "not a library");
	run = exportTo(Example, Out / "hero.gmc", { "--format", "gmc" });
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_NE(run.Err.find("the core library cannot be loaded: "), std::string::npos) << run.Err;
	EXPECT_NE(run.Err.find("Ostrel-64.dll: file too short"), std::string::npos) << run.Err;
}

} // namespace
