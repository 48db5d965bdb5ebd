// The export model: what the scene walk extracts and every writer reads.
//
// Extraction only appends records and fills the one it has just appended;
// the skeleton mapping rewrites a few fields in place; the writers only
// read. Nothing here knows the scene interface: the model is plain data.
#pragma once

#include <irrlicht.h>

#include "model/InlineArray.h"

namespace irr
{

struct SExportModel
{
	// How a material's surface is laid over what lies behind it.
	enum EMaterialBlend
	{
		EMB_OPAQUE = 0,        // states no transparency
		EMB_ALPHA = 1,         // its alpha (an opacity map, or opacity below 1) lets the back show
		EMB_ADDITIVE = 2,      // adds its colour, weighed by its alpha
		EMB_SUBTRACTIVE = 3    // darkens what lies behind by its alpha
	};

	// One per material and sub-material, depth first.
	struct SMaterial
	{
		s32 ID;                    // root: position in the root list; sub: ID its parent gives it
		core::stringw TextureName; // first bitmap's file name; "null.jpg" without maps
		video::SColorf ColorKey;
		video::SColorf AmbientColor;
		video::SColorf DiffuseColor;
		video::SColorf SpecularColor;
		video::SColorf EmissiveColor;
		f32 Opacity;
		core::stringw Name;        // the material's name in the scene
		core::stringw TexturePath; // the first bitmap's path as the scene gives it; empty without
		bool Multi;                // a multi-material: its faces belong to its sub-materials
		bool TwoSided;             // both faces of a triangle are drawn
		s32 Blend;                 // an EMaterialBlend

		SMaterial() : ID(0), Opacity(1.f), Multi(false), TwoSided(false), Blend(EMB_OPAQUE) {}

		// The material says something of its sides or its transparency; one
		// that says neither is written as the files always wrote it.
		bool statesOptions() const { return TwoSided || Blend != EMB_OPAQUE; }
	};

	// One per geometry vertex of every exported mesh.
	struct SVert
	{
		core::vector3df Pos;
		core::vector3df Normal;
		video::SColorf Color;          // 0..255 per component
		core::vector2df TCoords;
		// Up to four bindings are held in the vertex itself.
		core::CInlineArray<s32, 4> BoneIDs;  // node ids; bone indices after mapMeteorBones
		core::CInlineArray<f32, 4> Weights;  // parallel to BoneIDs
	};

	// One per triangle.
	struct SFace
	{
		// The name itself is shared by all faces that carry it: see
		// textureName.
		u32 TextureName;               // position in TextureNames
		u32 Indices[3];                // positions in Verts
		s32 MaterialID;                // position in Materials after mapMeteorBones

		SFace() : TextureName(0), MaterialID(0) { Indices[0] = Indices[1] = Indices[2] = 0; }
	};

	// One per bone and frame.
	struct SFrameKey
	{
		f32 Frame;
		core::vector3df Pos;
		core::vector3df Scale;
		core::quaternion Rotation;     // inverted rotation of the local transform
	};

	// One per exported bone or helper node.
	struct SBone
	{
		s32 MeteorIndex;               // slot in the Meteor skeleton, -1 unmapped
		s32 NodeID;
		s32 ChildCount;
		core::stringc Name;            // low byte of each UTF-16 unit, blanks made '_'
		core::stringc ParentName;
		core::vector3df Pivot;
		core::quaternion Rotation;     // inverted bind-pose rotation
		core::array<SFrameKey> Keys;

		SBone() : MeteorIndex(-1), NodeID(0), ChildCount(0) {}
	};

	// One per object of a geometry file that keeps the scene's objects apart
	// (SeparateObjects): a mesh node, with its vertices and faces as ranges
	// of Verts and Faces, or a helper named "d_..." (a dummy, no geometry).
	struct SObject
	{
		core::stringc Name;            // low byte of each UTF-16 unit, blanks made '_'
		u32 FirstVert, VertCount;
		u32 FirstFace, FaceCount;
		// Where the scene description puts it: the node's world position
		// and rotation (rotation as the skeleton files write a bone's, w x
		// y z). Not placed: at the origin, unturned (vertices in world space).
		bool Placed;
		core::vector3df Position;
		core::quaternion Rotation;
		core::array<core::stringc> Custom;   // "key=value", the node's user properties

		SObject() : FirstVert(0), VertCount(0), FirstFace(0), FaceCount(0), Placed(false) {}
	};

	SExportModel() : VertCount(0), FaceCount(0), FrameCount(0), TicksPerFrame(160), SeparateObjects(false)
	{
		TextureNames.push_back(core::stringw());
	}

	// The texture name a face carries.
	const core::stringw& textureName(const SFace& face) const
	{
		return face.TextureName < TextureNames.size() ? TextureNames[face.TextureName] : TextureNames[0];
	}
	// The position of name in TextureNames, appended when it is not there yet.
	u32 textureNameIndex(const core::stringw& name)
	{
		for (u32 i = TextureNames.size(); i-- > 0;)
			if (TextureNames[i] == name)
				return i;
		TextureNames.push_back(name);
		return TextureNames.size() - 1;
	}

	core::array<SVert> Verts;          // all meshes, in visiting order
	core::array<SFace> Faces;
	core::array<SBone> Bones;
	core::array<SMaterial> Materials;  // depth first
	// The distinct texture names of the faces; the first is the empty name.
	core::array<core::stringw> TextureNames;

	u32 VertCount;                     // vertices appended so far: the next mesh's index base
	u32 FaceCount;
	s32 FrameCount;                    // keys per bone
	s32 TicksPerFrame;

	// Geometry keeps one object per mesh node (Objects, then Dummies);
	// otherwise all meshes form the single object "mBody".
	bool SeparateObjects;
	core::array<SObject> Objects;      // mesh nodes in scene order
	core::array<SObject> Dummies;      // "d_..." helpers in scene order
	// Why the objects' custom properties cannot be written (the first
	// node whose properties the game cannot read); empty when they can.
	core::stringc CustomProblem;
};

} // namespace irr
