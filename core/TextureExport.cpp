#include "core/TextureExport.h"

#include "io/ReadRegularFile.h"
#include "io/Utf8.h"

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <map>
#include <set>

// stb's decoder and PNG encoder, private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;

namespace irr
{

namespace
{

// No image of a scene is larger than this; a larger file is no texture.
const size_t MaxTextureBytes = 512u * 1024u * 1024u;

enum EImageFormat
{
	EIF_UNKNOWN = 0,
	EIF_PNG, EIF_JPEG, EIF_TGA, EIF_BMP, EIF_DDS,  // the game loads these
	EIF_WEBP, EIF_KTX, EIF_KTX2                    // known, and refused
};

const c8* const FormatNames[] = { "unknown", "PNG", "JPEG", "TGA", "BMP", "DDS", "WebP", "KTX", "KTX2" };
const c8* const FormatExtensions[] = { "", ".png", ".jpg", ".tga", ".bmp", ".dds", ".webp", ".ktx", ".ktx2" };

bool startsWith(const std::vector<u8>& bytes, const void* magic, size_t size, size_t at = 0)
{
	return bytes.size() >= at + size && std::memcmp(bytes.data() + at, magic, size) == 0;
}

std::string lowerAscii(std::string text)
{
	for (char& c : text)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return text;
}

// The extension of a file name with its point, ASCII letters and digits
// only; empty when there is none of that kind.
std::string extensionOf(const core::stringw& name)
{
	const s32 dot = name.findLast(L'.');
	if (dot < 0)
		return std::string();
	std::string ext(".");
	for (u32 i = static_cast<u32>(dot) + 1; i < name.size(); ++i)
	{
		const wchar_t c = name[i];
		if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
			return std::string();
		ext += static_cast<char>(c);
	}
	return ext.size() > 1 ? ext : std::string();
}

core::stringw stemOf(const core::stringw& name)
{
	const s32 dot = name.findLast(L'.');
	return dot > 0 ? name.subString(0, dot) : name;
}

EImageFormat formatOf(const std::vector<u8>& bytes, const core::stringw& name)
{
	static const u8 Png[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
	static const u8 Jpeg[] = { 0xFF, 0xD8, 0xFF };
	static const u8 Ktx[] = { 0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB };
	static const u8 Ktx2[] = { 0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB };
	static const char TgaFooter[] = "TRUEVISION-XFILE.";
	if (startsWith(bytes, Png, sizeof(Png)))
		return EIF_PNG;
	if (startsWith(bytes, Jpeg, sizeof(Jpeg)))
		return EIF_JPEG;
	if (startsWith(bytes, "DDS ", 4))
		return EIF_DDS;
	if (startsWith(bytes, "BM", 2) && bytes.size() >= 26)
		return EIF_BMP;
	if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8))
		return EIF_WEBP;
	if (startsWith(bytes, Ktx, sizeof(Ktx)))
		return EIF_KTX;
	if (startsWith(bytes, Ktx2, sizeof(Ktx2)))
		return EIF_KTX2;
	// TGA has no magic: its 2.0 footer, or its extension and a plausible
	// header (an image type stb knows).
	if (bytes.size() >= 26 && startsWith(bytes, TgaFooter, sizeof(TgaFooter) - 1, bytes.size() - 18))
		return EIF_TGA;
	if (lowerAscii(extensionOf(name)) == ".tga" && bytes.size() >= 18)
	{
		const u8 type = bytes[2];
		if (type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11)
			return EIF_TGA;
	}
	return EIF_UNKNOWN;
}

void appendBytes(void* context, void* data, int size)
{
	std::vector<u8>& out = *static_cast<std::vector<u8>*>(context);
	const u8* bytes = static_cast<const u8*>(data);
	out.insert(out.end(), bytes, bytes + size);
}

// Decodes an image of a format the game does not load and encodes it as PNG
// with the same channels. False when stb cannot decode it.
bool convertToPng(const std::vector<u8>& in, std::vector<u8>& out)
{
	if (in.empty() || in.size() > static_cast<size_t>(0x7fffffff))
		return false;
	int width = 0, height = 0, channels = 0;
	stbi_uc* pixels = stbi_load_from_memory(in.data(), static_cast<int>(in.size()), &width, &height, &channels, 0);
	if (!pixels)
		return false;
	out.clear();
	const bool ok = stbi_write_png_to_func(appendBytes, &out, width, height, channels, pixels, width * channels) != 0;
	stbi_image_free(pixels);
	return ok && !out.empty();
}

// Letters, digits, '-' and '_' of text; every run of other characters
// becomes one underscore, none at either end.
std::string cleanPart(const core::stringw& text)
{
	std::string out;
	bool gap = false;
	for (u32 i = 0; i < text.size(); ++i)
	{
		const wchar_t c = text[i];
		if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'_')
		{
			if (gap && !out.empty())
				out += '_';
			gap = false;
			out += static_cast<char>(c);
		}
		else
			gap = true;
	}
	return out;
}

