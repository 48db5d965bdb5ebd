// What halvex-max reads is contained: --list runs inside the import guard as
// an export does, so that an importer crashing or hanging on a damaged scene
// is refused with exit status 2 and no half listing; and every input file
// (the scene, --fit-skeleton, --rig) must be a regular file, so that a FIFO,
// a device or a folder is refused at once, naming it, instead of blocking,
// filling memory or reading as empty.
#include "host/E2eSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <functional>

using namespace halvex_test;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

// Where a case's inputs lie.
struct SPlaces
{
	fs::path Fifo;     // a FIFO without a writer
	fs::path Folder;   // an empty folder
	fs::path Cut;      // a .ply cut inside its header: the importer loops
	fs::path Md5;      // a .md5mesh whose weights name a joint it lacks
	fs::path Huge;     // a batch file of 65 MiB (sparse)
};

struct SInputCase
{
	const char* Name;
	// The arguments after --root ROOT; OUTPUT is Out/hero.skc.
	std::function<std::vector<std::string>(const SPlaces&, const std::string& output)> Args;
	// What standard error says, on a line of its own after "halvex-max: ".
	std::function<std::string(const SPlaces&)> Says;
};

class CInputTest : public CE2eTest, public ::testing::WithParamInterface<SInputCase>
{
protected:
	void SetUp() override
	{
		CE2eTest::SetUp();
		Places.Fifo = Temp.path() / "pipe";
		ASSERT_EQ(mkfifo(Places.Fifo.c_str(), 0600), 0);
		Places.Folder = Temp.path() / "folder";
		fs::create_directories(Places.Folder);
		Places.Cut = Temp.path() / "cut.ply";
		std::ofstream(Places.Cut, std::ios::binary) << "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nprop";
		Places.Huge = Temp.path() / "huge.batch";
		std::ofstream(Places.Huge, std::ios::binary) << "# exports\n";
		fs::resize_file(Places.Huge, 65u << 20);
		Places.Md5 = Temp.path() / "bad.md5mesh";
		std::ofstream(Places.Md5, std::ios::binary)
			<< "MD5Version 10\ncommandline \"\"\nnumJoints 1\nnumMeshes 1\njoints {\n\"root\" -1 ( 0 0 0 ) ( 0 0 0 )\n}\n"
			   "mesh {\nshader \"x\"\nnumverts 3\nvert 0 ( 0 0 ) 0 1\nvert 1 ( 0 0 ) 5 1\nvert 2 ( 0 0 ) 99999 1\n"
			   "numtris 1\ntri 0 0 1 2\nnumweights 1\nweight 0 77 1.0 ( 0 0 0 )\n}\n";
	}

	SPlaces Places;
};

std::vector<std::string> listing(std::vector<std::string> args)
{
	args.insert(args.begin(), "--list");
	return args;
}

std::vector<std::string> exporting(std::vector<std::string> args, const std::string& output)
{
	args.insert(args.begin(), "--suppress-prompts");
	args.push_back(output);
	return args;
}

TEST_P(CInputTest, IsRefusedAtOnceNamingTheFile)
{
	const std::string output = (Out / "hero.skc").string();
	const auto start = std::chrono::steady_clock::now();
	const SHostRun run = runHost(GetParam().Args(Places, output));
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_EQ(run.Status, 2) << run.Err;
	EXPECT_EQ(run.Signal, 0);
	const std::string says = "halvex-max: " + GetParam().Says(Places);
	bool found = false;
	for (const std::string& line : lines(run.Err))
		found = found || line.compare(0, says.size(), says) == 0;
	EXPECT_TRUE(found) << "no line beginning \"" << says << "\" in:\n" << run.Err;
	// Nothing listed, nothing written.
	EXPECT_EQ(run.Out, "");
	EXPECT_TRUE(fs::is_empty(Out));
	// The import limit is a minute: nothing waited for it. (A cut .ply is
	// given three seconds.)
	EXPECT_LT(seconds, 30.0);
}

const SInputCase InputCases[] = {
	// --list inside the guard.
	{"ListOfACutPly",
		[](const SPlaces& p, const std::string&) { return listing({"--import-timeout", "3", p.Cut.string()}); },
		[](const SPlaces& p) { return p.Cut.string() + ": the importer did not finish within 3 seconds"; }},
	{"ListOfADamagedMd5Mesh",
		[](const SPlaces& p, const std::string&) { return listing({p.Md5.string()}); },
		[](const SPlaces& p) { return p.Md5.string() + ": the importer "; }},
	{"ListFittingToDevZero",
		[](const SPlaces&, const std::string&) { return listing({"--fit-skeleton", "/dev/zero", Example}); },
		[](const SPlaces&) { return std::string("--fit-skeleton: /dev/zero: cannot open the file: not a regular file"); }},
	// Inputs that are not regular files.
	{"FitSkeletonDevZero",
		[](const SPlaces&, const std::string& out) { return exporting({"--fit-skeleton", "/dev/zero", Example}, out); },
		[](const SPlaces&) { return std::string("--fit-skeleton: /dev/zero: cannot open the file: not a regular file"); }},
	{"FitSkeletonFifo",
		[](const SPlaces& p, const std::string& out) { return exporting({"--fit-skeleton", p.Fifo.string(), Example}, out); },
		[](const SPlaces& p) { return "--fit-skeleton: " + p.Fifo.string() + ": cannot open the file: not a regular file"; }},
	{"FitSkeletonFolder",
		[](const SPlaces& p, const std::string& out) { return exporting({"--fit-skeleton", p.Folder.string(), Example}, out); },
		[](const SPlaces& p) { return "--fit-skeleton: " + p.Folder.string() + ": cannot open the file: a folder, not a file"; }},
	{"RigFolder",
		[](const SPlaces& p, const std::string& out) { return exporting({"--rig", p.Folder.string(), Example}, out); },
		[](const SPlaces& p) { return std::string(Example) + ": " + p.Folder.string()
			+ ": cannot read the mapping file: a folder, not a file"; }},
	{"RigFifo",
		[](const SPlaces& p, const std::string& out) { return exporting({"--rig", p.Fifo.string(), Example}, out); },
		[](const SPlaces& p) { return std::string(Example) + ": " + p.Fifo.string()
			+ ": cannot read the mapping file: not a regular file"; }},
	{"RigDevZeroInAListing",
		[](const SPlaces&, const std::string&) { return listing({"--rig", "/dev/zero", Example}); },
		[](const SPlaces&) { return std::string(Example) + ": /dev/zero: cannot read the mapping file: not a regular file"; }},
	{"SceneFifo",
		[](const SPlaces& p, const std::string& out) { return exporting({p.Fifo.string()}, out); },
		[](const SPlaces& p) { return p.Fifo.string() + ": cannot read: not a regular file"; }},
	{"BatchFileBeyondItsLimit",
		[](const SPlaces& p, const std::string&) { return std::vector<std::string>{"--batch", p.Huge.string()}; },
		[](const SPlaces& p) { return p.Huge.string() + ": cannot read the batch file: larger than "; }},
	{"SceneDevZeroInAListing",
		[](const SPlaces&, const std::string&) { return listing({"/dev/zero"}); },
		[](const SPlaces&) { return std::string("/dev/zero: cannot read: not a regular file"); }},
};

INSTANTIATE_TEST_SUITE_P(Table, CInputTest, ::testing::ValuesIn(InputCases),
	[](const ::testing::TestParamInfo<SInputCase>& info) { return std::string(info.param.Name); });

} // namespace
