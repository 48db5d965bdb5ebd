// Geometry of separate objects: the walk records each mesh node as an object
// and each "d_..." helper as a dummy, with its place and its user properties
// as Custom lines; a node's properties the game cannot read are refused.
#include "SceneFixture.h"

#include "io/TextUtil.h"
#include "scene/NodeText.h"

#include <cmath>

using namespace halvex_test;
using namespace irr;

namespace
{

// Fixture for the separate-objects mode. addTriangle places a triangle at offset x, and names
// lists the names of an object or dummy list.
class ExportObjects : public CSceneTest
{
protected:
	static void addTriangle(maxsub::Node& node, float x)
	{
		maxsub::Mesh& mesh = node.mesh();
		mesh.addVertex(Point3(x, 0, 0));
		mesh.addVertex(Point3(x + 1, 0, 0));
		mesh.addVertex(Point3(x, 1, 0));
		mesh.addFace(0, 1, 2);
	}
	void walk(bool separate)
	{
		begin();
		// The mode is set after begin() and before the walk, so the export runs with the chosen
		// setting.
		Obj.Model.SeparateObjects = separate;
		exportNodes();
	}
	std::vector<std::string> names(const core::array<SExportModel::SObject>& list) const
	{
		std::vector<std::string> out;
		for (u32 i = 0; i < list.size(); ++i)
			out.push_back(list[i].Name.c_str());
		return out;
	}
};

TEST_F(ExportObjects, MeshNodesBecomeObjectsAndDummyHelpersDummiesInSceneOrder)
{
	maxsub::Node& group = S.addNode(L"sword group", maxsub::Kind::Helper);
	maxsub::Node& blade = S.addNode(L"blade", maxsub::Kind::Mesh, &group);
	addTriangle(blade, 0);
	// The extra vertex is used by no face but is still counted, giving blade a VertCount of 4
	// against a FaceCount of 1.
	blade.mesh().addVertex(Point3(5, 5, 5));
	S.addNode(L"d_wpnRS", maxsub::Kind::Helper, &blade).setLocal(GMatrix::FromTRS(Point3(0, 0, 2), Quat()));
	maxsub::Node& box = S.addNode(L"hit box", maxsub::Kind::Mesh, &group);
	addTriangle(box, 10);
	// The blank line is dropped, and spaces around the key, the value and the '=' are trimmed,
	// giving the two Custom lines checked below.
	box.setUserProps(L"visible = 0\r\n\r\n  blockplayer=no  ");
	// This node is of the Bone kind but still becomes a dummy, not a bone.
	S.addNode(L"d_wpnRE", maxsub::Kind::Bone, &group).setLocal(GMatrix::FromTRS(Point3(0, 0, 9), Quat()));
	walk(true);

	EXPECT_EQ(names(Obj.Model.Objects), (std::vector<std::string>{ "blade", "hit_box" }));
	EXPECT_EQ(names(Obj.Model.Dummies), (std::vector<std::string>{ "d_wpnRS", "d_wpnRE" }));
	// Neither the dummies nor the group become bones.
	EXPECT_EQ(Obj.Model.Bones.size(), 0u);

	const SExportModel::SObject& first = Obj.Model.Objects[0];
	const SExportModel::SObject& second = Obj.Model.Objects[1];
	EXPECT_EQ(first.FirstVert, 0u);
	EXPECT_EQ(first.VertCount, 4u);
	EXPECT_EQ(first.FirstFace, 0u);
	EXPECT_EQ(first.FaceCount, 1u);
	// The hit box's ranges start right after blade's, at vertex 4 and face 1.
	EXPECT_EQ(second.FirstVert, 4u);
	EXPECT_EQ(second.VertCount, 3u);
	EXPECT_EQ(second.FirstFace, 1u);
	EXPECT_EQ(second.FaceCount, 1u);
	// World-space vertices: the objects stand at the origin.
	EXPECT_FALSE(first.Placed);
	EXPECT_EQ(first.Custom.size(), 0u);
	ASSERT_EQ(second.Custom.size(), 2u);
	EXPECT_STREQ(second.Custom[0].c_str(), "visible=0");
	EXPECT_STREQ(second.Custom[1].c_str(), "blockplayer=no");

	// Dummies always carry their world place.
	EXPECT_TRUE(Obj.Model.Dummies[0].Placed);
	EXPECT_TRUE(near3(Obj.Model.Dummies[0].Position, 0, 0, 2));
	EXPECT_TRUE(near3(Obj.Model.Dummies[1].Position, 0, 0, 9));
	EXPECT_TRUE(Obj.Model.CustomProblem.empty());
}

TEST_F(ExportObjects, ObjectSpacePlacesEachObjectWhereItsNodeStands)
{
	maxsub::Node& part = S.addNode(L"part", maxsub::Kind::Mesh);
	addTriangle(part, 0);
	// A quarter turn about Z at (3, 4, 5).
	const float h = std::sqrt(0.5f);
	// h is the square root of 0.5, about 0.7071, so (0, 0, h, h) is a quarter turn about Z.
	part.setLocal(GMatrix::FromTRS(Point3(3, 4, 5), Quat(0, 0, h, h)));
	Obj.UseObjectSpace = true;
	walk(true);

	ASSERT_EQ(Obj.Model.Objects.size(), 1u);
	const SExportModel::SObject& o = Obj.Model.Objects[0];
	EXPECT_TRUE(o.Placed);
	EXPECT_TRUE(near3(o.Position, 3, 4, 5));
	// A quarter turn about the Z axis, in whichever of its two signs.
	EXPECT_NEAR(std::fabs(o.Rotation.W), h, 1e-5f);
	EXPECT_NEAR(std::fabs(o.Rotation.Z), h, 1e-5f);
	EXPECT_NEAR(o.Rotation.X, 0.f, 1e-5f);
	EXPECT_NEAR(o.Rotation.Y, 0.f, 1e-5f);
	// The vertices stay in the node's space.
	EXPECT_TRUE(near3(Obj.Model.Verts[1].Pos, 1, 0, 0));
}

TEST_F(ExportObjects, MergedGeometryKeepsHelpersAsBonesAndRecordsNoObjects)
{
	maxsub::Node& blade = S.addNode(L"blade", maxsub::Kind::Mesh);
	addTriangle(blade, 0);
	blade.setUserProps(L"visible=0");
	S.addNode(L"d_wpnRS", maxsub::Kind::Helper);
	walk(false);

	// With merging, no objects or dummies are recorded, and the "d_" helper falls back to being a
	// bone.
	EXPECT_EQ(Obj.Model.Objects.size(), 0u);
	EXPECT_EQ(Obj.Model.Dummies.size(), 0u);
	ASSERT_EQ(Obj.Model.Bones.size(), 1u);
	EXPECT_STREQ(Obj.Model.Bones[0].Name.c_str(), "d_wpnRS");
}

TEST_F(ExportObjects, UnreadablePropertiesAreRecordedForTheFirstNodeOnly)
{
	maxsub::Node& a = S.addNode(L"good", maxsub::Kind::Mesh);
	addTriangle(a, 0);
	a.setUserProps(L"kind = rock");
	maxsub::Node& b = S.addNode(L"bad", maxsub::Kind::Mesh);
	addTriangle(b, 2);
	b.setUserProps(L"note = {x}");
	maxsub::Node& c = S.addNode(L"worse", maxsub::Kind::Mesh);
	addTriangle(c, 4);
	c.setUserProps(L"=1");
	walk(true);

	// "bad" is the first node whose properties are refused. "worse" also fails, yet CustomProblem
	// still names "bad".
	EXPECT_NE(std::string(Obj.Model.CustomProblem.c_str()).find("node \"bad\""), std::string::npos)
		<< Obj.Model.CustomProblem.c_str();
	EXPECT_NE(finishLog().find("Custom properties: node \"bad\": user property \"note = {x}\" holds a brace"),
		std::string::npos);
}

struct SPropertyCase
{
	const wchar_t* Buffer;
	std::vector<std::string> Lines;   // when readable
	const char* Problem;              // part of the refusal, or null
};

TEST(CustomLines, ReadsKeyValueLinesAndRefusesWhatTheGameCannotRead)
{
	// Each case holds a buffer, the lines expected when it is readable, and a fragment of the
	// refusal text when it is not.
	const SPropertyCase cases[] = {
		{ L"", {}, nullptr },
		{ L"visible=0", { "visible=0" }, nullptr },
		{ L"  visible =  0 \r\nblockplayer = no\r\n", { "visible=0", "blockplayer=no" }, nullptr },
		{ L"\n\n a=b \n\t\n", { "a=b" }, nullptr },
		{ L"url = a=b", { "url=a=b" }, nullptr },
		{ L"empty =", { "empty=" }, nullptr },
		// The value keeps the low byte of each unit, as every name does.
		{ L"name = \u00e9p\u00e9e", { "name=\xe9p\xe9""e" }, nullptr },
		{ L"visible = 0\r\nsecond line of a value", {}, "\"second line of a value\" is not \"key = value\"" },
		{ L"a = {", {}, "holds a brace" },
		{ L"a} = 1", {}, "holds a brace" },
		{ L"= 1", {}, "has no key" },
		{ L"\u00e9t\u00e9 = 1", {}, "outside ASCII" },
		{ L"a = b\x01", {}, "control character" },
	};
	for (const SPropertyCase& c : cases)
	{
		core::array<core::stringc> lines;
		core::stringc problem;
		// customLines takes the property text and a node name, fills lines and problem, and
		// returns whether the text could be read.
		const bool ok = customLines(c.Buffer, "n1", lines, problem);
		// The buffer is narrowed only to label failure messages.
		const std::string buffer = narrowLowByte(c.Buffer).c_str();
		if (!c.Problem)
		{
			ASSERT_TRUE(ok) << buffer << ": " << problem.c_str();
			ASSERT_EQ(lines.size(), c.Lines.size()) << buffer;
			for (u32 i = 0; i < lines.size(); ++i)
				EXPECT_EQ(std::string(lines[i].c_str()), c.Lines[i]) << buffer;
		}
		else
		{
			EXPECT_FALSE(ok) << buffer;
			EXPECT_NE(std::string(problem.c_str()).find(c.Problem), std::string::npos) << problem.c_str();
			// Every refusal starts with the node name in quotes followed by a colon and a space,
			// which is exactly 11 characters for "n1".
			EXPECT_EQ(std::string(problem.c_str()).compare(0, 11, "node \"n1\": "), 0) << problem.c_str();
		}
	}
}

} // namespace
