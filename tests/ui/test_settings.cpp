/*
 * Tests how the exporter keeps its eight settings in an XML file: saving and loading through
 * COstrel, limiting out-of-range values with a reported problem, setting malformed files aside,
 * the byte-level layout check, and a codec held against the engine's own XML reading and writing.
 * SettingsTest builds a null device the size of the options window and points the exporter's
 * settings path into a temporary folder. Extra exporters made in a test share that device and
 * clear their Device pointer before the fixture drops it. ExportSettingsTest adds a substitute
 * host and scene so that the export driver can save the settings it reads from the window.
 */
#include <gtest/gtest.h>

#include <string>

#include "SubstituteScene.h"
#include "core/COstrel.h"
#include "io/OutputSink.h"
#include "io/TextUtil.h"
#include "model/Identity.h"
#include "settings/SettingsCodec.h"
#include "settings/SettingsLayout.h"
#include "ui/CXMLWriterUTF8.h"
#include "ui/OptionsWindowLayout.h"
#include "ui/SettingsReader.h"
#include "ui/UiTestSupport.h"
#include "support/SettingsFields.h"

#include <climits>
#include <functional>
#include <sys/stat.h>

using namespace irr;
using namespace halvex_test;

namespace
{

// An exporter over a null device whose settings file lives in a temporary
// folder.
struct SettingsTest : testing::Test
{
	// loadSettings and saveSettings fail without a device (see
	// NothingHappensWithoutADeviceOrAWritableFile), so each test starts with one.
	void SetUp() override
	{
		Device = createDevice(video::EDT_NULL, core::dimension2d<u32>(OptionsWindowWidth, OptionsWindowHeight));
		ASSERT_NE(Device, nullptr);
		// Path and Params.SettingsPath name the same file, so tests write and read it directly
		// while the exporter uses the wide form.
		Path = Dir.path() / "HalvexExporter.xml";
		Exporter.Device = Device;
		Exporter.Params.SettingsPath = halvex_test::wide(Path);
	}
	void TearDown() override
	{
		Exporter.Device = nullptr;
		// Device is null if createDevice failed and the ASSERT in SetUp stopped early.
		if (Device)
			Device->drop();
	}

	// A settings file with the given attribute lines.
	static std::string file(const std::string& body)
	{
		// For example, file("") gives a GameConfig element that holds no attribute blocks; every
		// line ends in CRLF.
		return "<?xml version=\"1.0\"?>\r\n<GameConfig>\r\n" + body + "</GameConfig>\r\n";
	}

	halvex_test::TempDir Dir;
	std::filesystem::path Path;
	IrrlichtDevice* Device = nullptr;
	COstrel Exporter;
};

// A template, so that both an exporter and a bare SSettings, as returned by readSettings, can be
// checked against expected values.
template <class T>
void expectSettings(const T& o, const SSettings& s)
{
	expectSameSettings(o, s);
}

// Values in key order MergeAction, UseObjectSpace, ExportSelected, FPS, StartFrame, EndFrame,
// ExportType, CoordType; an exporter holds these when nothing could be loaded.
const SSettings Defaults = { true, false, false, 30, 0, 100, 0, 3 };

} // namespace

// The layout of a Meteor skin export in Meteor coordinates, byte for byte.
TEST_F(SettingsTest, SaveWritesTheGoldenLayout)
{
	// ExportType 1 and CoordType 4 differ from the defaults, so the golden file pins where each of
	// these values lands.
	Exporter.takeSettings({ true, false, false, 30, 0, 100, 1, 4 });
	ASSERT_TRUE(Exporter.saveSettings());
	halvex_test::expectGolden(Path, "HalvexExporter.xml");
}

TEST_F(SettingsTest, SaveThenLoadRestoresEveryField)
{
	// Both ends of each limit survive the round trip: frames at -200000 and 200000, ExportType 3,
	// CoordType 4, and FPS -24, which loading leaves unchanged.
	const SSettings cases[] = {
		{ false, true, true, -24, -12, -200000, 3, 4 },
		{ true, false, false, 0, 200000, 0, 0, 0 },
	};
	for (const SSettings& c : cases)
	{
		Exporter.takeSettings(c);
		ASSERT_TRUE(Exporter.saveSettings());

		// A fresh exporter, so each field checked must have come from the file and not from the
		// exporter that saved it.
		COstrel loaded;
		loaded.Device = Device;
		loaded.Params.SettingsPath = Exporter.Params.SettingsPath;
		EXPECT_TRUE(loaded.loadSettings());
		expectSettings(loaded, c);
		loaded.Device = nullptr;
	}
}

