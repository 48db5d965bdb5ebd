// The settings file's bytes and the stored fields both ways, and the ranges
// a loaded file is held to.
#include <gtest/gtest.h>

#include "settings/SettingsCodec.h"
#include "settings/SettingsLayout.h"
#include "support/SettingsFields.h"
#include "support/TempDir.h"

#include <climits>
#include <string>
#include <vector>

using namespace irr;
using halvex_test::expectSameSettings;
using halvex_test::makeSettings;

namespace
{

std::string file(const std::string& blocks)
{
	return "<?xml version=\"1.0\"?>\r\n<GameConfig>\r\n" + blocks + "</GameConfig>\r\n";
}

// Puts one tab-indented attributes element around the entries. An empty argument gives an empty
// block, which the "empty block" case needs.
std::string block(const std::string& entries)
{
	return "\t<attributes>\r\n" + entries + "\t</attributes>\r\n";
}

std::string entry(const char* type, const char* key, const char* value)
{
	// The tag is the entry's kind ("bool" or "int"), followed by name and value in that order. The
	// value goes in raw, so a case can put text there that is not a number.
	return std::string("\t\t<") + type + " name=\"" + key + "\" value=\"" + value + "\" />\r\n";
}

// Not the defaults, nor anything a reading of nothing gives.
const SSettings Start = makeSettings(false, true, true, 7, 8, 9, 2, 1);

} // namespace

// Checks both the default record and the field table. The keys must come in the file's order, and
// the first three entries must be bools reached through Flag with no Number, the last five the
// reverse.
TEST(SettingsCodec, DefaultsAreTheWindowsFirstChoices)
{
	// A changed default in SSettings() fails here before it can reach a written file.
	expectSameSettings(SSettings(), makeSettings(true, false, false, 30, 0, 100, EET_ANT, ECT_ZENTHRA));
	const char* const keys[] = { "MergeAction", "UseObjectSpace", "ExportSelected", "FPS", "StartFrame", "EndFrame",
		"ExportType", "CoordType" };
	for (int i = 0; i < SettingFieldCount; ++i)
	{
		EXPECT_STREQ(SettingFields[i].Key, keys[i]);
		EXPECT_EQ(SettingFields[i].Kind == ESK_BOOL, i < 3);
		EXPECT_EQ(SettingFields[i].Flag != nullptr, i < 3);
		EXPECT_EQ(SettingFields[i].Number != nullptr, i >= 3);
	}
}

// Every field, each way and at the ends of its type, comes back as written;
// what is written is a file of the settings' own shape.
TEST(SettingsCodec, EveryFieldSurvivesARoundTrip)
{
	// The numbers sit at INT_MIN and INT_MAX, and modes like 99 or -7 lie outside the lists. The
	// codec must carry all of them unchanged, since holding values to ranges is limitSettings'
	// job.
	const SSettings cases[] = {
		SSettings(),
		makeSettings(false, true, true, -24, -12, -200000, 3, 4),
		makeSettings(true, false, true, 0, 200000, 0, 0, 0),
		makeSettings(false, false, false, INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX),
		makeSettings(true, true, false, INT_MIN, 1, -1, 99, -7),
	};
	for (const SSettings& c : cases)
	{
		const std::string bytes = formatSettings(c);
		SCOPED_TRACE(bytes);
		std::string reason;
		// The written bytes must pass the same layout check a loaded file goes through; reason
		// says why not and is printed on failure.
		EXPECT_TRUE(io::checkSettingsLayout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), reason))
			<< reason;
		// Start differs from every case, so a match shows the values came from the bytes and not
		// from the record passed in.
		expectSameSettings(readSettings(bytes, Start), c);
	}
}

// The bytes the exporter has always saved, to the byte.
TEST(SettingsCodec, WritesTheGoldenLayout)
{
	// HALVEX_SOURCE_DIR is joined to the path as a string literal. An empty read means the golden
	// file is missing, and the ASSERT stops before comparing against nothing.
	const std::string golden = halvex_test::readFile(HALVEX_SOURCE_DIR "/tests/ui/golden/HalvexExporter.xml");
	ASSERT_FALSE(golden.empty());
	EXPECT_EQ(formatSettings(makeSettings(true, false, false, 30, 0, 100, 1, 4)), golden);
}

TEST(SettingsCodec, WithoutABlockTheStartStays)
{
	// None of these holds a complete "<attributes>" opening tag. A comment that mentions
	// attributes, key=value text and a tag without its ">" all count as no block.
	const std::string cases[] = {
		"",
		file(""),
		file("\t<!-- attributes -->\r\n"),
		"MergeAction=false\nFPS=12\n",
		"<attributes",
	};
	for (const std::string& c : cases)
	{
		SCOPED_TRACE(c);
		expectSameSettings(readSettings(c, Start), Start);
		// Called without a start, readSettings starts from SSettings(), so the same input yields
		// the defaults.
		expectSameSettings(readSettings(c), SSettings());
	}
}

