// Material collection: texture names, colours, opacity and the depth-first
// order of multi-materials.
#include "SceneFixture.h"

#include <functional>

using namespace halvex_test;
using irr::core::stringw;

namespace
{

class ExportMaterial : public CSceneTest {};

TEST_F(ExportMaterial, NoMaterialsLeavesListEmptyWhileFacesKeepTheirIds)
{
	maxsub::Node& quad = S.addNode(L"quad", maxsub::Kind::Mesh);
	// addQuad's last argument is a material ID that both triangles keep although the scene has no
	// material for it.
	quad.mesh().addQuad(Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0), 7);
	begin();
	exportMaterials();
	exportNodes();

	EXPECT_EQ(Obj.Model.Materials.size(), 0u);
	ASSERT_EQ(Obj.Model.Faces.size(), 2u);
	EXPECT_EQ(Obj.Model.Faces[0].MaterialID, 7);
	EXPECT_EQ(Obj.Model.Faces[1].MaterialID, 7);
	// A mesh exported without materials writes nothing to the log.
	EXPECT_EQ(finishLog(), "");
}

TEST_F(ExportMaterial, MaterialWithoutMapsGetsNullJpgAndDefaults)
{
	S.addMaterial(L"plain");
	begin();
	exportMaterials();

	ASSERT_EQ(Obj.Model.Materials.size(), 1u);
	const irr::COstrel::SMaterial& m = Obj.Model.Materials[0];
	EXPECT_EQ(m.ID, 0);
	// Without any map the name falls back to null.jpg, unlike a material whose maps are all
	// procedural, which gets an empty name.
	EXPECT_EQ(m.TextureName, stringw(L"null.jpg"));
	// Defaults: the colour key is zero in all four channels, every other colour is black with
	// alpha 1, and opacity is 1.
	EXPECT_TRUE(nearColour(m.ColorKey, 0, 0, 0, 0));
	EXPECT_TRUE(nearColour(m.AmbientColor, 0, 0, 0, 1));
	EXPECT_TRUE(nearColour(m.DiffuseColor, 0, 0, 0, 1));
	EXPECT_TRUE(nearColour(m.SpecularColor, 0, 0, 0, 1));
	EXPECT_TRUE(nearColour(m.EmissiveColor, 0, 0, 0, 1));
	EXPECT_FLOAT_EQ(m.Opacity, 1.f);
}

struct SMapCase
{
	const char* Label;
	std::vector<std::pair<bool, std::wstring>> Maps; // (bitmap, path or name)
	const wchar_t* Expected;
};

void PrintTo(const SMapCase& c, std::ostream* os) { *os << c.Label; }

class ExportMaterialMaps : public CSceneTest, public ::testing::WithParamInterface<SMapCase> {};

// The texture name is the part after the last slash or backslash of the first bitmap's path;
// procedural maps are passed over.
TEST_P(ExportMaterialMaps, TextureNameIsFirstBitmapsFileName)
{
	maxsub::Material& material = S.addMaterial(L"m");
	for (const auto& map : GetParam().Maps)
	{
		if (map.first)
			material.addBitmap(map.second);
		else
			material.addProceduralMap(map.second);
	}
	begin();
	exportMaterials();

	ASSERT_EQ(Obj.Model.Materials.size(), 1u);
	EXPECT_EQ(Obj.Model.Materials[0].TextureName, stringw(GetParam().Expected));
}

// A separator counts only past the first character, so a path with a single leading separator
// stays whole, and a trailing separator leaves an empty name.
INSTANTIATE_TEST_SUITE_P(Names, ExportMaterialMaps, ::testing::Values(
	SMapCase{ "BackslashPath", { { true, L"C:\\maps\\wood.dds" } }, L"wood.dds" },
	SMapCase{ "SlashPath", { { true, L"maps/stone.tga" } }, L"stone.tga" },
	SMapCase{ "SeparatorFirstKeepsWholePath", { { true, L"\\wood.dds" } }, L"\\wood.dds" },
	SMapCase{ "SlashFirstKeepsWholePath", { { true, L"/wood.dds" } }, L"/wood.dds" },
	SMapCase{ "BareName", { { true, L"wood.dds" } }, L"wood.dds" },
	SMapCase{ "MixedSeparatorsLastWins", { { true, L"C:/a\\b/c\\leaf.png" } }, L"leaf.png" },
	SMapCase{ "TrailingSeparatorGivesEmpty", { { true, L"C:\\maps\\" } }, L"" },
	SMapCase{ "OnlyProceduralMapsGiveEmpty", { { false, L"Noise" }, { false, L"Checker" } }, L"" },
	SMapCase{ "ProceduralBeforeBitmap", { { false, L"Noise" }, { true, L"d:\\t\\skin.bmp" } }, L"skin.bmp" },
	SMapCase{ "FirstOfTwoBitmaps", { { true, L"a/first.dds" }, { true, L"a/second.dds" } }, L"first.dds" }),
	[](const ::testing::TestParamInfo<SMapCase>& info) { return std::string(info.param.Label); });