bool isAbsolute(const std::string& path)
{
	return (!path.empty() && (path[0] == '/' || path[0] == '\\'))
		|| (path.size() >= 2 && path[1] == ':');
}

// Where the image of `texturePath` may be: beside the scene (a relative
// path), at the path itself, and by its file name in the scene's folder.
std::vector<std::string> candidatePaths(const std::string& sceneFile, const core::stringw& texturePath,
	const core::stringw& fileName)
{
	const fs::path folder = fs::path(sceneFile).parent_path();
	std::string given = toUtf8(texturePath.c_str());
	std::string forward = given;
	for (char& c : forward)
		if (c == '\\')
			c = '/';
	std::vector<std::string> paths;
	if (!isAbsolute(given))
		paths.push_back((folder / forward).lexically_normal().string());
	paths.push_back(given);
	if (forward != given)
		paths.push_back(forward);
	paths.push_back((folder / toUtf8(fileName.c_str())).lexically_normal().string());
	std::vector<std::string> unique;
	for (const std::string& p : paths)
	{
		bool seen = p.empty();
		for (const std::string& u : unique)
			seen = seen || u == p;
		if (!seen)
			unique.push_back(p);
	}
	return unique;
}

// Names already used in the export, letter case aside.
class CNameSet
{
public:
	bool taken(const core::stringw& name) const { return Names.count(lowerAscii(toUtf8(name.c_str()))) != 0; }
	void take(const core::stringw& name) { Names.insert(lowerAscii(toUtf8(name.c_str()))); }

	// name, or name with _2, _3, ... before its extension, whichever is free.
	core::stringw free(const std::string& stem, const std::string& ext) const
	{
		core::stringw name = fromUtf8(stem + ext).c_str();
		for (u32 n = 2; taken(name); ++n)
			name = fromUtf8(stem + "_" + std::to_string(n) + ext).c_str();
		return name;
	}

private:
	std::set<std::string> Names;
};

std::string quoted(const core::stringw& text)
{
	return "\"" + toUtf8(text.c_str()) + "\"";
}

} // namespace

bool isGameTextureName(const core::stringw& name)
{
	if (name.empty() || name[0] == L'.')
		return false;
	for (u32 i = 0; i < name.size(); ++i)
	{
		const wchar_t c = name[i];
		if (c <= 0x20 || c >= 0x7F || std::wcschr(L"\\/:*?\"<>|", c))
			return false;
	}
	return true;
}

