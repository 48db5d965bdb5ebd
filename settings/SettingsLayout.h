// The shape a settings file must have to be used at all: a file of any
// other shape is reported and kept aside, not read. Every byte is checked,
// and what passes is also safe for the engine's own XML reader (which reads
// past its buffer on malformed text), so the two readings can be compared.
//
// Accepted, in order (blanks are space, tab, CR and LF; a comment is
// "<!--" ... "-->" with valid UTF-8 inside and no "--", '<' or '>'):
//   blanks and comments, UTF-8 byte order marks among them
//   at most one declaration "<?xml" ... "?>" without '<' or '>' inside
//   blanks and comments
//   "<GameConfig>"
//     any number of blocks, with blanks and comments around them:
//     "<attributes>"
//       entries "<bool name="KEY" value="true|false" />" or
//               "<int name="KEY" value="[+-]DIGITS" />", KEY of letters,
//               digits and '_'; blanks allowed between the parts of a tag
//     "</attributes>"
//   "</GameConfig>"
//   blanks and comments
// Nothing else: no NUL byte, no other element, no text between elements.
#pragma once

#include <cstddef>
#include <string>

namespace irr
{
namespace io
{

// The largest settings file that is read at all.
enum { SettingsFileLimit = 64 * 1024 };

// True when `data` is a settings file of the shape above; otherwise false
// with a short English reason and the byte offset where it went wrong.
// Used by the core's loader and by the host program, which checks the file
// it hands to the core.
bool checkSettingsLayout(const unsigned char* data, size_t size, std::string& reason);

} // namespace io
} // namespace irr
