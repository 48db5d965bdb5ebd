// Bones: names, parents, the log line, the bind pose, key sampling and the
// inverted rotation.
#include "SceneFixture.h"
#include "model/ExportFormats.h"
#include "scene/NodeText.h"

#include <cmath>

using namespace halvex_test;

namespace
{

class ExportBone : public CSceneTest {};

// One naming case: a node, an optional parent, and the narrowed names the bone record must hold.
struct SNameCase
{
	const char* Label;
	const wchar_t* Name;
	const wchar_t* Parent; // null: top-level
	const char* ExpectedName;
	const char* ExpectedParent;
};

void PrintTo(const SNameCase& c, std::ostream* os) { *os << c.Label; }

class ExportBoneNames : public CSceneTest, public ::testing::WithParamInterface<SNameCase> {};

TEST_P(ExportBoneNames, NamesAreNarrowedWithBlanksMadeUnderscores)
{
	const SNameCase& c = GetParam();
	// The parent is not a bone, so the parent name is taken whatever the parent's kind.
	maxsub::Node* parent = c.Parent ? &S.addNode(c.Parent, maxsub::Kind::Other) : nullptr;
	maxsub::Node& node = S.addNode(c.Name, maxsub::Kind::Helper, parent);
	begin();
	Obj.exportBone(&node);

	ASSERT_EQ(Obj.Model.Bones.size(), 1u);
	EXPECT_EQ(std::string(Obj.Model.Bones[0].Name.c_str(), Obj.Model.Bones[0].Name.size()), c.ExpectedName);
	EXPECT_EQ(std::string(Obj.Model.Bones[0].ParentName.c_str(), Obj.Model.Bones[0].ParentName.size()), c.ExpectedParent);
}

// Blanks become underscores one for one, a null parent gives an empty parent name, and wide
// characters keep their low byte: U+0141 gives 'A', U+4E2D gives '-', U+0120's low byte is a blank
// and so becomes '_', and U+00E9 passes as byte 0xE9.
INSTANTIATE_TEST_SUITE_P(Cases, ExportBoneNames, ::testing::Values(
	SNameCase{ "BlankInNameAndParent", L"Left Hand", L"Left Forearm", "Left_Hand", "Left_Forearm" },
	SNameCase{ "EveryBlank", L" Bip01  L Foot ", L"Bip01", "_Bip01__L_Foot_", "Bip01" },
	SNameCase{ "TopLevelHasEmptyParent", L"d_wpnR", nullptr, "d_wpnR", "" },
	SNameCase{ "LowByteAboveLatin1", L"\u0141\u4E2Dx", L"p\u0120q", "A-x", "p_q" },
	SNameCase{ "Latin1Kept", L"b\u00E9", nullptr, "b\xE9", "" }),
	[](const ::testing::TestParamInfo<SNameCase>& info) { return std::string(info.param.Label); });

TEST_F(ExportBone, RecordAndLogLine)
{
	maxsub::Node& arm = S.addNode(L"Left Forearm", maxsub::Kind::Bone);
	maxsub::Node& hand = S.addNode(L"Left Hand", maxsub::Kind::Bone, &arm);
	maxsub::Node& top = S.addNode(L"d_wpnR", maxsub::Kind::Helper);
	begin();
	Obj.exportBone(&hand);
	Obj.exportBone(&top);

	ASSERT_EQ(Obj.Model.Bones.size(), 2u);
	const irr::COstrel::SBone& bone = Obj.Model.Bones[0];
	// IDs follow the order of addNode from 1, so the hand, added second, is 2 and the top-level
	// helper is 3, as the maxID fields of the log show.
	EXPECT_EQ(bone.NodeID, 2);
	EXPECT_EQ(bone.MeteorIndex, -1);
	EXPECT_EQ(bone.ChildCount, 0);
	// One line per bone with three-blank separators and CRLF; a top-level bone leaves the parent
	// name empty.
	EXPECT_EQ(finishLog(),
		"Bone::Exporting:   maxID=2   name=Left_Hand   parent name=Left_Forearm\r\n"
		"Bone::Exporting:   maxID=3   name=d_wpnR   parent name=\r\n");
}

// Start and End are animation frames; Frames is the count the exporter should derive, End - Start.
struct SRangeCase
{
	int Start, End;
	int Frames;
};

void PrintTo(const SRangeCase& c, std::ostream* os) { *os << "frames " << c.Start << " to " << c.End; }

class ExportBoneRange : public CSceneTest, public ::testing::WithParamInterface<SRangeCase> {};

TEST_P(ExportBoneRange, KeysAreSampledFromFrameZeroForTheRangeLength)
{
	const SRangeCase& c = GetParam();
	S.setAnimRange(c.Start, c.End);
	std::vector<TimeValue> asked;
	maxsub::Node& node = S.addNode(L"b", maxsub::Kind::Helper);
	// Position x carries the frame, so each key shows when it was sampled.
	node.setLocalTrack([&asked](TimeValue t) {
		asked.push_back(t);
		// x is ticks / 160, the frame number at 160 ticks per frame, so a key's position shows
		// which frame it came from.
		return GMatrix::FromTRS(Point3((float)t / 160.f, 1, 2), Quat(), Point3(2, 3, 4));
	});
	// The static frame 3 puts the bind-pose sample at tick 480 and the pivot x at 3.
	Obj.StartFrame = 3;
	runExport();

	EXPECT_EQ(Obj.Model.FrameCount, c.Frames);
	ASSERT_EQ(Obj.Model.Bones.size(), 1u);
	const irr::COstrel::SBone& bone = Obj.Model.Bones[0];
	ASSERT_EQ(bone.Keys.size(), (irr::u32)c.Frames);
	for (int k = 0; k < c.Frames; ++k)
	{
		// Keys start at frame 0 whatever the range's start: frames 10 to 50 give 40 keys sampled
		// at frames 0 to 39, not 10 to 49.
		EXPECT_EQ(bone.Keys[k].Frame, (float)k);
		EXPECT_TRUE(near3(bone.Keys[k].Pos, (float)k, 1, 2)) << k;
		EXPECT_TRUE(near3(bone.Keys[k].Scale, 2, 3, 4)) << k;
	}
	// Bind pose at the static frame, then one transform per frame.
	EXPECT_TRUE(near3(bone.Pivot, 3, 1, 2));
	// The first sample is the bind pose, the rest are the keys in frame order; an empty range
	// still takes that single bind-pose sample.
	ASSERT_EQ(asked.size(), (size_t)c.Frames + 1);
	EXPECT_EQ(asked[0], 3 * 160);
	for (int k = 0; k < c.Frames; ++k)
		EXPECT_EQ(asked[(size_t)k + 1], k * 160);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ExportBoneRange, ::testing::Values(
	SRangeCase{ 0, 100, 100 },
	SRangeCase{ 10, 50, 40 },
	SRangeCase{ 5, 5, 0 }));

TEST_F(ExportBone, StartFrameZeroMakesTheBindPoseEqualToKeyZero)
{
	S.setAnimRange(0, 4);
	maxsub::Node& node = S.addNode(L"spin", maxsub::Kind::Helper);
	node.setLocalTrack([](TimeValue t) {
		// Half-angle 0.1 at frame 0, rising by 0.1 per frame, so key 3 (tick 480) has half-angle
		// 0.4 and position x 481, away from the pivot.
		const float half = 0.1f * (float)(t / 160 + 1);
		return GMatrix::FromTRS(Point3(1.f + (float)t, 2, 3), Quat(0, std::sin(half), 0, std::cos(half)));
	});
	Obj.StartFrame = 0;
	begin();
	Obj.exportBone(&node);

	const irr::COstrel::SBone& bone = Obj.Model.Bones[0];
	ASSERT_EQ(bone.Keys.size(), 4u);
	EXPECT_EQ(bone.Pivot, bone.Keys[0].Pos);
	EXPECT_EQ(bone.Rotation, bone.Keys[0].Rotation);
	EXPECT_TRUE(nearQuat(bone.Keys[0].Rotation, 0, -std::sin(0.1f), 0, std::cos(0.1f)));
	EXPECT_TRUE(nearQuat(bone.Keys[3].Rotation, 0, -std::sin(0.4f), 0, std::cos(0.4f)));
	EXPECT_FALSE(bone.Keys[3].Pos == bone.Pivot);
}

// In and Out are quaternions in x, y, z, w order: the node's rotation and the one the bone must
// carry.
struct SRotationCase
{
	const char* Label;
	float In[4];
	float Out[4];
};

void PrintTo(const SRotationCase& c, std::ostream* os) { *os << c.Label; }

class InvertedRotation : public CSceneTest, public ::testing::WithParamInterface<SRotationCase> {};

TEST_P(InvertedRotation, BindPoseAndKeysCarryTheInverseWithWPositive)
{
	const SRotationCase& c = GetParam();
	S.setAnimRange(0, 2);
	maxsub::Node& node = S.addNode(L"b", maxsub::Kind::Helper);
	// A constant transform, so the bind pose and both keys share one rotation.
	node.setLocal(GMatrix::FromTRS(Point3(4, 5, 6), Quat(c.In[0], c.In[1], c.In[2], c.In[3])));
	begin();
	Obj.exportBone(&node);

	const irr::COstrel::SBone& bone = Obj.Model.Bones[0];
	EXPECT_TRUE(nearQuat(bone.Rotation, c.Out[0], c.Out[1], c.Out[2], c.Out[3]));
	ASSERT_EQ(bone.Keys.size(), 2u);
	for (irr::u32 k = 0; k < 2; ++k)
		EXPECT_TRUE(nearQuat(bone.Keys[k].Rotation, c.Out[0], c.Out[1], c.Out[2], c.Out[3])) << k;
	EXPECT_TRUE(near3(bone.Pivot, 4, 5, 6));
}

// The inverse negates x, y and z (QuarterTurnZ, ThirdTurnDiagonal); QuarterTurnZNegated is the
// same turn with negative w and comes out with w positive; a half turn about X, w 0, is its own
// inverse.
INSTANTIATE_TEST_SUITE_P(Table, InvertedRotation, ::testing::Values(
	SRotationCase{ "Identity", { 0, 0, 0, 1 }, { 0, 0, 0, 1 } },
	SRotationCase{ "QuarterTurnZ", { 0, 0, 0.7071f, 0.7071f }, { 0, 0, -0.7071f, 0.7071f } },
	SRotationCase{ "QuarterTurnZNegated", { 0, 0, -0.7071f, -0.7071f }, { 0, 0, -0.7071f, 0.7071f } },
	SRotationCase{ "HalfTurnX", { 1, 0, 0, 0 }, { 1, 0, 0, 0 } },
	SRotationCase{ "ThirdTurnDiagonal", { 0.5f, 0.5f, 0.5f, 0.5f }, { -0.5f, -0.5f, -0.5f, 0.5f } }),
	[](const ::testing::TestParamInfo<SRotationCase>& info) { return std::string(info.param.Label); });

// Only the skin writes the animation (its .amb); the geometry formats take
// a bone's place alone and do not read the scene at every frame for it.
TEST_F(ExportBone, KeysAreSampledOnlyForTheFormatThatWritesThem)
{
	std::vector<TimeValue> asked;
	maxsub::Node& node = S.addNode(L"b", maxsub::Kind::Helper);
	node.setLocalTrack([&asked](TimeValue t) {
		asked.push_back(t);
		return GMatrix::FromTRS(Point3((float)t / 160.f, 1, 2), Quat());
	});
	for (const irr::SExportFormat& format : irr::ExportFormats)
	{
		SCOPED_TRACE(format.Name);
		asked.clear();
		// begin() leaves the bone list and exportBone appends, so it is emptied for each format.
		Obj.Model.Bones.clear();
		Obj.ExportType = format.Type;
		Obj.StartFrame = 4;
		begin();
		Obj.exportBone(&node);
		ASSERT_EQ(Obj.Model.Bones.size(), 1u);
		EXPECT_TRUE(near3(Obj.Model.Bones[0].Pivot, 4, 1, 2));
		ASSERT_GT(Obj.Model.FrameCount, 0);
		// Only formats flagged Character get FrameCount keys; the others get none and the track is
		// sampled once, for the bind pose.
		const size_t keys = format.Character ? static_cast<size_t>(Obj.Model.FrameCount) : 0u;
		EXPECT_EQ(Obj.Model.Bones[0].Keys.size(), keys);
		EXPECT_EQ(asked.size(), keys + 1);
	}
}

TEST_F(ExportBone, ZeroFrameCountGivesNoKeysButABindPose)
{
	// Frames 7 to 7 give FrameCount 0.
	S.setAnimRange(7, 7);
	maxsub::Node& node = S.addNode(L"still", maxsub::Kind::Helper);
	node.setLocal(GMatrix::FromTRS(Point3(1, 2, 3), Quat()));
	begin();
	ASSERT_EQ(Obj.Model.FrameCount, 0);
	Obj.exportBone(&node);

	ASSERT_EQ(Obj.Model.Bones.size(), 1u);
	EXPECT_EQ(Obj.Model.Bones[0].Keys.size(), 0u);
	EXPECT_TRUE(near3(Obj.Model.Bones[0].Pivot, 1, 2, 3));
}

// A bone's rotation as the files write it, for every turn up to half a
// revolution: the conversion from the rotation matrix must not lose a turn
// of nearly 180 degrees (a thigh hanging straight down from the pelvis).
struct STurnCase
{
	const char* Name;
	float Degrees;
	float Axis[3];
};

class CFileRotationTest : public ::testing::TestWithParam<STurnCase> {};

TEST_P(CFileRotationTest, IsTheInverseTurn)
{
	const STurnCase& c = GetParam();
	// Half the angle in radians, degrees * pi / 360; the axis is normalised on the next line.
	const double half = c.Degrees * 3.14159265358979 / 360.0;
	const double l = std::sqrt(c.Axis[0] * c.Axis[0] + c.Axis[1] * c.Axis[1] + c.Axis[2] * c.Axis[2]);
	const double s = std::sin(half) / l;
	const Quat q((float)(c.Axis[0] * s), (float)(c.Axis[1] * s), (float)(c.Axis[2] * s), (float)std::cos(half));
	const irr::core::quaternion r = irr::fileRotation(GMatrix::FromTRS(Point3(0, 0, 0), q),
		irr::core::vector3df(0, 0, 0));
	// The inverse of q, as the engine's quaternion reads q's numbers; either sign.
	const double dot = -r.X * q.x - r.Y * q.y - r.Z * q.z + r.W * q.w;
	// dot is r's dot product with the conjugate of q, plus or minus 1 just when r is q's inverse
	// up to sign: for 90 degrees about Z, q = (0, 0, 0.7071, 0.7071) and r = (0, 0, -0.7071,
	// 0.7071) give 0.5 + 0.5 = 1.
	EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5) << r.W << " " << r.X << " " << r.Y << " " << r.Z;
	// Clearly short of half a revolution, w stays positive as in the game's
	// files (at half a revolution its sign is the rounding's).
	if (c.Degrees <= 179.9f)
	{
		EXPECT_GT(r.W, 0.f);
	}
}