TEST_F(SettingsTest, MissingKeysLoadAsFalseOrZero)
{
	writeFile(Path, file("\t<attributes>\r\n"
		"\t\t<bool name=\"UseObjectSpace\" value=\"true\" />\r\n"
		"\t\t<int name=\"StartFrame\" value=\"-7\" />\r\n"
		"\t</attributes>\r\n"));
	EXPECT_TRUE(Exporter.loadSettings());
	// Missing keys give false or 0, not the defaults: MergeAction comes back false and FPS 0,
	// although Defaults holds true and 30; CoordType 0 is in range, so no problem is reported.
	expectSettings(Exporter, { false, true, false, 0, -7, 0, 0, 0 });
}

TEST_F(SettingsTest, BlocksApplyInOrderAndOnlyTheResultIsLimited)
{
	writeFile(Path, file("\t<attributes>\r\n"
		"\t\t<int name=\"FPS\" value=\"60\" />\r\n"
		"\t\t<int name=\"CoordType\" value=\"2\" />\r\n"
		"\t</attributes>\r\n"
		"\t<attributes>\r\n"
		"\t\t<bool name=\"MergeAction\" value=\"true\" />\r\n"
		"\t\t<int name=\"FPS\" value=\"25\" />\r\n"
		"\t\t<int name=\"CoordType\" value=\"9\" />\r\n"
		"\t\t<int name=\"ExportType\" value=\"-4\" />\r\n"
		"\t</attributes>\r\n"));
	EXPECT_TRUE(Exporter.loadSettings());
	// The second block replaces all eight fields, missing keys included;
	// values outside the window's lists then fall back to the defaults.
	expectSettings(Exporter, { true, false, false, 25, 0, 0, 0, 3 });
	// Only the final values are checked, so the first block's CoordType 2 raises nothing, and the
	// ExportType problem is listed before the CoordType one.
	ASSERT_EQ(Exporter.SettingsProblems.size(), 2u);
	EXPECT_STREQ(Exporter.SettingsProblems[0].c_str(), "setting ExportType -4 is not one of the formats 0 to 3; using 0");
	EXPECT_STREQ(Exporter.SettingsProblems[1].c_str(),
		"setting CoordType 9 is not one of the coordinate systems 0 to 4; using 3");
}

