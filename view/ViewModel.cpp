/*
 * Builds the model halvex-view draws from exported files and poses it on the CPU. loadModel checks
 * that all named files share one base name, then either loadCharacter reads skin, skeleton and an
 * optional animation and hands them to characterModel, or loadGeometry reads a geometry file with
 * its optional scene description. Both fill SViewModel's per-vertex arrays (Positions, two UV
 * floats, FirstWeight, WeightCount) in step, plus materials, triangles and bones. poseModel then
 * chains restWorldTransforms, worldTransforms, modelSkinning and poseModelVertex, and sampleFrames
 * and findFrame choose which frames to pose.
 */
#include "view/ViewModel.h"
#include "view/Skinning.h"

#include "model/ExportFormats.h"
#include "reader/MeteorNames.h"
#include "reader/MeteorReader.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace irr
{
namespace view
{

namespace
{

// Flat shades for materials without a texture or a diffuse colour: distinct
// and light enough to show the silhouette on the dark background.
const float Palette[][3] = {
	{ 0.80f, 0.62f, 0.48f }, { 0.45f, 0.62f, 0.82f }, { 0.62f, 0.80f, 0.50f },
	{ 0.85f, 0.78f, 0.45f }, { 0.75f, 0.52f, 0.78f }, { 0.50f, 0.78f, 0.76f },
};
// Used as i % PaletteSize, so with six shades material 7 takes shade 1.
const std::size_t PaletteSize = sizeof Palette / sizeof Palette[0];

void setColour(SViewMaterial& material, const float rgb[3])
{
	for (int i = 0; i < 3; ++i)
		material.Colour[i] = rgb[i];
}

// Casts to unsigned char first because std::tolower is undefined for negative char values.
std::string lower(std::string s)
{
	for (char& c : s)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return s;
}

// The texture file a material names, looked for beside the model: by its
// file name exactly, else by the same name in another case. "null.jpg" is
// the exporter's name for no texture.
std::string findTexture(const fs::path& dir, const std::string& name)
{
	std::string file = name;
	// Drops any directory the material names, with either slash kind, so "maps\Body.JPG" is looked
	// for as "Body.JPG" in dir only.
	const std::size_t slash = file.find_last_of("/\\");
	if (slash != std::string::npos)
		file = file.substr(slash + 1);
	// Compared lower-cased, so "NULL.JPG" also means no texture.
	if (file.empty() || lower(file) == "null.jpg")
		return std::string();
	std::error_code ec;
	const fs::path exact = dir / file;
	// The exact name is tried before the case-insensitive scan, so it wins over a differently
	// cased file.
	if (fs::is_regular_file(exact, ec))
		return exact.string();
	const std::string wanted = lower(file);
	// An empty dir scans the current directory; errors go to ec and end the scan instead of
	// throwing.
	for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec))
		if (lower(it->path().filename().string()) == wanted && it->is_regular_file(ec))
			return it->path().string();
	return std::string();
}

// EFK_UNKNOWN accepts any kind the reader finds; otherwise a mismatch is an error naming both
// kinds.
bool readFile(const std::string& path, reader::EFileKind expected, reader::SModelFile& file, std::string& error)
{
	reader::SReadMessage message;
	if (!reader::readModelFile(path, file, message))
	{
		error = message.text();
		return false;
	}
	if (expected != reader::EFK_UNKNOWN && file.Kind != expected)
	{
		error = path + ": expected a " + reader::kindName(expected) + " file, found a " + reader::kindName(file.Kind) + " file";
		return false;
	}
	return true;
}

std::string withExtension(const std::string& base, const char* extension)
{
	return base + extension;
}

} // namespace

