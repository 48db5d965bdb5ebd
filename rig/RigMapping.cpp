#include "rig/RigMapping.h"

#include "reader/ReadInput.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace halvex
{

namespace
{

using namespace irr; // the slots' names (EMeteorSlot)

// The game's own hierarchy (thighs hang from the spine, clavicles from the
// neck, the root from d_base).
const int SlotParents[RigSlotCount] = {
	EMS_D_BASE, EMS_ROOT, EMS_PELVIS,                                // b, bad_Pelvis, bau_Spine
	EMS_SPINE, EMS_L_THIGH, EMS_L_CALF, EMS_L_FOOT,                  // left leg
	EMS_SPINE, EMS_R_THIGH, EMS_R_CALF, EMS_R_FOOT,                  // right leg
	EMS_SPINE, EMS_SPINE1, EMS_NECK,                                 // bau_Spine1, bau_Neck, bau_Head
	EMS_NECK, EMS_L_CLAVICLE, EMS_L_UPPERARM, EMS_L_FOREARM,         // left arm
	EMS_L_HAND, EMS_L_FINGER0, EMS_L_HAND, EMS_L_FINGER1,            // left fingers
	EMS_NECK, EMS_R_CLAVICLE, EMS_R_UPPERARM, EMS_R_FOREARM,         // right arm
	EMS_R_HAND, EMS_R_FINGER0, EMS_R_HAND, EMS_R_FINGER1,            // right fingers
	-1, EMS_HEAD, EMS_D_WPNLP, EMS_L_HAND, EMS_D_WPNRP, EMS_R_HAND,  // dummies
};

// The slot whose scene bone must be an ancestor of a slot's scene bone. Scene
// rigs commonly hang the thighs from the hips and the clavicles from the
// chest, so the check asks only what every humanoid rig has.
const int SlotAnchors[RigSlotCount] = {
	-1, EMS_ROOT, EMS_ROOT,                                    // b, bad_Pelvis, bau_Spine
	EMS_ROOT, EMS_L_THIGH, EMS_L_CALF, EMS_L_FOOT,             // left leg
	EMS_ROOT, EMS_R_THIGH, EMS_R_CALF, EMS_R_FOOT,             // right leg
	EMS_SPINE, EMS_SPINE, EMS_NECK,                            // bau_Spine1, bau_Neck, bau_Head
	EMS_SPINE, EMS_L_CLAVICLE, EMS_L_UPPERARM, EMS_L_FOREARM,  // left arm
	EMS_L_HAND, EMS_L_FINGER0, EMS_L_HAND, EMS_L_FINGER1,      // left fingers
	EMS_SPINE, EMS_R_CLAVICLE, EMS_R_UPPERARM, EMS_R_FOREARM,  // right arm
	EMS_R_HAND, EMS_R_FINGER0, EMS_R_HAND, EMS_R_FINGER1,      // right fingers
	-1, -1, -1, -1, -1, -1,                                    // dummies
};

// Slots that can be made when the rig lacks them: zero-weight bones placed
// by the game's proportions, and the dummies. With `limbs` (a mapping the
// user wrote, for a rig with one bone per leg or arm) also the lower parts
// of the limbs and the head.
bool creatable(int slot, bool limbs)
{
	switch (slot)
	{
	case EMS_PELVIS: case EMS_L_TOE0: case EMS_R_TOE0: case EMS_SPINE1: case EMS_NECK:
	case EMS_L_CLAVICLE: case EMS_R_CLAVICLE:
		return true;
	case EMS_L_CALF: case EMS_L_FOOT: case EMS_R_CALF: case EMS_R_FOOT: case EMS_HEAD:
	case EMS_L_FOREARM: case EMS_L_HAND: case EMS_R_FOREARM: case EMS_R_HAND:
		return limbs;
	default:
		return (slot >= EMS_L_FINGER0 && slot <= EMS_L_FINGER11) || (slot >= EMS_R_FINGER0 && slot <= EMS_R_FINGER11)
			|| slot >= RigBoneSlotCount;
	}
}

} // namespace

const int RigSlotOrder[RigSlotCount] = {
	EMS_D_BASE, EMS_ROOT, EMS_PELVIS, EMS_SPINE, EMS_L_THIGH, EMS_L_CALF,
	EMS_L_FOOT, EMS_L_TOE0, EMS_R_THIGH, EMS_R_CALF, EMS_R_FOOT, EMS_R_TOE0,
	EMS_SPINE1, EMS_NECK, EMS_HEAD, EMS_L_CLAVICLE, EMS_L_UPPERARM, EMS_L_FOREARM,
	EMS_L_HAND, EMS_L_FINGER0, EMS_L_FINGER01, EMS_L_FINGER1, EMS_L_FINGER11, EMS_R_CLAVICLE,
	EMS_R_UPPERARM, EMS_R_FOREARM, EMS_R_HAND, EMS_R_FINGER0, EMS_R_FINGER01, EMS_R_FINGER1,
	EMS_R_FINGER11, EMS_D_TOP, EMS_D_WPNLP, EMS_D_WPNL, EMS_D_WPNRP, EMS_D_WPNR,
};

namespace
{

// The slots every humanoid rig has; a preset is recognised by how many of
// them its names fill.
const int RequiredSlots[] = {
	EMS_ROOT, EMS_SPINE, EMS_L_THIGH, EMS_L_CALF, EMS_L_FOOT,
	EMS_R_THIGH, EMS_R_CALF, EMS_R_FOOT, EMS_HEAD, EMS_L_UPPERARM,
	EMS_L_FOREARM, EMS_L_HAND, EMS_R_UPPERARM, EMS_R_FOREARM, EMS_R_HAND,
};

std::string lower(std::string s)
{
	for (char& c : s)
		c = (char)std::tolower((unsigned char)c);
	return s;
}

std::string trim(const std::string& s)
{
	size_t a = 0, b = s.size();
	while (a < b && std::isspace((unsigned char)s[a]))
		++a;
	while (b > a && std::isspace((unsigned char)s[b - 1]))
		--b;
	return s.substr(a, b - a);
}

// ---- hierarchy -------------------------------------------------------------

class CTree
{
public:
	explicit CTree(const std::vector<SRigBone>& bones) : Bones(bones)
	{
		Depth.assign(bones.size(), 0);
		for (size_t i = 0; i < bones.size(); ++i)
		{
			int d = 0;
			for (int p = bones[i].Parent; p >= 0 && d <= (int)bones.size(); p = bones[(size_t)p].Parent)
				++d;
			Depth[i] = d;
		}
	}

	// True when `a` is `b` or lies above it.
	bool ancestorOrSelf(int a, int b) const
	{
		for (int n = b, guard = 0; n >= 0 && guard <= (int)Bones.size(); n = Bones[(size_t)n].Parent, ++guard)
			if (n == a)
				return true;
		return false;
	}

	int common(int a, int b) const
	{
		if (a < 0)
			return b;
		if (b < 0)
			return a;
		for (int n = a, guard = 0; n >= 0 && guard <= (int)Bones.size(); n = Bones[(size_t)n].Parent, ++guard)
			if (ancestorOrSelf(n, b))
				return n;
		return -1;
	}

	int depth(int i) const { return Depth[(size_t)i]; }
	int parent(int i) const { return Bones[(size_t)i].Parent; }
	size_t size() const { return Bones.size(); }

private:
	const std::vector<SRigBone>& Bones;
	std::vector<int> Depth;
};

// ---- presets ---------------------------------------------------------------

struct SPresetName
{
	const char* Name; // the left side's name where there are two
	int Slot;
};

// A preset: its names of the trunk and the left side, how a right-side name
// is made from a left one, and how a scene name is cut down to the name the
// table holds (prefixes, case).
struct SPreset
{
	const char* Name;
	std::vector<SPresetName> Names;
	std::function<std::string(const std::string&)> Right;
	std::function<std::string(const std::string&)> Key;
};

std::string replaceAll(std::string s, const std::string& from, const std::string& to)
{
	for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
		s.replace(at, from.size(), to);
	return s;
}

int rightSlot(int leftSlot)
{
	if (leftSlot >= EMS_L_THIGH && leftSlot <= EMS_L_TOE0)
		return leftSlot - EMS_L_THIGH + EMS_R_THIGH;
	if (leftSlot >= EMS_L_CLAVICLE && leftSlot <= EMS_L_FINGER11)
		return leftSlot - EMS_L_CLAVICLE + EMS_R_CLAVICLE;
	return -1;
}

// Biped names are "<first token> <part>" with blanks or underscores; the
// first token is the rig's own (Bip01, Bip001, ...), the root is that token
// alone.
std::string bipedKey(const std::string& name)
{
	std::string s = replaceAll(name, "_", " ");
	const size_t blank = s.find(' ');
	if (blank == std::string::npos)
		return "<root>" + lower(s);
	return lower(trim(s.substr(blank + 1)));
}

std::string afterColon(const std::string& name)
{
	const size_t colon = name.rfind(':');
	return lower(colon == std::string::npos ? name : name.substr(colon + 1));
}

std::string withoutDef(const std::string& name)
{
	return lower(name.compare(0, 4, "DEF-") == 0 ? name.substr(4) : name);
}

const std::vector<SPreset>& presets()
{
	static const std::vector<SPreset> list = {
		{"biped",
			{{"pelvis", EMS_PELVIS}, {"spine", EMS_SPINE}, {"spine1", EMS_SPINE1},
				{"neck", EMS_NECK}, {"head", EMS_HEAD},
				{"l thigh", EMS_L_THIGH}, {"l calf", EMS_L_CALF}, {"l foot", EMS_L_FOOT}, {"l toe0", EMS_L_TOE0},
				{"l clavicle", EMS_L_CLAVICLE}, {"l upperarm", EMS_L_UPPERARM},
				{"l forearm", EMS_L_FOREARM}, {"l hand", EMS_L_HAND},
				{"l finger0", EMS_L_FINGER0}, {"l finger01", EMS_L_FINGER01},
				{"l finger1", EMS_L_FINGER1}, {"l finger11", EMS_L_FINGER11}},
			[](const std::string& s) { return "r" + s.substr(1); }, bipedKey},
		{"mixamo",
			{{"hips", EMS_ROOT}, {"spine", EMS_SPINE}, {"spine1", EMS_SPINE1}, {"neck", EMS_NECK}, {"head", EMS_HEAD},
				{"leftupleg", EMS_L_THIGH}, {"leftleg", EMS_L_CALF},
				{"leftfoot", EMS_L_FOOT}, {"lefttoebase", EMS_L_TOE0},
				{"leftshoulder", EMS_L_CLAVICLE}, {"leftarm", EMS_L_UPPERARM},
				{"leftforearm", EMS_L_FOREARM}, {"lefthand", EMS_L_HAND},
				{"lefthandthumb1", EMS_L_FINGER0}, {"lefthandthumb2", EMS_L_FINGER01},
				{"lefthandindex1", EMS_L_FINGER1}, {"lefthandindex2", EMS_L_FINGER11}},
			[](const std::string& s) { return "right" + s.substr(4); }, afterColon},
		{"unreal",
			{{"pelvis", EMS_ROOT}, {"spine_01", EMS_SPINE}, {"spine_02", EMS_SPINE1},
				{"neck_01", EMS_NECK}, {"head", EMS_HEAD},
				{"thigh_l", EMS_L_THIGH}, {"calf_l", EMS_L_CALF}, {"foot_l", EMS_L_FOOT}, {"ball_l", EMS_L_TOE0},
				{"clavicle_l", EMS_L_CLAVICLE}, {"upperarm_l", EMS_L_UPPERARM},
				{"lowerarm_l", EMS_L_FOREARM}, {"hand_l", EMS_L_HAND},
				{"thumb_01_l", EMS_L_FINGER0}, {"thumb_02_l", EMS_L_FINGER01},
				{"index_01_l", EMS_L_FINGER1}, {"index_02_l", EMS_L_FINGER11}},
			[](const std::string& s) { return s.substr(0, s.size() - 1) + "r"; },
			[](const std::string& s) { return lower(s); }},
		{"humanoid",
			{// Unity / VRM humanoid
				{"hips", EMS_ROOT}, {"spine", EMS_SPINE}, {"chest", EMS_SPINE1},
				{"neck", EMS_NECK}, {"head", EMS_HEAD},
				{"leftupperleg", EMS_L_THIGH}, {"leftlowerleg", EMS_L_CALF},
				{"leftfoot", EMS_L_FOOT}, {"lefttoes", EMS_L_TOE0},
				{"leftshoulder", EMS_L_CLAVICLE}, {"leftupperarm", EMS_L_UPPERARM},
				{"leftlowerarm", EMS_L_FOREARM}, {"lefthand", EMS_L_HAND},
				{"leftthumbproximal", EMS_L_FINGER0}, {"leftthumbintermediate", EMS_L_FINGER01},
				{"leftindexproximal", EMS_L_FINGER1}, {"leftindexintermediate", EMS_L_FINGER11},
				// Blender metarig / Rigify deform bones
				{"spine", EMS_ROOT}, {"spine.001", EMS_SPINE}, {"spine.002", EMS_SPINE1},
				{"spine.004", EMS_NECK}, {"spine.006", EMS_HEAD},
				{"thigh.l", EMS_L_THIGH}, {"shin.l", EMS_L_CALF}, {"foot.l", EMS_L_FOOT}, {"toe.l", EMS_L_TOE0},
				{"shoulder.l", EMS_L_CLAVICLE}, {"upper_arm.l", EMS_L_UPPERARM},
				{"forearm.l", EMS_L_FOREARM}, {"hand.l", EMS_L_HAND},
				{"thumb.01.l", EMS_L_FINGER0}, {"thumb.02.l", EMS_L_FINGER01},
				{"f_index.01.l", EMS_L_FINGER1}, {"f_index.02.l", EMS_L_FINGER11}},
			[](const std::string& s) {
				if (s.compare(0, 4, "left") == 0)
					return "right" + s.substr(4);
				return s.substr(0, s.size() - 1) + "r";
			},
			withoutDef},
	};
	return list;
}

// The slots a preset's names give; bones the table does not name stay -1.
// Where two bones give one slot, the one nearest the root wins.
std::array<int, RigSlotCount> presetSlots(const SPreset& preset, const std::vector<SRigBone>& bones,
	const CTree& tree)
{
	std::map<std::string, int> table;
	for (const SPresetName& n : preset.Names)
	{
		// The humanoid table holds two naming schemes; "spine" means the
		// hips in Blender's and the spine in Unity's. The Unity reading wins
		// when the rig has Unity's hips.
		table.emplace(n.Name, n.Slot);
		const int right = rightSlot(n.Slot);
		if (right >= 0)
			table.emplace(preset.Right(n.Name), right);
	}
	std::array<int, RigSlotCount> slots;
	slots.fill(-1);
	const bool biped = std::string(preset.Name) == "biped";
	std::set<std::string> bipedPrefixes;
	if (biped)
		for (const SRigBone& b : bones)
		{
			const std::string s = replaceAll(b.Name, "_", " ");
			const size_t blank = s.find(' ');
			if (blank != std::string::npos && table.count(lower(trim(s.substr(blank + 1)))))
				bipedPrefixes.insert(lower(s.substr(0, blank)));
		}
	bool blender = false;
	if (std::string(preset.Name) == "humanoid")
		for (const SRigBone& b : bones)
			blender = blender || preset.Key(b.Name) == "spine.001";
	for (size_t i = 0; i < bones.size(); ++i)
	{
		const std::string key = preset.Key(bones[i].Name);
		int slot = -1;
		if (biped && key.compare(0, 6, "<root>") == 0)
			slot = bipedPrefixes.count(key.substr(6)) ? EMS_ROOT : -1;
		else
		{
			auto it = table.find(key);
			if (it != table.end())
				slot = it->second;
			if (blender && key == "spine")
				slot = EMS_ROOT;
		}
		if (slot < 0)
			continue;
		int& current = slots[(size_t)slot];
		if (current < 0 || tree.depth((int)i) < tree.depth(current))
			current = (int)i;
	}
	return slots;
}

int requiredFilled(const std::array<int, RigSlotCount>& slots)
{
	int n = 0;
	for (int s : RequiredSlots)
		n += slots[(size_t)s] >= 0;
	return n;
}

// ---- recognition by name parts ---------------------------------------------

enum ERole
{
	RoleOther, RoleHips, RoleSpine, RoleNeck, RoleHead, RoleClavicle, RoleUpperArm, RoleForearm,
	RoleHand, RoleThumb, RoleIndex, RoleFinger, RoleThigh, RoleCalf, RoleFoot, RoleToe
};

enum ESide { SideNone, SideLeft, SideRight };

// Parts of a name: split at every non-alphanumeric character, between a
// lower-case letter and a capital, before the last capital of a run of
// capitals followed by a lower-case letter, and between letters and digits.
std::vector<std::string> nameParts(const std::string& name)
{
	std::vector<std::string> parts;
	std::string cur;
	auto flush = [&] {
		if (!cur.empty())
			parts.push_back(lower(cur));
		cur.clear();
	};
	for (size_t i = 0; i < name.size(); ++i)
	{
		const unsigned char c = (unsigned char)name[i];
		if (!std::isalnum(c))
		{
			flush();
			continue;
		}
		if (!cur.empty())
		{
			const unsigned char p = (unsigned char)cur.back();
			const unsigned char n = i + 1 < name.size() ? (unsigned char)name[i + 1] : 0;
			const bool split = (std::islower(p) && std::isupper(c))
				|| (std::isupper(p) && std::isupper(c) && std::islower(n))
				|| (std::isdigit(p) != 0) != (std::isdigit(c) != 0);
			if (split)
				flush();
		}
		cur.push_back((char)c);
	}
	flush();
	return parts;
}

struct SNameRole
{
	ERole Role = RoleOther;
	ESide Side = SideNone;
	std::string Mirror; // the name's parts with the side swapped, for the mirror test
	bool HipsWord = false; // pelvis or hips (a "root" alone counts less)
};

SNameRole roleOf(const std::string& name)
{
	SNameRole r;
	const std::vector<std::string> parts = nameParts(name);
	std::set<std::string> words;
	std::string mirror;
	for (size_t i = 0; i < parts.size(); ++i)
	{
		const std::string& p = parts[i];
		std::string m = p;
		if (p == "l" || p == "left")
		{
			r.Side = SideLeft;
			m = p == "l" ? "r" : "right";
		}
		else if (p == "r" || p == "right")
		{
			r.Side = SideRight;
			m = p == "r" ? "l" : "left";
		}
		else
		{
			words.insert(p);
			if (i + 1 < parts.size())
				words.insert(p + parts[i + 1]);
		}
		mirror += m + "|";
	}
	r.Mirror = mirror;
	const auto has = [&words](std::initializer_list<const char*> any) {
		for (const char* w : any)
			if (words.count(w))
				return true;
		return false;
	};
	if (has({"twist", "roll", "end", "nub", "tip", "eye", "eyes", "jaw", "lip", "brow", "lid", "cheek",
			"tongue", "teeth", "tail", "ear", "nose", "mouth", "hair", "ik", "pole", "target", "ctrl",
			"weapon", "prop", "breast", "skirt", "cape", "helper", "bend", "corrective", "attach"}))
		return r;
	if (has({"thumb"}))
		r.Role = RoleThumb;
	else if (has({"index"}))
		r.Role = RoleIndex;
	else if (has({"middle", "ring", "pinky", "little", "mid"}))
		r.Role = RoleOther;
	else if (has({"finger", "fingers"}))
		r.Role = RoleFinger;
	else if (has({"upleg", "upperleg", "thigh"}) || (has({"hip"}) && r.Side != SideNone))
		r.Role = RoleThigh;
	else if (has({"lowerleg", "calf", "shin", "knee", "leg"}))
		r.Role = RoleCalf;
	else if (has({"toe", "toes", "toebase", "ball"}))
		r.Role = RoleToe;
	else if (has({"foot", "ankle"}))
		r.Role = RoleFoot;
	else if (has({"clavicle", "shoulder", "collar"}))
		r.Role = RoleClavicle;
	else if (has({"forearm", "lowerarm", "elbow"}))
		r.Role = RoleForearm;
	else if (has({"upperarm", "arm"}))
		r.Role = RoleUpperArm;
	else if (has({"hand", "wrist"}))
		r.Role = RoleHand;
	else if (has({"neck"}))
		r.Role = RoleNeck;
	else if (has({"head"}))
		r.Role = RoleHead;
	else if (has({"spine", "chest", "torso"}))
		r.Role = RoleSpine;
	else if (has({"pelvis", "hips", "hip", "root"}))
	{
		r.Role = RoleHips;
		r.HipsWord = has({"pelvis", "hips", "hip"});
	}
	return r;
}

// Maps a humanoid by its name parts, checked against the hierarchy: a calf
// below its thigh, a hand at the end of its arm chain, both sides present.
std::array<int, RigSlotCount> slotsByName(const std::vector<SRigBone>& bones, const CTree& tree)
{
	std::array<int, RigSlotCount> slots;
	slots.fill(-1);
	const size_t n = bones.size();
	std::vector<SNameRole> roles(n);
	for (size_t i = 0; i < n; ++i)
		roles[i] = roleOf(bones[i].Name);
	// A side counts only when the mirrored name exists too ("Pelvis_L"
	// beside "Pelvis_T" names no side).
	std::map<std::string, int> byParts;
	for (size_t i = 0; i < n; ++i)
	{
		std::string parts;
		for (const std::string& p : nameParts(bones[i].Name))
			parts += p + "|";
		byParts[parts] = (int)i;
	}
	for (size_t i = 0; i < n; ++i)
		if (roles[i].Side != SideNone && !byParts.count(roles[i].Mirror))
			roles[i].Side = SideNone;

	// The shallowest bone of a role and side below `under` (-1: anywhere).
	const auto find = [&](ERole role, ESide side, int under) {
		int best = -1;
		for (size_t i = 0; i < n; ++i)
		{
			if (roles[i].Role != role || roles[i].Side != side || (int)i == under)
				continue;
			if (under >= 0 && !tree.ancestorOrSelf(under, (int)i))
				continue;
			if (best < 0 || tree.depth((int)i) < tree.depth(best))
				best = (int)i;
		}
		return best;
	};

	for (int s = 0; s < 2; ++s)
	{
		const ESide side = s == 0 ? SideLeft : SideRight;
		const int legBase = s == 0 ? EMS_L_THIGH : EMS_R_THIGH, armBase = s == 0 ? EMS_L_CLAVICLE : EMS_R_CLAVICLE;
		const int thigh = find(RoleThigh, side, -1);
		const int calf = thigh >= 0 ? find(RoleCalf, side, thigh) : -1;
		const int foot = calf >= 0 ? find(RoleFoot, side, calf) : -1;
		const int toe = foot >= 0 ? find(RoleToe, side, foot) : -1;
		slots[(size_t)legBase] = thigh;
		slots[(size_t)legBase + 1] = calf;
		slots[(size_t)legBase + 2] = foot;
		slots[(size_t)legBase + 3] = toe;

		int clavicle = find(RoleClavicle, side, -1);
		int upper = find(RoleUpperArm, side, clavicle);
		if (upper < 0)
		{
			clavicle = -1;
			upper = find(RoleUpperArm, side, -1);
		}
		const int fore = upper >= 0 ? find(RoleForearm, side, upper) : -1;
		const int hand = fore >= 0 ? find(RoleHand, side, fore) : -1;
		slots[(size_t)armBase] = clavicle >= 0 && upper >= 0 ? clavicle : -1;
		slots[(size_t)armBase + 1] = upper;
		slots[(size_t)armBase + 2] = fore;
		slots[(size_t)armBase + 3] = hand;
		if (hand >= 0)
		{
			const int thumb = find(RoleThumb, side, hand);
			int index = find(RoleIndex, side, hand);
			ERole indexRole = RoleIndex;
			if (index < 0)
			{
				index = find(RoleFinger, side, hand);
				indexRole = RoleFinger;
			}
			slots[(size_t)armBase + 4] = thumb;
			slots[(size_t)armBase + 5] = thumb >= 0 ? find(RoleThumb, side, thumb) : -1;
			slots[(size_t)armBase + 6] = index;
			slots[(size_t)armBase + 7] = index >= 0 ? find(indexRole, side, index) : -1;
		}
	}

	// The root of the action: the topmost pelvis or hips above the legs'
	// meeting point, else a "root" there, else the meeting point itself.
	const int legs = tree.common(slots[EMS_L_THIGH], slots[EMS_R_THIGH]);
	if (slots[EMS_L_THIGH] < 0 || slots[EMS_R_THIGH] < 0 || legs < 0)
		return slots;
	int hips = -1, root = -1;
	for (int b = legs; b >= 0; b = tree.parent(b))
		if (roles[(size_t)b].Role == RoleHips || b == legs)
		{
			if (roles[(size_t)b].HipsWord)
				hips = b;
			else if (roles[(size_t)b].Role == RoleHips)
				root = b;
		}
	const int base = hips >= 0 ? hips : root >= 0 && tree.ancestorOrSelf(root, legs) ? root : legs;
	if (roles[(size_t)base].Role != RoleHips && roles[(size_t)base].Role != RoleOther
		&& roles[(size_t)base].Role != RoleSpine)
		return slots;
	slots[EMS_ROOT] = base;

	// The spine: spine bones on the way from the root to where the arms meet.
	const int arms = tree.common(slots[EMS_L_UPPERARM], slots[EMS_R_UPPERARM]);
	if (arms < 0 || !tree.ancestorOrSelf(base, arms) || arms == base)
		return slots;
	std::vector<int> path;
	for (int b = arms; b >= 0 && b != base; b = tree.parent(b))
		path.insert(path.begin(), b);
	std::vector<int> spine;
	for (int b : path)
		if (roles[(size_t)b].Role == RoleSpine)
			spine.push_back(b);
	if (spine.empty())
		for (int b : path)
			if (roles[(size_t)b].Role == RoleOther)
				spine.push_back(b);
	if (spine.empty())
		return slots;
	slots[EMS_SPINE] = spine[0];
	if (spine.size() > 1)
		slots[EMS_SPINE1] = spine[1];

	// Neck and head above the last spine bone; a neck chain without a head
	// bone ends in the head.
	const int chest = spine.back();
	const int neck = find(RoleNeck, SideNone, chest);
	int head = find(RoleHead, SideNone, neck >= 0 ? neck : chest);
	int neckSlot = neck;
	if (head < 0 && neck >= 0)
	{
		int deepest = -1;
		for (size_t i = 0; i < n; ++i)
			if (roles[i].Role == RoleNeck && (int)i != neck && tree.ancestorOrSelf(neck, (int)i)
				&& (deepest < 0 || tree.depth((int)i) > tree.depth(deepest)))
				deepest = (int)i;
		head = deepest;
	}
	slots[EMS_NECK] = neckSlot;
	slots[EMS_HEAD] = head;
	return slots;
}

// ---- the mapping file ------------------------------------------------------

bool readMappingFile(const std::string& path, const std::vector<SRigBone>& bones,
	std::array<int, RigSlotCount>& slots, std::string& error)
{
	slots.fill(-1);
	// A regular file of bounded size only: a folder is no empty mapping, a
	// FIFO or a device no endless one.
	std::string bytes, reason;
	if (!irr::reader::readInputFile(path, irr::reader::MaxMappingFileBytes, bytes, reason))
	{
		error = path + ": cannot read the mapping file: " + reason + " (--rig takes auto, none, "
			"a preset name or a mapping file)";
		return false;
	}
	std::istringstream in(bytes);
	const auto underscored = [](std::string s) { return replaceAll(s, " ", "_"); };
	std::map<std::string, int> exact, loose;
	for (size_t i = 0; i < bones.size(); ++i)
	{
		exact.emplace(bones[i].Name, (int)i);
		loose.emplace(underscored(bones[i].Name), (int)i);
	}
	std::set<int> used;
	std::string line;
	for (int number = 1; std::getline(in, line); ++number)
	{
		if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
			line.erase(0, 3);
		const std::string where = path + ":" + std::to_string(number) + ": ";
		const std::string text = trim(line);
		if (text.empty() || text[0] == '#')
			continue;
		const size_t eq = text.rfind('=');
		if (eq == std::string::npos)
		{
			error = where + "expected \"scene bone name = meteor name\"";
			return false;
		}
		const std::string sceneName = trim(text.substr(0, eq));
		const std::string meteorName = trim(text.substr(eq + 1));
		if (sceneName.empty() || meteorName.empty())
		{
			error = where + "expected \"scene bone name = meteor name\"";
			return false;
		}
		const int slot = rigSlotOf(meteorName);
		if (slot < 0)
		{
			error = where + "\"" + meteorName + "\" is not a Meteor bone name (see halvex-max --list)";
			return false;
		}
		auto it = exact.find(sceneName);
		if (it == exact.end())
			it = loose.find(underscored(sceneName));
		if (it == loose.end())
		{
			error = where + "the scene has no bone \"" + sceneName + "\"";
			return false;
		}
		if (slots[(size_t)slot] >= 0)
		{
			error = where + "\"" + meteorName + "\" is given a second time";
			return false;
		}
		if (!used.insert(it->second).second)
		{
			error = where + "the bone \"" + sceneName + "\" is mapped a second time";
			return false;
		}
		slots[(size_t)slot] = it->second;
	}
	return true;
}

// ---- completion ------------------------------------------------------------

// Checks the found slots against the hierarchy, keeps exactly named dummies,
// marks what can be made and what is missing, and sends every other bone's
// weights to its nearest mapped ancestor.
void complete(const std::vector<SRigBone>& bones, const CTree& tree,
	const std::array<int, RigSlotCount>& found, SRigMapping& m, bool limbs = false)
{
	m.SlotBone = found;
	m.Created.fill(false);
	m.Missing.clear();
	m.Removed.clear();
	for (int slot = RigBoneSlotCount; slot < RigSlotCount; ++slot)
		if (m.SlotBone[(size_t)slot] < 0)
			for (size_t i = 0; i < bones.size(); ++i)
				if (bones[i].Name == irr::MeteorBoneNames[slot] && m.slotOf((int)i) < 0)
					m.SlotBone[(size_t)slot] = (int)i;

	for (int slot : RigSlotOrder)
	{
		const int bone = m.SlotBone[(size_t)slot];
		if (bone < 0)
			continue;
		int anchor = SlotAnchors[slot];
		while (anchor >= 0 && m.SlotBone[(size_t)anchor] < 0)
			anchor = SlotAnchors[anchor];
		if (anchor >= 0 && !tree.ancestorOrSelf(m.SlotBone[(size_t)anchor], bone))
		{
			m.Missing.push_back(std::string(irr::MeteorBoneNames[slot]) + ": \"" + bones[(size_t)bone].Name
				+ "\" does not hang below \"" + bones[(size_t)m.SlotBone[(size_t)anchor]].Name
				+ "\" (" + irr::MeteorBoneNames[anchor] + ")");
			m.SlotBone[(size_t)slot] = -1;
			m.Created[(size_t)slot] = false;
			continue;
		}
	}
	std::set<int> missing;
	for (int slot : RigSlotOrder)
	{
		if (m.SlotBone[(size_t)slot] >= 0)
			continue;
		const int parent = SlotParents[slot];
		const bool parentThere = parent < 0 || m.SlotBone[(size_t)parent] >= 0 || m.Created[(size_t)parent];
		if (creatable(slot, limbs) && parentThere)
			m.Created[(size_t)slot] = true;
		else
		{
			bool reported = false;
			for (const std::string& line : m.Missing)
				reported = reported || line.compare(0, std::string(irr::MeteorBoneNames[slot]).size() + 1,
					std::string(irr::MeteorBoneNames[slot]) + ":") == 0;
			if (!reported)
				m.Missing.push_back(std::string(irr::MeteorBoneNames[slot]) + (creatable(slot, limbs)
					? std::string(": cannot be made without ") + irr::MeteorBoneNames[parent]
					: ": no bone found"));
		}
	}
	// Missing lines in the game's order.
	std::stable_sort(m.Missing.begin(), m.Missing.end(), [](const std::string& a, const std::string& b) {
		return rigSlotOf(a.substr(0, a.find(':'))) < rigSlotOf(b.substr(0, b.find(':')));
	});

	for (size_t i = 0; i < bones.size(); ++i)
	{
		if (m.slotOf((int)i) >= 0)
			continue;
		SRemovedBone r;
		r.Bone = (int)i;
		r.WeightsTo = EMS_ROOT;
		for (int p = tree.parent((int)i), guard = 0; p >= 0 && guard <= (int)bones.size();
			 p = tree.parent(p), ++guard)
			if (m.slotOf(p) >= 0)
			{
				r.WeightsTo = m.slotOf(p);
				break;
			}
		// Weights never go to a dummy: the game skins with bones only.
		while (r.WeightsTo >= RigBoneSlotCount)
			r.WeightsTo = SlotParents[r.WeightsTo] >= 0 ? SlotParents[r.WeightsTo] : EMS_ROOT;
		m.Removed.push_back(r);
	}
}

bool meteorNamed(const std::vector<SRigBone>& bones)
{
	int named = 0;
	bool root = false;
	for (const SRigBone& b : bones)
	{
		const int slot = rigSlotOf(b.Name);
		if (slot >= 0 && slot < RigBoneSlotCount)
			++named;
		root = root || slot == EMS_ROOT;
	}
	return root && named >= 8;
}

} // namespace

const char* rigSlotName(int slot)
{
	return slot >= 0 && slot < RigSlotCount ? irr::MeteorBoneNames[slot] : "";
}

int rigSlotOf(const std::string& name)
{
	for (int i = 0; i < RigSlotCount; ++i)
		if (name == irr::MeteorBoneNames[i])
			return i;
	return -1;
}

int rigSlotParent(int slot)
{
	return slot >= 0 && slot < RigSlotCount ? SlotParents[slot] : -1;
}

const std::vector<std::string>& rigPresetNames()
{
	static const std::vector<std::string> names = [] {
		std::vector<std::string> n;
		for (const SPreset& p : presets())
			n.push_back(p.Name);
		return n;
	}();
	return names;
}

SRigChoice parseRigChoice(const std::string& text)
{
	SRigChoice c;
	if (text == "auto")
		c.Mode = ERigMode::Auto;
	else if (text == "none")
		c.Mode = ERigMode::None;
	else if (std::find(rigPresetNames().begin(), rigPresetNames().end(), text) != rigPresetNames().end())
	{
		c.Mode = ERigMode::Preset;
		c.Preset = text;
	}
	else
	{
		c.Mode = ERigMode::File;
		c.File = text;
	}
	return c;
}

int SRigMapping::slotOf(int bone) const
{
	if (bone < 0)
		return -1;
	for (int s = 0; s < RigSlotCount; ++s)
		if (SlotBone[(size_t)s] == bone)
			return s;
	return -1;
}

std::string rigTemplate(const std::vector<SRigBone>& bones, const SRigMapping& m, const std::string& scene)
{
	std::string text = "# How the bones of " + scene + " become the game's skeleton, for --rig FILE.\n"
		"# A line \"scene bone name = meteor name\"; lines starting with # are left out.\n"
		"# The lines below are the best guesses (" + m.Source + "); correct them, and give a bone to\n"
		"# each slot that is commented out. Slots left out are made where they can be.\n";
	for (int slot = 0; slot < RigSlotCount; ++slot)
	{
		const int bone = m.SlotBone[(size_t)slot];
		if (bone >= 0 && bone < (int)bones.size())
			text += bones[(size_t)bone].Name + " = " + rigSlotName(slot) + "\n";
		else
			text += std::string("# ? = ") + rigSlotName(slot) + (m.Created[(size_t)slot] ? "  (made when left out)" : "")
				+ "\n";
	}
	text += "# The scene's other bones (their weights go to their nearest mapped ancestor):\n";
	for (size_t i = 0; i < bones.size(); ++i)
		if (m.slotOf((int)i) < 0)
			text += "#   " + bones[i].Name + "\n";
	return text;
}

std::vector<int> absentMeteorSlots(const std::vector<SRigBone>& bones)
{
	std::vector<int> absent;
	for (int s = 0; s < RigSlotCount; ++s)
	{
		bool there = false;
		for (const SRigBone& b : bones)
			there = there || b.Name == irr::MeteorBoneNames[s];
		if (!there)
			absent.push_back(s);
	}
	return absent;
}

bool mapRig(const std::vector<SRigBone>& bones, const SRigChoice& choice,
	SRigMapping& mapping, std::string& error)
{
	mapping = SRigMapping();
	error.clear();
	if (choice.Mode == ERigMode::None || bones.empty())
		return true;
	const CTree tree(bones);

	if (choice.Mode == ERigMode::File)
	{
		std::array<int, RigSlotCount> slots;
		if (!readMappingFile(choice.File, bones, slots, error))
			return false;
		mapping.Source = "file";
		complete(bones, tree, slots, mapping, true);
		mapping.Apply = true;
		return true;
	}
	if (choice.Mode == ERigMode::Preset)
	{
		for (const SPreset& p : presets())
			if (choice.Preset == p.Name)
			{
				mapping.Source = p.Name;
				complete(bones, tree, presetSlots(p, bones, tree), mapping);
				mapping.Apply = true;
				return true;
			}
		error = "unknown rig preset \"" + choice.Preset + "\"";
		return false;
	}

	// auto: the game's own names pass as they are.
	if (meteorNamed(bones))
	{
		mapping.Source = "meteor";
		for (size_t i = 0; i < bones.size(); ++i)
		{
			const int slot = rigSlotOf(bones[i].Name);
			if (slot >= 0 && mapping.SlotBone[(size_t)slot] < 0)
				mapping.SlotBone[(size_t)slot] = (int)i;
		}
		for (int slot : absentMeteorSlots(bones))
			mapping.Missing.push_back(std::string(irr::MeteorBoneNames[slot]) + ": no bone found");
		return true;
	}
	const SPreset* best = nullptr;
	int bestCount = 0;
	for (const SPreset& p : presets())
	{
		const int count = requiredFilled(presetSlots(p, bones, tree));
		if (count > bestCount)
		{
			best = &p;
			bestCount = count;
		}
	}
	if (best && bestCount >= 12)
	{
		mapping.Source = best->Name;
		complete(bones, tree, presetSlots(*best, bones, tree), mapping);
	}
	else
	{
		mapping.Source = "names";
		complete(bones, tree, slotsByName(bones, tree), mapping);
	}
	mapping.Apply = mapping.complete();
	return true;
}

} // namespace halvex