TEST_F(SettingsTest, ValuesOutOfRangeAreLimitedWithAReason)
{
	// One single-key file per case. The ranges shown are ExportType 0 to 3 falling back to 0,
	// CoordType 0 to 4 falling back to 3, and both frames clamped to -200000..200000, with the
	// ends themselves accepted silently.
	struct SLimitCase
	{
		const char* Line;       // the one entry of the block
		// Pointer to the member the case checks, read on each fresh exporter as o.*c.Field.
		s32 COstrel::*Field;
		s32 Expected;
		const char* Problem;    // null: none
	};
	const SLimitCase cases[] = {
		{ "<int name=\"ExportType\" value=\"7\" />", &COstrel::ExportType, 0,
			"setting ExportType 7 is not one of the formats 0 to 3; using 0" },
		{ "<int name=\"ExportType\" value=\"-1\" />", &COstrel::ExportType, 0,
			"setting ExportType -1 is not one of the formats 0 to 3; using 0" },
		{ "<int name=\"ExportType\" value=\"3\" />", &COstrel::ExportType, 3, nullptr },
		{ "<int name=\"CoordType\" value=\"99\" />", &COstrel::CoordType, 3,
			"setting CoordType 99 is not one of the coordinate systems 0 to 4; using 3" },
		{ "<int name=\"CoordType\" value=\"0\" />", &COstrel::CoordType, 0, nullptr },
		{ "<int name=\"StartFrame\" value=\"2147483647\" />", &COstrel::StartFrame, 200000,
			"setting StartFrame 2147483647 lies beyond frame 200000; using 200000" },
		{ "<int name=\"StartFrame\" value=\"-200000\" />", &COstrel::StartFrame, -200000, nullptr },
		{ "<int name=\"EndFrame\" value=\"-2147483648\" />", &COstrel::EndFrame, -200000,
			"setting EndFrame -2147483648 lies beyond frame -200000; using -200000" },
		{ "<int name=\"EndFrame\" value=\"200001\" />", &COstrel::EndFrame, 200000,
			"setting EndFrame 200001 lies beyond frame 200000; using 200000" },
	};
	for (const SLimitCase& c : cases)
	{
		SCOPED_TRACE(c.Line);
		// The other keys of the block are in range: CoordType 0 and
		// ExportType 0 when missing.
		writeFile(Path, file(std::string("\t<attributes>\r\n\t\t") + c.Line + "\r\n\t</attributes>\r\n"));
		COstrel o;
		o.Device = Device;
		o.Params.SettingsPath = Exporter.Params.SettingsPath;
		// Each problem must also reach the host as one warning that carries the same text.
		maxsub::Host host;
		o.Params.MaxIface = &host;
		EXPECT_TRUE(o.loadSettings());
		EXPECT_EQ(o.*c.Field, c.Expected);
		if (c.Problem)
		{
			ASSERT_EQ(o.SettingsProblems.size(), 1u);
			EXPECT_STREQ(o.SettingsProblems[0].c_str(), c.Problem);
			ASSERT_EQ(host.problems().size(), 1u);
			EXPECT_EQ(host.problems()[0].Severity, PROBLEM_WARNING);
			EXPECT_EQ(host.problems()[0].Text, c.Problem);
		}
		else
			EXPECT_EQ(o.SettingsProblems.size(), 0u);
		o.Device = nullptr;
	}
}

TEST_F(SettingsTest, MissingOrEmptyFilesLeaveTheDefaultsSilently)
{
	// A null entry means no file at all and "" means an empty one; neither counts as malformed, so
	// no .bad copy appears and no problem is recorded.
	for (const char* content : { static_cast<const char*>(nullptr), "" })
	{
		std::filesystem::remove(Path);
		if (content)
			writeFile(Path, content);
		COstrel o;
		o.Device = Device;
		o.Params.SettingsPath = Exporter.Params.SettingsPath;
		EXPECT_FALSE(o.loadSettings());
		expectSettings(o, Defaults);
		EXPECT_EQ(o.SettingsProblems.size(), 0u);
		EXPECT_FALSE(std::filesystem::exists(Dir.path() / "HalvexExporter.xml.bad"));
		o.Device = nullptr;
	}
}

