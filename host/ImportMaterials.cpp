#include "host/ImportMaterials.h"
#include "host/ImportText.h"

#include <assimp/material.h>

#include <cstring>
#include <set>
#include <string>

namespace halvex
{

namespace
{

std::wstring textureFile(const aiScene& scene, const aiString& path)
{
	// An embedded texture ("*0") has no file of its own; the name it came
	// with is the best a user would see.
	if (path.length > 0 && path.data[0] == '*')
	{
		const aiTexture* tex = scene.GetEmbeddedTexture(path.C_Str());
		if (tex && tex->mFilename.length > 0)
			return widen(tex->mFilename.C_Str());
	}
	return widen(path.C_Str());
}

void fillMaterial(const aiScene& scene, const aiMaterial& src, maxsub::Material& dst)
{
	// Diffuse maps first: the exporter names a material after its first bitmap.
	static const aiTextureType Types[] = {
		aiTextureType_DIFFUSE, aiTextureType_BASE_COLOR, aiTextureType_SPECULAR,
		aiTextureType_AMBIENT, aiTextureType_EMISSIVE, aiTextureType_EMISSION_COLOR,
		aiTextureType_HEIGHT, aiTextureType_NORMALS, aiTextureType_NORMAL_CAMERA,
		aiTextureType_SHININESS, aiTextureType_OPACITY, aiTextureType_DISPLACEMENT,
		aiTextureType_LIGHTMAP, aiTextureType_AMBIENT_OCCLUSION, aiTextureType_REFLECTION,
		aiTextureType_METALNESS, aiTextureType_DIFFUSE_ROUGHNESS, aiTextureType_SHEEN,
		aiTextureType_CLEARCOAT, aiTextureType_TRANSMISSION, aiTextureType_UNKNOWN };
	std::set<std::wstring> seen;
	for (aiTextureType type : Types)
		for (unsigned i = 0; i < src.GetTextureCount(type); ++i)
		{
			aiString path;
			if (src.GetTexture(type, i, &path) != AI_SUCCESS || path.length == 0)
				continue;
			// Some readers report one image under several slots (diffuse and
			// base colour); 3ds Max would show it once.
			const std::wstring file = textureFile(scene, path);
			if (seen.insert(file).second)
				dst.addBitmap(file);
		}

	aiColor3D c;
	if (src.Get(AI_MATKEY_COLOR_AMBIENT, c) == AI_SUCCESS)
		dst.setAmbient(Point3(c.r, c.g, c.b));
	if (src.Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
		dst.setDiffuse(Point3(c.r, c.g, c.b));
	if (src.Get(AI_MATKEY_COLOR_SPECULAR, c) == AI_SUCCESS)
		dst.setSpecular(Point3(c.r, c.g, c.b));
	if (src.Get(AI_MATKEY_COLOR_EMISSIVE, c) == AI_SUCCESS)
		dst.setEmissive(Point3(c.r, c.g, c.b));
	float opacity;
	if (src.Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS)
		dst.setOpacity(opacity);
}

} // namespace

maxsub::Material* buildMaterials(const aiScene& src, maxsub::Scene& dst)
{
	unsigned count = src.mNumMaterials;
	// Some readers (glTF) append an unnamed or default material in case a
	// mesh lacks one; when no mesh uses it, it is not part of the file.
	if (count > 0)
	{
		aiString name;
		bool used = false;
		for (unsigned m = 0; m < src.mNumMeshes; ++m)
			used = used || src.mMeshes[m]->mMaterialIndex == count - 1;
		src.mMaterials[count - 1]->Get(AI_MATKEY_NAME, name);
		if (!used && (name.length == 0 || std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0))
			--count;
	}
	if (count == 0)
		return nullptr;
	maxsub::Material* multi = &dst.addMaterial(L"Multi-material");
	for (unsigned i = 0; i < count; ++i)
	{
		const aiMaterial& material = *src.mMaterials[i];
		aiString name;
		std::wstring wname;
		if (material.Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length > 0)
			wname = widen(name.C_Str());
		else
			wname = L"Material #" + std::to_wstring(i);
		fillMaterial(src, material, multi->addSubMaterial(wname, (int)i));
	}
	return multi;
}

} // namespace halvex
