// The check every export makes of itself: the written files read back with
// the reader, the export log passed over, files of one base name compared.
#include "host/ExportCheck.h"

#include "reader/SampleFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace halvex_test;

namespace
{

// One export to check: files written into a fresh folder by name and content, and the exact
// message checkExportedFiles must give, where each DIR is replaced by the folder's path.
struct SCheckCase
{
	const char* Name;
	std::vector<std::pair<std::string, std::string> > Files;
	const char* Message;  // empty: the export reads back
};

class CExportCheckTest : public ::testing::TestWithParam<SCheckCase> {};

// Each file is recorded with its full path and byte size, as an export lists it, and the whole set
// is checked in one call.
TEST_P(CExportCheckTest, WrittenFilesReadBack)
{
	TempDir dir;
	halvex::SExportResult result;
	for (const auto& f : GetParam().Files)
	{
		writeFile(dir.path() / f.first, f.second);
		result.Files.push_back({ (dir.path() / f.first).string(), f.second.size() });
	}
	std::string message;
	const bool ok = halvex::checkExportedFiles(result, message);
	// An empty message means the files must read back; otherwise the check must fail with exactly
	// that text.
	if (!*GetParam().Message)
	{
		EXPECT_TRUE(ok) << message;
		return;
	}
	EXPECT_FALSE(ok);
	std::string expected = GetParam().Message;
	for (size_t at = expected.find("DIR"); at != std::string::npos; at = expected.find("DIR", at))
		expected.replace(at, 3, dir.str());
	EXPECT_EQ(message, expected);
}

// Two sets that read back, then a truncated animation, a skin vertex without its Bones piece, and
// a skin referring to a bone the skeleton lacks.
const SCheckCase Cases[] =
{
	{ "CharacterAndLog", { { "hero.amb", animationBytes(2) }, { "hero.bnc", skeletonText(false) },
		{ "hero.skc", replaced(skinText(), "17 0.750000 25", "13 0.750000 0") }, { "hero.log", "not a model\r\n" } }, "" },
	{ "GeometryAndDescription", { { "hero.gmb", binaryGeometryBytes() }, { "hero.des", descriptionText() } }, "" },
	{ "DamagedAnimation", { { "hero.amb", animationBytes(2).substr(0, 300) } }, "the export does not read back: DIR/hero.amb: offset 21: record length other than the header's: "
		"279 bytes of records are no whole number of 698-byte records (30 bones, 6 dummies)" },
	{ "SkinVertexWithoutBones", { { "hero.skc", replaced(skinText(), "Bones 1 0 1.000000 ", "") } },
		"the export does not read back: DIR/hero.skc: line 20: vertex has no 'Bones' piece: the game reads a bone "
		"count after the texture coordinates of every vertex" },
	{ "SkinAgainstSkeleton", { { "hero.skc", replaced(skinText(), "17 0.750000", "12 0.750000") },
		{ "hero.bnc", skeletonText(false) } },
		"the exported files disagree: DIR/hero.skc: vertex 1: bone reference 12 (bau_Neck) is not in the skeleton "
		"DIR/hero.bnc" },
};

// Each case's test name is its Name field.
INSTANTIATE_TEST_SUITE_P(Exports, CExportCheckTest, ::testing::ValuesIn(Cases),
	[](const ::testing::TestParamInfo<SCheckCase>& info) { return std::string(info.param.Name); });

} // namespace