// A file that is not of the settings' shape never reaches the engine's XML
// reader (which reads past its buffer on such text): it is reported, kept
// aside byte for byte as HalvexExporter.xml.bad, and the defaults are used.
TEST_F(SettingsTest, MalformedFilesAreKeptAsideAndReported)
{
	const std::string golden = readFile(std::filesystem::path(HALVEX_SOURCE_DIR) / "tests/ui/golden/HalvexExporter.xml");
	// Adding the 6 bytes of "<bool " cuts the golden text just after the first bool tag's name and
	// space; this case's reason omits the offset, which depends on the golden file.
	const size_t cutAfterBool = golden.find("<bool ") + 6;
	struct SCase
	{
		const char* Name;
		std::string Content;
		const char* Reason;
	};
	// The offsets follow the text: "<!-- " is 5 bytes, so the first bracket inside the comment is
	// at byte 5; "<?xml" ends at byte 5; "<GameConfig>" is 12 bytes, which puts <other at byte 12;
	// the 70000-character comment exceeds 65536 bytes.
	const SCase cases[] = {
		{ "comment of angle brackets", "<!-- " + std::string(4096, '<'), "angle bracket inside a comment (at byte 5)" },
		{ "declaration only", "<?xml", "unterminated XML declaration (at byte 5)" },
		{ "open tag", "<a ", "no <GameConfig> element (at byte 0)" },
		{ "cut after <bool", golden.substr(0, cutAfterBool), "malformed entry name (at byte " },
		{ "not XML", "MergeAction=false\nFPS=12\n", "no <GameConfig> element (at byte 0)" },
		{ "other element", "<GameConfig><other FPS=\"1\" /></GameConfig>",
			"<GameConfig> holds something other than attribute blocks (at byte 12)" },
		{ "zero byte", file("\t<attributes>\r\n\t</attributes>\r\n") + std::string(1, '\0'), "holds a zero byte" },
		{ "word as number", file("\t<attributes>\r\n\t\t<int name=\"FPS\" value=\"ten\" />\r\n\t</attributes>\r\n"),
			"an int entry is not a whole number" },
		{ "larger than 64 KB", file("<!--" + std::string(70000, 'x') + "-->"), "larger than 64 KB" },
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.Name);
		// Removed so that each case checks a copy of its own content rather than the previous
		// case's.
		std::filesystem::remove(Dir.path() / "HalvexExporter.xml.bad");
		writeFile(Path, c.Content);
		COstrel o;
		o.Device = Device;
		o.Params.SettingsPath = Exporter.Params.SettingsPath;
		EXPECT_FALSE(o.loadSettings());
		expectSettings(o, Defaults);
		// The settings file is moved aside, not copied: the original path is gone and the .bad
		// file holds its exact bytes.
		EXPECT_FALSE(std::filesystem::exists(Path));
		EXPECT_EQ(readFile(Dir.path() / "HalvexExporter.xml.bad"), c.Content);
		ASSERT_EQ(o.SettingsProblems.size(), 1u);
		const std::string problem = o.SettingsProblems[0].c_str();
		// rfind with position 0 returns 0 only when the problem text begins with this prefix.
		EXPECT_EQ(problem.rfind("settings file " + Path.string() + " unusable: ", 0), 0u) << problem;
		EXPECT_NE(problem.find(c.Reason), std::string::npos) << problem;
		EXPECT_NE(problem.find("the file is kept as " + Path.string() + ".bad"), std::string::npos) << problem;
		// The next save writes a new file and leaves the kept one alone.
		ASSERT_TRUE(o.saveSettings());
		EXPECT_EQ(readFile(Dir.path() / "HalvexExporter.xml.bad"), c.Content);
		o.Device = nullptr;
	}
}

TEST_F(SettingsTest, NoFileInPlaceOfTheSettingsIsRead)
{
	// A folder reports an enormous size; a FIFO without a writer would block.
	const std::function<void()> makers[] = {
		[this] { std::filesystem::create_directory(Path); },
		[this] { ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0); },
	};
	// reasons[i] is the text expected for makers[i]; both the folder and the FIFO are refused
	// without their content being read.
	const char* const reasons[] = { "a folder, not a file", "not a regular file" };
	for (int i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(reasons[i]);
		std::filesystem::remove(Path);
		makers[i]();
		COstrel o;
		o.Device = Device;
		o.Params.SettingsPath = Exporter.Params.SettingsPath;
		EXPECT_FALSE(o.loadSettings());
		expectSettings(o, Defaults);
		ASSERT_EQ(o.SettingsProblems.size(), 1u);
		EXPECT_NE(std::string(o.SettingsProblems[0].c_str()).find(reasons[i]), std::string::npos);
		o.Device = nullptr;
	}
}

TEST(SettingsLayout, EveryCutOfTheSavedFileIsRefused)
{
	const std::string golden = readFile(std::filesystem::path(HALVEX_SOURCE_DIR) / "tests/ui/golden/HalvexExporter.xml");
	const auto* bytes = reinterpret_cast<const unsigned char*>(golden.data());
	// Only the closing line end may go missing.
	const size_t shortest = golden.size() - 2;
	// Every length from 0 to the whole file is tried. With a 500-byte golden file, lengths 498 to
	// 500 pass and 0 to 497 are refused, so a file ending in a lone CR still counts as whole.
	for (size_t n = 0; n <= golden.size(); ++n)
	{
		std::string reason;
		EXPECT_EQ(io::checkSettingsLayout(bytes, n, reason), n >= shortest) << n << ": " << reason;
	}
}