// Near half a turn, q's w is tiny: 179.99 degrees gives cos of 89.995 degrees, about 0.00009.
INSTANTIATE_TEST_SUITE_P(Turns, CFileRotationTest, ::testing::Values(
	STurnCase{ "Quarter", 90.f, { 0.f, 0.f, 1.f } },
	STurnCase{ "Wide", 150.f, { 1.f, 2.f, 0.5f } },
	STurnCase{ "NearlyHalfAboutY", 179.9f, { -0.041f, 0.999f, -0.007f } },
	STurnCase{ "NearlyHalfAboutX", 179.99f, { 1.f, 0.01f, 0.f } },
	STurnCase{ "NearlyHalfAboutZ", 178.f, { 0.f, 0.1f, 1.f } },
	STurnCase{ "HalfAboutY", 180.f, { 0.f, 1.f, 0.f } },
	STurnCase{ "HalfAboutTiltedY", 180.f, { -0.041f, 0.999f, -0.007f } },
	STurnCase{ "HalfAboutDiagonal", 180.f, { 1.f, 2.f, 3.f } },
	STurnCase{ "HalfAboutTiltedX", 180.f, { 0.9f, 0.3f, -0.2f } },
	STurnCase{ "AlmostHalfAboutTiltedY", 179.999f, { -0.041f, 0.999f, -0.007f } },
	STurnCase{ "AlmostHalfAboutDiagonal", 179.9999f, { 1.f, 2.f, 3.f } }),
	[](const ::testing::TestParamInfo<STurnCase>& info) { return std::string(info.param.Name); });

} // namespace