TEST_F(ExportMaterial, ColoursGetAlpha255AndAbsentOnesStayDefault)
{
	S.addMaterial(L"lit")
		.setAmbient(Point3(0.1f, 0.2f, 0.3f))
		.setDiffuse(Point3(0.4f, 0.5f, 0.6f))
		.setEmissive(Point3(1.f, 0.f, 0.5f))
		.setOpacity(0.25f);
	S.addMaterial(L"diffuse only").setDiffuse(Point3(0.7f, 0.8f, 0.9f));
	begin();
	exportMaterials();

	ASSERT_EQ(Obj.Model.Materials.size(), 2u);
	const irr::COstrel::SMaterial& lit = Obj.Model.Materials[0];
	// A colour that is set takes alpha 255 beside its 0 to 1 channels; the specular, never set,
	// keeps black with alpha 1.
	EXPECT_TRUE(nearColour(lit.AmbientColor, 0.1f, 0.2f, 0.3f, 255.f));
	EXPECT_TRUE(nearColour(lit.DiffuseColor, 0.4f, 0.5f, 0.6f, 255.f));
	EXPECT_TRUE(nearColour(lit.SpecularColor, 0, 0, 0, 1));
	EXPECT_TRUE(nearColour(lit.EmissiveColor, 1.f, 0.f, 0.5f, 255.f));
	EXPECT_TRUE(nearColour(lit.ColorKey, 0, 0, 0, 0));
	EXPECT_FLOAT_EQ(lit.Opacity, 0.25f);

	const irr::COstrel::SMaterial& other = Obj.Model.Materials[1];
	// A root material's ID is its index in the scene's root list.
	EXPECT_EQ(other.ID, 1);
	EXPECT_TRUE(nearColour(other.AmbientColor, 0, 0, 0, 1));
	EXPECT_TRUE(nearColour(other.DiffuseColor, 0.7f, 0.8f, 0.9f, 255.f));
	EXPECT_FLOAT_EQ(other.Opacity, 1.f);
}

TEST_F(ExportMaterial, MultiMaterialIsFollowedBySubMaterialsWithTheirIds)
{
	maxsub::Material& multi = S.addMaterial(L"multi");
	multi.setDiffuse(Point3(0.5f, 0.5f, 0.5f)).setOpacity(0.5f); // a multi-material ignores these
	multi.addSubMaterial(L"first", 0).addBitmap(L"C:\\t\\first.dds").setDiffuse(Point3(1, 0, 0));
	multi.addSubMaterial(L"second", 1).setOpacity(0.75f);
	begin();
	exportMaterials();

	ASSERT_EQ(Obj.Model.Materials.size(), 3u);
	EXPECT_EQ(Obj.Model.Materials[0].ID, 0);
	// The multi-material's own record keeps defaults, and each sub-material follows it with the ID
	// given to addSubMaterial.
	EXPECT_EQ(Obj.Model.Materials[1].ID, 0);
	EXPECT_EQ(Obj.Model.Materials[2].ID, 1);

	EXPECT_EQ(Obj.Model.Materials[0].TextureName, stringw(L"null.jpg"));
	EXPECT_TRUE(nearColour(Obj.Model.Materials[0].DiffuseColor, 0, 0, 0, 1));
	EXPECT_FLOAT_EQ(Obj.Model.Materials[0].Opacity, 1.f);

	EXPECT_EQ(Obj.Model.Materials[1].TextureName, stringw(L"first.dds"));
	EXPECT_TRUE(nearColour(Obj.Model.Materials[1].DiffuseColor, 1, 0, 0, 255.f));
	EXPECT_EQ(Obj.Model.Materials[2].TextureName, stringw(L"null.jpg"));
	EXPECT_FLOAT_EQ(Obj.Model.Materials[2].Opacity, 0.75f);
}

TEST_F(ExportMaterial, NestedMultiMaterialsAreDepthFirstBeforeTheNextRoot)
{
	maxsub::Material& outer = S.addMaterial(L"outer");
	maxsub::Material& inner = outer.addSubMaterial(L"inner", 5);
	inner.addSubMaterial(L"leaf", 9);
	outer.addSubMaterial(L"sibling", 6);
	S.addMaterial(L"next");
	begin();
	exportMaterials();

	// Depth-first: outer (0), inner (5), inner's leaf (9), then outer's sibling (6), and only then
	// the next root (1).
	const int expected[] = { 0, 5, 9, 6, 1 };
	ASSERT_EQ(Obj.Model.Materials.size(), 5u);
	for (irr::u32 i = 0; i < 5; ++i)
		EXPECT_EQ(Obj.Model.Materials[i].ID, expected[i]) << "at " << i;
}

