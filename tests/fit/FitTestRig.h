// Generated characters for the fitting tests: the game's own skeleton
// reshaped into a character of another size and proportions, standing in an
// A-pose or a T-pose, with bone frames that are not the game's, a little
// mesh bound to it and a motion of its own.
#pragma once

#include "fit/FitSkeleton.h"

#include "reader/MeteorNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace halvex_test
{

using halvex::FitSlotCount;
using halvex::SPose;
using halvex::SQuat;
using halvex::SVec;

inline const char* referenceBnc()
{
	return HALVEX_SOURCE_DIR "/tests/host/golden/meteor-reference.bnc";
}

inline SQuat axisAngle(SVec axis, double degrees)
{
	const double l = halvex::length(axis);
	const double h = degrees * 3.14159265358979323846 / 360.0;
	axis = axis * (std::sin(h) / l);
	return {std::cos(h), axis.X, axis.Y, axis.Z};
}

enum class ERestPose { A, T };

inline const char* poseName(ERestPose pose) { return pose == ERestPose::A ? "A-pose" : "T-pose"; }

// Bone frames that are nobody's convention: a fixed rotation per slot.
inline SQuat oddFrame(int slot)
{
	return axisAngle(SVec{1.0, double(slot % 3) - 1.0, 2.0 + slot % 5}, 37.0 * slot + 11.0);
}

inline bool inChain(const halvex::SGameSkeleton& game, int slot, int top)
{
	for (int s = slot; s >= 0; s = game.Parent[(size_t)s])
		if (s == top)
			return true;
	return false;
}

// The character at rest: the game's joints, 1/12 of the size, legs 15%
// longer, arms 10% shorter, the arms hanging 40 degrees below the level
// (A-pose) or straight out to the side (T-pose), the legs a little apart.
inline SPose characterRest(const halvex::SGameSkeleton& game, ERestPose pose)
{
	halvex::SLocalPose local;
	local.Pivot = game.Pivot;
	local.Rotation = game.Rotation;
	const SPose g = halvex::worldPose(game.Parent, local);
	SPose c;
	for (int s : halvex::parentFirstOrder(game.Parent))
	{
		const int p = game.Parent[(size_t)s];
		c.Rot[(size_t)s] = oddFrame(s);
		if (p < 0)
		{
			c.Pos[(size_t)s] = SVec{0.2, -0.1, 0.0};
			continue;
		}
		SVec offset = (g.Pos[(size_t)s] - g.Pos[(size_t)p]) * (1.0 / 12.0);
		const bool leftArm = inChain(game, s, 15) && s != 15, rightArm = inChain(game, s, 23) && s != 23;
		const bool leftLeg = inChain(game, s, 3) && s != 3, rightLeg = inChain(game, s, 7) && s != 7;
		if (leftLeg || rightLeg)
			offset = halvex::rotate(axisAngle(SVec{0, 1, 0}, leftLeg ? 6.0 : -6.0), offset * 1.15);
		if (leftArm || rightArm)
		{
			offset = offset * 0.9;
			// The game's arms point out and slightly down: level them first.
			const SVec side{leftArm ? 1.0 : -1.0, 0, 0};
			SVec level = halvex::rotate(halvex::arc(g.Pos[(size_t)(leftArm ? 16 : 24)] - g.Pos[(size_t)(leftArm ? 15 : 23)], side), offset);
			if (pose == ERestPose::A)
				level = halvex::rotate(axisAngle(SVec{0, 1, 0}, leftArm ? 40.0 : -40.0), level);
			offset = level;
		}
		c.Pos[(size_t)s] = c.Pos[(size_t)p] + offset;
	}
	return c;
}

// A motion of the character's own: each bone turns about an axis of its own
// frame, the root walks forward; frame 0 is the rest.
inline SPose characterFrame(const halvex::SGameSkeleton& game, const SPose& rest, int frame)
{
	SPose w;
	const double phase = frame * 0.7;
	for (int s : halvex::parentFirstOrder(game.Parent))
	{
		const int p = game.Parent[(size_t)s];
		const SQuat motion = axisAngle(SVec{double(s % 2), 1.0, double(s % 3)}, 30.0 * std::sin(phase) * std::cos(s));
		if (p < 0)
		{
			w.Pos[(size_t)s] = rest.Pos[(size_t)s];
			w.Rot[(size_t)s] = rest.Rot[(size_t)s];
			continue;
		}
		// Local transform at rest, then the motion on top of it.
		const SQuat localRest = halvex::conjugate(rest.Rot[(size_t)p]) * rest.Rot[(size_t)s];
		const SVec pivot = halvex::rotate(halvex::conjugate(rest.Rot[(size_t)p]), rest.Pos[(size_t)s] - rest.Pos[(size_t)p]);
		w.Rot[(size_t)s] = halvex::normalized(w.Rot[(size_t)p] * localRest * motion);
		w.Pos[(size_t)s] = w.Pos[(size_t)p] + halvex::rotate(w.Rot[(size_t)p], pivot);
		if (s == 0)
			w.Pos[0] = w.Pos[0] + SVec{0, -0.05 * frame, 0.02 * std::sin(phase)};
	}
	return w;
}

struct SBoundVertex
{
	SVec Pos;
	std::vector<std::pair<int, double>> Weights;
};

// Per bone: three points bound to it alone (at its joint's side, half-way
// along the bone, off the bone), and between each bone and its parent one
// point bound to both.
inline std::vector<SBoundVertex> characterMesh(const halvex::SGameSkeleton& game, const SPose& rest)
{
	std::vector<SBoundVertex> mesh;
	for (int s = 0; s < 30; ++s)
	{
		const int c = halvex::principalChild(s);
		const SVec along = c >= 0 ? rest.Pos[(size_t)c] - rest.Pos[(size_t)s] : SVec{0, 0, 0.02};
		const SVec off = halvex::rotate(rest.Rot[(size_t)s], SVec{0.03, 0.01, -0.02});
		mesh.push_back({rest.Pos[(size_t)s] + off, {{s, 1.0}}});
		mesh.push_back({rest.Pos[(size_t)s] + along * 0.5, {{s, 1.0}}});
		mesh.push_back({rest.Pos[(size_t)s] + along * 0.7 + off, {{s, 1.0}}});
		const int p = game.Parent[(size_t)s];
		if (p >= 0 && p < 30)
			mesh.push_back({rest.Pos[(size_t)s] + off * 0.5, {{s, 0.6}, {p, 0.4}}});
	}
	return mesh;
}

// Linear blend skinning of a point from one pose (world) into another.
inline SVec skin(const SBoundVertex& v, const SPose& bind, const SPose& now)
{
	SVec out;
	for (const auto& [slot, w] : v.Weights)
	{
		const SVec local = halvex::rotate(halvex::conjugate(bind.Rot[(size_t)slot]), v.Pos - bind.Pos[(size_t)slot]);
		out = out + (now.Pos[(size_t)slot] + halvex::rotate(now.Rot[(size_t)slot], local)) * w;
	}
	return out;
}

// A game animation written in the game skeleton's local frames, as an
// animation file holds it (every bone's rotation; the pivots are those of
// the skeleton it plays on, `rest`): elbows and knees bent 90 degrees, arms
// raised, the spine twisted; frame f takes f/4 of each.
inline halvex::SLocalPose gameAnimation(const halvex::SGameSkeleton& game, const halvex::SLocalPose& rest, int frame)
{
	const double k = frame / 4.0;
	halvex::SLocalPose pose = rest;
	pose.Rotation = game.Rotation;
	const auto bend = [&](int slot, SVec axis, double degrees) {
		pose.Rotation[(size_t)slot] = halvex::normalized(game.Rotation[(size_t)slot] * axisAngle(axis, degrees * k));
	};
	for (int slot : {16, 24})   // forearms
		bend(slot, SVec{0, 0, 1}, 90);
	for (int slot : {4, 8})     // calves
		bend(slot, SVec{0, 0, 1}, -90);
	bend(15, SVec{0, 1, 0}, 60);  // arms raised
	bend(23, SVec{0, 1, 0}, -60);
	bend(11, SVec{1, 0, 0}, 45);  // spine twist
	return pose;
}

inline SVec boneDirection(const SPose& world, int slot)
{
	return world.Pos[(size_t)halvex::principalChild(slot)] - world.Pos[(size_t)slot];
}

// The same rotation, either sign, component by component within 1e-4.
inline void expectSameRotation(const SQuat& a, const SQuat& b)
{
	const double sign = a.W * b.W + a.X * b.X + a.Y * b.Y + a.Z * b.Z < 0 ? -1.0 : 1.0;
	EXPECT_NEAR(a.W, sign * b.W, 1e-4);
	EXPECT_NEAR(a.X, sign * b.X, 1e-4);
	EXPECT_NEAR(a.Y, sign * b.Y, 1e-4);
	EXPECT_NEAR(a.Z, sign * b.Z, 1e-4);
}

// Every bone that points somewhere points the same way in both poses,
// within `degrees`.
inline void expectSameBoneDirections(const SPose& ours, const SPose& theirs, double degrees, int frame)
{
	for (int s = 0; s < 30; ++s)
		if (halvex::principalChild(s) >= 0)
		{
			EXPECT_LT(halvex::angleBetween(boneDirection(ours, s), boneDirection(theirs, s)), degrees)
				<< irr::MeteorBoneNames[s] << " at frame " << frame;
		}
}

} // namespace halvex_test
