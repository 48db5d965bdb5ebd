// Rig mapping: presets, recognition by name parts, mapping files, refusals;
// skeleton reduction and completion on imported scenes, checked by the
// skinned vertex positions the game would compute.
#include "rig/RigImport.h"
#include "rig/RigMapping.h"
#include "rig/RigScene.h"
#include "rig/RigTestUtil.h"

#include <algorithm>
#include <fstream>
#include <set>

using namespace halvex;
using namespace halvex_test;

namespace
{

// A skeleton from "name<parent" entries; the parent must come earlier.
std::vector<SRigBone> skeleton(const std::vector<std::string>& entries)
{
	std::vector<SRigBone> bones;
	for (const std::string& e : entries)
	{
		SRigBone b;
		const size_t lt = e.find('<');
		b.Name = e.substr(0, lt);
		if (lt != std::string::npos)
			for (size_t i = 0; i < bones.size(); ++i)
				if (bones[i].Name == e.substr(lt + 1))
					b.Parent = (int)i;
		bones.push_back(b);
	}
	return bones;
}

std::string slotBone(const std::vector<SRigBone>& bones, const SRigMapping& m, const std::string& slot)
{
	const int bone = m.SlotBone[(size_t)rigSlotOf(slot)];
	return bone >= 0 ? bones[(size_t)bone].Name : m.Created[(size_t)rigSlotOf(slot)] ? "(created)" : "(missing)";
}

SRigMapping mapped(const std::vector<SRigBone>& bones, const std::string& rig)
{
	SRigMapping m;
	std::string error;
	EXPECT_TRUE(mapRig(bones, parseRigChoice(rig), m, error)) << error;
	return m;
}

// ---- mapping on bone lists ---------------------------------------------------

// The Blender metarig / Rigify deform naming of the humanoid preset: "spine"
// is the hips there, and the neck and head are spine.004 and spine.006.
TEST(RigMapping, BlenderDeformNamesMapThroughTheHumanoidPreset)
{
	std::vector<std::string> e = {"DEF-spine", "DEF-spine.001<DEF-spine", "DEF-spine.002<DEF-spine.001",
		"DEF-spine.003<DEF-spine.002", "DEF-spine.004<DEF-spine.003", "DEF-spine.005<DEF-spine.004",
		"DEF-spine.006<DEF-spine.005"};
	for (const char* s : {"L", "R"})
	{
		const std::string x = s;
		for (const std::string& b : {"DEF-thigh." + x + "<DEF-spine", "DEF-shin." + x + "<DEF-thigh." + x,
				 "DEF-foot." + x + "<DEF-shin." + x, "DEF-toe." + x + "<DEF-foot." + x,
				 "DEF-shoulder." + x + "<DEF-spine.003", "DEF-upper_arm." + x + "<DEF-shoulder." + x,
				 "DEF-upper_arm." + x + ".001<DEF-upper_arm." + x, "DEF-forearm." + x + "<DEF-upper_arm." + x + ".001",
				 "DEF-hand." + x + "<DEF-forearm." + x, "DEF-thumb.01." + x + "<DEF-hand." + x,
				 "DEF-f_index.01." + x + "<DEF-hand." + x})
			e.push_back(b);
	}
	const auto bones = skeleton(e);
	for (const char* rig : {"humanoid", "auto"})
	{
		const SRigMapping m = mapped(bones, rig);
		EXPECT_TRUE(m.complete()) << rig << ": " << (m.Missing.empty() ? "" : m.Missing[0]);
		EXPECT_EQ(m.Source, "humanoid");
		EXPECT_EQ(slotBone(bones, m, "b"), "DEF-spine");
		EXPECT_EQ(slotBone(bones, m, "bau_Spine"), "DEF-spine.001");
		EXPECT_EQ(slotBone(bones, m, "bau_Spine1"), "DEF-spine.002");
		EXPECT_EQ(slotBone(bones, m, "bau_Neck"), "DEF-spine.004");
		EXPECT_EQ(slotBone(bones, m, "bau_Head"), "DEF-spine.006");
		EXPECT_EQ(slotBone(bones, m, "bau_R_Forearm"), "DEF-forearm.R");
		EXPECT_EQ(slotBone(bones, m, "bbu_L_Finger01"), "(created)");
		EXPECT_EQ(slotBone(bones, m, "bbu_L_Finger1"), "DEF-f_index.01.L");
	}
}

struct SNameCase
{
	const char* Name;
	std::vector<std::string> Bones;
	std::vector<std::pair<std::string, std::string>> Expected; // slot, bone
};

class RigByNameParts : public ::testing::TestWithParam<SNameCase> {};

// Rigs of no preset are recognised by the parts of their names, checked
// against the hierarchy.
TEST_P(RigByNameParts, FindsTheSlots)
{
	const auto bones = skeleton(GetParam().Bones);
	const SRigMapping m = mapped(bones, "auto");
	EXPECT_EQ(m.Source, "names");
	EXPECT_TRUE(m.complete()) << (m.Missing.empty() ? "" : m.Missing[0]);
	EXPECT_TRUE(m.Apply);
	for (const auto& e : GetParam().Expected)
		EXPECT_EQ(slotBone(bones, m, e.first), e.second) << e.first;
}

std::vector<std::string> limbs(const std::string& pattern, const std::string& hips, const std::string& chest)
{
	// pattern: "%s" is the side word (as given for left and right).
	std::vector<std::string> out;
	for (const char* side : {"Left", "Right"})
	{
		auto n = [&](const std::string& part) {
			std::string s = pattern;
			s.replace(s.find("%p"), 2, part);
			s.replace(s.find("%s"), 2, side);
			return s;
		};
		out.push_back(n("Thigh") + "<" + hips);
		out.push_back(n("Knee") + "<" + n("Thigh"));
		out.push_back(n("Ankle") + "<" + n("Knee"));
		out.push_back(n("Collar") + "<" + chest);
		out.push_back(n("Arm") + "<" + n("Collar"));
		out.push_back(n("Elbow") + "<" + n("Arm"));
		out.push_back(n("Wrist") + "<" + n("Elbow"));
		out.push_back(n("Fingers") + "<" + n("Wrist"));
	}
	return out;
}

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

INSTANTIATE_TEST_SUITE_P(Rigs, RigByNameParts, ::testing::Values(
	// The naming of the real sample: sides spelled out at the end, a "_L"
	// that names no side, no head bone (the neck chain ends in it), face bones.
	SNameCase{"SuffixSides",
		{"B_Root_Pelvis_L", "B_LowerPelvis<B_Root_Pelvis_L", "B_Hip_Left<B_LowerPelvis",
			"B_Knee_Left<B_Hip_Left", "B_Ankle_Left<B_Knee_Left", "B_Hip_Right<B_LowerPelvis",
			"B_Knee_Right<B_Hip_Right", "B_Ankle_Right<B_Knee_Right", "B_Root_Pelvis_T<B_Root_Pelvis_L",
			"B_Spine1<B_Root_Pelvis_T", "B_Spine2<B_Spine1", "B_Spine3<B_Spine2",
			"B_Clavicle_Left<B_Spine3", "B_UpperArm_Left<B_Clavicle_Left", "B_ForeArm_Left<B_UpperArm_Left",
			"B_Hand_Left<B_ForeArm_Left", "B_Clavicle_Right<B_Spine3", "B_UpperArm_Right<B_Clavicle_Right",
			"B_ForeArm_Right<B_UpperArm_Right", "B_Hand_Right<B_ForeArm_Right", "B_Root_Neck_T<B_Spine3",
			"B_Neck<B_Root_Neck_T", "B_Jaw<B_Neck", "B_Eye_Left<B_Neck", "B_Eye_Right<B_Neck"},
		{{"b", "B_Root_Pelvis_L"}, {"bau_Spine", "B_Spine1"}, {"bau_Spine1", "B_Spine2"},
			{"bau_Neck", "B_Root_Neck_T"}, {"bau_Head", "B_Neck"}, {"bad_R_Calf", "B_Knee_Right"},
			{"bau_L_Forearm", "B_ForeArm_Left"}, {"bbd_L_Toe0", "(created)"}, {"bbu_R_Finger0", "(created)"}}},
	// Prefix sides in camel case, other words for every part.
	SNameCase{"PrefixWords",
		plus({"Root", "Pelvis<Root", "Torso<Pelvis", "Chest<Torso", "Neck<Chest", "Head<Neck"},
			limbs("%s%p", "Pelvis", "Chest")),
		{{"b", "Pelvis"}, {"bau_Spine", "Torso"}, {"bau_Spine1", "Chest"}, {"bad_L_Thigh", "LeftThigh"},
			{"bad_R_Foot", "RightAnkle"}, {"bau_L_Clavicle", "LeftCollar"}, {"bau_R_UpperArm", "RightArm"},
			{"bau_R_Hand", "RightWrist"}, {"bbu_L_Finger1", "LeftFingers"}}},
	// Side letters with dots, a single spine bone.
	SNameCase{"DotSides",
		plus({"hips", "spine<hips", "neck<spine", "head<neck"}, limbs("%p.%s", "hips", "spine")),
		{{"b", "hips"}, {"bau_Spine", "spine"}, {"bau_Spine1", "(created)"}, {"bad_R_Calf", "Knee.Right"}}}),
	[](const ::testing::TestParamInfo<SNameCase>& info) { return std::string(info.param.Name); });

struct SRefusalCase
{
	const char* Name;
	std::vector<std::string> Bones;
};

class RigRefusal : public ::testing::TestWithParam<SRefusalCase> {};

// A quadruped and a rig without names to go by are no humanoid: every preset
// refuses them with the slots it misses, auto leaves them as they are.
TEST_P(RigRefusal, EveryPresetRefusesAndAutoLeavesItAlone)
{
	const auto bones = skeleton(GetParam().Bones);
	for (const std::string& preset : rigPresetNames())
	{
		const SRigMapping m = mapped(bones, preset);
		EXPECT_TRUE(m.Apply);
		ASSERT_FALSE(m.complete()) << preset;
		const std::string all = [&] {
			std::string s;
			for (const std::string& line : m.Missing)
				s += line + "\n";
			return s;
		}();
		EXPECT_NE(all.find("bad_L_Thigh: "), std::string::npos) << all;
		EXPECT_NE(all.find("bau_R_Hand: "), std::string::npos) << all;
	}
	const SRigMapping a = mapped(bones, "auto");
	EXPECT_FALSE(a.Apply);
	EXPECT_FALSE(a.complete());
}

INSTANTIATE_TEST_SUITE_P(Rigs, RigRefusal, ::testing::Values(
	SRefusalCase{"Quadruped", {"Root", "Spine<Root", "Neck<Spine", "Head<Neck", "Tail<Root",
		"front_leg.L<Spine", "front_paw.L<front_leg.L", "front_leg.R<Spine", "front_paw.R<front_leg.R",
		"back_leg.L<Root", "back_paw.L<back_leg.L", "back_leg.R<Root", "back_paw.R<back_leg.R"}},
	SRefusalCase{"GenericChain", {"Bone", "Bone.001<Bone", "Bone.002<Bone.001", "Bone.003<Bone.002",
		"Bone.004<Bone.003", "Bone.005<Bone.004"}}),
	[](const ::testing::TestParamInfo<SRefusalCase>& info) { return std::string(info.param.Name); });

// A preset's names in the wrong places are not taken: a calf that does not
// hang below its thigh is reported, not accepted.
TEST(RigMapping, WrongHierarchyIsReported)
{
	std::vector<std::string> e = {"Hips", "Spine<Hips", "Spine1<Spine", "Neck<Spine1", "Head<Neck"};
	for (const char* side : {"Left", "Right"})
	{
		const std::string s = side;
		for (const std::string& b : {s + "UpLeg<Hips", s + "Leg<Hips", s + "Foot<" + s + "Leg",
				 s + "Shoulder<Spine1", s + "Arm<" + s + "Shoulder", s + "ForeArm<" + s + "Arm", s + "Hand<" + s + "ForeArm"})
			e.push_back(b);
	}
	const auto bones = skeleton(e);
	const SRigMapping m = mapped(bones, "mixamo");
	const std::vector<std::string> expected = {
		"bad_L_Calf: \"LeftLeg\" does not hang below \"LeftUpLeg\" (bad_L_Thigh)",
		"bad_L_Foot: \"LeftFoot\" does not hang below \"LeftUpLeg\" (bad_L_Thigh)",
		"bbd_L_Toe0: cannot be made without bad_L_Foot",
		"bad_R_Calf: \"RightLeg\" does not hang below \"RightUpLeg\" (bad_R_Thigh)",
		"bad_R_Foot: \"RightFoot\" does not hang below \"RightUpLeg\" (bad_R_Thigh)",
		"bbd_R_Toe0: cannot be made without bad_R_Foot"};
	EXPECT_EQ(m.Missing, expected);
}

// The game's own names pass through unchanged.
TEST(RigMapping, MeteorNamedSkeletonIsLeftAsItIs)
{
	const auto bones = skeleton({"d_base", "b<d_base", "bad_Pelvis<b", "bau_Spine<bad_Pelvis",
		"bad_L_Thigh<bad_Pelvis", "bad_L_Calf<bad_L_Thigh", "bad_R_Thigh<bad_Pelvis", "bad_R_Calf<bad_R_Thigh",
		"bau_Spine1<bau_Spine", "bau_Neck<bau_Spine1", "bau_Head<bau_Neck"});
	const SRigMapping m = mapped(bones, "auto");
	EXPECT_EQ(m.Source, "meteor");
	EXPECT_FALSE(m.Apply);
	EXPECT_EQ(slotBone(bones, m, "bau_Head"), "bau_Head");
	EXPECT_EQ(slotBone(bones, m, "d_base"), "d_base");
	EXPECT_EQ(m.Missing.front(), "bad_L_Foot: no bone found");
}

// ---- mapping files -------------------------------------------------------------

struct SFileCase
{
	const char* Name;
	const char* Text;
	const char* Error; // "" when the file is fine
};

class RigMappingFile : public ::testing::TestWithParam<SFileCase> {};

TEST_P(RigMappingFile, ReadsOrNamesTheFaultyLine)
{
	TempDir dir;
	const std::string path = (dir.path() / "map.txt").string();
	writeFile(path, GetParam().Text);
	const auto bones = skeleton({"Root", "Spine 01<Root", "Hip.L<Root"});
	SRigMapping m;
	std::string error;
	const bool ok = mapRig(bones, parseRigChoice(path), m, error);
	if (!*GetParam().Error)
	{
		ASSERT_TRUE(ok) << error;
		EXPECT_EQ(m.Source, "file");
		EXPECT_EQ(slotBone(bones, m, "b"), "Root");
		EXPECT_EQ(slotBone(bones, m, "bau_Spine"), "Spine 01");
		EXPECT_EQ(slotBone(bones, m, "bad_L_Thigh"), "Hip.L");
		EXPECT_EQ(slotBone(bones, m, "bad_Pelvis"), "(created)");
		// A limb given one bone is made along it; a limb given none stays missing.
		EXPECT_EQ(slotBone(bones, m, "bad_L_Calf"), "(created)");
		EXPECT_EQ(slotBone(bones, m, "bad_R_Calf"), "(missing)");
		return;
	}
	EXPECT_FALSE(ok);
	EXPECT_EQ(error, path + GetParam().Error);
}

INSTANTIATE_TEST_SUITE_P(Files, RigMappingFile, ::testing::Values(
	SFileCase{"CommentsBlanksAndUnderscores",
		"\xEF\xBB\xBF# my rig\n\nRoot = b\n  Spine_01 = bau_Spine  \r\n# legs\nHip.L=bad_L_Thigh\n", ""},
	SFileCase{"TypoInSceneName", "Root = b\n# legs\nHip.l = bad_L_Thigh\n", ":3: the scene has no bone \"Hip.l\""},
	SFileCase{"TypoInMeteorName", "Root = b\nHip.L = bad_L_Thig\n",
		":2: \"bad_L_Thig\" is not a Meteor bone name (see halvex-max --list)"},
	SFileCase{"NoEqualsSign", "Root b\n", ":1: expected \"scene bone name = meteor name\""},
	SFileCase{"SlotTwice", "Root = b\nHip.L = b\n", ":2: \"b\" is given a second time"},
	SFileCase{"BoneTwice", "Root = b\nRoot = bau_Spine\n", ":2: the bone \"Root\" is mapped a second time"}),
	[](const ::testing::TestParamInfo<SFileCase>& info) { return std::string(info.param.Name); });

TEST(RigMappingFile, UnreadableFileIsNamed)
{
	SRigMapping m;
	std::string error;
	EXPECT_FALSE(mapRig(skeleton({"Root"}), parseRigChoice("/nonexistent/map.txt"), m, error));
	EXPECT_EQ(error.rfind("/nonexistent/map.txt: cannot read the mapping file", 0), 0u) << error;
}

// ---- reduction on imported scenes ------------------------------------------------

// The scene's frames 0, middle and last, in ticks.
std::vector<TimeValue> checkTimes(const maxsub::Scene& scene)
{
	const int tpf = scene.ticksPerFrame();
	const int frames = (scene.animRange().End() - scene.animRange().Start()) / tpf;
	return {0, frames / 2 * tpf, std::max(frames - 1, 0) * tpf};
}

// What the skin of the scene as imported gives when every removed bone's
// weights move to the bone that now fills their slot (a made slot moves as
// its parent does): the positions a correct reduction must reproduce.
std::map<std::wstring, std::vector<Point3>> expectedPositions(maxsub::Scene& before,
	const SCharacterReport& report, TimeValue t)
{
	const SSceneSkeleton skel = sceneSkeleton(before);
	std::map<int, int> moveTo;
	for (const SRemovedBone& r : report.Mapping.Removed)
	{
		int slot = r.WeightsTo;
		while (report.Mapping.SlotBone[(size_t)slot] < 0)
			slot = rigSlotParent(slot);
		moveTo[skel.Nodes[(size_t)r.Bone]->id()] = skel.Nodes[(size_t)report.Mapping.SlotBone[(size_t)slot]]->id();
	}
	for (const auto& node : before.nodes())
		if (node->kind() == maxsub::Kind::Mesh && node->mesh().IsObjectSkinned())
		{
			auto* skin = dynamic_cast<maxsub::Skin*>(node->mesh().GetIGameSkin());
			for (int v = 0; v < skin->GetNumOfSkinnedVerts(); ++v)
			{
				std::vector<std::pair<int, float>> bound;
				for (int k = 0; k < skin->GetNumberOfBones(v); ++k)
				{
					const int id = skin->GetBoneID(v, k);
					bound.emplace_back(moveTo.count(id) ? moveTo[id] : id, skin->GetWeight(v, k));
				}
				skin->bind(v, bound);
			}
		}
	return skinnedPositions(before, t);
}

struct SCompare
{
	float Worst = 0.f;
	size_t Vertices = 0;
};

SCompare compare(const std::map<std::wstring, std::vector<Point3>>& a,
	const std::map<std::wstring, std::vector<Point3>>& b)
{
	SCompare c;
	EXPECT_EQ(a.size(), b.size());
	for (const auto& mesh : a)
	{
		auto other = b.find(mesh.first);
		if (other == b.end() || other->second.size() != mesh.second.size())
		{
			ADD_FAILURE() << "meshes differ";
			continue;
		}
		for (size_t v = 0; v < mesh.second.size(); ++v)
			c.Worst = std::max(c.Worst, distance(mesh.second[v], other->second[v]));
		c.Vertices += mesh.second.size();
	}
	return c;
}

// The scene holds exactly the game's skeleton in the game's hierarchy, and
// every skin binding lies on one of its 30 bones with weights summing to 1.
void expectGameSkeleton(const maxsub::Scene& scene)
{
	const SSceneSkeleton skel = sceneSkeleton(scene);
	std::set<std::string> names;
	for (size_t i = 0; i < skel.Bones.size(); ++i)
	{
		const SRigBone& b = skel.Bones[i];
		const int slot = rigSlotOf(b.Name);
		ASSERT_GE(slot, 0) << "not a game bone: " << b.Name;
		names.insert(b.Name);
		const int parent = rigSlotParent(slot);
		EXPECT_EQ(b.Parent < 0 ? std::string() : skel.Bones[(size_t)b.Parent].Name,
			parent < 0 ? std::string() : rigSlotName(parent)) << b.Name;
		EXPECT_EQ(skel.Nodes[i]->kind(), slot >= RigBoneSlotCount ? maxsub::Kind::Helper : maxsub::Kind::Bone)
			<< b.Name;
	}
	EXPECT_EQ(names.size(), (size_t)RigSlotCount);
	EXPECT_EQ(skel.Bones.size(), (size_t)RigSlotCount);
	for (const auto& node : scene.nodes())
		if (!node->removed() && node->kind() == maxsub::Kind::Mesh && node->mesh().IsObjectSkinned())
		{
			IGameSkin* skin = node->mesh().GetIGameSkin();
			for (int v = 0; v < skin->GetNumOfSkinnedVerts(); ++v)
			{
				float sum = 0.f;
				for (int k = 0; k < skin->GetNumberOfBones(v); ++k)
				{
					const maxsub::Node* bone = scene.findNode(skin->GetBoneID(v, k));
					ASSERT_TRUE(bone) << "vertex " << v << " bound to a removed node";
					const int slot = rigSlotOf(utf8(bone->name()));
					ASSERT_TRUE(slot >= 0 && slot < RigBoneSlotCount) << utf8(bone->name());
					sum += skin->GetWeight(v, k);
				}
				ASSERT_NEAR(sum, 1.f, 1e-5f) << "vertex " << v;
			}
		}
}

struct SStyleCase
{
	const char* Style;
	std::vector<std::pair<std::string, std::string>> Expected; // slot, scene bone
};

class RigFixture : public ::testing::TestWithParam<SStyleCase> {};

// Each preset on a small character of that naming: recognised by auto,
// reduced to the game's skeleton, and every skinned vertex stays where it
// was at frames 0, middle and last (the extra bones never move against
// their parents, so nothing is lost by removing them).
TEST_P(RigFixture, BecomesTheGameSkeletonWithTheSameSkinnedVertices)
{
	TempDir dir;
	const std::string path = makeRig(GetParam().Style, dir.path());
	if (path.empty())
		GTEST_SKIP() << "python3 is not available";
	std::string error;
	SImportOptions import;
	std::unique_ptr<maxsub::Scene> before = importScene(path, import, error);
	ASSERT_TRUE(before) << error;

	for (const std::string& rig : {std::string("auto"), std::string(GetParam().Style)})
	{
		SCOPED_TRACE("--rig " + rig);
		SRigOptions options;
		options.Rig = parseRigChoice(rig);
		SCharacterReport report;
		std::unique_ptr<maxsub::Scene> after = importCharacter(path, import, options, report, error);
		ASSERT_TRUE(after) << error;
		EXPECT_EQ(report.Mapping.Source, GetParam().Style);
		EXPECT_TRUE(report.Refusal.empty());
		EXPECT_TRUE(report.Warnings.empty());
		for (const auto& e : GetParam().Expected)
			EXPECT_EQ(slotBone(report.Bones, report.Mapping, e.first), e.second) << e.first;
		expectGameSkeleton(*after);

		const float size = modelSize(*before);
		ASSERT_GT(size, 1.f);
		for (TimeValue t : checkTimes(*before))
		{
			const SCompare c = compare(skinnedPositions(*before, t), skinnedPositions(*after, t));
			EXPECT_LE(c.Worst, 1e-4f * size) << "at tick " << t;
			EXPECT_GT(c.Vertices, 100u);
			// Kept bones keep their world position.
			for (int s = 0; s < RigBoneSlotCount; ++s)
			{
				const int bone = report.Mapping.SlotBone[(size_t)s];
				if (bone < 0)
					continue;
				const maxsub::Node* was = before->findNode(utf8ToWide(report.Bones[(size_t)bone].Name));
				const maxsub::Node* now = after->findNode(utf8ToWide(rigSlotName(s)));
				ASSERT_TRUE(was && now) << rigSlotName(s);
				EXPECT_LE(distance(was->worldAt(t).Translation(), now->worldAt(t).Translation()), 1e-4f * size)
					<< rigSlotName(s);
			}
		}
	}
}

INSTANTIATE_TEST_SUITE_P(Presets, RigFixture, ::testing::Values(
	SStyleCase{"mixamo", {{"b", "mixamorig:Hips"}, {"bad_Pelvis", "(created)"}, {"bau_Spine1", "mixamorig:Spine1"},
		{"bau_L_Clavicle", "mixamorig:LeftShoulder"}, {"bbd_R_Toe0", "mixamorig:RightToeBase"},
		{"bbu_L_Finger11", "mixamorig:LeftHandIndex2"}, {"d_top", "(created)"}}},
	SStyleCase{"biped", {{"b", "Bip001"}, {"bad_Pelvis", "Bip001 Pelvis"}, {"bau_Spine1", "Bip001 Spine1"},
		{"bbu_R_Finger01", "Bip001 R Finger01"}, {"bau_L_Forearm", "Bip001 L Forearm"}}},
	SStyleCase{"unreal", {{"b", "pelvis"}, {"bau_Spine", "spine_01"}, {"bbd_L_Toe0", "ball_l"},
		{"bau_R_Forearm", "lowerarm_r"}, {"bbu_L_Finger0", "thumb_01_l"}, {"d_base", "(created)"}}},
	SStyleCase{"humanoid", {{"b", "Hips"}, {"bau_Spine1", "Chest"}, {"bad_L_Calf", "LeftLowerLeg"},
		{"bbd_R_Toe0", "RightToes"}, {"bbu_R_Finger1", "RightIndexProximal"}}}),
	[](const ::testing::TestParamInfo<SStyleCase>& info) { return std::string(info.param.Style); });

// A generated rig, imported through the character road.
class CRigScene : public ::testing::Test
{
protected:
	void SetUp() override
	{
		if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
			GTEST_SKIP() << "python3 is not available";
	}