TEST_F(SettingsTest, NothingHappensWithoutADeviceOrAWritableFile)
{
	writeFile(Path, file("\t<attributes>\r\n\t\t<int name=\"FPS\" value=\"5\" />\r\n\t</attributes>\r\n"));
	const std::string before = readFile(Path);
	// With the device cleared, load and save both return false, the fields stay at the defaults
	// and the file keeps its bytes.
	Exporter.Device = nullptr;
	EXPECT_FALSE(Exporter.loadSettings());
	EXPECT_FALSE(Exporter.saveSettings());
	expectSettings(Exporter, Defaults);
	EXPECT_EQ(readFile(Path), before);

	Exporter.Device = Device;
	// The parent folders do not exist and saveSettings does not create them, so it fails.
	Exporter.Params.SettingsPath = halvex_test::wide(Dir.path() / "no" / "such" / "dir.xml");
	EXPECT_FALSE(Exporter.saveSettings());
}

TEST_F(SettingsTest, AttributeSetsCarryTheEightKeysInOrder)
{
	Exporter.takeSettings({ false, true, true, 12, -1, 7, 2, 1 });
	io::IAttributes* attrs = Device->getFileSystem()->createEmptyAttributes();
	Exporter.writeSettingsAttributes(attrs);
	const char* const keys[] = { "MergeAction", "UseObjectSpace", "ExportSelected", "FPS",
		"StartFrame", "EndFrame", "ExportType", "CoordType" };
	// Exactly eight attributes: indices 0 to 2 must be bools and indices 3 to 7 ints.
	ASSERT_EQ(attrs->getAttributeCount(), 8u);
	for (u32 i = 0; i < 8; ++i)
	{
		EXPECT_STREQ(attrs->getAttributeName(static_cast<s32>(i)), keys[i]);
		EXPECT_EQ(attrs->getAttributeType(static_cast<s32>(i)), i < 3 ? io::EAT_BOOL : io::EAT_INT);
	}

	COstrel o;
	// o has no device; reading an attribute set alone restores all eight fields.
	o.readSettingsAttributes(attrs);
	expectSettings(o, { false, true, true, 12, -1, 7, 2, 1 });
	attrs->drop();

	o.readSettingsAttributes(nullptr);   // harmless
	Exporter.writeSettingsAttributes(nullptr);
}

// ---- the settings codec against the engine's own XML reading and writing -----

namespace
{

// A settings file read as the exporter read it before the codec: the
// engine's XML reader walks the blocks and the exporter takes each
// attribute set.
SSettings engineReading(IrrlichtDevice* device, const std::string& bytes)
{
	COstrel o;
	// readSettingsBlocks hands each attribute set it reads to the lambda, so a later block
	// overwrites fields set by an earlier one.
	io::readSettingsBlocks(device->getFileSystem(), reinterpret_cast<const u8*>(bytes.data()), bytes.size(), "engine.xml",
		[&o](io::IAttributes* attrs) { o.readSettingsAttributes(attrs); });
	return o.storedSettings();
}

// The fields written as the exporter wrote them before the codec: the
// engine's attribute set through the UTF-8 XML writer.
std::string engineWriting(IrrlichtDevice* device, const SSettings& s)
{
	COstrel o;
	o.takeSettings(s);
	io::COutputBuffer rendered;
	// The engine's writer fills an in-memory buffer, so the bytes can be compared with
	// formatSettings directly.
	io::IWriteFile* file = new io::CBufferWriteFile(rendered, "engine.xml");
	io::CXMLWriterUTF8* writer = new io::CXMLWriterUTF8(file);
	// Every comment, line break and tag is emitted in the file's layout order, because
	// CodecWritesAsTheEngineDid compares the result byte for byte.
	writer->writeComment((core::stringw(L"Game Config File, Date: 2010-09-10, Author: ") + widenBytes(HalvexAuthor)).c_str());
	writer->writeComment(L"此文件可手动修改，但请慎重。");
	writer->writeLineBreak();
	writer->writeXMLHeader();
	writer->writeElement(L"GameConfig", false);
	writer->writeLineBreak();
	io::IAttributes* attrs = device->getFileSystem()->createEmptyAttributes(0);
	o.writeSettingsAttributes(attrs);
	attrs->write(writer, false, 0);
	attrs->drop();
	writer->writeLineBreak();
	writer->writeClosingTag(L"GameConfig");
	writer->writeLineBreak();
	// The writer is released before the file, and the buffer is read only after both drops.
	writer->drop();
	file->drop();
	return std::string(reinterpret_cast<const char*>(rendered.bytes().data()), rendered.size());
}

} // namespace

