// The FreeType faces the TrueType GUI fonts share, and the process-wide
// FreeType library under them.
//
// The library is started by the first font and shut down when the last
// shared face goes. Faces are kept by file name: every font made from one
// name uses the same face, read from the file once. None of this is guarded:
// fonts are made, used and destroyed on one thread only.
#pragma once

#include <irrlicht.h>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace irr
{
namespace gui
{

//! A FreeType face shared by all fonts made from one file name.
struct SGUITTFace : public virtual IReferenceCounted
{
	SGUITTFace() : Face(0), Buffer(0), BufferSize(0) {}
	//! Closes the face, then frees the file contents it was read from.
	virtual ~SGUITTFace();

	//! Face 0 of the file.
	FT_Face Face;
	//! The whole font file (owned); FreeType reads the face from it.
	FT_Byte* Buffer;
	//! Number of bytes in Buffer.
	FT_Long BufferSize;
};

//! Starts the FreeType library unless it already runs; false when FreeType
//! cannot be started.
bool startFreeType();

//! The shared face of \p filename, with one more reference for the caller.
//! The first user opens face 0 of the file: read whole through
//! \p fileSystem, or by name when there is none. Null, with no face kept,
//! when the file cannot be read in full or is not a font. The library must
//! be started.
SGUITTFace* grabSharedFace(io::IFileSystem* fileSystem, const io::path& filename);

//! Gives back one reference to the shared face of \p filename: the last
//! user's release forgets the face, and FreeType is shut down when no shared
//! face is left. Nothing happens for a name without a shared face.
void releaseSharedFace(const io::path& filename);

} // namespace gui
} // namespace irr
