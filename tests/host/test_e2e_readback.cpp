// Exports of the example character and of sample models, every format in the
// Zenthra and Meteor coordinate systems, read back with the reader of the
// formats and with halvex-inspect; the vertex-coloured cube's colours in both
// geometry forms.
#include "host/E2eSupport.h"

#include "reader/MeteorReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>

using namespace halvex_test;
using namespace irr::reader;

namespace
{

const char* const Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";
const char* const AnimTest = "/usr/share/assimp/models/X/anim_test.x";
const char* const Spider = "/usr/share/assimp/models/OBJ/spider.obj";
const char* const ColourCube = "/usr/share/assimp/models/OBJ/cube_with_vertexcolors.obj";

struct SExportCase
{
	const char* Name;
	const char* Scene;
	const char* Format;   // --format
	const char* Coord;    // --coord: "zenthra" (3) or "meteor" (4)
	const char* Output;   // file name in the output folder
};

class CReadBackTest : public CE2eTest, public ::testing::WithParamInterface<SExportCase>
{
};

// Every file the export wrote reads back, and the files agree with each other.
TEST_P(CReadBackTest, EveryWrittenFileReadsBack)
{
	const SExportCase& c = GetParam();
	const SHostRun run = runHost({ "--press", "export", "--format", c.Format, "--coord", c.Coord, c.Scene,
		(Out / c.Output).string() });
	ASSERT_EQ(run.Status, 0) << run.Err;

	std::vector<std::unique_ptr<SModelFile> > files;
	std::set<EFileKind> kinds;
	std::vector<std::string> out = lines(run.Out);
	// The last line sums the export up.
	ASSERT_FALSE(out.empty());
	EXPECT_NE(out.back().find(" axes, scale "), std::string::npos) << out.back();
	out.pop_back();
	for (const std::string& line : out)
	{
		const std::string path = line.substr(0, line.find(" ("));
		// The log and the textures beside the files are no model files.
		const std::string ext = fs::path(path).extension().string();
		if (ext == ".log" || ext == ".png" || ext == ".jpg" || ext == ".tga" || ext == ".bmp" || ext == ".dds")
			continue;
		std::unique_ptr<SModelFile> file(new SModelFile);
		SReadMessage error;
		ASSERT_TRUE(readModelFile(path, *file, error)) << error.text();
		kinds.insert(file->Kind);
		files.push_back(std::move(file));
	}
	const std::string format = c.Format;
	const std::set<EFileKind> expected = format == "skin" ? std::set<EFileKind>{ EFK_SKIN, EFK_SKELETON, EFK_ANIMATION }
		: format == "gmb" ? std::set<EFileKind>{ EFK_BINARY_GEOMETRY, EFK_SCENE_DESCRIPTION }
		: format == "gmc" ? std::set<EFileKind>{ EFK_TEXT_GEOMETRY, EFK_SCENE_DESCRIPTION }
		: std::set<EFileKind>{ EFK_TEXT_GEOMETRY };
	EXPECT_EQ(kinds, expected);

	std::vector<const SModelFile*> read;
	for (const auto& f : files)
		read.push_back(f.get());
	std::vector<SReadMessage> errors, warnings;
	crossCheck(read, errors, warnings);
	EXPECT_TRUE(errors.empty()) << errors.front().text();

	// Every skin: each vertex bound, weights summing to 1, heaviest first,
	// no weight 0.
	for (const SModelFile* f : read)
		if (f->Kind == EFK_SKIN)
		{
			ASSERT_FALSE(f->Skin.Vertices.empty());
			for (const SSkinVertex& v : f->Skin.Vertices)
			{
				ASSERT_GE(v.WeightCount, 1u);
				double sum = 0;
				for (std::uint32_t j = 0; j < v.WeightCount; ++j)
				{
					const SBoneWeight& w = f->Skin.Weights[v.FirstWeight + j];
					EXPECT_GT(w.Weight, 0.f);
					if (j)
					{
						EXPECT_LE(w.Weight, f->Skin.Weights[v.FirstWeight + j - 1].Weight);
					}
					sum += w.Weight;
				}
				EXPECT_NEAR(sum, 1.0, 1e-5);
			}
		}
}

const SExportCase Cases[] =
{
	{ "ExampleSkinMeteor", Example, "skin", "meteor", "walker.skc" },
	{ "ExampleSkinZenthra", Example, "skin", "zenthra", "walker.skc" },
	{ "ExampleGmbMeteor", Example, "gmb", "meteor", "walker.gmb" },
	{ "ExampleGmcZenthra", Example, "gmc", "zenthra", "walker.gmc" },
	{ "ExampleAntZenthra", Example, "ant", "zenthra", "walker.ant" },
	{ "AnimTestSkinZenthra", AnimTest, "skin", "zenthra", "anim.skc" },
	{ "SpiderGmcMeteor", Spider, "gmc", "meteor", "spider.gmc" },
	{ "SpiderGmbZenthra", Spider, "gmb", "zenthra", "spider.gmb" },
	{ "CubeAntMeteor", ColourCube, "ant", "meteor", "cube.ant" },
};

INSTANTIATE_TEST_SUITE_P(SampleModels, CReadBackTest, ::testing::ValuesIn(Cases),
	[](const ::testing::TestParamInfo<SExportCase>& info) { return std::string(info.param.Name); });

// The colours of the OBJ cube's vertices ("v x y z r g b"), as bytes rounded
// to nearest, alpha 255.
std::set<std::array<int, 4> > objColours(const char* path)
{
	std::set<std::array<int, 4> > colours;
	std::ifstream in(path);
	for (std::string line; std::getline(in, line);)
	{
		std::istringstream words(line);
		std::string tag;
		float x, y, z, r, g, b;
		if (words >> tag && tag == "v" && words >> x >> y >> z >> r >> g >> b)
			colours.insert({ static_cast<int>(std::lround(r * 255)), static_cast<int>(std::lround(g * 255)),
				static_cast<int>(std::lround(b * 255)), 255 });
	}
	return colours;
}

TEST_F(CE2eTest, VertexColoursRedFirstAlphaLastInBothGeometryForms)
{
	for (const char* output : { "cube.gmc", "cube.gmb" })
	{
		const SHostRun run = runHost({ "--press", "export", "--coord", "meteor", ColourCube, (Out / output).string() });
		ASSERT_EQ(run.Status, 0) << run.Err;
	}
	SModelFile text, binary;
	SReadMessage error;
	ASSERT_TRUE(readModelFile((Out / "cube.gmc").string(), text, error)) << error.text();
	ASSERT_TRUE(readModelFile((Out / "cube.gmb").string(), binary, error)) << error.text();
	ASSERT_EQ(text.Geometry.Objects.size(), 1u);
	ASSERT_EQ(binary.Geometry.Objects.size(), 1u);
	const std::vector<SGeometryVertex>& t = text.Geometry.Objects[0].Vertices;
	const std::vector<SGeometryVertex>& b = binary.Geometry.Objects[0].Vertices;
	ASSERT_EQ(t.size(), b.size());
	std::set<std::array<int, 4> > written;
	for (std::size_t i = 0; i < t.size(); ++i)
	{
		EXPECT_TRUE(std::equal(t[i].Color, t[i].Color + 4, b[i].Color)) << "vertex " << i;
		written.insert({ t[i].Color[0], t[i].Color[1], t[i].Color[2], t[i].Color[3] });
	}
	const std::set<std::array<int, 4> > model = objColours(ColourCube);
	ASSERT_EQ(model.size(), 8u);
	EXPECT_TRUE(model.count({ 124, 110, 120, 255 }));
	EXPECT_EQ(written, model);
}

// Merging behind an action file whose records are not the game's makes an
// animation the game cannot step through: the export reads it back and
// fails with the reader's message.
// An action file whose header disagrees with its size once made an export
// that did not read back; it is now refused before merging, and the export
// (checked by reading it back) succeeds without it. Exports that do not read
// back are covered by the check's own tests.
TEST_F(CE2eTest, ActionFileThatWouldNotReadBackIsNotMerged)
{
	std::string action("BANIM");
	for (int word : { 30, 6, 1, 30 })
		for (int i = 0; i < 4; ++i)
			action += static_cast<char>((word >> (8 * i)) & 0xFF);
	action += std::string(29, '\0');
	ASSERT_EQ(action.size(), 50u);
	{
		std::ofstream f(Out / "action.amb", std::ios::binary);
		f << action;
	}
	const SHostRun run = runHost({ "--press", "export", "--coord", "meteor", "--merge-action", Example,
		(Out / "hero.skc").string() });
	EXPECT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Err.find("halvex-max: warning: merge file unusable: " + (Out / "action.amb").string()
		+ ": its header declares 1 frames, which take 719 bytes, but it has 50"), std::string::npos) << run.Err;
	EXPECT_EQ(run.Err.find("does not read back"), std::string::npos) << run.Err;
}

// halvex-inspect on the example character: one line a file, the skeleton's
// root with its Meteor index, exit 0.
TEST_F(CE2eTest, InspectReadsTheExampleCharacter)
{
	const SHostRun run = runHost({ "--press", "export", "--coord", "meteor", Example, (Out / "hero.skc").string() });
	ASSERT_EQ(run.Status, 0) << run.Err;
	const fs::path inspect = fs::path(HALVEX_BINARY_DIR) / "bin" / "halvex-inspect";
	const std::string command = inspect.string() + " --verbose " + (Out / "hero.amb").string() + " "
		+ (Out / "hero.bnc").string() + " " + (Out / "hero.skc").string() + " >" + (Temp.path() / "inspect.txt").string()
		+ " 2>&1";
	const int status = std::system(command.c_str());
	const std::string report = readFile(Temp.path() / "inspect.txt");
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0) << report;
	EXPECT_NE(report.find((Out / "hero.bnc").string() + ": skeleton, 30 bones, 6 dummies\n"), std::string::npos) << report;
	EXPECT_NE(report.find("      [0] b\n"), std::string::npos) << report;
	EXPECT_NE(report.find("  frames 0 to "), std::string::npos) << report;
}

} // namespace