// On every file the layout check lets through, the codec reads what the
// engine read: blanks and comments anywhere, several blocks, repeated and
// missing keys, kinds crossed, numbers at and beyond the ends of s32.
TEST_F(SettingsTest, CodecReadsCheckedFilesAsTheEngineDid)
{
	// Builds one entry line. gap replaces the single spaces between the tag name and its
	// attributes; the FPS 12 entry below uses a mix of spaces, a tab and a line break.
	auto e = [](const char* type, const char* key, const char* value, const char* gap = " ") {
		return std::string("\t\t<") + type + gap + "name=\"" + key + "\"" + gap + "value=\"" + value + "\" />\r\n";
	};
	// Signs, a leading-zero value, and values around the s32 and u32 limits and well beyond;
	// whatever the engine made of each, the codec must agree.
	const std::string numbers[] = { "0", "+17", "-0", "007", "2147483647", "2147483648", "-2147483648", "-2147483649",
		"4294967295", "4294967296", "4294967297", "3000000000", "-3000000000", "9999999999", "-9999999999",
		"42949672950", "99999999999", "-99999999999" };
	// Hand-made files: no blocks; a byte-order mark and a comment before the declaration; two
	// blocks with a repeated FPS, kinds crossed between bool and int keys, and odd spacing; an
	// unknown key and a key in the wrong case; and the codec's own output for a
	// default-constructed SSettings.
	std::vector<std::string> files = {
		file(""),
		"\xEF\xBB\xBF<!-- x -->\r\n<?xml version=\"1.0\"?><GameConfig><attributes></attributes></GameConfig>",
		file("\t<attributes>\r\n" + e("bool", "MergeAction", "false") + e("int", "FPS", "12", " \t\r\n ")
			+ "<!-- FPS -->\xEF\xBB\xBF" + e("int", "FPS", "13") + e("bool", "CoordType", "true")
			+ e("int", "ExportSelected", "-3") + e("int", "UseObjectSpace", "0") + "\t</attributes>\r\n"
			+ "\t<attributes>\r\n" + e("int", "StartFrame", "5") + e("bool", "EndFrame", "false")
			+ e("int", "ExportType", "2") + "\t</attributes>\r\n"),
		file("\t<attributes>\r\n\t\t<int  name = \"EndFrame\"\tvalue =\"-8\"/>\r\n\t</attributes>\r\n"),
		file("\t<attributes><int name=\"Other\" value=\"1\" /><bool name=\"mergeaction\" value=\"true\" /></attributes>"),
		formatSettings(SSettings()),
	};
	// The 18 numbers under three keys add 54 files; MergeAction checks an int entry given for a
	// bool key.
	for (const std::string& n : numbers)
		for (const char* key : { "FPS", "StartFrame", "MergeAction" })
			files.push_back(file("\t<attributes>\r\n" + e("int", key, n.c_str()) + "\t</attributes>\r\n"));
	for (const std::string& bytes : files)
	{
		SCOPED_TRACE(bytes);
		std::string reason;
		// The codec is held to the engine only on files the layout check accepts, so each file
		// must pass that check first.
		ASSERT_TRUE(io::checkSettingsLayout(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), reason))
			<< reason;
		expectSettings(readSettings(bytes), engineReading(Device, bytes));
	}
}

TEST_F(SettingsTest, CodecWritesAsTheEngineDid)
{
	// Writing does not limit: INT_MAX, INT_MIN, ExportType -1 and CoordType 99 must come out
	// exactly as the engine wrote them.
	const SSettings cases[] = {
		Defaults,
		{ false, true, true, -24, -12, -200000, 3, 4 },
		{ true, true, false, INT_MAX, INT_MIN, 0, -1, 99 },
	};
	for (const SSettings& c : cases)
		EXPECT_EQ(formatSettings(c), engineWriting(Device, c));
}

