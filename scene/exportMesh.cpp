// Mesh and skin extraction: geometry vertices with their skin bindings, and
// the triangles whose corners write normals, colours and texture
// coordinates into those shared vertices.
#include "scene/Extraction.h"

#include "io/TextUtil.h"
#include "scene/BitmapName.h"

namespace irr
{

namespace
{

// Room for `more` elements past the end of `items`.
template <class T>
void reserveRoom(core::array<T>& items, u32 more)
{
	const u32 needed = items.size() + more;
	if (items.allocated_size() < needed)
		items.reallocate(core::max_(needed, items.allocated_size() * 2));
}

} // namespace

void extractMesh(SExtraction& x, IGameMesh* mesh)
{
	if (!mesh)
		return;

	const s32 vertCount = core::max_(mesh->GetNumberOfVerts(), 0);
	const s32 faceCount = core::max_(mesh->GetNumberOfFaces(), 0);
	const Tab<int> channels = mesh->GetActiveMapChannelNum();
	IGameSkin* skin = mesh->GetIGameSkin();
	core::array<SExportModel::SVert>& verts = x.Model.Verts;
	core::array<SExportModel::SFace>& faces = x.Model.Faces;
	const u32 base = x.Model.VertCount;

	// Room for the whole mesh at once: growing step by step would copy
	// every vertex with its bone arrays, and every face, again and again.
	// The room at least doubles, so that many small meshes do not copy all
	// the meshes before them each.
	reserveRoom(verts, static_cast<u32>(vertCount));
	reserveRoom(faces, static_cast<u32>(faceCount));

	// One scratch vertex for the whole mesh: its bone arrays keep their
	// storage from vertex to vertex.
	SExportModel::SVert vert;
	for (s32 i = 0; i < vertCount; ++i)
	{
		Point3 p;
		mesh->GetVertex(i, p, x.ObjectSpace);
		vert.Pos.set(p.x, p.y, p.z);
		vert.Normal.set(0.f, 0.f, 0.f);
		vert.Color = video::SColorf(0.f, 0.f, 0.f, 255.f);
		vert.TCoords.set(0.f, 0.f);
		vert.BoneIDs.set_used(0);
		vert.Weights.set_used(0);

		if (skin)
		{
			if (skin->GetVertexType(i) == IGameSkin::IGAME_RIGID)
			{
				vert.BoneIDs.push_back(skin->GetBoneID(i, 0));
				vert.Weights.push_back(1.f);
			}
			else
			{
				const s32 boneCount = skin->GetNumberOfBones(i);
				for (s32 j = 0; j < boneCount; ++j)
				{
					vert.BoneIDs.push_back(skin->GetBoneID(i, j));
					vert.Weights.push_back(skin->GetWeight(i, j));
				}
			}
		}

		verts.push_back(vert);
	}

	// The face record is carried from face to face: a face whose material
	// has no bitmap keeps the texture name of the one before.
	SExportModel::SFace face;
	u32 appended = 0;
	// What a material gives its faces, worked out once per material: the
	// name of its last bitmap (none: the face keeps the name it has), kept
	// once in the model's name table, and the log lines of its bitmaps
	// after the first map.
	IGameMaterial* namedMaterial = 0;
	bool materialHasBitmap = false;
	u32 materialTexture = 0;
	core::stringc materialLog;
	for (s32 f = 0; f < faceCount; ++f)
	{
		FaceEx* source = mesh->GetFace(f);
		bool valid = source != 0;
		for (s32 k = 0; valid && k < 3; ++k)
			valid = source->vert[k] < static_cast<u32>(vertCount)
				&& base + source->vert[k] < verts.size();
		if (!valid)
		{
			// A corner outside the mesh would write into another mesh's
			// vertices or past the array: the face is left out.
			writeFormatted(x.Log, "Mesh %s: face %d skipped, vertex index out of range\r\n",
				x.MeshNode ? narrowLowByte(x.MeshNode->GetName()).c_str() : "", f);
			continue;
		}

		IGameMaterial* material = mesh->GetMaterialFromFace(source);
		if (material && material != namedMaterial)
		{
			namedMaterial = material;
			materialHasBitmap = false;
			materialLog = "";
			core::stringw name;
			const s32 mapCount = material->GetNumberOfTextureMaps();
			for (s32 i = 0; i < mapCount; ++i)
			{
				IGameTextureMap* map = material->GetIGameTextureMap(i);
				if (!map || !map->IsEntitySupported())
					continue;
				name = bitmapFileName(map->GetBitmapFileName());
				materialHasBitmap = true;
				if (i >= 1)
				{
					materialLog += narrowLowByte(name);
					materialLog += " >1\r\n";
				}
			}
			if (materialHasBitmap)
				materialTexture = x.Model.textureNameIndex(name);
		}
		if (material)
		{
			if (materialHasBitmap)
				face.TextureName = materialTexture;
			if (!materialLog.empty())
				writeFormatted(x.Log, "%s", materialLog.c_str());
		}

		for (s32 k = 0; k < 3; ++k)
		{
			const u32 v = base + source->vert[k];
			face.Indices[k] = v;
			SExportModel::SVert& target = verts[v];

			Point3 normal;
			mesh->GetNormal(static_cast<int>(source->norm[k]), normal, x.ObjectSpace);
			target.Normal.set(normal.x, normal.y, normal.z);

			// IGame gives colours as 0 to 1; the files hold 0 to 255.
			f32 alpha = 1.f;
			mesh->GetAlphaVertex(static_cast<int>(source->alpha[k]), alpha);
			Point3 colour;
			mesh->GetColorVertex(static_cast<int>(source->color[k]), colour);
			target.Color = video::SColorf(colour.x * 255.f, colour.y * 255.f,
				colour.z * 255.f, alpha * 255.f);

			for (s32 c = 0; c < channels.Count(); ++c)
			{
				Point3 uv;
				if (mesh->GetMapVertex(channels[c], static_cast<int>(source->vert[k]), uv))
				{
					target.TCoords.set(uv.x, uv.y);
					break;
				}
			}
		}

		face.MaterialID = source->matID;
		faces.push_back(face);
		++appended;
	}

	x.Model.VertCount += static_cast<u32>(vertCount);
	x.Model.FaceCount += appended;
}

} // namespace irr
