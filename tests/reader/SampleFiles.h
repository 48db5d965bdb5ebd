// Small valid files of every kind, written by hand to the writers' layouts,
// for the reader's and halvex-inspect's tests.
#pragma once

#include <cstdint>
#include <string>

namespace halvex_test
{

// Text with LF line ends turned into CR LF.
std::string crlf(const std::string& text);

// A skin of one material, three vertices (references 13; 17 and 25; 0) and
// one triangle.
const std::string& skinText();
// A Meteor skeleton ("Bones: 30   Dummey: 6") holding only b, bau_Head,
// bau_L_Hand, bau_R_Hand, d_base and d_top; optionally a bone outside the
// Meteor table.
std::string skeletonText(bool withExtraBone);
// A skeleton of `count` bones "c0" ... that form one parent chain from c0,
// the root, down; the blocks in file order from the root down, or (rootLast)
// from the deepest bone up. With `closed`, the root names the deepest bone
// as its parent: the chain is a cycle.
std::string skeletonChain(int count, bool rootLast, bool closed = false);
// An animation of the Meteor layout: frames records of 698 bytes, bone k's
// rotation (k, 0, 0, 0.5), root at (1, 2, frame).
std::string animationBytes(std::int32_t frames);
// Binary geometry: one texture, one shader, one object of three vertices
// and one face; colour (124, 110, 120, 255).
std::string binaryGeometryBytes();
// The same geometry as text.
const std::string& geometryText();
// The scene description of the text geometry.
const std::string& descriptionText();

// Files laid out as the game's own weapon and level files are (made here,
// with the game's features, not copied): a weapon's text geometry with the
// header lines "Vertices V Faces F" (no colon), two objects, the blade
// "w7_15" and the hit box "hgat", and "DummeyObjects 2" without dummy
// blocks; its description with four "Object" entries, the hit box's Custom
// block "visible=0" and the trail dummies d_wpnRS at (0, 0, 5) and d_wpnRE
// at (0, 0, 60).
const std::string& weaponGeometryText();
const std::string& weaponDescriptionText();
// A level piece's binary geometry: three objects ("Stove01", "Stove01_a",
// "Stove01_b", one triangle each), "DummeyObjects 1" and no dummy record;
// its description with the objects' Custom lines "blockplayer=no" (two of
// them) and the dummy "d_fire".
std::string levelGeometryBytes();
const std::string& levelDescriptionText();

// text with its first from replaced by to; a test failure when from is missing.
std::string replaced(std::string text, const std::string& from, const std::string& to);

void putS32(std::string& s, std::int32_t v);
void putF32(std::string& s, float f);
void putString(std::string& s, const std::string& text);

} // namespace halvex_test
