// Two-sidedness and transparency of materials in the skin and in both
// geometry forms, and the multi-material that no face uses.
#include "MeteorTestSupport.h"

#include "meteor/MeteorOutput.h"
#include "meteor/MeteorSkeleton.h"

#include <vector>

using namespace irr;
using namespace halvex_test;

namespace
{

struct SOptionCase
{
	const char* Label;
	bool TwoSided;
	s32 Blend;
	const char* SkinLines;       // the .skc's Option and TwoSide lines
	s32 TextTwoSide;             // "TwoSide N" of the text form
	const char* ShaderBlend;     // the blend of both forms
	u8 BinaryTwoSide;            // the binary form's two-side byte
};

void PrintTo(const SOptionCase& c, std::ostream* os) { *os << c.Label; }

const SOptionCase OptionCases[] =
{
	// A material that states neither keeps the bytes both forms always had.
	{ "StatesNothing", false, SExportModel::EMB_OPAQUE,
		"    Option NONE\r\n    TwoSide FALSE\r\n", 0, "DISABLE 1 0", 1 },
	{ "TwoSidedOpaque", true, SExportModel::EMB_OPAQUE,
		"    Option NONE\r\n    TwoSide TRUE\r\n", 1, "DISABLE 1 0", 1 },
	{ "AlphaOneSided", false, SExportModel::EMB_ALPHA,
		"    Option ALPHA\r\n    TwoSide FALSE\r\n", 0, "ENABLE s 1-s", 0 },
	{ "AlphaTwoSided", true, SExportModel::EMB_ALPHA,
		"    Option ALPHA\r\n    TwoSide TRUE\r\n", 1, "ENABLE s 1-s", 1 },
	{ "Additive", false, SExportModel::EMB_ADDITIVE,
		"    Option ALPHA\r\n    TwoSide FALSE\r\n", 0, "ENABLE s 1", 0 },
	{ "SubtractiveTwoSided", true, SExportModel::EMB_SUBTRACTIVE,
		"    Option ALPHA\r\n    TwoSide TRUE\r\n", 1, "ENABLE 0 1-s", 1 },
};

class MaterialOptions : public ::testing::TestWithParam<SOptionCase>
{
protected:
	// One material "a.png" with the case's options, one triangle.
	SExportModel model() const
	{
		SExportModel m;
		SExportModel::SMaterial material;
		material.TextureName = L"a.png";
		material.TwoSided = GetParam().TwoSided;
		material.Blend = GetParam().Blend;
		material.Opacity = 0.5f;
		m.Materials.push_back(material);
		for (int i = 0; i < 3; ++i)
			m.Verts.push_back(SExportModel::SVert());
		m.Faces.push_back(SExportModel::SFace());
		m.VertCount = 3;
		m.FaceCount = 1;
		return m;
	}

