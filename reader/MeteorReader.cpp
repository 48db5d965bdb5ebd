/*
 * Reads one Meteor or Zenthra file into an SModelFile and checks the files of one export against
 * each other. The path's extension picks the kind, and for .gmc or .ant the binary magic does too.
 * readModelData dispatches to the per-kind reader and turns a thrown CReadFailure or an allocation
 * failure into one returned message. readModelFileAs opens and maps a disk file, then hands the
 * bytes to readModelData. crossCheck groups the records by base name and runs the pairwise checks,
 * each appending its messages to errors.
 */
#include "reader/MeteorReader.h"

#include "reader/MeteorNames.h"
#include "reader/ReadFormats.h"
#include "reader/ReadInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <map>

namespace irr
{
namespace reader
{

const char* kindName(EFileKind kind)
{
	switch (kind)
	{
	case EFK_SKIN: return "skin";
	case EFK_SKELETON: return "skeleton";
	case EFK_ANIMATION: return "animation";
	case EFK_TEXT_GEOMETRY: return "text geometry";
	case EFK_BINARY_GEOMETRY: return "binary geometry";
	case EFK_SCENE_DESCRIPTION: return "scene description";
	default: return "unknown";
	}
}

std::string SReadMessage::text() const
{
	std::string out = File;
	if (!Place.empty())
		out += ": " + Place;
	return out + ": " + Rule;
}

namespace
{

// Only a dot after the last '/' starts an extension. "dir.v2/model" gives an empty string, and
// "hero.SKC" gives "skc" (ASCII letters only are lowered).
std::string extensionOf(const std::string& path)
{
	const std::size_t slash = path.find_last_of('/');
	const std::size_t dot = path.find_last_of('.');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return std::string();
	std::string ext = path.substr(dot + 1);
	for (char& c : ext)
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	return ext;
}

// Same dot rule as extensionOf, but case is kept. "out/hero.skc" gives "out/hero", so "Hero.skc"
// and "hero.bnc" fall in different groups.
std::string baseOf(const std::string& path)
{
	const std::size_t slash = path.find_last_of('/');
	const std::size_t dot = path.find_last_of('.');
	if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
		return path;
	return path.substr(0, dot);
}

} // namespace

// The extension decides first. The magic is consulted only for .gmc and .ant, and the size test
// keeps memcmp within short data.
EFileKind kindOfFile(const std::string& path, const char* data, std::size_t size)
{
	const std::string ext = extensionOf(path);
	const bool binaryMagic = size >= 10 && std::memcmp(data, "GMDL V1.00", 10) == 0;
	if (ext == "skc")
		return EFK_SKIN;
	if (ext == "bnc")
		return EFK_SKELETON;
	if (ext == "amb")
		return EFK_ANIMATION;
	if (ext == "gmb")
		return EFK_BINARY_GEOMETRY;
	if (ext == "gmc" || ext == "ant")
		return binaryMagic ? EFK_BINARY_GEOMETRY : EFK_TEXT_GEOMETRY;
	if (ext == "des")
		return EFK_SCENE_DESCRIPTION;
	return EFK_UNKNOWN;
}

bool readModelData(const std::string& path, const char* data, std::size_t size, SModelFile& file, SReadMessage& error)
{
	// Reset first, so nothing of an earlier read survives in the record.
	file = SModelFile();
	file.Path = path;
	file.Kind = kindOfFile(path, data, size);
	CWarningTally warnings;
	try
	{
		// Each reader reports a layout error by throwing CReadFailure, which carries the place and
		// the rule.
		switch (file.Kind)
		{
		case EFK_SKIN: readSkin(data, size, file.Skin, warnings); break;
		case EFK_SKELETON: readSkeleton(data, size, file.Skeleton, warnings); break;
		case EFK_ANIMATION: readAnimation(data, size, file.Animation, warnings); break;
		case EFK_TEXT_GEOMETRY: readTextGeometry(data, size, file.Geometry, warnings); break;
		case EFK_BINARY_GEOMETRY: readBinaryGeometry(data, size, file.Geometry, warnings); break;
		case EFK_SCENE_DESCRIPTION: readSceneDescription(data, size, file.Description, warnings); break;
		default:
			error = SReadMessage{ path, std::string(),
				"unknown file kind: expected .amb, .skc, .bnc, .gmc, .ant, .gmb or .des" };
			return false;
		}
	}
	catch (const CReadFailure& failure)
	{
		error = SReadMessage{ path, failure.Place, failure.Rule };
		return false;
	}
	catch (const std::bad_alloc&)
	{
		error = SReadMessage{ path, std::string(), "out of memory while reading" };
		return false;
	}
	// Warnings reach the record only when the read succeeds; after a failure file.Warnings stays
	// empty.
	warnings.flush(path, file.Warnings);
	return true;
}

bool readModelFileAs(const std::string& source, const std::string& path, SModelFile& file, SReadMessage& error)
{
	// Only a regular file: a FIFO or a device (/dev/zero) would be read
	// without end.
	std::uint64_t size = 0;
	std::string reason;
	// The size limit and the check for a regular file are applied when the file is opened; reason
	// explains any refusal.
	const int fd = openInputFile(source, MaxModelFileBytes, size, reason);
	if (fd < 0)
	{
		error = SReadMessage{ path, std::string(), "cannot open the file: " + reason };
		return false;
	}
	// mmap cannot map zero bytes, so an empty file is read as empty data and the per-kind reader
	// judges it.
	if (size == 0)
	{
		::close(fd);
		return readModelData(path, "", 0, file, error);
	}
	// The file is mapped: a large export is read without a copy.
	void* mapped = ::mmap(0, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
	::close(fd);
	if (mapped == MAP_FAILED)
	{
		error = SReadMessage{ path, std::string(), std::string("cannot read the file: ") + std::strerror(errno) };
		return false;
	}
	::madvise(mapped, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
	const bool ok = readModelData(path, static_cast<const char*>(mapped), static_cast<std::size_t>(size), file, error);
	::munmap(mapped, static_cast<std::size_t>(size));
	return ok;
}

bool readModelFile(const std::string& path, SModelFile& file, SReadMessage& error)
{
	return readModelFileAs(path, path, file, error);
}

SFileCounts countsOf(const SModelFile& file)
{
	SFileCounts c;
	switch (file.Kind)
	{
	case EFK_SKIN:
		c.Vertices = static_cast<std::int64_t>(file.Skin.Vertices.size());
		c.Faces = static_cast<std::int64_t>(file.Skin.Triangles.size());
		c.Materials = static_cast<std::int64_t>(file.Skin.Materials.size());
		// The textures are counted as one per skin material.
		c.Textures = c.Materials;
		break;
	case EFK_SKELETON:
		// Counted from the blocks read, by their Dummy flag, not from the declared "Bones:" and
		// "Dummey:" totals.
		c.Bones = 0;
		c.Dummies = 0;
		for (const SSkeletonBone& b : file.Skeleton.Bones)
			++(b.Dummy ? c.Dummies : c.Bones);
		break;
	case EFK_ANIMATION:
		c.Bones = file.Animation.BoneCount;
		c.Dummies = file.Animation.DummyCount;
		c.Frames = static_cast<std::int64_t>(file.Animation.Frames.size());
		break;
	case EFK_TEXT_GEOMETRY:
	case EFK_BINARY_GEOMETRY:
		c.Vertices = 0;
		c.Faces = 0;
		for (const SGeometryObject& o : file.Geometry.Objects)
		{
			c.Vertices += static_cast<std::int64_t>(o.Vertices.size());
			c.Faces += static_cast<std::int64_t>(o.Faces.size());
		}
		c.Objects = static_cast<std::int64_t>(file.Geometry.Objects.size());
		// The game's own geometry files declare dummies but carry no dummy blocks, so the declared
		// count stands in when none were read.
		c.Dummies = static_cast<std::int64_t>(file.Geometry.Dummies.empty() ? file.Geometry.DeclaredDummies
			: file.Geometry.Dummies.size());
		c.Materials = static_cast<std::int64_t>(file.Geometry.Shaders.size());
		c.Textures = static_cast<std::int64_t>(file.Geometry.Textures.size());
		break;
	case EFK_SCENE_DESCRIPTION:
		// These are the header's declared counts, not the number of entries read.
		c.Objects = file.Description.SceneObjects;
		c.Dummies = file.Description.DummyObjects;
		break;
	default:
		break;
	}
	return c;
}

// ------------------------------------------------------------ cross-checks

namespace
{

// Reports only the first vertex whose weight names a Meteor index the skeleton has no block for.
// References of -1, bones outside the table, are skipped.
void checkSkinAgainstSkeleton(const SModelFile& skin, const SModelFile& skeleton, std::vector<SReadMessage>& errors)
{
	const std::vector<SSkinVertex>& vertices = skin.Skin.Vertices;
	for (std::size_t i = 0; i < vertices.size(); ++i)
		for (std::uint32_t j = 0; j < vertices[i].WeightCount; ++j)
		{
			const std::int32_t bone = skin.Skin.Weights[vertices[i].FirstWeight + j].Bone;
			if (bone >= 0 && findMeteorBlock(skeleton.Skeleton, bone) < 0)
			{
				errors.push_back(SReadMessage{ skin.Path, "vertex " + std::to_string(i),
					"bone reference " + std::to_string(bone) + " (" + MeteorBoneNames[bone] + ") is not in the skeleton "
					+ skeleton.Path });
				return;
			}
		}
}

void checkAnimationAgainstSkeleton(const SModelFile& animation, const SModelFile& skeleton,
	std::vector<SReadMessage>& errors)
{
	const SAnimation& amb = animation.Animation;
	const SSkeleton& bnc = skeleton.Skeleton;
	// Only a skeleton that declares dummies has the Meteor form. Only then are the header totals
	// and the dummy parents compared.
	const bool meteorForm = bnc.DeclaredDummies > 0;
	if (meteorForm && (bnc.DeclaredBones != amb.BoneCount || bnc.DeclaredDummies != amb.DummyCount))
		errors.push_back(SReadMessage{ animation.Path, offsetPlace(5), "the animation's "
			+ std::to_string(amb.BoneCount) + " bones + " + std::to_string(amb.DummyCount)
			+ " dummies disagree with the skeleton's " + std::to_string(bnc.DeclaredBones) + " + "
			+ std::to_string(bnc.DeclaredDummies) + " in " + skeleton.Path });
	for (const SSkeletonBone& b : bnc.Bones)
	{
		// Bones outside the Meteor table are not animated; the skeleton's
		// own read warns of them.
		if (b.MeteorIndex < 0)
			continue;
		// With 30 bones, slot 32 (d_wpnL) gives dummy 2. A negative value marks a bone slot.
		const std::int32_t dummy = b.MeteorIndex - amb.BoneCount;
		// The else-if chain reports at most one problem per block: out of range first, then a
		// parent differing from frame 0's, then a dummy written as a bone block.
		if (b.MeteorIndex >= amb.BoneCount + amb.DummyCount)
			errors.push_back(SReadMessage{ skeleton.Path, linePlace(b.Line), "bone " + quoted(b.Name)
				+ " lies outside the animation's " + std::to_string(amb.BoneCount) + " bones + "
				+ std::to_string(amb.DummyCount) + " dummies" });
		else if (meteorForm && dummy >= 0 && !amb.Frames.empty()
			&& amb.Frames[0].Dummies[static_cast<std::size_t>(dummy)].Parent != b.Parent)
			errors.push_back(SReadMessage{ skeleton.Path, linePlace(b.Line), "dummy " + quoted(b.Name)
				+ " has the parent " + quoted(b.Parent) + ", the animation "
				+ quoted(amb.Frames[0].Dummies[static_cast<std::size_t>(dummy)].Parent) });
		else if (meteorForm && dummy >= 0 && !b.Dummy)
			errors.push_back(SReadMessage{ skeleton.Path, linePlace(b.Line), quoted(b.Name)
				+ " is a dummy of the animation but a bone block in the skeleton" });
	}
}

void checkDescriptionAgainstGeometry(const SModelFile& description, const SModelFile& geometry,
	std::vector<SReadMessage>& errors)
{
	const SSceneDescription& des = description.Description;
	if (static_cast<std::size_t>(des.SceneObjects) != geometry.Geometry.Objects.size())
		errors.push_back(SReadMessage{ description.Path, linePlace(1), "describes " + std::to_string(des.SceneObjects)
			+ " scene objects, " + geometry.Path + " holds " + std::to_string(geometry.Geometry.Objects.size()) });
	// The game names the geometry's objects by the entries at the same
	// positions.
	std::size_t position = 0;
	bool orderTold = false;
	for (const SDescribedObject& o : des.Objects)
	{
		if (o.Dummy)
			continue;
		const std::size_t at = position++;
		if (at < geometry.Geometry.Objects.size() && geometry.Geometry.Objects[at].Name == o.Name)
			continue;
		bool found = false;
		for (const SGeometryObject& g : geometry.Geometry.Objects)
			found = found || g.Name == o.Name;
		if (!found)
			errors.push_back(SReadMessage{ description.Path, linePlace(o.Line), "object " + quoted(o.Name)
				+ " is not in " + geometry.Path });
		else if (at < geometry.Geometry.Objects.size() && !orderTold)
		{
			orderTold = true;
			errors.push_back(SReadMessage{ description.Path, linePlace(o.Line), "object " + quoted(o.Name)
				+ " is entry " + std::to_string(at) + ", but object " + std::to_string(at) + " of " + geometry.Path
				+ " is " + quoted(geometry.Geometry.Objects[at].Name) + ": the game names objects by position" });
		}
	}
	// Compared with the geometry's declared dummy count, which holds even when its Dummies list is
	// empty.
	if (static_cast<std::uint32_t>(des.DummyObjects) != geometry.Geometry.DeclaredDummies)
		errors.push_back(SReadMessage{ description.Path, linePlace(1), "describes " + std::to_string(des.DummyObjects)
			+ " dummies, " + geometry.Path + " counts " + std::to_string(geometry.Geometry.DeclaredDummies) });
}

} // namespace

void crossCheck(const std::vector<const SModelFile*>& files, std::vector<SReadMessage>& errors,
	std::vector<SReadMessage>& warnings)
{
	// The std::map visits the groups in sorted order of base name.
	std::map<std::string, std::vector<const SModelFile*> > groups;
	for (const SModelFile* f : files)
		groups[baseOf(f->Path)].push_back(f);
	for (const std::pair<const std::string, std::vector<const SModelFile*> >& group : groups)
	{
		const SModelFile* of[EFK_SCENE_DESCRIPTION + 1] = {};
		const SModelFile* geometries[2] = {};
		for (const SModelFile* f : group.second)
		{
			// If a group holds two files of one kind, the later one in the list is the one
			// checked.
			of[f->Kind] = f;
			if (f->Kind == EFK_TEXT_GEOMETRY || f->Kind == EFK_BINARY_GEOMETRY)
				geometries[f->Kind == EFK_BINARY_GEOMETRY] = f;
		}
		if (of[EFK_SKIN] && of[EFK_SKELETON])
			checkSkinAgainstSkeleton(*of[EFK_SKIN], *of[EFK_SKELETON], errors);
		if (of[EFK_ANIMATION] && of[EFK_SKELETON])
			checkAnimationAgainstSkeleton(*of[EFK_ANIMATION], *of[EFK_SKELETON], errors);
		if (of[EFK_SCENE_DESCRIPTION])
			for (const SModelFile* g : geometries)
				if (g)
					checkDescriptionAgainstGeometry(*of[EFK_SCENE_DESCRIPTION], *g, errors);
	}
}

} // namespace reader
} // namespace irr
