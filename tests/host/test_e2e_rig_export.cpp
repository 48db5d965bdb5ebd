// halvex-max end to end with real rigs through the options window: Meteor
// characters exported from rigs that are not named the game's way.
#include "host/E2eRigSupport.h"

#include "view/ViewModel.h"

#include <cmath>

using namespace halvex_test;

namespace
{

struct SCharacter
{
	const char* Name;
	const char* Scene; // a fixture style, or a path
	std::vector<std::string> Flags;
	int Frames;
};

class CE2eRigExport : public CE2eRigTest, public ::testing::WithParamInterface<SCharacter> {};

// Real rigs exported as Meteor characters: the game's 30 bones and 6 dummies,
// a clean skin and the animation's frames.
TEST_P(CE2eRigExport, BecomesAGameReadyCharacter)
{
	std::string scene = GetParam().Scene;
	if (scene[0] != '/')
		scene = fixture(scene);
	else if (!fs::exists(scene))
		GTEST_SKIP() << scene << " is not installed";
	writeSettings(1, 4);
	std::vector<std::string> args = GetParam().Flags;
	args.insert(args.end(), {"--press", "export", scene, (Out / "hero.skc").string()});
	const SHostRun run = runHost(args, true, true);
	ASSERT_EQ(run.Status, 0) << run.Err;

	const std::string log = readFile(Out / "hero.log");
	EXPECT_FALSE(contains(log, "not found")) << log;
	EXPECT_TRUE(contains(log, "Bone: 36\r\n"));
	const std::string bnc = readFile(Out / "hero.bnc");
	EXPECT_TRUE(contains(bnc, "Bones: 30   Dummey: 6\r\n"));
	for (const char* entry : {"bone b\r\n{\r\n    parent d_base\r\n", "bone bad_L_Thigh\r\n{\r\n    parent bau_Spine\r\n",
			 "bone bau_L_Clavicle\r\n{\r\n    parent bau_Neck\r\n", "Dummey d_wpnL\r\n{\r\n    parent d3\r\n",
			 "Dummey d_top\r\n{\r\n    parent b13\r\n", "Dummey d_base\r\n{\r\n    parent NULL\r\n"})
		EXPECT_TRUE(contains(bnc, entry)) << entry;
	EXPECT_GT(checkSkin(readFile(Out / "hero.skc")), 100);
	const std::string amb = readFile(Out / "hero.amb");
	ASSERT_GE(amb.size(), 21u);
	EXPECT_EQ(le32(amb, 13), GetParam().Frames);
	EXPECT_EQ(amb.size(), 21u + 698u * static_cast<size_t>(GetParam().Frames));
}

INSTANTIATE_TEST_SUITE_P(Rigs, CE2eRigExport, ::testing::Values(
	SCharacter{"RealHumanoidSample", Epileptic, {}, 99},
	SCharacter{"Mixamo", "mixamo", {}, 30},
	SCharacter{"UnrealAtGameScale", "unreal", {"--rig", "unreal", "--scale", "game"}, 30},
	SCharacter{"BipedAt60Fps", "biped", {"--fps", "60"}, 60}),
	[](const ::testing::TestParamInfo<SCharacter>& info) { return std::string(info.param.Name); });

// How far, on average, the skin's vertices lie from the bone that carries
// most of their weight (the segments from its joint to its children's), with
// the skeleton composed as the game composes it: each bone's standard
// quaternion and pivot after its parent's world transform.
double meanDistanceToBones(const std::string& skin)
{
	using namespace irr::view;
	SViewModel model;
	std::string error;
	if (!loadModel({skin}, "", model, error))
	{
		ADD_FAILURE() << error;
		return 1e9;
	}
	std::vector<SRigid> local;
	for (const SViewBone& bone : model.Bones)
		local.push_back(bone.RestLocal);
	const std::vector<SRigid> world = worldTransforms(model.Bones, local);
	double sum = 0;
	for (size_t v = 0; v < model.Positions.size(); ++v)
	{
		int bone = -1;
		float most = 0;
		for (uint32_t k = 0; k < model.WeightCount[v]; ++k)
		{
			const SViewWeight& w = model.Weights[model.FirstWeight[v] + k];
			if (w.Weight > most)
				most = w.Weight, bone = w.Bone;
		}
		if (bone < 0)
			continue;
		const SVec3 p = model.Positions[v], a = world[(size_t)bone].T;
		double best = length(p - a);
		for (size_t c = 0; c < model.Bones.size(); ++c)
		{
			if (model.Bones[c].Parent != bone)
				continue;
			const SVec3 d = world[c].T - a;
			const float l2 = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
			const SVec3 ap = p - a;
			const float t = l2 > 0 ? std::min(1.f, std::max(0.f, (ap.X * d.X + ap.Y * d.Y + ap.Z * d.Z) / l2)) : 0.f;
			best = std::min(best, (double)length(p - (a + d * t)));
		}
		sum += best;
	}
	return model.Positions.empty() ? 1e9 : sum / (double)model.Positions.size();
}

// A rig whose bones have rest rotations of their own: the written skeleton,
// composed as the game composes its own (its shipped skeleton stands upright
// only so), runs through the middle of the written skin, whether the rig
// keeps its own bones (at the first or a later static frame) or is fitted
// onto the game's.
TEST_F(CE2eRigTest, SkinSitsOnTheSkeletonAsTheGameComposesIt)
{
	const std::string scene = fixture("biped", "A");
	const std::string reference = HALVEX_SOURCE_DIR "/tests/host/golden/meteor-reference.bnc";
	const std::vector<std::vector<std::string>> variants = {
		{}, {"--start-frame", "10"}, {"--fit-skeleton", reference}};
	for (const std::vector<std::string>& variant : variants)
	{
		SCOPED_TRACE(variant.empty() ? "own bones" : variant[0]);
		writeSettings(1, 4);
		std::vector<std::string> args = {"--rig", "biped", "--press", "export", scene, (Out / "hero.skc").string()};
		args.insert(args.begin(), variant.begin(), variant.end());
		const SHostRun run = runHost(args, true, true);
		ASSERT_EQ(run.Status, 0) << run.Err;
		// The character is about 1.8 units tall; its boxes hug the bones.
		EXPECT_LT(meanDistanceToBones((Out / "hero.skc").string()), 0.1);
	}
}

// --select takes a mapped bone by its name in the file as well as by the
// game's name it now carries; a name that is neither is refused.
TEST_F(CE2eRigTest, SelectFindsMappedBonesByTheirNamesInTheFile)
{
	const std::string scene = fixture("mixamo");
	std::vector<std::string> exported;
	for (const char* name : {"mixamorig:Hips", "bad_Pelvis"})
	{
		SCOPED_TRACE(name);
		const SHostRun run = runHost({"--press", "export", "--format", "gmc", "--selected", "--select", name, scene,
			(Out / "sel.gmc").string()}, true, true);
		ASSERT_EQ(run.Status, 0) << run.Err;
		exported.push_back(readFile(Out / "sel.gmc"));
	}
	EXPECT_EQ(exported[0], exported[1]);
	const SHostRun run = runHost({"--press", "export", "--format", "gmc", "--selected", "--select", "mixamorig:Tail",
		scene, (Out / "other.gmc").string()}, true, true);
	EXPECT_EQ(run.Status, 2);
	EXPECT_NE(run.Err.find("no node named \"mixamorig:Tail\" to select"), std::string::npos) << run.Err;
}

// The shipped example already carries the game's names: the automatic
// mapping leaves it alone, byte for byte the export of --rig none.
TEST_F(CE2eRigTest, ShippedExampleExportsAsWithoutRigging)
{
	writeSettings(1, 4);
	const fs::path plain = Temp.path() / "plain";
	fs::create_directories(plain);
	ASSERT_EQ(runHost({"--rig", "none", "--press", "export", Example, (plain / "hero.skc").string()}, true, true).Status, 0);
	const SHostRun run = runHost({"--press", "export", Example, (Out / "hero.skc").string()}, true, true);
	ASSERT_EQ(run.Status, 0) << run.Err;
	// At its own size the example is a twentieth of the game's characters:
	// that is the only warning.
	for (const std::string& line : lines(run.Err))
	{
		if (line.compare(0, 11, "halvex-max:") != 0)
			continue;
		EXPECT_NE(line.find("--scale game makes it theirs"), std::string::npos) << line;
	}
	for (const char* name : {"hero.skc", "hero.bnc", "hero.amb"})
	{
		const std::string expected = readFile(plain / name), actual = readFile(Out / name);
		ASSERT_FALSE(expected.empty()) << name;
		size_t at = 0;
		while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
			++at;
		EXPECT_EQ(actual.size(), expected.size()) << name;
		EXPECT_EQ(at, expected.size()) << name << " differs first at byte " << at;
	}
}

// A skeleton the game cannot load (no root "b", the skin weighted to none
// of its bones) is refused in one short line that names the next step; no
// file is written. A mapping template from --list, edited, makes it one.
struct SUnusableRig
{
	const char* Name;
	std::string Scene;
	std::vector<std::string> Flags;
	const char* Reason;
};

class CE2eUnusableRig : public CE2eRigTest, public ::testing::WithParamInterface<SUnusableRig> {};

TEST_P(CE2eUnusableRig, RefusedInOneLineWithTheNextStep)
{
	const std::string& given = GetParam().Scene;
	const std::string scene = given.compare(0, 8, "fixture:") == 0 ? fixture(given.substr(8)) : given;
	if (!fs::exists(scene))
		GTEST_SKIP() << scene;
	writeSettings(1, 4);
	std::vector<std::string> args = GetParam().Flags;
	args.insert(args.end(), {"--press", "export", scene, (Out / "hero.skc").string()});
	const SHostRun run = runHost(args, true, true);
	EXPECT_EQ(run.Status, 1) << run.Err;
	EXPECT_TRUE(contains(run.Err, GetParam().Reason)) << run.Err;
	EXPECT_TRUE(contains(run.Err, "--list --rig-template FILE")) << run.Err;
	EXPECT_FALSE(contains(run.Err, "--rig none")) << run.Err;
	EXPECT_LE(lines(run.Err).size(), 2u) << run.Err;
	EXPECT_EQ(filesIn(Out), 0);
}

INSTANTIATE_TEST_SUITE_P(Rigs, CE2eUnusableRig, ::testing::Values(
	SUnusableRig{"MixamoLeftAsItIs", "fixture:mixamo", {"--rig", "none"}, "the skeleton has no root bone \"b\""},
	SUnusableRig{"Chain", "fixture:chain", {}, "the skeleton has no root bone \"b\""},
	SUnusableRig{"AnimTest", "/usr/share/assimp/models/X/anim_test.x", {}, "no root bone \"b\""},
	SUnusableRig{"Testwuson", "/usr/share/assimp/models/X/Testwuson.X", {}, "no root bone \"b\""},
	SUnusableRig{"Huesitos", "/usr/share/assimp/models/FBX/huesitos.fbx", {}, "no root bone \"b\""},
	SUnusableRig{"SimpleSkin", "/usr/share/assimp/models/glTF2/simple_skin/simple_skin.gltf", {}, "no root bone \"b\""}),
	[](const ::testing::TestParamInfo<SUnusableRig>& info) { return std::string(info.param.Name); });

TEST_F(CE2eRigTest, EditedRigTemplateMakesTheCharacterUsable)
{
	writeSettings(1, 4);
	const std::string scene = fixture("mixamo");
	const fs::path map = Temp.path() / "hero.rig";
	const SHostRun list = runHost({"--list", "--rig-template", map.string(), "--rig", "none", scene});
	ASSERT_EQ(list.Status, 0) << list.Err;
	std::string text = readFile(map);
	EXPECT_TRUE(contains(text, "# ? = b\n")) << text;
	// The user names the root and the limbs by hand; the left limbs get one
	// bone each (the rest is made along them, without weights).
	const std::pair<const char*, const char*> given[] = {
		{"mixamorig:Hips", "b"}, {"mixamorig:Spine", "bau_Spine"}, {"mixamorig:Neck", "bau_Neck"},
		{"mixamorig:Head", "bau_Head"}, {"mixamorig:LeftUpLeg", "bad_L_Thigh"}, {"mixamorig:RightUpLeg", "bad_R_Thigh"},
		{"mixamorig:RightLeg", "bad_R_Calf"}, {"mixamorig:RightFoot", "bad_R_Foot"},
		{"mixamorig:LeftArm", "bau_L_UpperArm"}, {"mixamorig:RightArm", "bau_R_UpperArm"},
		{"mixamorig:RightForeArm", "bau_R_Forearm"}, {"mixamorig:RightHand", "bau_R_Hand"}};
	std::string edited;
	for (const auto& g : given)
		edited += std::string(g.first) + " = " + g.second + "\n";
	writeFile(map, edited);
	const SHostRun run = runHost({"--json", "--rig", map.string(), "--press", "export", scene,
		(Out / "hero.skc").string()}, true, true);
	ASSERT_EQ(run.Status, 0) << run.Err;
	EXPECT_TRUE(contains(run.Err, "note: made bad_L_Calf, bad_L_Foot, bau_L_Forearm, bau_L_Hand along their limbs, "
		"without weights")) << run.Err;
	const std::string skeleton = readFile(Out / "hero.bnc");
	for (const char* made : {"bone bad_L_Calf", "bone bad_L_Foot", "bone bau_L_Forearm", "bone bau_L_Hand"})
		EXPECT_TRUE(contains(skeleton, made)) << made;
	// The files move as the mapped scene does.
	EXPECT_TRUE(contains(run.Out, "\"motion\": {")) << run.Out;
	EXPECT_FALSE(contains(run.Err, "does not move as the scene does")) << run.Err;
}

} // namespace