TEST(SettingsCodec, EachBlockSetsAllEight)
{
	struct SCase
	{
		const char* Name;
		std::string Bytes;
		SSettings Expected;
	};
	// Each key appears once with a value unlike Start's, so "all eight" proves every key lands in
	// its own field.
	const std::string full = entry("bool", "MergeAction", "true") + entry("bool", "UseObjectSpace", "true")
		+ entry("bool", "ExportSelected", "true") + entry("int", "FPS", "25") + entry("int", "StartFrame", "-3")
		+ entry("int", "EndFrame", "70") + entry("int", "ExportType", "2") + entry("int", "CoordType", "1");
	// A found block resets every field, so the second block in "last block wins" clears all but
	// FPS. Within one block the first entry of a name counts (12, not 99). The tag decides how a
	// value is parsed, and the result is then converted to the field: bool "true" gives FPS 1, int
	// -5 gives MergeAction true, int 0 gives false. Blanks around "=" are allowed, text inside
	// comments is skipped, and "filename=" is not taken for "name=".
	const SCase cases[] = {
		{ "all eight", file(block(full)), makeSettings(true, true, true, 25, -3, 70, 2, 1) },
		// A missing key gives false or 0: neither the start nor the default.
		{ "one key", file(block(entry("int", "EndFrame", "5"))), makeSettings(false, false, false, 0, 0, 5, 0, 0) },
		{ "empty block", file(block("")), makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "last block wins", file(block(full) + block(entry("int", "FPS", "12"))),
			makeSettings(false, false, false, 12, 0, 0, 0, 0) },
		{ "first entry of a name", file(block(entry("int", "FPS", "12") + entry("int", "FPS", "99"))),
			makeSettings(false, false, false, 12, 0, 0, 0, 0) },
		// Kinds crossed: a bool under a number's name, an int under a flag's.
		{ "kinds crossed", file(block(entry("bool", "FPS", "true") + entry("bool", "EndFrame", "false")
			+ entry("int", "MergeAction", "-5") + entry("int", "UseObjectSpace", "0"))),
			makeSettings(true, false, false, 1, 0, 0, 0, 0) },
		{ "keys are case-sensitive", file(block(entry("int", "fps", "12") + entry("bool", "mergeaction", "true"))),
			makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "only \"true\" is true", file(block(entry("bool", "MergeAction", "TRUE") + entry("bool", "ExportSelected", "1"))),
			makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "blanks around =", file(block("\t\t<int name = \"FPS\"\tvalue= \"4\"/>\r\n")),
			makeSettings(false, false, false, 4, 0, 0, 0, 0) },
		{ "comments among the entries", file(block("\t\t<!-- name=\"FPS\" value=\"1\" -->\r\n" + entry("int", "FPS", "2"))),
			makeSettings(false, false, false, 2, 0, 0, 0, 0) },
		{ "other attributes named alike", file(block("\t\t<int filename=\"FPS\" name=\"EndFrame\" value=\"3\" />\r\n")),
			makeSettings(false, false, false, 0, 0, 3, 0, 0) },
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		// Every case starts from Start, so any field the block left at Start's value would fail.
		expectSameSettings(readSettings(c.Bytes, Start), c.Expected);
	}
}

// Leading blanks, one sign, then decimal digits are read; "0x10" and "1e3" stop at the first
// non-digit. Wraparound example: 9999999999 is 2 times 4294967296 plus 1410065407, so the low 32
// bits give 1410065407. Likewise 99999999999 leaves 1215752191, so its negative gives -1215752191.
TEST(SettingsCodec, NumbersAreReadAsTheEngineReadsThem)
{
	const struct
	{
		const char* Text;
		s32 Expected;
	} cases[] = {
		{ "0", 0 }, { "+5", 5 }, { "-0", 0 }, { "007", 7 }, { "-200000", -200000 }, { " \t4", 4 },
		{ "2147483647", INT_MAX }, { "-2147483648", INT_MIN },
		// Beyond s32 the low 32 bits stay.
		{ "2147483648", INT_MIN }, { "-2147483649", INT_MAX }, { "4294967295", -1 }, { "4294967296", 0 },
		{ "9999999999", 1410065407 }, { "-99999999999", -1215752191 },
		// Up to the first other character; nothing to read gives 0.
		{ "12fps", 12 }, { "-3.9", -3 }, { "1e3", 1 }, { "0x10", 0 }, { "", 0 }, { "-", 0 }, { "ten", 0 },
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.Text);
		// Only StartFrame is compared; the one-argument read starts from the defaults.
		EXPECT_EQ(readSettings(file(block(entry("int", "StartFrame", c.Text)))).StartFrame, c.Expected);
	}
}

