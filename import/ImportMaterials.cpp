#include "import/ImportMaterials.h"
#include "import/ImportText.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace halvex
{

namespace
{

// The embedded images of one import, written out as 3ds Max's importers
// write the media a file carries: into a folder of their own, which the
// scene removes when it goes.
class CEmbeddedMedia
{
public:
	CEmbeddedMedia(const aiScene& scene, maxsub::Scene& dst, const std::string& parent)
		: Scene(scene), Dst(dst), Parent(parent) {}

	// The path of the file holding embedded texture `index`; empty when it
	// cannot be written.
	std::wstring file(unsigned index)
	{
		auto known = Files.find(index);
		if (known != Files.end())
			return known->second;
		std::wstring& path = Files[index];
		if (index >= Scene.mNumTextures || !folder())
			return path;
		const aiTexture& tex = *Scene.mTextures[index];
		// The name the file gave the image, else the reference the scene's
		// materials use ("*0"), with the format's extension.
		std::string name = tex.mFilename.C_Str();
		const size_t slash = name.find_last_of("/\\");
		if (slash != std::string::npos)
			name = name.substr(slash + 1);
		if (name.empty() || name == "." || name == "..")
			name = "*" + std::to_string(index);
		std::string bytes;
		if (tex.mHeight == 0)
		{
			bytes.assign(reinterpret_cast<const char*>(tex.pcData), tex.mWidth);
			const std::string hint = tex.achFormatHint;
			if (name.find('.') == std::string::npos && !hint.empty() && hint.find_first_of("/\\.") == std::string::npos)
				name += "." + hint;
		}
		else
		{
			bytes = uncompressedTga(tex);
			name = name.substr(0, name.rfind('.')) + ".tga";
		}
		const std::filesystem::path dir = std::filesystem::path(Folder) / std::to_string(index);
		std::error_code ec;
		std::filesystem::create_directory(dir, ec);
		const std::filesystem::path target = dir / name;
		std::ofstream out(target, std::ios::binary | std::ios::trunc);
		out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
		if (out.flush())
			path = widen(target.string().c_str());
		return path;
	}

private:
	bool folder()
	{
		if (!Folder.empty())
			return true;
		std::error_code ec;
		const std::filesystem::path parent = Parent.empty() ? std::filesystem::temp_directory_path(ec)
			: std::filesystem::path(Parent);
		std::string pattern = (parent / "halvex-media-XXXXXX").string();
		if (ec || !mkdtemp(pattern.data()))
			return false;
		Folder = pattern;
		Dst.ownFolder(Folder);
		return true;
	}

	// An image Assimp holds as texels (BGRA), as an uncompressed 32-bit TGA
	// whose first row is the top one.
	static std::string uncompressedTga(const aiTexture& tex)
	{
		std::string out(18, '\0');
		out[2] = 2;
		out[12] = static_cast<char>(tex.mWidth & 0xFF);
		out[13] = static_cast<char>((tex.mWidth >> 8) & 0xFF);
		out[14] = static_cast<char>(tex.mHeight & 0xFF);
		out[15] = static_cast<char>((tex.mHeight >> 8) & 0xFF);
		out[16] = 32;
		out[17] = 0x28; // 8 alpha bits, top-left origin
		for (size_t i = 0, n = (size_t)tex.mWidth * tex.mHeight; i < n; ++i)
		{
			const aiTexel& t = tex.pcData[i];
			out += static_cast<char>(t.b);
			out += static_cast<char>(t.g);
			out += static_cast<char>(t.r);
			out += static_cast<char>(t.a);
		}
		return out;
	}

	const aiScene& Scene;
	maxsub::Scene& Dst;
	std::string Parent;
	std::string Folder;
	std::map<unsigned, std::wstring> Files;
};

// The bitmap path of a material's texture: the path the file gives, or,
// for an image the file carries itself, where it was written out.
std::wstring textureFile(const aiScene& scene, const aiString& path, CEmbeddedMedia& media)
{
	if (path.length > 0 && path.data[0] == '*')
	{
		const std::wstring file = media.file((unsigned)std::atoi(path.C_Str() + 1));
		return file.empty() ? widen(path.C_Str()) : file;
	}
	// Some readers (FBX) refer to an embedded image by its original name.
	if (const aiTexture* tex = scene.GetEmbeddedTexture(path.C_Str()))
		for (unsigned i = 0; i < scene.mNumTextures; ++i)
			if (scene.mTextures[i] == tex)
			{
				const std::wstring file = media.file(i);
				if (!file.empty())
					return file;
			}
	return widen(path.C_Str());
}

// The standard material's slot a texture of this kind sits in.
int slotOf(aiTextureType type)
{
	switch (type)
	{
	case aiTextureType_DIFFUSE: case aiTextureType_BASE_COLOR: return ID_DI;
	case aiTextureType_SPECULAR: return ID_SP;
	case aiTextureType_AMBIENT: return ID_AM;
	case aiTextureType_EMISSIVE: case aiTextureType_EMISSION_COLOR: return ID_SI;
	case aiTextureType_HEIGHT: case aiTextureType_NORMALS: case aiTextureType_NORMAL_CAMERA: return ID_BU;
	case aiTextureType_OPACITY: return ID_OP;
	case aiTextureType_REFLECTION: return ID_RL;
	case aiTextureType_DISPLACEMENT: return ID_DP;
	default: return -1;
	}
}

void fillMaterial(const aiScene& scene, const aiMaterial& src, maxsub::Material& dst, CEmbeddedMedia& media)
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
	std::wstring colourMap;
	bool opacityMap = false;
	for (aiTextureType type : Types)
		for (unsigned i = 0; i < src.GetTextureCount(type); ++i)
		{
			aiString path;
			if (src.GetTexture(type, i, &path) != AI_SUCCESS || path.length == 0)
				continue;
			const std::wstring file = textureFile(scene, path, media);
			const int slot = slotOf(type);
			if (slot == ID_DI && colourMap.empty())
				colourMap = file;
			// Some readers report one image under several slots (diffuse and
			// base colour); 3ds Max would show it once. An opacity map is a
			// slot of its own, even with the colour's image in it.
			if (slot == ID_OP)
			{
				dst.addBitmap(file, ID_OP);
				opacityMap = true;
			}
			else if (seen.insert(file).second)
				dst.addBitmap(file, slot);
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

	// Sides and transparency, as a standard material holds them.
	int twoSided = 0;
	if (src.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS && twoSided != 0)
		dst.setTwoSided(true);
	// glTF: masked or blended materials take their alpha from the colour's
	// image, which becomes the opacity map too.
	aiString alphaMode;
	if (src.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS && !opacityMap && !colourMap.empty()
		&& (std::strcmp(alphaMode.C_Str(), "MASK") == 0 || std::strcmp(alphaMode.C_Str(), "BLEND") == 0))
		dst.addBitmap(colourMap, ID_OP);
	int blend = aiBlendMode_Default;
	if (src.Get(AI_MATKEY_BLEND_FUNC, blend) == AI_SUCCESS && blend == aiBlendMode_Additive)
		dst.setTransparencyType(TRANSP_ADDITIVE);
}

} // namespace

maxsub::Material* buildMaterials(const aiScene& src, maxsub::Scene& dst, const std::string& mediaParent)
{
	CEmbeddedMedia media(src, dst, mediaParent);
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
		fillMaterial(src, material, multi->addSubMaterial(wname, (int)i), media);
	}
	return multi;
}

} // namespace halvex
