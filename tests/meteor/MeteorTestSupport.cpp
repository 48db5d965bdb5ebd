/*
 * Builds the shared machinery for the Meteor exporter tests. A single null-driver Irrlicht device
 * is created on first use and dropped at program exit. A golden check first asserts that the
 * output exists. Builders fill a COstrel model directly with bones, materials, vertices and faces.
 * CMeteorTest joins them: SetUp points the exporter object at the shared device and at the test's
 * temporary folder with base name hero, and attaches an in-memory log. TearDown detaches the log
 * and the device, so the object keeps no pointer to them.
 */
#include "MeteorTestSupport.h"

#include "meteor/MeteorSkeleton.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace irr;

namespace halvex_test
{

namespace
{

// Owns the device; held in a function-local static, it is built on the first nullDevice call and
// dropped when the program exits.
struct SDeviceHolder
{
	SDeviceHolder()
	{
		SIrrlichtCreationParameters p;
		p.DriverType = video::EDT_NULL;
		p.LoggingLevel = ELL_NONE;
		// createDeviceEx can return null, which is why the destructor checks before drop and SetUp
		// asserts a non-null device.
		Device = createDeviceEx(p);
	}
	~SDeviceHolder()
	{
		if (Device)
			Device->drop();
	}
	IrrlichtDevice* Device;
};

} // namespace

IrrlichtDevice* nullDevice()
{
	// A function-local static is initialised once, even across threads, so every test in the
	// binary gets the same device.
	static SDeviceHolder holder;
	return holder.Device;
}

bool fileExists(const std::string& path)
{
	return std::filesystem::exists(path);
}

void expectMatchesGolden(const std::string& actualPath, const std::string& golden)
{
	// ASSERT returns on a missing file, so expectGolden never reads a path that was not written;
	// the actual file's folder receives the mismatch copy.
	ASSERT_TRUE(fileExists(actualPath)) << actualPath << " was not written";
	expectGolden(readFile(actualPath), goldenPath("meteor", golden),
		std::filesystem::path(actualPath).parent_path());
}

s32 characterNodeId(s32 k)
{
	// Example: Meteor index 13 gives node 113; indices 0 to 35 give 100 to 135, all clear of
	// FootstepsNodeId 200 and of 999.
	return 100 + k;
}

// Pushes first and fills through getLast, so the returned reference points into Bones and can be
// moved by a later push_back that grows the array.
COstrel::SBone& addBone(COstrel& model, const char* name, const char* parent, s32 nodeId, s32 frames, s32 seed)
{
	model.Model.Bones.push_back(COstrel::SBone());
	COstrel::SBone& b = model.Model.Bones.getLast();
	b.NodeID = nodeId;
	b.Name = name;
	b.ParentName = parent;
	// Multiples of powers of two: exact in binary, short in text.
	b.Pivot.set(static_cast<f32>(seed), 0.5f * seed, -0.25f * seed);
	b.Rotation.set(seed / 64.f, -seed / 128.f, 0.125f, 1.f - seed / 64.f);
	for (s32 f = 0; f < frames; ++f)
	{
		COstrel::SFrameKey key;
		key.Frame = static_cast<f32>(f);
		// Key values depend only on seed and frame: seed 5, frame 1 gives position (5.5, 1, -5)
		// and rotation set(0.25, 0.15625, -0.5, 0.5), which the animation tests recompute.
		key.Pos.set(seed + 0.5f * f, static_cast<f32>(f), -static_cast<f32>(seed));
		key.Scale.set(1.f, 1.f, 1.f);
		key.Rotation.set(0.25f * f, seed / 32.f, -0.5f, 0.5f);
		b.Keys.push_back(key);
	}
	return b;
}

void removeBone(COstrel& model, const char* name)
{
	// Linear search by exact name; only the first match is erased, and a name not present leaves
	// the model unchanged.
	for (u32 i = 0; i < model.Model.Bones.size(); ++i)
		if (model.Model.Bones[i].Name == name)
		{
			model.Model.Bones.erase(i);
			return;
		}
}

namespace
{

// Scene parents of the Meteor skeleton, by Meteor index.
const char* const CharacterParents[MeteorSkeletonSize] =
{
	"", "b", "bad_Pelvis", "bad_Pelvis", "bad_L_Thigh", "bad_L_Calf",
	"bad_L_Foot", "bad_Pelvis", "bad_R_Thigh", "bad_R_Calf", "bad_R_Foot",
	"bau_Spine", "bau_Spine1", "bau_Neck", "bau_Spine1", "bau_L_Clavicle",
	"bau_L_UpperArm", "bau_L_Forearm", "bau_L_Hand", "bbu_L_Finger0",
	"bau_L_Hand", "bbu_L_Finger1", "bau_Spine1", "bau_R_Clavicle",
	"bau_R_UpperArm", "bau_R_Forearm", "bau_R_Hand", "bbu_R_Finger0",
	"bau_R_Hand", "bbu_R_Finger1",
	"b", "bau_Head", "bau_L_Hand", "bau_L_Hand", "bau_R_Hand", "bau_R_Hand"
};

COstrel::SVert vert(f32 x, f32 y, f32 z)
{
	COstrel::SVert v;
	v.Pos.set(x, y, z);
	// Opaque black on the 0..255 scale the colours here use; callers overwrite it where a test
	// needs a colour.
	v.Color = video::SColorf(0.f, 0.f, 0.f, 255.f);
	return v;
}

COstrel::SFace face(u32 a, u32 b, u32 c, s32 material)
{
	COstrel::SFace f;
	f.Indices[0] = a;
	f.Indices[1] = b;
	f.Indices[2] = c;
	f.MaterialID = material;
	return f;
}

COstrel::SMaterial material(s32 id, const wchar_t* texture, f32 opacity)
{
	COstrel::SMaterial m;
	m.ID = id;
	m.TextureName = texture;
	// An all-zero colour key; the ambient, diffuse and other colours keep SMaterial's defaults
	// unless the caller sets them.
	m.ColorKey = video::SColorf(0.f, 0.f, 0.f, 0.f);
	m.Opacity = opacity;
	return m;
}

} // namespace

void buildCharacter(COstrel& model, s32 frames)
{
	// The seed equals the Meteor index, so bone k's keys can be derived from k alone.
	for (s32 k = 0; k < MeteorSkeletonSize; ++k)
		addBone(model, MeteorBoneNames[k], CharacterParents[k], characterNodeId(k), frames, k);
	// Seed 40 keeps this bone's keys apart from every Meteor seed (0 to 35).
	addBone(model, "Bip01_Footsteps", "", FootstepsNodeId, frames, 40);
	model.Model.FrameCount = frames;

	COstrel::SMaterial skin = material(0, L"hero.jpg", 1.f);
	skin.AmbientColor = video::SColorf(0.5f, 0.25f, 0.125f, 255.f);
	skin.DiffuseColor = video::SColorf(1.f, 1.f, 1.f, 255.f);
	skin.SpecularColor = video::SColorf(0.f, 0.f, 0.f, 255.f);
	skin.EmissiveColor = video::SColorf(0.1f, 0.2f, 0.3f, 255.f);
	model.Model.Materials.push_back(skin);
	// Ids are not contiguous (0, 5, 9), so a face's material id has to be matched by value, not by
	// position.
	model.Model.Materials.push_back(material(5, L"null.jpg", 0.5f));
	model.Model.Materials.push_back(material(9, L"", 0.25f));

	COstrel::SVert v = vert(1.f, 2.f, 3.f);
	v.Normal.set(0.f, 0.f, 1.f);
	v.Color = video::SColorf(255.f, 128.f, 0.f, 255.f);
	v.TCoords.set(0.25f, 0.75f);
	// Node 113 is Meteor bone 13, fully weighted.
	v.BoneIDs.push_back(characterNodeId(13));
	v.Weights.push_back(1.f);
	model.Model.Verts.push_back(v);

	v = vert(-1.5f, 0.f, 2.25f);
	v.Normal.set(0.f, 1.f, 0.f);
	v.Color = video::SColorf(10.f, 20.f, 30.f, 40.f);
	v.TCoords.set(1.f, 0.f);
	// Two references, weights 0.75 and 0.25, summing to one.
	v.BoneIDs.push_back(characterNodeId(17));
	v.Weights.push_back(0.75f);
	v.BoneIDs.push_back(characterNodeId(25));
	v.Weights.push_back(0.25f);
	model.Model.Verts.push_back(v);

	v = vert(0.f, -3.f, 0.125f);
	v.Normal.set(1.f, 0.f, 0.f);
	v.TCoords.set(0.5f, 0.5f);
	// A reference to the bone outside the Meteor table, half of the weight.
	v.BoneIDs.push_back(FootstepsNodeId);
	v.Weights.push_back(0.5f);
	v.BoneIDs.push_back(characterNodeId(0));
	v.Weights.push_back(0.5f);
	model.Model.Verts.push_back(v);

	// No skin: the line ends after the texture coordinates.
	model.Model.Verts.push_back(vert(4.f, 5.f, 6.f));

	v = vert(-4.f, -5.f, -6.f);
	// 999 matches no node id: Meteor bones use 100 to 135 and the extra bone 200.
	v.BoneIDs.push_back(999);
	v.Weights.push_back(1.f);
	model.Model.Verts.push_back(v);

	model.Model.Faces.push_back(face(0, 1, 2, 0));
	model.Model.Faces.push_back(face(2, 3, 0, 5));
	// Material 7 matches none of the ids 0, 5 and 9.
	model.Model.Faces.push_back(face(1, 3, 4, 7));

	// The counts are stored apart from the arrays and set last, so they agree with what was
	// pushed.
	model.Model.VertCount = model.Model.Verts.size();
	model.Model.FaceCount = model.Model.Faces.size();
}

void CMeteorTest::SetUp()
{
	ASSERT_NE(nullDevice(), nullptr);
	Dir = Temp.str();
	Obj.Device = nullDevice();
	// The trailing slash lets a writer append BaseName and an extension, giving Dir/hero.amb and
	// so on.
	Obj.Params.OutputDir = core::stringw(Dir.c_str()) + L"/";
	Obj.Params.BaseName = L"hero";
	openLog();
}

void CMeteorTest::openLog()
{
	Log.clear();
	Obj.LogFile = &Log;
}

std::string CMeteorTest::closeLog()
{
	// Detached before copying, so no later exporter write reaches the buffer.
	Obj.LogFile = 0;
	return std::string(Log.bytes().begin(), Log.bytes().end());
}

void CMeteorTest::TearDown()
{
	// Obj must not keep pointers to the log member or the shared device once the test is over.
	closeLog();
	Obj.Device = 0;
}

} // namespace halvex_test
