// Fitting a character onto a game skeleton, on plain data: the character's
// 36 slots (30 bones, 6 dummies, in the game's order) as world poses, the
// game skeleton as its .bnc holds it.
//
// The fitted skeleton has, for every slot, the game skeleton's parent and
// rest rotation and a pivot along the game's pivot direction, as long as the
// character's own bone (own proportions) or as the game's bone at the
// character's size (game proportions; dummies always so). The character's
// mesh is turned onto it bone by bone, parent before child: each bone turns
// by the shortest rotation that points it (towards its principal child
// joint) where the game's bone points, and its joint moves to the fitted
// joint. The character's own motion is re-expressed in the fitted bone
// frames with every bone's world direction unchanged.
//
// Rotations follow the game's files: world = parent * local.
#pragma once

#include "math/Vec.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace halvex
{

// Positions and rotations in double: the fitting's arithmetic is math/'s.
using SVec = math::SVec3d;
using math::SQuat;
using math::angleBetween;
using math::arc;
using math::conjugate;
using math::length;
using math::normalized;
using math::rotate;

constexpr int FitSlotCount = 36;

struct SGameSkeleton
{
	std::string Path;
	std::array<int, FitSlotCount> Parent;       // slot of the parent, -1 for a root
	std::array<SVec, FitSlotCount> Pivot;       // joint in the parent's frame
	std::array<SQuat, FitSlotCount> Rotation;   // local rest rotation, as the file holds it
	SGameSkeleton() { Parent.fill(-1); }
};

// Reads a .bnc that holds all 36 slots (the game's own files: comment lines,
// "Dummey" blocks, parents by name or by the codes NULL, bN and dN). False
// with a one-line reason naming the file otherwise: unreadable, a layout
// error, a missing slot, a hierarchy with a cycle.
bool readGameSkeleton(const std::string& path, SGameSkeleton& skeleton, std::string& error);

// A pose of the 36 slots in world space.
struct SPose
{
	std::array<SVec, FitSlotCount> Pos;
	std::array<SQuat, FitSlotCount> Rot;
};

// Local transforms of the 36 slots (world = parent * local).
struct SLocalPose
{
	std::array<SVec, FitSlotCount> Pivot;
	std::array<SQuat, FitSlotCount> Rotation;
};

// Slots in an order that puts every parent before its children.
std::array<int, FitSlotCount> parentFirstOrder(const std::array<int, FitSlotCount>& parent);

// World pose of local transforms along a hierarchy.
SPose worldPose(const std::array<int, FitSlotCount>& parent, const SLocalPose& local);

// The slot whose joint a bone points to (-1: none, the bone is not turned).
int principalChild(int slot);

enum class EFitProportions { Own, Game };

struct SFit
{
	SGameSkeleton Game;
	EFitProportions Proportions = EFitProportions::Own;
	SPose OldRest;                               // the character as it stands
	SLocalPose Rest;                             // the fitted skeleton
	SPose NewRest;                               // the same in world space
	std::array<SQuat, FitSlotCount> Turn;        // world turn of each slot's part of the mesh
	std::array<double, FitSlotCount> Angle;      // degrees each bone's direction was turned
	double Ratio = 1.0;                          // character size over game size
};

// Fits `character` (the world pose in which its mesh is bound) onto `game`.
SFit fitSkeleton(const SGameSkeleton& game, const SPose& character, EFitProportions proportions);

// Where a point (a direction) of the character's mesh that moves with
// `slot` goes.
SVec reposePoint(const SFit& fit, int slot, const SVec& p);
SVec reposeVector(const SFit& fit, int slot, const SVec& v);

// Where a point of the character's mesh, weighted to slots (weights summing
// to 1), lies on the fitted skeleton so that, skinned back to the
// character's own rest, it stands exactly where it stood: the blend of the
// bones' ways back, inverted. Where the bones turned alike this is where
// each of them takes the point.
SVec bindPoint(const SFit& fit, const std::vector<std::pair<int, double>>& weights, const SVec& p);

// The character's motion as the blend below reads it: world poses as the
// scene stands, the character's rest first, and the same poses shown by the
// fitted skeleton (fittedPose).
struct SFitMotion
{
	std::vector<SPose> Scene;
	std::vector<SPose> Fitted;
};
SFitMotion fitMotion(const SFit& fit, const std::vector<SPose>& scenePoses);

// The same for a character that moves: the point on the fitted skeleton
// that, skinned through the fitted motion, strays least from where the scene
// skins it (least squares over the rest and every pose). Bones that turned
// apart in the fit cannot carry a blended point exactly through every pose;
// this spreads the difference over the motion instead of leaving it all to
// the poses farthest from the rest. A point with one bone, bones that
// turned alike, or no motion but the rest, come out as from bindPoint.
SVec bindPointInMotion(const SFit& fit, const std::vector<std::pair<int, double>>& weights, const SVec& p,
	const SFitMotion& motion);

// The fitted skeleton's local transforms that show the character's pose
// `old` (world, as it stood before fitting): every bone's world rotation
// keeps its turn against the rest, the roots and the action's root "b" move
// as they moved; every other pivot is the fitted rest pivot.
SLocalPose fittedPose(const SFit& fit, const SPose& old);

// The slot whose turn was the largest, -1 when none turned.
int largestTurn(const SFit& fit);

} // namespace halvex
