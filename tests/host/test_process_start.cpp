// How an export run prepares its process: huge pages for the allocator,
// and the software OpenGL driver loaded ahead of the window.
#include "display/GLPreload.h"
#include "host/ProcessStart.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <string>

namespace
{

struct STunablesCase
{
	const char* Name;
	const char* Given;   // GLIBC_TUNABLES, null when unset
	const char* Kernel;  // /sys/kernel/mm/transparent_hugepage/enabled
	const char* Wanted;  // empty: run as started
};

class CTunablesTest : public ::testing::TestWithParam<STunablesCase>
{
};

TEST_P(CTunablesTest, AsksForHugePagesOnlyWhereThatChangesSomething)
{
	EXPECT_EQ(halvex::hugePageTunables(GetParam().Given, GetParam().Kernel), GetParam().Wanted);
}

INSTANTIATE_TEST_SUITE_P(Modes, CTunablesTest, ::testing::Values(
	STunablesCase{"OnRequestUnset", nullptr, "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
	STunablesCase{"OnRequestOthersKept", "glibc.malloc.arena_max=2", "always [madvise] never\n",
		"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
	STunablesCase{"OnRequestEmpty", "", "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
	// The caller's own choice stands, whichever it is.
	STunablesCase{"CallerChoseOff", "glibc.malloc.hugetlb=0", "always [madvise] never\n", ""},
	STunablesCase{"CallerChoseOn", "glibc.malloc.hugetlb=1", "always [madvise] never\n", ""},
	// Always: every large mapping gets them anyway; never: none can.
	STunablesCase{"Always", nullptr, "[always] madvise never\n", ""},
	STunablesCase{"Never", nullptr, "always madvise [never]\n", ""},
	STunablesCase{"NoHugePages", nullptr, "", ""}),
	[](const ::testing::TestParamInfo<STunablesCase>& info) { return std::string(info.param.Name); });

// Where Mesa's software driver is installed, the preload leaves it loaded
// (the window's driver then finds it there).
TEST(GLPreload, LeavesTheSoftwareDriverLoaded)
{
	void* vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NOLOAD);
	if (vendor)
		dlclose(vendor);
	{
		halvex::CGLPreload preload;
		preload.start();
	}
	vendor = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NOLOAD);
	if (!vendor)
		GTEST_SKIP() << "Mesa's GLX library is not installed";
	struct link_map* map = nullptr;
	ASSERT_EQ(dlinfo(vendor, RTLD_DI_LINKMAP, &map), 0);
	const std::string path = map->l_name;
	const std::string driver = path.substr(0, path.rfind('/')) + "/dri/swrast_dri.so";
	void* loaded = dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD);
	EXPECT_NE(loaded, nullptr) << driver;
	if (loaded)
		dlclose(loaded);
	dlclose(vendor);
}

// What decides the huge-page restart: a glTF file counts with the buffers
// and images it names beside it; embedded data and other files count as
// they are.
TEST(SceneBytes, CountsAGltfFilesBuffers)
{
	halvex_test::TempDir dir;
	const std::string json = "{\"buffers\": [{\"uri\": \"mesh.bin\", \"byteLength\": 1000},"
		" {\"uri\" : \"data:application/octet-stream;base64,AAAA\"}],"
		" \"images\": [{\"uri\":\"tex/skin.png\"}, {\"uri\": \"gone.png\"}]}";
	halvex_test::writeFile(dir.path() / "scene.gltf", json);
	halvex_test::writeFile(dir.path() / "mesh.bin", std::string(1000, 'x'));
	std::filesystem::create_directories(dir.path() / "tex");
	halvex_test::writeFile(dir.path() / "tex" / "skin.png", std::string(24, 'p'));
	halvex_test::writeFile(dir.path() / "scene.obj", std::string(300, 'v'));
	EXPECT_EQ(halvex::sceneBytes((dir.path() / "scene.gltf").string()), json.size() + 1000 + 24);
	EXPECT_EQ(halvex::sceneBytes((dir.path() / "scene.obj").string()), 300u);
	EXPECT_EQ(halvex::sceneBytes((dir.path() / "missing.gltf").string()), 0u);
}

} // namespace