// ---- the export driver reads the window and saves the settings ---------------

namespace
{

struct ExportSettingsTest : SettingsTest
{
	// Builds on the settings fixture: the host gets a root in the temporary folder, the output and
	// plugins folders exist, and the scene has a 0 to 10 animation range.
	void SetUp() override
	{
		SettingsTest::SetUp();
		Host.setRootDir(Dir.path().wstring());
		Exporter.Params.FileName = halvex_test::wide(Dir.path() / "out" / "model.ant");
		std::filesystem::create_directories(Dir.path() / "out");
		std::filesystem::create_directories(Dir.path() / "plugins");
		Scene.setAnimRange(0, 10);
	}

	maxsub::Host Host;
	maxsub::Scene Scene;
};

// Searches the whole GUI tree, children included, for the element with this id.
gui::IGUIElement* control(IrrlichtDevice* device, s32 id)
{
	return device->getGUIEnvironment()->getRootGUIElement()->getElementFromId(id, true);
}

} // namespace

TEST_F(ExportSettingsTest, ExportOfTheSelectionRecordsExportSelected)
{
	maxsub::ScopedCurrentScene current(Scene, &Host);
	// preparePaths places the settings file in the plugins folder under the host root, so Path is
	// moved there for the reads below.
	Exporter.preparePaths();
	Path = Dir.path() / "plugins" / "HalvexExporter.xml";
	ASSERT_EQ(Exporter.Params.SettingsPath, halvex_test::wide(Path));

	// The window shows "export scene"; the host's command says "selection".
	Exporter.ExportSelected = false;
	Exporter.buildOptionsGUI(Device->getGUIEnvironment());
	control(Device, 3)->setText(L"-3");
	static_cast<gui::IGUIComboBox*>(control(Device, 16))->setSelected(2);
	// Options 1 marks an export of the selection; the saved ExportSelected follows it, not the
	// field set to false above.
	Exporter.Params.Options = 1;

	ASSERT_TRUE(Exporter.exportScene());
	EXPECT_EQ(Exporter.Result, 1);
	// The saved file shows the edited StartFrame and the chosen ExportType, so exportScene reads
	// the window before it saves.
	const std::string saved = readFile(Path);
	EXPECT_NE(saved.find("\t\t<bool name=\"ExportSelected\" value=\"true\" />\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\t\t<int name=\"StartFrame\" value=\"-3\" />\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\t\t<int name=\"ExportType\" value=\"2\" />\r\n"), std::string::npos) << saved;
}

TEST_F(ExportSettingsTest, ExportWithoutALogLeavesTheSettingsFile)
{
	maxsub::ScopedCurrentScene current(Scene, &Host);
	// The output folder does not exist, so the export fails with Result 0 and the settings file is
	// not rewritten.
	Exporter.Params.FileName = halvex_test::wide(Dir.path() / "missing" / "model.ant");
	Exporter.preparePaths();
	Path = Dir.path() / "plugins" / "HalvexExporter.xml";
	writeFile(Path, "hand-made");

	EXPECT_FALSE(Exporter.exportScene());
	EXPECT_EQ(Exporter.Result, 0);
	EXPECT_EQ(readFile(Path), "hand-made");
}

TEST_F(ExportSettingsTest, SkinExportWithoutAnActionFileRecordsMergeActionOff)
{
	maxsub::ScopedCurrentScene current(Scene, &Host);
	Exporter.preparePaths();
	Path = Dir.path() / "plugins" / "HalvexExporter.xml";
	// MergeAction is set to true, yet with ExportType 1 and no action file the saved value is
	// false.
	Exporter.MergeAction = true;
	Exporter.ExportType = 1;
	Exporter.CoordType = 4;

	ASSERT_TRUE(Exporter.exportScene());
	const std::string saved = readFile(Path);
	EXPECT_NE(saved.find("\t\t<bool name=\"MergeAction\" value=\"false\" />\r\n"), std::string::npos) << saved;
	EXPECT_NE(saved.find("\t\t<int name=\"ExportType\" value=\"1\" />\r\n"), std::string::npos) << saved;
}
