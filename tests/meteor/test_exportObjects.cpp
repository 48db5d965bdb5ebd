// Geometry of separate objects: one object per mesh node in .gmc, .gmb and
// .ant, the dummies in the scene description only, the objects' places and
// Custom lines there; the files read back and agree with each other.
#include "MeteorTestSupport.h"

#include "reader/MeteorReader.h"

#include <cmath>

using namespace irr;
using namespace halvex_test;

namespace
{

// Builds an object that owns a contiguous range of the shared vertex and face arrays, given as
// first index plus count; every other field keeps its default, so the object is unplaced and has
// no Custom lines.
SExportModel::SObject part(const char* name, u32 firstVert, u32 verts, u32 firstFace, u32 faces)
{
	SExportModel::SObject o;
	o.Name = name;
	o.FirstVert = firstVert;
	o.VertCount = verts;
	o.FirstFace = firstFace;
	o.FaceCount = faces;
	return o;
}

// A dummy owns no vertices or faces (both ranges start at 0 with count 0); it is only a marked
// position at (0, 0, z) that the scene description lists.
SExportModel::SObject dummy(const char* name, f32 z)
{
	SExportModel::SObject d = part(name, 0, 0, 0, 0);
	d.Placed = true;
	d.Position.set(0.f, 0.f, z);
	return d;
}

// Each test starts from the base fixture's Obj and fills it through buildWeapon, or changes it
// right after, before calling an export.
class CExportObjectsTest : public CMeteorTest
{
protected:
	// A blade of four vertices and two faces, and a hit box of three
	// vertices and one face placed at (1.5, -2, 0.25), a quarter turn about
	// Z; the trail dummies d_wpnRS at z = 5 and d_wpnRE at z = 60.
	void buildWeapon()
	{
		// Exactly one material, which the binary size check below counts as 9 bytes.
		COstrel::SMaterial m;
		m.TextureName = L"steel.dds";
		Obj.Model.Materials.push_back(m);
		// Indices 0 to 3 are the blade's quad, running from z = 5 to z = 60 (the two dummies'
		// heights); indices 4 to 6 are the hit box's triangle.
		const f32 positions[7][3] = { { 0, 0, 5 }, { 2, 0, 5 }, { 2, 0, 60 }, { 0, 0, 60 },
			{ -3, 0, 0 }, { 3, 0, 0 }, { 0, 0, 57 } };
		for (const auto& p : positions)
		{
			COstrel::SVert v;
			v.Pos.set(p[0], p[1], p[2]);
			v.Normal.set(0, 1, 0);
			v.Color = video::SColorf(255.f, 255.f, 255.f, 255.f);
			// Texture coordinates scale x by 1/4 and z by 1/64, so vertex (2, 0, 60) gets (0.5,
			// 0.9375).
			v.TCoords.set(p[0] / 4, p[2] / 64);
			Obj.Model.Verts.push_back(v);
		}
		// Faces index the whole vertex array, so the box's face is {4, 5, 6}; the exporters must
		// rewrite it as 0 1 2, counted from the box's own first vertex.
		const u32 faces[3][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 4, 5, 6 } };
		for (const auto& f : faces)
		{
			COstrel::SFace face;
			face.Indices[0] = f[0];
			face.Indices[1] = f[1];
			face.Indices[2] = f[2];
			Obj.Model.Faces.push_back(face);
		}
		// The counts must match the arrays: 7 vertices and 3 faces, split 4/2 and 3/1 between the
		// two objects.
		Obj.Model.VertCount = 7;
		Obj.Model.FaceCount = 3;
		// With SeparateObjects set, each entry of Objects is written as its own object; the binary
		// size below is reckoned against a single object named "mBody".
		Obj.Model.SeparateObjects = true;
		Obj.Model.Objects.push_back(part("w7_blade", 0, 4, 0, 2));
		// The box covers vertices 4 to 6 and face 2 only, right after the blade's ranges.
		SExportModel::SObject box = part("hgat", 4, 3, 2, 1);
		box.Placed = true;
		box.Position.set(1.5f, -2.f, 0.25f);
		box.Rotation.set(0.f, 0.f, std::sqrt(0.5f), std::sqrt(0.5f));
		// In the readiness cases, "visible=0" is what makes an object named "hgat" a hit box;
		// "blockplayer=no" alone does not.
		box.Custom.push_back("visible=0");
		box.Custom.push_back("blockplayer=no");
		Obj.Model.Objects.push_back(box);
		// A d_wpnRS/d_wpnRE pair is what the readiness check reports as a right trail.
		Obj.Model.Dummies.push_back(dummy("d_wpnRS", 5.f));
		Obj.Model.Dummies.push_back(dummy("d_wpnRE", 60.f));
	}

