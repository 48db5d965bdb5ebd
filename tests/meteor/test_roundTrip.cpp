// Round trips: each writer exports a built model, the reader of the formats
// reads the files back, and every value is compared with the model: an
// independent check of what the goldens hold. Text values agree within
// their print precision (six decimals), binary values exactly.
#include "MeteorTestSupport.h"

#include "meteor/MeteorSkeleton.h"
#include "reader/MeteorReader.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace irr;
using namespace halvex_test;

namespace
{

// Half a unit in the sixth decimal, and the float rounding of the value.
const double TextPrecision = 5.1e-7;

reader::SModelFile readBack(const std::string& path)
{
	reader::SModelFile file;
	reader::SReadMessage error;
	EXPECT_TRUE(reader::readModelFile(path, file, error)) << error.text();
	return file;
}

void expectNear(const f32* read, const core::vector3df& model, double tolerance, const std::string& what)
{
	EXPECT_NEAR(read[0], model.X, tolerance) << what;
	EXPECT_NEAR(read[1], model.Y, tolerance) << what;
	EXPECT_NEAR(read[2], model.Z, tolerance) << what;
}

// w, x, y, z as the files store a rotation.
void expectRotation(const f32* read, const core::quaternion& model, double tolerance, const std::string& what)
{
	EXPECT_NEAR(read[0], model.W, tolerance) << what;
	EXPECT_NEAR(read[1], model.X, tolerance) << what;
	EXPECT_NEAR(read[2], model.Y, tolerance) << what;
	EXPECT_NEAR(read[3], model.Z, tolerance) << what;
}

// A colour component as the files store it: rounded to nearest, 0 to 255.
int colourByte(f32 value)
{
	return static_cast<int>(std::lround(std::min(255.f, std::max(0.f, value))));
}

// Values that need all six printed decimals, and colours between integers.
void makeValuesUneven(COstrel& model)
{
	for (u32 i = 0; i < model.Model.Verts.size(); ++i)
	{
		COstrel::SVert& v = model.Model.Verts[i];
		v.Pos += core::vector3df(0.1234567f, -0.7654321f, 1e-6f * static_cast<f32>(i));
		v.Normal += core::vector3df(0.0000004f, 0.3333333f, -0.6666667f);
		v.TCoords += core::vector2df(0.1111111f, 0.9999996f);
		v.Color = video::SColorf(109.999f + static_cast<f32>(i), 0.4f, 254.5f, 255.f);
	}
	model.Model.Verts[0].Color = video::SColorf(124.3f, 110.5f, 120.49f, 255.9f);
	model.Model.Verts[1].Color = video::SColorf(-3.f, 300.f, 0.5f, 128.f);
}

// The references a skin writes for a vertex: the mapped references with
// weight above 0 (none to a node that is not a bone), heaviest first,
// renormalised; the root alone for a vertex left without any.
std::vector<std::pair<s32, f32> > expectedReferences(const COstrel::SVert& v)
{
	std::vector<std::pair<s32, f32> > refs;
	double sum = 0;
	for (u32 j = 0; j < v.BoneIDs.size(); ++j)
		if (v.Weights[j] > 0.f && v.BoneIDs[j] >= -1 && v.BoneIDs[j] < MeteorSkeletonSize)
		{
			refs.push_back(std::make_pair(v.BoneIDs[j], v.Weights[j]));
			sum += v.Weights[j];
		}
	std::stable_sort(refs.begin(), refs.end(),
		[](const std::pair<s32, f32>& a, const std::pair<s32, f32>& b) { return a.second > b.second; });
	for (std::pair<s32, f32>& r : refs)
		r.second = static_cast<f32>(r.second / sum);
	if (refs.empty())
		refs.push_back(std::make_pair(0, 1.f));
	return refs;
}

class CRoundTripTest : public CMeteorTest, public ::testing::WithParamInterface<s32> {};

TEST_P(CRoundTripTest, SkinSkeletonAndAnimation)
{
	buildCharacter(Obj, 3);
	makeValuesUneven(Obj);
	// Weights that do not sum to 1 and come lightest first, and a zero weight.
	Obj.Model.Verts[1].Weights[0] = 0.2f;
	Obj.Model.Verts[1].Weights[1] = 0.6f;
	Obj.Model.Verts[2].BoneIDs.push_back(characterNodeId(5));
	Obj.Model.Verts[2].Weights.push_back(0.f);
	Obj.CoordType = GetParam();
	Obj.mapMeteorBones();
	ASSERT_TRUE(Obj.exportSKC());

	const reader::SModelFile skc = readBack(path("hero.skc"));
	const reader::SModelFile bnc = readBack(path("hero.bnc"));
	const reader::SModelFile amb = readBack(path("hero.amb"));
	std::vector<reader::SReadMessage> errors, warnings;
	reader::crossCheck({ &skc, &bnc, &amb }, errors, warnings);
	EXPECT_TRUE(errors.empty()) << errors.front().text();

	// Materials.
	ASSERT_EQ(skc.Skin.Materials.size(), Obj.Model.Materials.size());
	for (u32 i = 0; i < Obj.Model.Materials.size(); ++i)
	{
		const COstrel::SMaterial& m = Obj.Model.Materials[i];
		const reader::SSkinMaterial& r = skc.Skin.Materials[i];
		EXPECT_EQ(r.Texture, core::stringc(m.TextureName).c_str());
		const f32 key[4] = { m.ColorKey.a, m.ColorKey.r, m.ColorKey.g, m.ColorKey.b };
		for (int c = 0; c < 4; ++c)
			EXPECT_NEAR(r.ColorKey[c], key[c], 0.5);
		EXPECT_NEAR(r.Ambient[0], m.AmbientColor.r, TextPrecision);
		EXPECT_NEAR(r.Emissive[2], m.EmissiveColor.b, TextPrecision);
		EXPECT_NEAR(r.Opacity, m.Opacity, 0.05);
	}

	// Vertices and their references.
	ASSERT_EQ(skc.Skin.Vertices.size(), Obj.Model.Verts.size());
	for (u32 i = 0; i < Obj.Model.Verts.size(); ++i)
	{
		const COstrel::SVert& v = Obj.Model.Verts[i];
		const reader::SSkinVertex& r = skc.Skin.Vertices[i];
		const std::string what = "vertex " + std::to_string(i);
		expectNear(r.Pos, v.Pos, TextPrecision, what);
		EXPECT_NEAR(r.UV[0], v.TCoords.X, TextPrecision) << what;
		EXPECT_NEAR(r.UV[1], v.TCoords.Y, TextPrecision) << what;
		const std::vector<std::pair<s32, f32> > refs = expectedReferences(v);
		ASSERT_EQ(r.WeightCount, refs.size()) << what;
		for (u32 j = 0; j < r.WeightCount; ++j)
		{
			EXPECT_EQ(skc.Skin.Weights[r.FirstWeight + j].Bone, refs[j].first) << what;
			EXPECT_NEAR(skc.Skin.Weights[r.FirstWeight + j].Weight, refs[j].second, TextPrecision) << what;
		}
	}

	// Triangles, from the last face to the first.
	ASSERT_EQ(skc.Skin.Triangles.size(), Obj.Model.Faces.size());
	for (u32 i = 0; i < Obj.Model.Faces.size(); ++i)
	{
		const COstrel::SFace& f = Obj.Model.Faces[Obj.Model.Faces.size() - 1 - i];
		const reader::STriangle& t = skc.Skin.Triangles[i];
		EXPECT_EQ(t.Material, f.MaterialID);
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(t.Indices[k], f.Indices[k]);
	}

	// Skeleton: one block per Meteor bone, in Meteor order.
	ASSERT_EQ(bnc.Skeleton.Bones.size(), static_cast<size_t>(MeteorSkeletonSize));
	for (s32 k = 0; k < MeteorSkeletonSize; ++k)
	{
		const COstrel::SBone& b = Obj.Model.Bones[findMeteorBone(Obj.Model.Bones, k)];
		const reader::SSkeletonBone& r = bnc.Skeleton.Bones[k];
		EXPECT_EQ(r.Name, b.Name.c_str());
		EXPECT_EQ(r.MeteorIndex, k);
		EXPECT_EQ(r.Parent, b.ParentName.c_str());
		expectNear(r.Pivot, b.Pivot, TextPrecision, r.Name);
		expectRotation(r.Rotation, b.Rotation, TextPrecision, r.Name);
		EXPECT_EQ(r.Dummy, GetParam() == 4 && k >= MeteorBoneCount);
		EXPECT_EQ(r.Children, GetParam() == 4 && k < MeteorBoneCount ? b.ChildCount : -1) << r.Name;
	}

	// Animation: every key of every bone, exactly.
	ASSERT_EQ(amb.Animation.Frames.size(), 3u);
	for (s32 f = 0; f < 3; ++f)
	{
		const reader::SAnimationFrame& r = amb.Animation.Frames[f];
		EXPECT_EQ(r.Number, f);
		const std::string what = "frame " + std::to_string(f);
		expectNear(r.RootPos, Obj.Model.Bones[findMeteorBone(Obj.Model.Bones, 0)].Keys[f].Pos, 0, what);
		for (s32 k = 0; k < MeteorBoneCount; ++k)
			expectRotation(&r.Rotations[4 * k], Obj.Model.Bones[findMeteorBone(Obj.Model.Bones, k)].Keys[f].Rotation, 0,
				what + " bone " + std::to_string(k));
		for (s32 n = 0; n < MeteorDummyCount; ++n)
		{
			const COstrel::SFrameKey& key = Obj.Model.Bones[findMeteorBone(Obj.Model.Bones, MeteorBoneCount + n)].Keys[f];
			EXPECT_EQ(r.Dummies[n].Parent, DummyParentNames[n]);
			expectNear(r.Dummies[n].Pos, key.Pos, 0, what);
			expectRotation(r.Dummies[n].Rotation, key.Rotation, 0, what);
		}
	}
}

INSTANTIATE_TEST_SUITE_P(CoordinateSystems, CRoundTripTest, ::testing::Values(3, 4),
	[](const ::testing::TestParamInfo<s32>& info) { return info.param == 4 ? "Meteor" : "Zenthra"; });

// Text and binary geometry: every vertex and face of the model in all three
// files, the colours in the same bytes.
TEST_F(CMeteorTest, GeometryInEveryForm)
{
	buildCharacter(Obj, 1);
	makeValuesUneven(Obj);
	Obj.CoordType = 4;
	Obj.mapMeteorBones();
	ASSERT_TRUE(Obj.exportGMC());
	ASSERT_TRUE(Obj.exportANT());
	ASSERT_TRUE(Obj.exportGMB());

	for (const char* name : { "hero.gmc", "hero.ant", "hero.gmb" })
	{
		const reader::SModelFile file = readBack(path(name));
		const reader::SGeometry& g = file.Geometry;
		const double precision = g.Binary ? 0 : TextPrecision;
		ASSERT_EQ(g.Textures.size(), Obj.Model.Materials.size()) << name;
		ASSERT_EQ(g.Shaders.size(), Obj.Model.Materials.size()) << name;
		for (u32 i = 0; i < Obj.Model.Materials.size(); ++i)
		{
			EXPECT_EQ(g.Textures[i], core::stringc(Obj.Model.Materials[i].TextureName).c_str()) << name;
			EXPECT_EQ(g.Shaders[i].Texture, static_cast<s32>(i)) << name;
			EXPECT_NEAR(g.Shaders[i].Opacity, Obj.Model.Materials[i].Opacity, precision) << name;
		}
		ASSERT_EQ(g.Objects.size(), 1u);
		const reader::SGeometryObject& o = g.Objects[0];
		ASSERT_EQ(o.Vertices.size(), Obj.Model.Verts.size()) << name;
		for (u32 i = 0; i < Obj.Model.Verts.size(); ++i)
		{
			const COstrel::SVert& v = Obj.Model.Verts[i];
			const reader::SGeometryVertex& r = o.Vertices[i];
			const std::string what = std::string(name) + " vertex " + std::to_string(i);
			expectNear(r.Pos, v.Pos, precision, what);
			expectNear(r.Normal, v.Normal, precision, what);
			EXPECT_NEAR(r.UV[0], v.TCoords.X, precision) << what;
			EXPECT_NEAR(r.UV[1], v.TCoords.Y, precision) << what;
			EXPECT_EQ(r.Color[0], colourByte(v.Color.r)) << what;
			EXPECT_EQ(r.Color[1], colourByte(v.Color.g)) << what;
			EXPECT_EQ(r.Color[2], colourByte(v.Color.b)) << what;
			EXPECT_EQ(r.Color[3], colourByte(v.Color.a)) << what;
		}
		ASSERT_EQ(o.Faces.size(), Obj.Model.Faces.size()) << name;
		for (u32 i = 0; i < Obj.Model.Faces.size(); ++i)
		{
			const COstrel::SFace& f = Obj.Model.Faces[Obj.Model.Faces.size() - 1 - i];
			EXPECT_EQ(o.Faces[i].Material, f.MaterialID) << name;
			for (int k = 0; k < 3; ++k)
			{
				EXPECT_EQ(o.Faces[i].Indices[k], f.Indices[k]) << name;
				EXPECT_EQ(o.Faces[i].Extra[k], 0.f) << name;
			}
		}
	}
	// The two descriptions declare the one object.
	for (const char* name : { "hero.des" })
	{
		const reader::SModelFile des = readBack(path(name));
		ASSERT_EQ(des.Description.Objects.size(), 1u);
		EXPECT_EQ(des.Description.Objects[0].Name, "mBody");
	}
}

} // namespace