// Materials are pushed one per skin material in order, so the triangles' material numbers keep
// their meaning.
bool characterModel(const reader::SModelFile& skin, const reader::SModelFile& skeleton,
	const reader::SModelFile* animation, const std::string& textureDir, SViewModel& model)
{
	model.Character = true;
	const fs::path dir = textureDir;
	for (std::size_t i = 0; i < skin.Skin.Materials.size(); ++i)
	{
		const reader::SSkinMaterial& source = skin.Skin.Materials[i];
		SViewMaterial material;
		material.Texture = textureDir.empty() ? std::string() : findTexture(dir, source.Texture);
		const float* diffuse = source.Diffuse;
		// A diffuse colour counts only without a texture and when its channels sum above 0.05; a
		// near-black one falls back to the palette, and textured materials are white so the
		// texture is not tinted.
		if (diffuse[0] + diffuse[1] + diffuse[2] > 0.05f && material.Texture.empty())
			setColour(material, diffuse);
		else if (material.Texture.empty())
			setColour(material, Palette[i % PaletteSize]);
		else
		{
			const float white[3] = { 1, 1, 1 };
			setColour(material, white);
		}
		model.Materials.push_back(material);
	}

	const reader::SSkeleton& bones = skeleton.Skeleton;
	for (std::size_t i = 0; i < bones.Bones.size(); ++i)
	{
		const reader::SSkeletonBone& source = bones.Bones[i];
		SViewBone bone;
		bone.Name = source.Name;
		// Any negative parent becomes -1, a root.
		bone.Parent = std::max<std::int32_t>(-1, reader::parentOf(bones, i));
		bone.MeteorIndex = source.MeteorIndex;
		bone.Dummy = source.Dummy;
		bone.RestLocal = fileTransform(source.Rotation, source.Pivot);
		model.Bones.push_back(bone);
	}

	const reader::SSkin& mesh = skin.Skin;
	for (const reader::SSkinVertex& v : mesh.Vertices)
	{
		model.Positions.push_back(vec3(v.Pos[0], v.Pos[1], v.Pos[2]));
		model.UV.push_back(v.UV[0]);
		model.UV.push_back(v.UV[1]);
		model.FirstWeight.push_back(static_cast<std::uint32_t>(model.Weights.size()));
		// Stops at the end of the weight table, so a vertex whose range runs past it keeps only
		// the weights inside.
		for (std::uint32_t w = 0; w < v.WeightCount && v.FirstWeight + w < mesh.Weights.size(); ++w)
		{
			const reader::SBoneWeight& weight = mesh.Weights[v.FirstWeight + w];
			// Maps the weight's bone number to a position in the skeleton; weights whose bone is
			// not found are dropped, so the kept count can be below v.WeightCount.
			const std::int32_t block = weight.Bone >= 0 ? reader::findMeteorBlock(bones, weight.Bone) : -1;
			if (block >= 0)
				model.Weights.push_back({ block, weight.Weight });
		}
		// The count of weights actually kept for this vertex.
		model.WeightCount.push_back(static_cast<std::uint32_t>(model.Weights.size()) - model.FirstWeight.back());
	}
	for (const reader::STriangle& t : mesh.Triangles)
	{
		SViewTriangle triangle;
		triangle.Material = t.Material >= 0 && static_cast<std::size_t>(t.Material) < model.Materials.size() ? t.Material : -1;
		for (int k = 0; k < 3; ++k)
			triangle.Indices[k] = t.Indices[k];
		// A triangle with any index past the vertices is skipped.
		if (t.Indices[0] < model.Positions.size() && t.Indices[1] < model.Positions.size()
			&& t.Indices[2] < model.Positions.size())
			model.Triangles.push_back(triangle);
	}

	// Each frame replaces the rotations of the bones it holds, the root's
	// position and the dummies' positions; other bones keep their pivots.
	const reader::SAnimation none = reader::SAnimation();
	// Without an animation an empty one is used, so Frames stays empty.
	const reader::SAnimation& anim = animation ? animation->Animation : none;
	for (const reader::SAnimationFrame& source : anim.Frames)
	{
		SViewFrame frame;
		frame.Number = source.Number;
		for (const SViewBone& bone : model.Bones)
		{
			SRigid local = bone.RestLocal;
			const std::int32_t k = bone.MeteorIndex;
			// Needs the bone's four rotation floats at 4*k inside this frame; only the root (k ==
			// 0) takes the frame's position, the others keep their rest pivot.
			if (k >= 0 && k < MeteorBoneCount && k < anim.BoneCount
				&& static_cast<std::size_t>(4 * k + 3) < source.Rotations.size())
			{
				const float pivot[3] = { local.T.X, local.T.Y, local.T.Z };
				local = fileTransform(&source.Rotations[static_cast<std::size_t>(4 * k)], k == 0 ? source.RootPos : pivot);
			}
			else if (k >= MeteorBoneCount && static_cast<std::size_t>(k - MeteorBoneCount) < source.Dummies.size())
			{
				const reader::SAnimationDummy& dummy = source.Dummies[static_cast<std::size_t>(k - MeteorBoneCount)];
				local = fileTransform(dummy.Rotation, dummy.Pos);
			}
			// Local holds one entry per bone in Bones order, as worldTransforms indexes it.
			frame.Local.push_back(local);
		}
		model.Frames.push_back(frame);
	}
	return true;
}