	static std::string text(const io::COutputBuffer& out)
	{
		return std::string(out.bytes().begin(), out.bytes().end());
	}
};

TEST_P(MaterialOptions, SkinAndBothGeometryFormsSayTheSame)
{
	const SOptionCase& c = GetParam();
	const SExportModel m = model();

	io::COutputBuffer skin;
	writeSKC(m, &skin, nullptr);
	EXPECT_NE(text(skin).find("    Opacity 0.5\r\n" + std::string(c.SkinLines) + "Vertices: 3\r\n"),
		std::string::npos) << text(skin);

	io::COutputBuffer geometry;
	writeGeometryText(m, &geometry);
	const std::string shader = "shader 0\r\n{\r\n    Texture 0 NORMAL\r\n    TwoSide " + std::to_string(c.TextTwoSide)
		+ "\r\n    Blend   " + c.ShaderBlend + "\r\n    Opaque 0.500000\r\n}\r\n";
	EXPECT_NE(text(geometry).find(shader), std::string::npos) << text(geometry);

	// Binary: magic, count, "a.png", count, then the shader: index,
	// "NORMAL", the two-side byte, the blend, the opacity.
	io::COutputBuffer binary;
	writeGMB(m, &binary);
	const std::string bytes = text(binary);
	const size_t shaderAt = 10 + 4 + 4 + 5 + 4;
	ASSERT_GT(bytes.size(), shaderAt + 4 + 10 + 1 + 4);
	EXPECT_EQ(le32(bytes, shaderAt), 0);
	EXPECT_EQ(bytes.substr(shaderAt + 4, 10), std::string("\x06\0\0\0NORMAL", 10));
	EXPECT_EQ(static_cast<u8>(bytes[shaderAt + 14]), c.BinaryTwoSide);
	const size_t blendLength = static_cast<size_t>(le32(bytes, shaderAt + 15));
	EXPECT_EQ(bytes.substr(shaderAt + 19, blendLength), c.ShaderBlend);
	EXPECT_FLOAT_EQ(le32f(bytes, shaderAt + 19 + blendLength), 0.5f);

	// A material that states its options gives the same two-sidedness in
	// both forms.
	if (m.Materials[0].statesOptions())
	{
		EXPECT_EQ(c.BinaryTwoSide, c.TextTwoSide);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, MaterialOptions, ::testing::ValuesIn(OptionCases),
	[](const ::testing::TestParamInfo<SOptionCase>& info) { return std::string(info.param.Label); });

SExportModel::SMaterial material(s32 id, const wchar_t* texture, bool multi)
{
	SExportModel::SMaterial m;
	m.ID = id;
	m.TextureName = texture;
	m.Multi = multi;
	return m;
}

SExportModel::SFace face(s32 materialId)
{
	SExportModel::SFace f;
	f.MaterialID = materialId;
	return f;
}

std::vector<std::wstring> textures(const SExportModel& m)
{
	std::vector<std::wstring> names;
	for (u32 i = 0; i < m.Materials.size(); ++i)
		names.push_back(m.Materials[i].TextureName.c_str());
	return names;
}

std::vector<s32> faceMaterials(const SExportModel& m)
{
	std::vector<s32> ids;
	for (u32 i = 0; i < m.Faces.size(); ++i)
		ids.push_back(m.Faces[i].MaterialID);
	return ids;
}

TEST(UnusedMultiMaterial, IsNotWrittenAndFacesPointAtTheSameMaterialsAsBefore)
{
	// The scene import's shape: a multi-material (ID 0) and its
	// sub-materials 0 and 1; a face with an ID no material has.
	SExportModel m;
	m.Materials.push_back(material(0, L"null.jpg", true));
	m.Materials.push_back(material(0, L"cloth.png", false));
	m.Materials.push_back(material(1, L"skin.png", false));
	m.Faces.push_back(face(1));
	m.Faces.push_back(face(0));
	m.Faces.push_back(face(7));
	mapMeteorBones(m, ECT_METEOR, nullptr);

	EXPECT_EQ(textures(m), (std::vector<std::wstring>{ L"cloth.png", L"skin.png" }));
	EXPECT_EQ(faceMaterials(m), (std::vector<s32>{ 1, 0, 7 }));
}

TEST(UnusedMultiMaterial, StaysWhenAFaceUsesIt)
{
	// Sub-materials 1 and 2 leave ID 0 to the multi-material itself.
	SExportModel m;
	m.Materials.push_back(material(0, L"null.jpg", true));
	m.Materials.push_back(material(1, L"cloth.png", false));
	m.Materials.push_back(material(2, L"skin.png", false));
	m.Materials.push_back(material(3, L"", true));
	m.Faces.push_back(face(0));
	m.Faces.push_back(face(2));
	mapMeteorBones(m, ECT_METEOR, nullptr);

	EXPECT_EQ(textures(m), (std::vector<std::wstring>{ L"null.jpg", L"cloth.png", L"skin.png" }));
	EXPECT_EQ(faceMaterials(m), (std::vector<s32>{ 0, 2 }));
}

} // namespace