// Bytes of no settings' shape are still read without a fault, as far as
// their blocks go.
TEST(SettingsCodec, MalformedBytesAreReadAsFarAsTheyGo)
{
	struct SCase
	{
		const char* Name;
		std::string Bytes;
		SSettings Expected;
	};
	// An entry counts without its block's closing tag, but not without its own ">". An unclosed
	// quote, a missing value or a missing name drops just that entry, while the block still resets
	// the fields. A stray closing tag before the opening one is ignored. A zero byte ends the
	// number at 3. The hundred "<" cases yield zeros rather than Start, because the last "<" and
	// "attributes>" still make one empty block.
	const SCase cases[] = {
		{ "unterminated block", "<attributes><int name=\"FPS\" value=\"6\" />", makeSettings(false, false, false, 6, 0, 0, 0, 0) },
		{ "unterminated tag", "<attributes><int name=\"FPS\" value=\"6\" /", makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "unterminated name", "<attributes><int name=\"FPS value=6 /></attributes>",
			makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "no value", "<attributes><int name=\"FPS\" /><bool name=\"MergeAction\"/></attributes>",
			makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "no name", "<attributes><int value=\"5\" /></attributes>", makeSettings(false, false, false, 0, 0, 0, 0, 0) },
		{ "closing tag first", "</attributes><attributes><int name=\"EndFrame\" value=\"1\" />",
			makeSettings(false, false, false, 0, 0, 1, 0, 0) },
		{ "zero byte inside", "<attributes><int name=\"FPS\" value=\"3" + std::string(1, '\0') + "\" /></attributes>",
			makeSettings(false, false, false, 3, 0, 0, 0, 0) },
		{ "nothing but a tag start", std::string(100, '<') + "attributes>", makeSettings(false, false, false, 0, 0, 0, 0, 0) },
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		expectSameSettings(readSettings(c.Bytes, Start), c.Expected);
	}
}

// With Modes set, ExportType outside 0 to 3 becomes 0 and CoordType outside 0 to 4 becomes 3. The
// frames are clamped to -200000 to 200000 in every case, and FPS is never limited (INT_MAX and -5
// stay). Messages come in the order ExportType, CoordType, StartFrame, EndFrame.
TEST(SettingsCodec, LoadedValuesAreHeldToTheirRanges)
{
	struct SCase
	{
		SSettings Loaded;
		bool Modes;
		SSettings Expected;
		std::vector<std::string> Problems;
	};
	const SCase cases[] = {
		{ makeSettings(true, true, true, -5, -200000, 200000, 3, 4), true, makeSettings(true, true, true, -5, -200000, 200000, 3, 4), {} },
		{ makeSettings(false, false, false, 0, 0, 0, 0, 0), true, makeSettings(false, false, false, 0, 0, 0, 0, 0), {} },
		{ makeSettings(false, false, false, 0, 0, 0, 4, -1), true, makeSettings(false, false, false, 0, 0, 0, 0, 3),
			{ "setting ExportType 4 is not one of the formats 0 to 3; using 0",
				"setting CoordType -1 is not one of the coordinate systems 0 to 4; using 3" } },
		{ makeSettings(false, false, false, 0, 200001, INT_MIN, -1, 5), true, makeSettings(false, false, false, 0, 200000, -200000, 0, 3),
			{ "setting ExportType -1 is not one of the formats 0 to 3; using 0",
				"setting CoordType 5 is not one of the coordinate systems 0 to 4; using 3",
				"setting StartFrame 200001 lies beyond frame 200000; using 200000",
				"setting EndFrame -2147483648 lies beyond frame -200000; using -200000" } },
		// Without the modes only the frames are limited.
		{ makeSettings(false, false, false, INT_MAX, -200001, 7, 9, 9), false, makeSettings(false, false, false, INT_MAX, -200000, 7, 9, 9),
			{ "setting StartFrame -200001 lies beyond frame -200000; using -200000" } },
	};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
	{
		SCOPED_TRACE(i);
		SSettings s = cases[i].Loaded;
		// The seeded "earlier" entry proves that limitSettings appends to the list and does not
		// clear it.
		std::vector<std::string> problems = { "earlier" };
		limitSettings(s, cases[i].Modes, problems);
		expectSameSettings(s, cases[i].Expected);
		std::vector<std::string> expected = { "earlier" };
		expected.insert(expected.end(), cases[i].Problems.begin(), cases[i].Problems.end());
		EXPECT_EQ(problems, expected);
	}
}

TEST(SettingsCodec, AnUnusableFileIsToldInOneLine)
{
	// The first part ends with "; the defaults are used,"; the second part says either where the
	// file was kept or why it could not be moved aside.
	EXPECT_EQ(unusableSettingsProblem("/max/plugins/HalvexExporter.xml", "holds a zero byte")
			+ settingsKeptAside("/max/plugins/HalvexExporter.xml.bad"),
		"settings file /max/plugins/HalvexExporter.xml unusable: holds a zero byte; the defaults are used,"
		" the file is kept as /max/plugins/HalvexExporter.xml.bad");
	EXPECT_EQ(unusableSettingsProblem("a.xml", "larger than 64 KB") + settingsNotKeptAside("Permission denied"),
		"settings file a.xml unusable: larger than 64 KB; the defaults are used,"
		" and it cannot be kept aside: Permission denied");
}