namespace
{

// The .skc and .bnc must read; an explicit animation path must read too, while the default .amb is
// read only when it exists. For base "out/hero": out/hero.skc, out/hero.bnc, out/hero.amb if
// present.
bool loadCharacter(const std::string& base, const std::string& animationPath, SViewModel& model, std::string& error)
{
	reader::SModelFile skin, skeleton, animation;
	if (!readFile(withExtension(base, ".skc"), reader::EFK_SKIN, skin, error)
		|| !readFile(withExtension(base, ".bnc"), reader::EFK_SKELETON, skeleton, error))
		return false;
	std::error_code ec;
	const std::string ambPath = animationPath.empty() ? withExtension(base, ".amb") : animationPath;
	const bool animated = !animationPath.empty() || fs::is_regular_file(ambPath, ec);
	if (animated && !readFile(ambPath, reader::EFK_ANIMATION, animation, error))
		return false;
	// Textures are looked for beside the files, "." when the base has no directory.
	std::string dir = fs::path(base).parent_path().string();
	if (dir.empty())
		dir = ".";
	return characterModel(skin, skeleton, animated ? &animation : nullptr, dir, model);
}

bool loadGeometry(const std::string& path, const std::string& base, SViewModel& model, std::string& error)
{
	reader::SModelFile geometry, description;
	// Read as any kind so text and binary geometry both pass, then any other kind is rejected.
	if (!readFile(path, reader::EFK_UNKNOWN, geometry, error))
		return false;
	if (geometry.Kind != reader::EFK_TEXT_GEOMETRY && geometry.Kind != reader::EFK_BINARY_GEOMETRY)
	{
		error = path + ": not a geometry file";
		return false;
	}
	std::error_code ec;
	const std::string desPath = withExtension(base, ".des");
	// Without a .des, description stays default-constructed and the loops over its objects below
	// find nothing.
	const bool described = fs::is_regular_file(desPath, ec);
	if (described && !readFile(desPath, reader::EFK_SCENE_DESCRIPTION, description, error))
		return false;

	const fs::path dir = fs::path(base).parent_path();
	const reader::SGeometry& g = geometry.Geometry;
	for (std::size_t i = 0; i < g.Shaders.size(); ++i)
	{
		SViewMaterial material;
		const std::int32_t texture = g.Shaders[i].Texture;
		// A shader texture number outside Textures falls back to the palette like a missing file.
		if (texture >= 0 && static_cast<std::size_t>(texture) < g.Textures.size())
			material.Texture = findTexture(dir, g.Textures[static_cast<std::size_t>(texture)]);
		if (material.Texture.empty())
			setColour(material, Palette[i % PaletteSize]);
		else
		{
			const float white[3] = { 1, 1, 1 };
			setColour(material, white);
		}
		model.Materials.push_back(material);
	}

	// Each object where the scene description puts it (the first entry of
	// its name); an object it does not name stays where the file has it.
	for (const reader::SGeometryObject& object : g.Objects)
	{
		SRigid place;
		// Without a description entry the hit-box test sees the name alone; a matching entry
		// redoes it with its custom properties.
		bool hitBox = reader::isHitBox(object.Name, std::vector<std::string>());
		for (const reader::SDescribedObject& entry : description.Description.Objects)
			if (!entry.Dummy && entry.Name == object.Name)
			{
				place = fileTransform(entry.Quaternion, entry.Position);
				hitBox = reader::isHitBox(entry.Name, entry.Custom);
				break;
			}
		// Offset of this object's vertices in the shared arrays; face indices are local and get
		// shifted by it, so after 100 earlier vertices index 3 becomes 103.
		const std::uint32_t first = static_cast<std::uint32_t>(model.Positions.size());
		for (const reader::SGeometryVertex& v : object.Vertices)
		{
			model.Positions.push_back(apply(place, vec3(v.Pos[0], v.Pos[1], v.Pos[2])));
			model.UV.push_back(v.UV[0]);
			model.UV.push_back(v.UV[1]);
			// Geometry vertices carry no weights, so poseModelVertex leaves them where they were
			// placed.
			model.FirstWeight.push_back(0);
			model.WeightCount.push_back(0);
		}
		for (const reader::SGeometryFace& f : object.Faces)
		{
			if (f.Indices[0] >= object.Vertices.size() || f.Indices[1] >= object.Vertices.size()
				|| f.Indices[2] >= object.Vertices.size())
				continue;
			SViewTriangle triangle;
			triangle.Material = f.Material >= 0 && static_cast<std::size_t>(f.Material) < model.Materials.size() ? f.Material : -1;
			for (int k = 0; k < 3; ++k)
				triangle.Indices[k] = first + f.Indices[k];
			triangle.HitBox = hitBox;
			model.Triangles.push_back(triangle);
		}
	}
	// The places the game looks up by name (a weapon's trail ends, a
	// level's spawn points).
	for (const reader::SDescribedObject& entry : description.Description.Objects)
		if (entry.Dummy)
		{
			// Dummies go after any other bones, with Parent and MeteorIndex left at -1.
			SViewBone dummy;
			dummy.Name = entry.Name;
			dummy.Dummy = true;
			dummy.RestLocal = fileTransform(entry.Quaternion, entry.Position);
			model.Bones.push_back(dummy);
		}
	return true;
}

} // namespace