void planTextures(SExportModel& model, const STextureContext& context, STexturePlan& plan)
{
	CNameSet names;
	// The picture --preview may write beside the files is no texture's.
	names.take(context.BaseName + L".preview.png");
	const std::string base = cleanPart(context.BaseName);

	// One file per image found, one name per path that was not.
	std::map<std::string, size_t> fileOfSource;
	std::map<std::wstring, core::stringw> nameOfMissing;

	for (u32 m = 0; m < model.Materials.size(); ++m)
	{
		SExportModel::SMaterial& material = model.Materials[m];
		if (material.TexturePath.empty() || material.TextureName.empty())
			continue;
		const std::wstring key(material.TexturePath.c_str());
		const std::map<std::wstring, core::stringw>::const_iterator missing = nameOfMissing.find(key);
		if (missing != nameOfMissing.end())
		{
			material.TextureName = missing->second;
			continue;
		}

		// Find and read it.
		std::vector<u8> bytes;
		std::string found;
		std::string problem;
		const std::vector<std::string> paths = candidatePaths(context.SceneFile, material.TexturePath,
			material.TextureName);
		for (const std::string& path : paths)
		{
			core::stringc reason;
			const io::EReadOutcome outcome = io::readRegularFile(io::path(path.c_str()), MaxTextureBytes, bytes, reason);
			if (outcome == io::ERO_READ)
			{
				found = path;
				break;
			}
			if (outcome != io::ERO_MISSING && problem.empty())
				problem = path + ": " + reason.c_str();
		}
		if (!found.empty())
		{
			std::error_code ec;
			const std::string canonical = fs::weakly_canonical(found, ec).string();
			const std::map<std::string, size_t>::const_iterator known = fileOfSource.find(ec ? found : canonical);
			if (known != fileOfSource.end())
			{
				material.TextureName = plan.Files[known->second].Name;
				continue;
			}
			if (!ec)
				found = canonical;
		}

		// What is written, and under which extension.
		const EImageFormat format = found.empty() ? EIF_UNKNOWN : formatOf(bytes, material.TextureName);
		std::string ext;
		bool write = false;
		bool converted = false;
		std::string refusal;
		if (found.empty())
			ext = extensionOf(material.TextureName);
		else if (format >= EIF_PNG && format <= EIF_DDS)
		{
			write = true;
			ext = extensionOf(material.TextureName);
			if (ext.empty())
				ext = FormatExtensions[format];
		}
		else
		{
			std::vector<u8> png;
			if (format == EIF_UNKNOWN && convertToPng(bytes, png))
			{
				bytes.swap(png);
				write = true;
				converted = true;
			}
			else
				refusal = format == EIF_UNKNOWN ? std::string("in a format that is neither one the game loads"
					" (PNG, JPEG, TGA, BMP, DDS) nor one that can be converted")
					: std::string("a ") + FormatNames[format] + " image, which the game cannot load and which"
					" cannot be converted";
			ext = ".png";
		}

		// Its name: the scene's where that qualifies, else derived.
		core::stringw name = material.TextureName;
		if (converted || (!found.empty() && !write))
			name = stemOf(name) + L".png";
		if (!isGameTextureName(name) || names.taken(name))
		{
			std::string part = cleanPart(material.Name);
			if (part.empty())
				part = "material" + std::to_string(m);
			name = names.free((base.empty() ? std::string("texture") : base) + "_" + part, ext);
		}
		names.take(name);
		const core::stringw sourceName = material.TextureName;
		material.TextureName = name;

		if (found.empty())
		{
			std::string tried;
			for (const std::string& path : paths)
				tried += (tried.empty() ? "" : ", ") + path;
			plan.Warnings.push_back("material " + quoted(material.Name) + ": texture " + quoted(sourceName)
				+ (problem.empty() ? " not found (looked for " + tried + ")" : " cannot be read (" + problem + ")")
				+ "; the files name it " + toUtf8(name.c_str()));
			nameOfMissing[key] = name;
			continue;
		}
		if (!write)
		{
			plan.Warnings.push_back("material " + quoted(material.Name) + ": texture " + found + " is " + refusal
				+ "; not written (the files name it " + toUtf8(name.c_str()) + ")");
			nameOfMissing[key] = name;
			continue;
		}
		if (context.Skin && stemOf(name).findFirst(L'b') >= 0)
			plan.Warnings.push_back("texture " + toUtf8(name.c_str()) + ": the game's own character slots split"
				" texture names at the letter 'b'; in place of one of its characters it may load another texture");
		fileOfSource[found] = plan.Files.size();
		STextureFile file;
		file.Name = name;
		file.Source = found;
		file.Bytes.swap(bytes);
		plan.Files.push_back(std::move(file));
	}
}

} // namespace irr
