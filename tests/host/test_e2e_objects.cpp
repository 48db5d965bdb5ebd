// Weapons and levels as the game uses them: the example sword and a small
// level exported with --objects separate in both geometry forms, read back
// with the reader of the formats and with halvex-inspect.
#include "host/E2eSupport.h"

#include "reader/MeteorReader.h"

#include <array>
#include <cmath>

using namespace halvex_test;
using namespace irr::reader;

namespace
{

const char* const Sword = HALVEX_SOURCE_DIR "/examples/sword.gltf";

typedef std::array<float, 3> SPoint;

SModelFile readBack(const fs::path& path)
{
	SModelFile file;
	SReadMessage error;
	EXPECT_TRUE(readModelFile(path.string(), file, error)) << error.text();
	return file;
}

std::vector<std::string> objectNames(const SModelFile& geometry)
{
	std::vector<std::string> names;
	for (const SGeometryObject& o : geometry.Geometry.Objects)
		names.push_back(o.Name);
	return names;
}

const SDescribedObject* entry(const SModelFile& des, const std::string& name)
{
	for (const SDescribedObject& o : des.Description.Objects)
		if (o.Name == name)
			return &o;
	return nullptr;
}

float distance(const float* a, const SPoint& b)
{
	return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

class CObjectsTest : public CE2eTest, public ::testing::WithParamInterface<const char*>
{
protected:
	// Exports `scene` as separate objects in the format of the parameter, in
	// the game's axes; the geometry file and its description.
	void exportSeparate(const std::string& scene, const std::string& base, bool json = false)
	{
		std::vector<std::string> args = { "--objects", "separate", "--format", GetParam(), "--coord", "meteor",
			"--press", "export" };
		if (json)
			args.push_back("--json");
		args.insert(args.end(), { scene, (Out / (base + "." + GetParam())).string() });
		Run = runHost(args);
		ASSERT_EQ(Run.Status, 0) << Run.Err;
		Geometry = readBack(Out / (base + "." + GetParam()));
		Description = readBack(Out / (base + ".des"));
	}
	SHostRun Run;
	SModelFile Geometry, Description;
};

// The blade, the hilt and the hit box in the scene's order; the hit box
// hidden; the trail's dummies at the blade's two ends (the blade runs from
// the hilt's top to the sword's tip, where the scene puts them).
TEST_P(CObjectsTest, SwordGivesObjectsHitBoxAndTrail)
{
	exportSeparate(Sword, "sword", true);
	EXPECT_EQ(objectNames(Geometry), (std::vector<std::string>{ "blade", "hilt", "hbox" }));
	EXPECT_EQ(Geometry.Geometry.DeclaredDummies, 2u);
	ASSERT_EQ(Description.Description.Objects.size(), 5u);
	EXPECT_EQ(entry(Description, "hbox")->Custom, std::vector<std::string>{ "visible=0" });
	EXPECT_TRUE(entry(Description, "blade")->Custom.empty());

	// The blade's two end faces, in the exported axes.
	const SGeometryObject& blade = Geometry.Geometry.Objects[0];
	SPoint low = { 1e9f, 1e9f, 1e9f }, high = { -1e9f, -1e9f, -1e9f };
	for (const SGeometryVertex& v : blade.Vertices)
		for (int k = 0; k < 3; ++k)
		{
			low[k] = std::min(low[k], v.Pos[k]);
			high[k] = std::max(high[k], v.Pos[k]);
		}
	int axis = 0;
	for (int k = 1; k < 3; ++k)
		if (high[k] - low[k] > high[axis] - low[axis])
			axis = k;
	SPoint centre;
	for (int k = 0; k < 3; ++k)
		centre[k] = (low[k] + high[k]) / 2;
	SPoint bottom = centre, tip = centre;
	bottom[axis] = low[axis];
	tip[axis] = high[axis];
	// The hilt lies at the blade's start.
	const float hiltAt = Geometry.Geometry.Objects[1].Vertices[0].Pos[axis];
	if (std::fabs(hiltAt - high[axis]) < std::fabs(hiltAt - low[axis]))
		std::swap(bottom, tip);
	const SDescribedObject* start = entry(Description, "d_wpnRS");
	const SDescribedObject* end = entry(Description, "d_wpnRE");
	ASSERT_TRUE(start && end);
	EXPECT_TRUE(start->Dummy && end->Dummy);
	EXPECT_LT(distance(start->Position, bottom), 1e-3f);
	EXPECT_LT(distance(end->Position, tip), 1e-3f);

	EXPECT_EQ(Run.Err.find("warning"), std::string::npos) << Run.Err;
	EXPECT_NE(Run.Out.find("\"objects\": {\"objects\": [\"blade\", \"hilt\", \"hbox\"], \"dummies\": [\"d_wpnRS\", "
		"\"d_wpnRE\"], \"hitBoxes\": [\"hbox\"], \"rightTrail\": true"), std::string::npos) << Run.Out;
	const std::string log = readFile(Out / "sword.log");
	EXPECT_NE(log.find("Hit box: hbox\r\nTrail: d_wpnRS d_wpnRE\r\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("Bone::"), std::string::npos) << log;

	const fs::path inspect = fs::path(HALVEX_BINARY_DIR) / "bin" / "halvex-inspect";
	const fs::path report = Temp.path() / "inspect.txt";
	ASSERT_EQ(std::system((inspect.string() + " " + (Out / ("sword." + std::string(GetParam()))).string() + " "
		+ (Out / "sword.des").string() + " >" + report.string()).c_str()), 0);
	EXPECT_NE(readFile(report).find("  hit box: hbox; trail: d_wpnRS d_wpnRE\n"), std::string::npos) << readFile(report);
}

// Six meshes, a spawn point and properties on two nodes: the meshes in the
// scene's order, the spawn point where its node stands, the properties as
// the Custom lines of their objects.
TEST_P(CObjectsTest, LevelRoundTrips)
{
	// One triangle with a corner at its node's origin, used by six nodes.
	std::string bytes;
	for (float f : { 0.f, 0.f, 0.f, 4.f, 0.f, 0.f, 0.f, 0.f, 4.f })
	{
		char word[4];
		std::memcpy(word, &f, 4);
		bytes.append(word, 4);
	}
	static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	std::string base64;
	for (size_t i = 0; i < bytes.size(); i += 3)
	{
		const unsigned n = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
		for (int k = 3; k >= 0; --k)
			base64 += digits[(n >> (6 * k)) & 63];
	}
	std::string nodes;
	const char* const names[] = { "floor", "wall_a", "wall_b", "door", "crate", "roof" };
	for (int i = 0; i < 6; ++i)
	{
		nodes += std::string(i ? ", " : "") + "{\"name\": \"" + names[i] + "\", \"mesh\": 0, \"translation\": ["
			+ std::to_string(10 * i) + ", " + std::to_string(i) + ", -3]";
		if (i == 3)
			nodes += ", \"extras\": {\"blockplayer\": \"no\", \"kind\": \"door\"}";
		if (i == 4)
			nodes += ", \"extras\": {\"weight\": 2.5}";
		nodes += "}";
	}
	nodes += ", {\"name\": \"d_spawn\", \"translation\": [30, 3, -3]}, {\"name\": \"pivot\", \"translation\": [1, 1, 1]}";
	const std::string gltf = "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0, 1, 2, 3, 4, 5, 6, 7]}],"
		" \"nodes\": [" + nodes + "], \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}],"
		" \"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": \"VEC3\","
		" \"min\": [0, 0, 0], \"max\": [4, 0, 4]}], \"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}],"
		" \"buffers\": [{\"byteLength\": 36, \"uri\": \"data:application/octet-stream;base64," + base64 + "\"}]}";
	const fs::path scene = Temp.path() / "level.gltf";
	writeFile(scene.string(), gltf);

	exportSeparate(scene.string(), "level");
	EXPECT_EQ(objectNames(Geometry), (std::vector<std::string>(names, names + 6)));
	ASSERT_EQ(Description.Description.Objects.size(), 7u);
	EXPECT_EQ(Description.Description.Objects[6].Name, "d_spawn");
	EXPECT_TRUE(Description.Description.Objects[6].Dummy);
	EXPECT_EQ(entry(Description, "door")->Custom, (std::vector<std::string>{ "blockplayer=no", "kind=door" }));
	EXPECT_EQ(entry(Description, "crate")->Custom, std::vector<std::string>{ "weight=2.5" });
	EXPECT_TRUE(entry(Description, "roof")->Custom.empty());
	// The spawn point stands on the door's corner.
	const SGeometryObject& door = Geometry.Geometry.Objects[3];
	float nearest = 1e9f;
	for (const SGeometryVertex& v : door.Vertices)
		nearest = std::min(nearest, distance(Description.Description.Objects[6].Position, { v.Pos[0], v.Pos[1], v.Pos[2] }));
	EXPECT_LT(nearest, 1e-3f);
	EXPECT_EQ(Run.Err.find("warning"), std::string::npos) << Run.Err;
}

INSTANTIATE_TEST_SUITE_P(Formats, CObjectsTest, ::testing::Values("gmb", "gmc"));

// The two forms of one scene hold the same objects and the same description.
TEST_F(CE2eTest, SeparateTextAndBinaryGeometryAgree)
{
	for (const char* format : { "gmb", "gmc" })
	{
		const SHostRun run = runHost({ "--objects", "separate", "--format", format, "--coord", "meteor", "--press",
			"export", Sword, (Out / (std::string(format) + "." + format)).string() });
		ASSERT_EQ(run.Status, 0) << run.Err;
	}
	const SModelFile binary = readBack(Out / "gmb.gmb"), text = readBack(Out / "gmc.gmc");
	ASSERT_EQ(objectNames(binary), objectNames(text));
	for (size_t o = 0; o < binary.Geometry.Objects.size(); ++o)
	{
		const SGeometryObject& a = binary.Geometry.Objects[o];
		const SGeometryObject& b = text.Geometry.Objects[o];
		ASSERT_EQ(a.Vertices.size(), b.Vertices.size());
		for (size_t v = 0; v < a.Vertices.size(); ++v)
			EXPECT_LT(distance(a.Vertices[v].Pos, { b.Vertices[v].Pos[0], b.Vertices[v].Pos[1], b.Vertices[v].Pos[2] }), 1e-5f);
		ASSERT_EQ(a.Faces.size(), b.Faces.size());
		for (size_t f = 0; f < a.Faces.size(); ++f)
			EXPECT_EQ(std::vector<uint32_t>(a.Faces[f].Indices, a.Faces[f].Indices + 3),
				std::vector<uint32_t>(b.Faces[f].Indices, b.Faces[f].Indices + 3));
	}
	// The text form's description has one line more, "# just make fun".
	std::string des = readFile(Out / "gmc.des");
	des.erase(des.find("# just make fun\r\n"), 17);
	EXPECT_EQ(des, readFile(Out / "gmb.des"));
}

// --list says which objects and dummies the scene would give, and what a
// weapon would lack.
TEST_F(CE2eTest, ListShowsObjectsDummiesHitBoxAndTrail)
{
	const SHostRun run = runHost({ "--list", "--objects", "separate", Sword }, false);
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_NE(run.Out.find("\nGeometry objects (--objects separate):\n  objects: blade, hilt, hbox\n"
		"  dummies: d_wpnRS, d_wpnRE\n  hit box: hbox\n  trail: d_wpnRS d_wpnRE\n"), std::string::npos) << run.Out;

	std::string gltf = readFile(Sword);
	gltf.replace(gltf.find("\"visible\": 0"), 12, "\"visible\": 1");
	const fs::path scene = Temp.path() / "unboxed.gltf";
	writeFile(scene.string(), gltf);
	const SHostRun bare = runHost({ "--list", "--objects", "separate", scene.string() }, false);
	ASSERT_EQ(bare.Status, 0) << bare.Err;
	EXPECT_NE(bare.Out.find("  hit box: none\n  trail: d_wpnRS d_wpnRE\n  warning: weapon dummies (d_wpn...) but no hit box"),
		std::string::npos) << bare.Out;
	// Without the option the listing is as it was.
	EXPECT_EQ(runHost({ "--list", Sword }, false).Out.find("Geometry objects"), std::string::npos);
}

// Without --objects separate a geometry export is the one object mBody, and
// a property the game could not read is no concern.
TEST_F(CE2eTest, MergedGeometryStaysOneObject)
{
	const SHostRun run = runHost({ "--format", "gmb", "--coord", "meteor", "--press", "export", Sword,
		(Out / "merged.gmb").string() });
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_EQ(objectNames(readBack(Out / "merged.gmb")), std::vector<std::string>{ "mBody" });
	EXPECT_EQ(readBack(Out / "merged.des").Description.Objects.size(), 1u);
	EXPECT_EQ(run.Err.find("warning"), std::string::npos) << run.Err;
}

// A property the game cannot read ends the export with its node's name and
// writes no geometry.
TEST_F(CE2eTest, UnreadablePropertyIsRefusedNamingTheNode)
{
	std::string gltf = readFile(Sword);
	const size_t at = gltf.find("\"visible\": 0");
	ASSERT_NE(at, std::string::npos);
	gltf.replace(at, 12, "\"visible\": 0, \"note\": \"a {b}\"");
	const fs::path scene = Temp.path() / "bad.gltf";
	writeFile(scene.string(), gltf);
	const SHostRun run = runHost({ "--objects", "separate", "--format", "gmb", "--press", "export", scene.string(),
		(Out / "bad.gmb").string() });
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_NE(run.Err.find("node \"hbox\": user property \"note = a {b}\" holds a brace"), std::string::npos) << run.Err;
	EXPECT_FALSE(fs::exists(Out / "bad.gmb"));
}

} // namespace