// Each bone is resolved once: walk up its parents onto chain until a done bone, a root, an
// out-of-range parent or a bone in progress, then resolve the chain top down. With bone 0's parent
// 2 and bone 2 a root, chain is [0, 2]: 2 takes its local, then 0 is composed with world[2].
std::vector<SRigid> worldTransforms(const std::vector<SViewBone>& bones, const std::vector<SRigid>& local)
{
	const std::size_t n = bones.size();
	std::vector<SRigid> world(n);
	std::vector<char> state(n, 0);   // 0 to do, 1 in progress, 2 done
	std::vector<std::size_t> chain;
	for (std::size_t start = 0; start < n; ++start)
	{
		// Walk up to the first resolved ancestor, then resolve downwards.
		chain.clear();
		std::size_t at = start;
		while (state[at] == 0)
		{
			state[at] = 1;
			chain.push_back(at);
			const std::int32_t parent = bones[at].Parent;
			// A parent already in progress closes a cycle, so the walk stops there.
			if (parent < 0 || static_cast<std::size_t>(parent) >= n || state[static_cast<std::size_t>(parent)] == 1)
				break;
			at = static_cast<std::size_t>(parent);
		}
		for (std::size_t i = chain.size(); i-- > 0;)
		{
			const std::size_t bone = chain[i];
			const std::int32_t parent = bones[bone].Parent;
			// A parent not yet done can only be in the cycle just cut, so the bone closing it
			// takes its local transform as its world one.
			const bool rooted = parent < 0 || static_cast<std::size_t>(parent) >= n || state[static_cast<std::size_t>(parent)] != 2;
			world[bone] = rooted ? local[bone] : compose(local[bone], world[static_cast<std::size_t>(parent)]);
			state[bone] = 2;
		}
	}
	return world;
}

std::vector<SRigid> restWorldTransforms(const SViewModel& model)
{
	std::vector<SRigid> rest(model.Bones.size());
	for (std::size_t i = 0; i < model.Bones.size(); ++i)
		rest[i] = model.Bones[i].RestLocal;
	return worldTransforms(model.Bones, rest);
}

std::vector<SSkinRows> modelSkinning(const std::vector<SRigid>& restWorld, const std::vector<SRigid>& world)
{
	std::vector<SSkinRows> skinning(world.size());
	for (std::size_t i = 0; i < world.size(); ++i)
	{
		// Inverse rest world then posed world: carries a rest-pose vertex into the bone's frame
		// and out at its posed place; identity when the frame matches the rest.
		const SRigid m = compose(inverse(restWorld[i]), world[i]);
		skinning[i] = skinRows(m.R, m.T.X, m.T.Y, m.T.Z);
	}
	return skinning;
}

