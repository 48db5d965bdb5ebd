// halvex-max through the options window is quiet: the engine's and the
// graphics driver's lines stay off standard error unless --verbose asks
// for them, and the output ends with the summary line.
#include "host/E2eSupport.h"

using namespace halvex_test;

namespace
{

const std::string Example = HALVEX_SOURCE_DIR "/examples/walker.gltf";

class CQuietTest : public CE2eTest {};

} // namespace

TEST_F(CQuietTest, NoEngineBannerUnlessVerbose)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
	struct SCase
	{
		bool Verbose;
		bool Banner;
	};
	for (const SCase c : {SCase{false, false}, SCase{true, true}})
	{
		SCOPED_TRACE(c.Verbose ? "--verbose" : "default");
		std::vector<std::string> args = {"--press", "export", "--scale", "game", Example, (Out / "hero.skc").string()};
		if (c.Verbose)
			args.insert(args.begin(), "--verbose");
		const SHostRun run = runHost(args);
		ASSERT_EQ(run.Status, 0) << run.Err;
		EXPECT_EQ(run.Err.find("Irrlicht Engine version") != std::string::npos, c.Banner) << run.Err;
		if (!c.Verbose)
		{
			EXPECT_EQ(run.Err, "");
		}
		const std::vector<std::string> out = lines(run.Out);
		ASSERT_GE(out.size(), 5u) << run.Out;
		for (size_t i = 0; i + 1 < out.size(); ++i)
			EXPECT_NE(out[i].find(" bytes)"), std::string::npos) << out[i];
		EXPECT_EQ(out.back().compare(0, 48, "skin, meteor axes, scale 20.826, height 37.97 ga"), 0) << out.back();
	}
}

// An export that fails shows what the engine said, which may tell why.
TEST_F(CQuietTest, AFailedExportShowsTheEngineLines)
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "window tests run under an X server";
	const SHostRun run = runHost({"--press", "close", Example, (Out / "hero.skc").string()});
	EXPECT_EQ(run.Status, 3) << run.Err;
	EXPECT_NE(run.Err.find("Irrlicht Engine version"), std::string::npos) << run.Err;
	EXPECT_EQ(run.Out, "");
}