	// EXPECT rather than ASSERT, so a failed read records the reader's message and still returns
	// the file, possibly empty, to the caller.
	reader::SModelFile readBack(const std::string& name)
	{
		reader::SModelFile file;
		reader::SReadMessage error;
		EXPECT_TRUE(reader::readModelFile(path(name), file, error)) << error.text();
		return file;
	}
};

TEST_F(CExportObjectsTest, TextGeometryAndDescriptionMatchGolden)
{
	buildWeapon();
	ASSERT_TRUE(Obj.exportGMC());
	expectMatchesGolden(path("hero.gmc"), "objects.gmc");
	expectMatchesGolden(path("hero.des"), "objects_text.des");
	// The .gmc text is kept for the substring checks and for the byte-for-byte comparison with the
	// .ant below.
	const std::string text = readFile(path("hero.gmc"));
	// The hit box's face, counted from its own first vertex.
	EXPECT_NE(text.find("Object  hgat\r\n{\r\n    Vertices 3  Faces: 1\r\n"), std::string::npos);
	EXPECT_NE(text.find("    f 0 0 1 2 0.000000 0.000000 0.000000\r\n}\r\n"), std::string::npos);
	// The blade's faces last first.
	EXPECT_NE(text.find("    f 0 0 2 3 0.000000 0.000000 0.000000\r\n    f 0 0 1 2 0.000000 0.000000 0.000000\r\n"),
		std::string::npos);

	// The .ant must equal the .gmc exactly, separate objects included.
	ASSERT_TRUE(Obj.exportANT());
	EXPECT_EQ(readFile(path("hero.ant")), text);
}

TEST_F(CExportObjectsTest, BinaryGeometryLaysOutEveryObjectWithoutDummyRecords)
{
	buildWeapon();
	ASSERT_TRUE(Obj.exportGMB());
	expectMatchesGolden(path("hero.gmb"), "objects.gmb");
	expectMatchesGolden(path("hero.des"), "objects_binary.des");
	const std::string bytes = readFile(path("hero.gmb"));
	// 51 + 38 + 9 (one material) + 36 * 7 + 28 * 3, the first object's name
	// "w7_blade" 3 bytes longer than "mBody", and a second object: name
	// "hgat" (8 bytes) and its two counts.
	EXPECT_EQ(bytes.size(), 51u + 38 + 9 + 36 * 7 + 28 * 3 + 3 + 8 + 8);
	// Offset 65, where four little-endian 32-bit counts follow: objects, dummies, vertices, faces.
	const size_t counts = 10 + 4 + 13 + 4 + 34;
	EXPECT_EQ(le32(bytes, counts), 2);       // objects
	// The dummy count is 2, yet the size check above has no bytes for dummy records.
	EXPECT_EQ(le32(bytes, counts + 4), 2);   // dummies, counted only
	EXPECT_EQ(le32(bytes, counts + 8), 7);
	EXPECT_EQ(le32(bytes, counts + 12), 3);
	// The file ends with the hit box's face: vertices 0 1 2 of its own.
	const size_t lastFace = bytes.size() - 28;
	EXPECT_EQ(le32(bytes, lastFace + 4), 0);
	EXPECT_EQ(le32(bytes, lastFace + 8), 1);
	EXPECT_EQ(le32(bytes, lastFace + 12), 2);
}