SPose poseModel(const SViewModel& model, int frame)
{
	SPose pose;
	const std::vector<SRigid> restWorld = restWorldTransforms(model);
	// Any frame outside Frames, -1 included, gives the rest positions unskinned; geometry models
	// have no frames, so always this case.
	if (frame < 0 || static_cast<std::size_t>(frame) >= model.Frames.size())
	{
		pose.Positions = model.Positions;
		pose.BoneWorld = restWorld;
		return pose;
	}
	pose.BoneWorld = worldTransforms(model.Bones, model.Frames[static_cast<std::size_t>(frame)].Local);
	const std::vector<SSkinRows> skinning = modelSkinning(restWorld, pose.BoneWorld);
	pose.Positions.resize(model.Positions.size());
	for (std::size_t v = 0; v < model.Positions.size(); ++v)
		pose.Positions[v] = poseModelVertex(model, skinning, v);
	return pose;
}

// Spreads picks with rounding, index = round(i*(total-1)/(count-1)) in integers by adding half the
// divisor; long long keeps the product from overflowing. For total 10, count 4: 0, 3, 6, 9.
std::vector<int> sampleFrames(const SViewModel& model, int count)
{
	std::vector<int> frames;
	const int total = static_cast<int>(model.Frames.size());
	if (count <= 0 || total == 0)
		return frames;
	if (count >= total)
	{
		for (int f = 0; f < total; ++f)
			frames.push_back(f);
		return frames;
	}
	// Guards the division by count - 1 below.
	if (count == 1)
		return { 0 };
	for (int i = 0; i < count; ++i)
		frames.push_back(static_cast<int>((static_cast<long long>(i) * (total - 1) * 2 + (count - 1)) / (2 * (count - 1))));
	return frames;
}

// Linear search; with repeated numbers the first wins.
int findFrame(const SViewModel& model, std::int32_t number)
{
	for (std::size_t f = 0; f < model.Frames.size(); ++f)
		if (model.Frames[f].Number == number)
			return static_cast<int>(f);
	return -1;
}

bool loadModel(const std::vector<std::string>& files, const std::string& animation,
	SViewModel& model, std::string& error)
{
	// Reset first so a failed load leaves nothing of an earlier model.
	model = SViewModel();
	if (files.empty())
	{
		error = "no file to show";
		return false;
	}
	std::string base, geometryPath;
	bool character = false;
	for (const std::string& file : files)
	{
		const fs::path path(file);
		const std::string extension = lower(path.extension().string());
		// Compared as strings, so "a/x.skc" and "./a/x.bnc" count as different bases.
		const std::string stem = (path.parent_path() / path.stem()).string();
		if (!base.empty() && stem != base)
		{
			error = file + ": the files to show must share one base name (" + base + ")";
			return false;
		}
		base = stem;
		// A character format marks a character; any other known format records the geometry path,
		// the last one winning; .des is accepted without a format.
		const SExportFormat* format = formatOfExtension(extension.c_str());
		if (format && format->Character)
			character = true;
		else if (format)
			geometryPath = file;
		else if (extension != ".des")
		{
			error = file + ": not a file halvex-view shows (.skc, .bnc, .amb, .gmc, .gmb, .ant, .des)";
			return false;
		}
	}
	model.Name = fs::path(base).filename().string();
	// Any character file makes a character, and a geometry file named with it is then ignored.
	if (character)
		return loadCharacter(base, animation, model, error);
	if (geometryPath.empty())
	{
		std::error_code ec;
		// With only a .des named, the first existing geometry file in this order is taken.
		for (const char* extension : { ".gmc", ".gmb", ".ant" })
			if (fs::is_regular_file(base + extension, ec))
			{
				geometryPath = base + extension;
				break;
			}
		if (geometryPath.empty())
		{
			error = base + ".des: no geometry file (.gmc, .gmb or .ant) of that name";
			return false;
		}
	}
	return loadGeometry(geometryPath, base, model, error);
}

// Measures the rest positions, not a posed frame.
float modelHeight(const SViewModel& model)
{
	if (model.Positions.empty())
		return 0;
	float low = model.Positions[0].Z, high = low;
	for (const SVec3& p : model.Positions)
	{
		low = std::min(low, p.Z);
		high = std::max(high, p.Z);
	}
	return high - low;
}

} // namespace view
} // namespace irr