// Sides and transparency as a standard material holds them.
struct SOptionsCase
{
	const char* Label;
	// Adds the case's settings to a material that already holds a diffuse bitmap.
	std::function<void(maxsub::Material&)> Build;
	bool TwoSided;
	irr::s32 Blend;
};

void PrintTo(const SOptionsCase& c, std::ostream* os) { *os << c.Label; }

class ExportMaterialOptions : public CSceneTest, public ::testing::WithParamInterface<SOptionsCase> {};

TEST_P(ExportMaterialOptions, ComeFromTheTwoSidedFlagAndTheOpacity)
{
	maxsub::Material& material = S.addMaterial(L"cloth");
	material.addBitmap(L"maps/cloth.png", ID_DI);
	GetParam().Build(material);
	begin();
	exportMaterials();

	ASSERT_EQ(Obj.Model.Materials.size(), 1u);
	const irr::COstrel::SMaterial& m = Obj.Model.Materials[0];
	EXPECT_EQ(m.TwoSided, GetParam().TwoSided);
	EXPECT_EQ(m.Blend, GetParam().Blend);
	EXPECT_EQ(m.Name, stringw(L"cloth"));
	// TexturePath keeps the full path, TextureName only its file name.
	EXPECT_EQ(m.TexturePath, stringw(L"maps/cloth.png"));
	EXPECT_EQ(m.TextureName, stringw(L"cloth.png"));
	EXPECT_FALSE(m.Multi);
}

using irr::SExportModel;
// Blend is alpha with an opacity map or opacity below 1; the transparency type turns that into
// additive or subtractive only when such transparency exists, full opacity states nothing, and a
// map in the bump slot counts for nothing.
INSTANTIATE_TEST_SUITE_P(Cases, ExportMaterialOptions, ::testing::Values(
	SOptionsCase{ "Plain", [](maxsub::Material&) {}, false, SExportModel::EMB_OPAQUE },
	SOptionsCase{ "TwoSided", [](maxsub::Material& m) { m.setTwoSided(true); }, true, SExportModel::EMB_OPAQUE },
	SOptionsCase{ "OpacityMap", [](maxsub::Material& m) { m.addBitmap(L"maps/cloth.png", ID_OP); },
		false, SExportModel::EMB_ALPHA },
	SOptionsCase{ "OpacityBelowOne", [](maxsub::Material& m) { m.setOpacity(0.5f); }, false, SExportModel::EMB_ALPHA },
	SOptionsCase{ "FullOpacityStatesNothing", [](maxsub::Material& m) { m.setOpacity(1.f); },
		false, SExportModel::EMB_OPAQUE },
	SOptionsCase{ "AdditiveTypeWithoutTransparencyStatesNothing",
		[](maxsub::Material& m) { m.setTransparencyType(TRANSP_ADDITIVE); }, false, SExportModel::EMB_OPAQUE },
	SOptionsCase{ "Additive", [](maxsub::Material& m) {
		m.setTransparencyType(TRANSP_ADDITIVE).addBitmap(L"glow.png", ID_OP).setTwoSided(true); },
		true, SExportModel::EMB_ADDITIVE },
	SOptionsCase{ "Subtractive", [](maxsub::Material& m) {
		m.setTransparencyType(TRANSP_SUBTRACTIVE).setOpacity(0.25f); }, false, SExportModel::EMB_SUBTRACTIVE },
	SOptionsCase{ "MapInAnotherSlotIsNoOpacity", [](maxsub::Material& m) { m.addBitmap(L"bump.png", ID_BU); },
		false, SExportModel::EMB_OPAQUE }),
	[](const ::testing::TestParamInfo<SOptionsCase>& info) { return std::string(info.param.Label); });

TEST_F(ExportMaterial, MultiMaterialIsMarkedAndStatesNoOptions)
{
	maxsub::Material& multi = S.addMaterial(L"multi");
	multi.setTwoSided(true);
	multi.addSubMaterial(L"glass", 0).setOpacity(0.5f).setTwoSided(true);
	begin();
	exportMaterials();

	ASSERT_EQ(Obj.Model.Materials.size(), 2u);
	EXPECT_TRUE(Obj.Model.Materials[0].Multi);
	// The multi-material states no options although it is two-sided; its sub-material states its
	// own two sides and alpha blend.
	EXPECT_FALSE(Obj.Model.Materials[0].statesOptions());
	EXPECT_FALSE(Obj.Model.Materials[1].Multi);
	EXPECT_TRUE(Obj.Model.Materials[1].TwoSided);
	EXPECT_EQ(Obj.Model.Materials[1].Blend, SExportModel::EMB_ALPHA);
}

} // namespace