// Both forms read back as the game reads them: the same objects in the same
// order, the description naming them by position, dummies where they stand.
TEST_F(CExportObjectsTest, BothFormsReadBackAndAgree)
{
	buildWeapon();
	ASSERT_TRUE(Obj.exportGMC());
	const reader::SModelFile text = readBack("hero.gmc");
	const reader::SModelFile textDes = readBack("hero.des");
	// A second base name keeps the binary export from overwriting the text export's .des, so both
	// descriptions can be checked.
	setBaseName(L"bin");
	ASSERT_TRUE(Obj.exportGMB());
	const reader::SModelFile binary = readBack("bin.gmb");
	const reader::SModelFile binaryDes = readBack("bin.des");

	std::vector<reader::SReadMessage> errors, warnings;
	reader::crossCheck({ &text, &textDes, &binary, &binaryDes }, errors, warnings);
	// gtest only builds the failure message when the check fails, so errors.front() is read only
	// when errors is not empty.
	EXPECT_TRUE(errors.empty()) << errors.front().text();

	ASSERT_EQ(binary.Geometry.Objects.size(), 2u);
	// Objects are matched by position: names and vertex positions within 1e-6, face indices
	// exactly.
	for (size_t o = 0; o < 2; ++o)
	{
		const reader::SGeometryObject& a = text.Geometry.Objects[o];
		const reader::SGeometryObject& b = binary.Geometry.Objects[o];
		EXPECT_EQ(a.Name, b.Name);
		ASSERT_EQ(a.Vertices.size(), b.Vertices.size());
		for (size_t v = 0; v < a.Vertices.size(); ++v)
			for (int k = 0; k < 3; ++k)
				EXPECT_NEAR(a.Vertices[v].Pos[k], b.Vertices[v].Pos[k], 1e-6f);
		ASSERT_EQ(a.Faces.size(), b.Faces.size());
		for (size_t f = 0; f < a.Faces.size(); ++f)
			for (int k = 0; k < 3; ++k)
				EXPECT_EQ(a.Faces[f].Indices[k], b.Faces[f].Indices[k]);
	}

	const std::vector<reader::SDescribedObject>& entries = binaryDes.Description.Objects;
	// Four entries, the two objects and then the two dummies: index 1 is "hgat", 2 is "d_wpnRS", 3
	// is "d_wpnRE".
	ASSERT_EQ(entries.size(), 4u);
	EXPECT_EQ(entries[1].Custom, (std::vector<std::string>{ "visible=0", "blockplayer=no" }));
	EXPECT_NEAR(entries[1].Position[0], 1.5f, 1e-6f);
	// Absolute value, because q and -q describe the same rotation, so either sign is accepted.
	EXPECT_NEAR(std::fabs(entries[1].Quaternion[0]), std::sqrt(0.5f), 1e-6f);
	EXPECT_TRUE(entries[2].Dummy);
	EXPECT_EQ(entries[3].Name, "d_wpnRE");
	EXPECT_NEAR(entries[3].Position[2], 60.f, 1e-6f);
	const reader::SWeaponParts parts = reader::weaponParts(binaryDes.Description);
	EXPECT_EQ(parts.HitBoxes, std::vector<std::string>{ "hgat" });
	EXPECT_TRUE(parts.RightTrail);
}

