// What the reader makes of the files a Meteor or Zenthra export consists of:
// skin (.skc), skeleton (.bnc), bone animation (.amb), text geometry (.gmc,
// .ant), binary geometry (.gmb, magic "GMDL V1.00") and scene description
// (.des). One record per file kind, in file order: the reader keeps what the
// file says, it neither reorders nor converts.
//
// Plain C++: no engine, no 3ds Max types, so that tools and tests can read
// files without the exporter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace irr
{
namespace reader
{

enum EFileKind
{
	EFK_UNKNOWN = 0,
	EFK_SKIN = 1,              // .skc
	EFK_SKELETON = 2,          // .bnc
	EFK_ANIMATION = 3,         // .amb
	EFK_TEXT_GEOMETRY = 4,     // .gmc or .ant as text
	EFK_BINARY_GEOMETRY = 5,   // .gmb, or a .gmc that starts with "GMDL V1.00"
	EFK_SCENE_DESCRIPTION = 6  // .des
};

// Short lower-case name of a kind ("skin", "skeleton", ...).
const char* kindName(EFileKind kind);

// Where a message points: "line 12", "offset 40", or nothing for the whole
// file, and the rule that was broken (or, for a warning, the observation).
struct SReadMessage
{
	std::string File;
	std::string Place;
	std::string Rule;

	// "FILE: line 12: RULE" (the place left out when there is none).
	std::string text() const;
};

// ---------------------------------------------------------------- .skc

struct SSkinMaterial
{
	std::string Texture;
	float ColorKey[4];   // as written: alpha, red, green, blue
	float Ambient[3];
	float Diffuse[3];
	float Specular[3];
	float Emissive[3];
	float Opacity;
	std::string Option;  // "NONE"
	std::string TwoSide; // "FALSE"
};

struct SBoneWeight
{
	std::int32_t Bone;   // Meteor index; -1 for a bone outside the table
	float Weight;
};

struct SSkinVertex
{
	float Pos[3];
	float UV[2];
	std::uint32_t FirstWeight;  // into SSkin::Weights
	std::uint32_t WeightCount;  // the count of the "Bones" piece
};

struct STriangle
{
	std::int32_t Material;
	std::uint32_t Indices[3];
};

struct SSkin
{
	std::string Name;                     // "Skin01"
	std::vector<SSkinMaterial> Materials;
	std::vector<SSkinVertex> Vertices;
	std::vector<SBoneWeight> Weights;
	std::vector<STriangle> Triangles;     // in file order
};

// ---------------------------------------------------------------- .bnc

struct SSkeletonBone
{
	std::string Name;
	std::string Parent;        // a bone name, "NULL", or a code "bN"/"dN"
	float Pivot[3];
	float Rotation[4];         // as written: w, x, y, z
	std::int32_t Children;     // -1 when the block has no "children" line
	bool Dummy;                // a "Dummey" block
	std::int32_t MeteorIndex;  // slot of the name in the Meteor table, or -1
	std::uint32_t Line;        // line of the block's first line
};

struct SSkeleton
{
	std::int32_t DeclaredBones;    // "Bones: N"
	std::int32_t DeclaredDummies;  // "Dummey: M"
	std::vector<SSkeletonBone> Bones;  // in file order, dummies included
	// Filled by the reader, one per bone: what parentOf gives, worked out
	// once, so that walking a long chain up to its root costs a step per
	// bone. A skeleton put together by hand may leave it empty.
	std::vector<std::int32_t> ParentBlocks;
};

// The block a bone's parent names: a position in Bones, -1 for a root
// ("NULL", an empty name, or a name no block carries in a file without
// codes), -2 when the parent cannot be found.
std::int32_t parentOf(const SSkeleton& skeleton, std::size_t bone);

// Position in Bones of the block with this Meteor index, -1 when none.
std::int32_t findMeteorBlock(const SSkeleton& skeleton, std::int32_t meteorIndex);

// ---------------------------------------------------------------- .amb

struct SAnimationDummy
{
	std::string Parent;   // the 5-byte name, up to its first zero
	float Pos[3];
	float Rotation[4];    // w, x, y, z
};

struct SAnimationFrame
{
	std::uint32_t Offset;        // of the record in the file
	std::int32_t Number;
	float RootPos[3];
	std::vector<float> Rotations;   // 4 per bone (w, x, y, z), bones in slot order
	std::vector<SAnimationDummy> Dummies;
};

struct SAnimation
{
	std::int32_t BoneCount;      // header offset 5
	std::int32_t DummyCount;     // header offset 9
	std::int32_t FrameTotal;     // header offset 13
	std::int32_t LastHeaderWord; // header offset 17, 30 in every known file
	std::uint32_t RecordSize;    // bytes per frame record the header implies
	std::vector<SAnimationFrame> Frames;
};

// ------------------------------------------------- .gmc, .ant and .gmb

struct SShader
{
	std::int32_t Number;     // text: "shader N"; binary: position
	std::int32_t Texture;    // text: "Texture T KIND"; binary: the shader's word
	std::string Kind;        // "NORMAL" and others
	std::int32_t TwoSide;    // text: "TwoSide N"; binary: the byte after the kind
	std::string Blend;       // "DISABLE 1 0", tokens joined by one blank
	float Opacity;
};

struct SGeometryVertex
{
	float Pos[3];
	float Normal[3];
	std::uint8_t Color[4];   // red, green, blue, alpha
	float UV[2];
};

struct SGeometryFace
{
	std::int32_t Material;
	std::uint32_t Indices[3];
	float Extra[3];          // the three trailing values, 0 in our files
};

struct SGeometryObject
{
	std::string Name;
	std::vector<SGeometryVertex> Vertices;
	std::vector<SGeometryFace> Faces;   // in file order
};

// A dummy object of a geometry file: a name and the lines (text) of its
// block, or its position and rotation (binary).
struct SGeometryDummy
{
	std::string Name;
	std::vector<std::string> Lines;
	float Pos[3];
	float Rotation[4];
};

struct SGeometry
{
	bool Binary;
	std::vector<std::string> Textures;
	std::vector<SShader> Shaders;
	std::uint32_t DeclaredVertices;   // scene totals of the header
	std::uint32_t DeclaredFaces;
	// "DummeyObjects D" of the header. The game's own files count their
	// dummies here but place them in the scene description only: Dummies
	// is then empty.
	std::uint32_t DeclaredDummies = 0;
	std::vector<SGeometryObject> Objects;
	std::vector<SGeometryDummy> Dummies;
};

// ---------------------------------------------------------------- .des

struct SDescribedObject
{
	std::string Name;
	// A "Dummey" block, or (as the game writes them) an "Object" block
	// after the SceneObjects first ones.
	bool Dummy;
	float Position[3];
	float Quaternion[4];         // as written
	std::int32_t TextureAnimation;
	float TextureSpeed[2];
	std::vector<std::string> Custom;   // the lines of the "Custom:" block, trimmed
	std::uint32_t Line;
};

struct SSceneDescription
{
	std::int32_t SceneObjects;
	std::int32_t DummyObjects;
	std::vector<SDescribedObject> Objects;   // in file order: objects, then dummies
};

// What the game's weapon loader finds in a scene description: the hit
// boxes (objects hidden by a Custom line "visible=0", blanks around '='
// allowed, or named "...Box"; a weapon without one does no damage) and the
// trail's dummy pairs.
struct SWeaponParts
{
	std::vector<std::string> HitBoxes;
	bool RightTrail = false;     // dummies d_wpnRS and d_wpnRE
	bool LeftTrail = false;      // dummies d_wpnLS and d_wpnLE
	bool WeaponDummies = false;  // some dummy named "d_wpn..."
};

bool isHitBox(const std::string& name, const std::vector<std::string>& custom);
SWeaponParts weaponParts(const SSceneDescription& description);

// ---------------------------------------------------------------- a file

struct SModelFile
{
	std::string Path;
	EFileKind Kind = EFK_UNKNOWN;
	SSkin Skin;
	SSkeleton Skeleton;
	SAnimation Animation;
	SGeometry Geometry;
	SSceneDescription Description;
	// Things the game is known to mind that do not break the layout, each
	// counted once per rule with its first place.
	std::vector<SReadMessage> Warnings;
};

// The counts a summary line shows; -1 where the kind has no such thing.
struct SFileCounts
{
	std::int64_t Vertices = -1;
	std::int64_t Faces = -1;
	std::int64_t Bones = -1;
	std::int64_t Dummies = -1;
	std::int64_t Frames = -1;
	std::int64_t Materials = -1;
	std::int64_t Textures = -1;
	std::int64_t Objects = -1;
};

SFileCounts countsOf(const SModelFile& file);

} // namespace reader
} // namespace irr
