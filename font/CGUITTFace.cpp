/*
 * Keeps the process's one FreeType library and one face per file name for all TrueType fonts.
 * grabSharedFace finds the name in SharedFaces and adds a reference, or registers and opens a new
 * face. releaseSharedFace gives one back and shuts the library down once no face is left.
 * startFreeType must come first, as openFace uses FreeTypeLibrary.
 */
#include "font/CGUITTFace.h"
#include "font/CGUITTFont.h"

namespace irr
{
namespace gui
{

namespace
{

// Process-wide FreeType state, shared by every font (one thread only).
FT_Library FreeTypeLibrary = 0;
bool LibraryReady = false;
core::map<io::path, SGUITTFace*> SharedFaces;

// Opens face 0 of \p filename into \p shared; false when it cannot.
bool openFace(SGUITTFace& shared, io::IFileSystem* fileSystem, const io::path& filename)
{
	if (!fileSystem)
		return !FT_New_Face(FreeTypeLibrary, filename.c_str(), 0, &shared.Face);

	io::IReadFile* file = fileSystem->createAndOpenFile(filename);
	if (!file)
		return false;
	bool opened = false;
	const long size = file->getSize();
	if (size > 0)
	{
		// The memory face reads from this buffer, so it stays with the shared face until the
		// destructor frees it after FT_Done_Face.
		shared.Buffer = new FT_Byte[size];
		shared.BufferSize = size;
		// A short read would hand FreeType a half-filled buffer.
		opened = file->read(shared.Buffer, static_cast<u32>(size)) == static_cast<s32>(size)
			&& !FT_New_Memory_Face(FreeTypeLibrary, shared.Buffer, shared.BufferSize, 0, &shared.Face);
	}
	file->drop();
	return opened;
}

} // namespace

SGUITTFace::~SGUITTFace()
{
	if (Face)
		FT_Done_Face(Face);
	delete[] Buffer;
}

bool startFreeType()
{
	if (!LibraryReady)
	{
		if (FT_Init_FreeType(&FreeTypeLibrary))
			return false;
		LibraryReady = true;
	}
	return true;
}

SGUITTFace* grabSharedFace(io::IFileSystem* fileSystem, const io::path& filename)
{
	core::map<io::path, SGUITTFace*>::Node* node = SharedFaces.find(filename);
	if (node)
	{
		SGUITTFace* shared = node->getValue();
		shared->grab();
		return shared;
	}

	SGUITTFace* shared = new SGUITTFace();
	// The face is registered before opening. A failed open unregisters it and drops the only
	// reference, so no face stays kept.
	SharedFaces.insert(filename, shared);
	if (!openFace(*shared, fileSystem, filename))
	{
		SharedFaces.remove(filename);
		shared->drop();
		return 0;
	}
	return shared;
}

void releaseSharedFace(const io::path& filename)
{
	core::map<io::path, SGUITTFace*>::Node* node = SharedFaces.find(filename);
	if (!node)
		return;
	SGUITTFace* shared = node->getValue();
	// The count is read before the drop, which may destroy the face. Only the last user's release
	// forgets the name.
	if (shared->getReferenceCount() == 1)
		SharedFaces.remove(filename);
	shared->drop();
	if (SharedFaces.empty() && LibraryReady)
	{
		FT_Done_FreeType(FreeTypeLibrary);
		FreeTypeLibrary = 0;
		LibraryReady = false;
	}
}

bool CGUITTFont::isLibraryReady()
{
	return LibraryReady;
}

s32 CGUITTFont::getSharedFaceUsers(const io::path& filename)
{
	core::map<io::path, SGUITTFace*>::Node* node = SharedFaces.find(filename);
	return node ? node->getValue()->getReferenceCount() : 0;
}

u32 CGUITTFont::getSharedFaceCount()
{
	return SharedFaces.size();
}

} // namespace gui
} // namespace irr