TEST_F(CExportObjectsTest, LogTellsWhatTheGameFindsInAWeapon)
{
	buildWeapon();
	ASSERT_TRUE(Obj.exportGMB());
	const std::string log = closeLog();
	// The three lines must appear together and in this order.
	EXPECT_NE(log.find("Objects: 2, dummies: 2\r\nHit box: hgat\r\nTrail: d_wpnRS d_wpnRE\r\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
}

TEST_F(CExportObjectsTest, WeaponWithoutHitBoxIsWritten)
{
	buildWeapon();
	// Without "visible=0", "hgat" no longer counts as a hit box; the export still succeeds and
	// only warns.
	Obj.Model.Objects[1].Custom.clear();
	ASSERT_TRUE(Obj.exportGMC());
	const std::string log = closeLog();
	EXPECT_NE(log.find("Hit box: none\r\n"), std::string::npos) << log;
	EXPECT_NE(log.find("Warning: the scene has weapon dummies (d_wpn...) but no hit box"), std::string::npos) << log;
	EXPECT_TRUE(fileExists(path("hero.gmc")));
}

TEST_F(CExportObjectsTest, UnreadableCustomPropertiesRefuseEveryGeometryForm)
{
	buildWeapon();
	// A non-empty CustomProblem refuses each geometry export; the report carries the text verbatim
	// and no file is left behind.
	Obj.Model.CustomProblem = "node \"hgat\": user property \"a = {\" holds a brace";
	EXPECT_FALSE(Obj.exportGMC());
	EXPECT_FALSE(Obj.exportGMB());
	EXPECT_FALSE(Obj.exportANT());
	// The report read here is the one left by exportANT, the last call.
	EXPECT_EQ(Obj.WriterReport.Outcome, COstrel::EOO_REFUSED);
	EXPECT_STREQ(Obj.WriterReport.Reason.c_str(), "node \"hgat\": user property \"a = {\" holds a brace");
	for (const char* name : { "hero.gmc", "hero.gmb", "hero.des", "hero.ant" })
		EXPECT_FALSE(fileExists(path(name))) << name;
}

// One readiness case: object names, Custom lines put on the first object only, dummy names, and
// the expected hit boxes and flags.
struct SReadinessCase
{
	std::vector<const char*> Objects;
	std::vector<const char*> Custom;   // of the first object
	std::vector<const char*> Dummies;
	std::vector<std::string> HitBoxes;
	bool Right, Left, Weapon;
};

TEST(WeaponReadiness, FindsHitBoxesAndTrailPairs)
{
	// Case 1 has no Custom, so "hgat" is no hit box; case 3's "SwordBox" is found by its name
	// alone; a lone d_wpnRS gives no trail pair but still counts as weapon dummies; "d_fire" does
	// not.
	const SReadinessCase cases[] = {
		{ { "blade", "hgat" }, {}, { "d_wpnRS", "d_wpnRE" }, {}, true, false, true },
		{ { "hgat", "blade" }, { "visible=0" }, { "d_wpnLS", "d_wpnLE" }, { "hgat" }, false, true, true },
		{ { "blade", "SwordBox" }, {}, { "d_wpnRS" }, { "SwordBox" }, false, false, true },
		{ { "rock" }, { "blockplayer=no" }, { "d_fire" }, {}, false, false, false },
		{ { "rock" }, { "visible=1" }, {}, {}, false, false, false },
	};
	for (const SReadinessCase& c : cases)
	{
		// Every object has empty ranges, so the result can rest only on names, Custom lines and
		// dummies.
		SExportModel model;
		for (const char* name : c.Objects)
			model.Objects.push_back(part(name, 0, 0, 0, 0));
		for (const char* line : c.Custom)
			model.Objects[0].Custom.push_back(line);
		for (const char* name : c.Dummies)
			model.Dummies.push_back(dummy(name, 0));
		const SWeaponReadiness r = weaponReadiness(model);
		std::vector<std::string> boxes;
		for (u32 i = 0; i < r.HitBoxes.size(); ++i)
			boxes.push_back(r.HitBoxes[i].c_str());
		// The first object's name labels a failing case.
		EXPECT_EQ(boxes, c.HitBoxes) << c.Objects[0];
		EXPECT_EQ(r.RightTrail, c.Right) << c.Objects[0];
		EXPECT_EQ(r.LeftTrail, c.Left) << c.Objects[0];
		EXPECT_EQ(r.WeaponDummies, c.Weapon) << c.Objects[0];
	}
}

} // namespace