	std::unique_ptr<maxsub::Scene> load(const std::string& style, const SRigOptions& options)
	{
		if (Path.empty())
			Path = makeRig(style, Dir.path());
		std::string error;
		std::unique_ptr<maxsub::Scene> scene = importCharacter(Path, SImportOptions(), options, Report, error);
		EXPECT_TRUE(scene) << error;
		return scene;
	}

	TempDir Dir;
	std::string Path;
	SCharacterReport Report;
};

// The lowest point along z of the character's meshes at frame 0.
float lowestPoint(const maxsub::Scene& scene)
{
	float lowest = 1e30f;
	for (const auto& node : scene.nodes())
		if (!node->removed() && node->kind() == maxsub::Kind::Mesh)
			for (int v = 0; v < node->mesh().GetNumberOfVerts(); ++v)
				lowest = std::min(lowest, node->worldAt(0).PointTransform(node->mesh().vertexAt(v)).z);
	return lowest;
}

// Made slots sit where the game skeleton puts them, scaled to the character:
// d_base on the ground under the root, d_top above the head, the weapon
// dummies out from the hands, and they follow their parents.
TEST_F(CRigScene, MadeSlotsSitByTheGameProportionsAndFollowTheirParents)
{
	std::unique_ptr<maxsub::Scene> scene = load("mixamo", SRigOptions());
	ASSERT_TRUE(scene);
	const auto at = [&](const wchar_t* name, TimeValue t) { return scene->findNode(std::wstring(name))->worldAt(t); };
	// The walker at frame 0: hips 0.97 above the origin, the ground at its
	// lowest toe (knees bent), arms hanging at x = +-0.21; its up is z in
	// 3ds Max's axes.
	const float ground = lowestPoint(*scene);
	EXPECT_NEAR(ground, 0.f, 0.01f);
	const Point3 base = at(L"d_base", 0).Translation();
	EXPECT_NEAR(base.z, ground, 1e-4f);
	EXPECT_NEAR(at(L"b", 0).Translation().x, base.x, 1e-5f);
	EXPECT_NEAR(at(L"b", 0).Translation().y, base.y, 1e-5f);
	const float scale = (0.97f - ground) / GameRootHeight;
	EXPECT_NEAR(at(L"d_top", 0).Translation().z - at(L"bau_Head", 0).Translation().z, 4.011f * scale, 1e-3f);
	// The weapon dummies lie out from the hand along the hanging arm, as far
	// from it as in the game relative to the forearm's length.
	const float arm = 0.25f / 4.900f;
	for (const auto& hand : {std::make_pair(L"bau_L_Hand", L"d_wpnLP"), std::make_pair(L"bau_R_Hand", L"d_wpnRP")})
	{
		const Point3 h = at(hand.first, 0).Translation(), d = at(hand.second, 0).Translation();
		const float game = hand.second[5] == 'L' ? 2.311f : 1.989f;
		EXPECT_NEAR(distance(h, d), game * arm, 1e-3f) << utf8(hand.second);
		EXPECT_GT(h.z - d.z, 0.6f * game * arm) << utf8(hand.second);
		EXPECT_NEAR(d.x, h.x, 0.04f) << utf8(hand.second);
	}
	EXPECT_EQ(at(L"d_wpnL", 0).Translation(), at(L"d_wpnLP", 0).Translation());
	// Followers: a made slot keeps its offset in its parent's frame.
	for (const wchar_t* name : {L"d_top", L"d_wpnLP", L"bbu_L_Finger0", L"bad_Pelvis"})
	{
		const maxsub::Node* n = scene->findNode(std::wstring(name));
		for (TimeValue t : checkTimes(*scene))
			EXPECT_EQ(n->localAt(t), n->localAt(0)) << utf8(name);
	}
}

// --scale game: the root stands at the game's height above the ground.
TEST_F(CRigScene, GameScaleBringsTheRootToTheGameHeight)
{
	SRigOptions options;
	options.GameScale = true;
	std::unique_ptr<maxsub::Scene> scene = load("unreal", options);
	ASSERT_TRUE(scene);
	const SCharacterReport& report = Report;
	// The walker's hips stand 0.97 above the origin at frame 0, the ground
	// lies at its lowest toe (measured before the scaling).
	EXPECT_NEAR(report.Scale, GameRootHeight / (0.97f - lowestPoint(*scene) / report.Scale), 1e-3f);
	EXPECT_NEAR(rootHeight(*scene), GameRootHeight, 1e-3f);
	const auto z = [&](const wchar_t* name) { return scene->findNode(std::wstring(name))->worldAt(0).Translation().z; };
	EXPECT_NEAR(z(L"bau_Head") - z(L"b"), 0.6f * report.Scale, 1e-3f);
}

// Auto on a rig it does not know warns, leaves the scene as it is and names
// the ways out; an explicit preset refuses it.
TEST_F(CRigScene, UnknownRigIsLeftAloneByAutoAndRefusedByPresets)
{
	SRigOptions options;
	std::unique_ptr<maxsub::Scene> scene = load("chain", options);
	ASSERT_TRUE(scene);
	const SCharacterReport& report = Report;
	ASSERT_EQ(report.Warnings.size(), 1u);
	EXPECT_NE(report.Warnings[0].find("not recognised as a humanoid"), std::string::npos);
	EXPECT_NE(report.Warnings[0].find("missing: b, bad_Pelvis, bau_Spine, bad_L_Thigh"), std::string::npos);
	EXPECT_NE(report.Warnings[0].find("--rig FILE"), std::string::npos);
	EXPECT_NE(report.Warnings[0].find("--rig none"), std::string::npos);
	EXPECT_TRUE(scene->findNode(std::wstring(L"Bone.003")));
	EXPECT_NE(lackingSlots(report).find("b, bad_Pelvis"), std::string::npos);

	options.Rig = parseRigChoice("unreal");
	scene = load("chain", options);
	ASSERT_TRUE(scene);
	ASSERT_EQ(report.Refusal.size(), 2u);
	EXPECT_NE(report.Refusal[0].find("have no bone (b, bad_Pelvis, bau_Spine, bad_L_Thigh and "), std::string::npos)
		<< report.Refusal[0];
	EXPECT_NE(report.Refusal.back().find("--rig FILE"), std::string::npos);
	EXPECT_EQ(report.Refusal.back().find("--rig none"), std::string::npos);
	EXPECT_TRUE(scene->findNode(std::wstring(L"Bone.003"))) << "a refused rig is not changed";
}

// The real humanoid of Debian's Assimp sample models (54 bones, a naming of
// its own): all 36 slots filled; the skin follows the reduced skeleton
// exactly as the original skeleton with the removed bones' weights moved.
TEST(RigSample, RealHumanoidBecomesTheGameSkeleton)
{
	const std::string path = "/usr/share/assimp/models/X/BCN_Epileptic.X";
	if (!std::filesystem::exists(path))
		GTEST_SKIP() << path << " is not installed";
	std::string error;
	SCharacterReport report;
	std::unique_ptr<maxsub::Scene> after = importCharacter(path, SImportOptions(), SRigOptions(), report, error);
	ASSERT_TRUE(after) << error;
	EXPECT_EQ(report.Mapping.Source, "names");
	EXPECT_TRUE(report.Mapping.complete());
	EXPECT_EQ(report.Bones.size(), 54u);
	EXPECT_EQ(slotBone(report.Bones, report.Mapping, "b"), "B_Root_Pelvis_L");
	EXPECT_EQ(slotBone(report.Bones, report.Mapping, "bau_Head"), "B_Neck");
	EXPECT_EQ(slotBone(report.Bones, report.Mapping, "bad_L_Thigh"), "B_Hip_Left");
	EXPECT_EQ(slotBone(report.Bones, report.Mapping, "bbu_R_Finger0"), "B_Thumb1_Right");
	expectGameSkeleton(*after);

	std::unique_ptr<maxsub::Scene> before = importScene(path, SImportOptions(), error);
	ASSERT_TRUE(before) << error;
	const float size = modelSize(*before);
	for (TimeValue t : checkTimes(*before))
	{
		const SCompare c = compare(expectedPositions(*before, report, t), skinnedPositions(*after, t));
		EXPECT_LE(c.Worst, 1e-4f * size) << "at tick " << t;
		EXPECT_EQ(c.Vertices, 3014u);
	}
}

} // namespace
