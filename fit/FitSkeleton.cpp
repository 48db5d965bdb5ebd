#include "fit/FitSkeleton.h"

#include "reader/MeteorNames.h"
#include "reader/MeteorReader.h"

#include <cmath>

namespace halvex
{

namespace
{

using namespace irr; // the slots' names (EMeteorSlot)

// The joint each bone points to in the game's skeleton: along the limb, up
// the spine, towards the middle finger. Ends, the root and dummies: none.
const int PrincipalChild[FitSlotCount] = {
	-1, EMS_SPINE, EMS_SPINE1,                                 // b; pelvis and spine up the spine
	EMS_L_CALF, EMS_L_FOOT, EMS_L_TOE0, -1,                    // left leg
	EMS_R_CALF, EMS_R_FOOT, EMS_R_TOE0, -1,                    // right leg
	EMS_NECK, EMS_HEAD, -1,                                    // spine1 -> neck -> head
	EMS_L_UPPERARM, EMS_L_FOREARM, EMS_L_HAND, EMS_L_FINGER1,  // left arm, the hand to the middle finger
	EMS_L_FINGER01, -1, EMS_L_FINGER11, -1,                    // left fingers
	EMS_R_UPPERARM, EMS_R_FOREARM, EMS_R_HAND, EMS_R_FINGER1,  // right arm
	EMS_R_FINGER01, -1, EMS_R_FINGER11, -1,                    // right fingers
	-1, -1, -1, -1, -1, -1,                                    // dummies
};

} // namespace

int principalChild(int slot)
{
	return slot >= 0 && slot < FitSlotCount ? PrincipalChild[slot] : -1;
}

bool readGameSkeleton(const std::string& path, SGameSkeleton& skeleton, std::string& error)
{
	using namespace irr::reader;
	SModelFile file;
	SReadMessage message;
	if (!readModelFile(path, file, message))
	{
		error = message.text();
		return false;
	}
	if (file.Kind != EFK_SKELETON)
	{
		error = path + ": not a skeleton (.bnc) file";
		return false;
	}
	skeleton = SGameSkeleton();
	skeleton.Path = path;
	std::string missing;
	for (int slot = 0; slot < FitSlotCount; ++slot)
	{
		const std::int32_t block = findMeteorBlock(file.Skeleton, slot);
		if (block < 0)
		{
			missing += (missing.empty() ? "" : ", ") + std::string(irr::MeteorBoneNames[slot]);
			continue;
		}
		const SSkeletonBone& b = file.Skeleton.Bones[(size_t)block];
		const std::int32_t parent = parentOf(file.Skeleton, (size_t)block);
		if (parent == -2)
		{
			error = path + ": line " + std::to_string(b.Line) + ": the parent \"" + b.Parent + "\" of "
				+ b.Name + " is not in the file";
			return false;
		}
		skeleton.Parent[(size_t)slot] = parent >= 0 ? file.Skeleton.Bones[(size_t)parent].MeteorIndex : -1;
		if (parent >= 0 && skeleton.Parent[(size_t)slot] < 0)
		{
			error = path + ": line " + std::to_string(b.Line) + ": " + b.Name + " hangs from "
				+ file.Skeleton.Bones[(size_t)parent].Name + ", which is not in the game's skeleton";
			return false;
		}
		skeleton.Pivot[(size_t)slot] = {b.Pivot[0], b.Pivot[1], b.Pivot[2]};
		const SQuat q{b.Rotation[0], b.Rotation[1], b.Rotation[2], b.Rotation[3]};
		if (!(std::fabs(q.W) + std::fabs(q.X) + std::fabs(q.Y) + std::fabs(q.Z) > 0))
		{
			error = path + ": line " + std::to_string(b.Line) + ": the quaternion of " + b.Name + " is zero";
			return false;
		}
		skeleton.Rotation[(size_t)slot] = normalized(q);
	}
	if (!missing.empty())
	{
		error = path + ": not a whole game skeleton, it lacks " + missing;
		return false;
	}
	return true;
}

std::array<int, FitSlotCount> parentFirstOrder(const std::array<int, FitSlotCount>& parent)
{
	// The reader refuses cycles; depth decides the order, slot order breaks ties.
	std::array<int, FitSlotCount> depth{};
	for (int s = 0; s < FitSlotCount; ++s)
		for (int p = parent[(size_t)s], steps = 0; p >= 0 && steps < FitSlotCount; p = parent[(size_t)p], ++steps)
			++depth[(size_t)s];
	std::array<int, FitSlotCount> order{};
	int n = 0;
	for (int d = 0; d <= FitSlotCount; ++d)
		for (int s = 0; s < FitSlotCount; ++s)
			if (depth[(size_t)s] == d)
				order[(size_t)n++] = s;
	return order;
}

SPose worldPose(const std::array<int, FitSlotCount>& parent, const SLocalPose& local)
{
	SPose world;
	for (int s : parentFirstOrder(parent))
	{
		const int p = parent[(size_t)s];
		if (p < 0)
		{
			world.Pos[(size_t)s] = local.Pivot[(size_t)s];
			world.Rot[(size_t)s] = local.Rotation[(size_t)s];
			continue;
		}
		world.Pos[(size_t)s] = world.Pos[(size_t)p] + rotate(world.Rot[(size_t)p], local.Pivot[(size_t)s]);
		world.Rot[(size_t)s] = normalized(world.Rot[(size_t)p] * local.Rotation[(size_t)s]);
	}
	return world;
}

SFit fitSkeleton(const SGameSkeleton& game, const SPose& character, EFitProportions proportions)
{
	SFit fit;
	fit.Game = game;
	fit.Proportions = proportions;
	fit.OldRest = character;
	const std::array<int, FitSlotCount>& parent = game.Parent;

	// The character's size against the game's: the height of the action's
	// root "b" over the slot it hangs from (the ground, d_base, in the game).
	const int rootParent = parent[EMS_ROOT];
	if (rootParent >= 0)
	{
		const double own = length(character.Pos[EMS_ROOT] - character.Pos[(size_t)rootParent]);
		const double theirs = length(game.Pivot[EMS_ROOT]);
		if (own > 1e-12 && theirs > 1e-12)
			fit.Ratio = own / theirs;
	}

	// Parent before child: each slot takes the game's rest rotation and a
	// pivot in the game's direction, as long as the character's own bone
	// (own proportions) or as the game's at the character's size (game
	// proportions; dummies always so). A bone turns so that its principal
	// child's joint lies where the fitted skeleton has it.
	fit.Rest.Rotation = game.Rotation;
	fit.Angle.fill(0.0);
	for (int s : parentFirstOrder(parent))
	{
		const int p = parent[(size_t)s];
		SVec& pivot = fit.Rest.Pivot[(size_t)s];
		if (p < 0)
		{
			pivot = character.Pos[(size_t)s];
			fit.NewRest.Pos[(size_t)s] = pivot;
			fit.NewRest.Rot[(size_t)s] = game.Rotation[(size_t)s];
		}
		else
		{
			const SVec own = character.Pos[(size_t)s] - character.Pos[(size_t)p];
			if (proportions == EFitProportions::Game || s >= irr::MeteorBoneCount)
				pivot = game.Pivot[(size_t)s] * fit.Ratio;
			else if (principalChild(p) != s)
				// A joint off the parent's line (a thigh on the pelvis, a
				// clavicle on the chest, the thumb on the hand) stays where
				// the character has it, turned with its parent: the parent's
				// turn points the parent along its principal child only, and
				// a joint placed elsewhere would move every vertex it carries.
				pivot = rotate(conjugate(fit.NewRest.Rot[(size_t)p]), rotate(fit.Turn[(size_t)p], own));
			else
				pivot = unitOr(game.Pivot[(size_t)s], SVec(), 1e-12) * length(own);
			fit.NewRest.Rot[(size_t)s] = normalized(fit.NewRest.Rot[(size_t)p] * game.Rotation[(size_t)s]);
			fit.NewRest.Pos[(size_t)s] = fit.NewRest.Pos[(size_t)p] + rotate(fit.NewRest.Rot[(size_t)p], pivot);
		}

		const SQuat base = p >= 0 ? fit.Turn[(size_t)p] : SQuat();
		fit.Turn[(size_t)s] = base;
		const int c = principalChild(s);
		if (c < 0)
			continue;
		// Where the principal child's joint will lie, seen from this joint.
		const SVec before = character.Pos[(size_t)c] - character.Pos[(size_t)s];
		const SVec towards = proportions == EFitProportions::Game ? game.Pivot[(size_t)c] * fit.Ratio
			: unitOr(game.Pivot[(size_t)c], SVec(), 1e-12) * length(before);
		const SVec after = rotate(fit.NewRest.Rot[(size_t)s], towards);
		if (!(length(before) > 1e-12) || !(length(after) > 1e-12))
			continue;
		fit.Turn[(size_t)s] = normalized(arc(rotate(base, before), after) * base);
		fit.Angle[(size_t)s] = angleBetween(before, after);
	}
	return fit;
}

SVec reposePoint(const SFit& fit, int slot, const SVec& p)
{
	return rotate(fit.Turn[(size_t)slot], p - fit.OldRest.Pos[(size_t)slot]) + fit.NewRest.Pos[(size_t)slot];
}

SVec reposeVector(const SFit& fit, int slot, const SVec& v)
{
	return rotate(fit.Turn[(size_t)slot], v);
}

namespace
{

// A 3x3 matrix, rows first.
struct SMat3
{
	double M[3][3] = {};

	SMat3& operator+=(const SMat3& o)
	{
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				M[i][j] += o.M[i][j];
		return *this;
	}
	SVec operator*(const SVec& v) const
	{
		return { M[0][0] * v.X + M[0][1] * v.Y + M[0][2] * v.Z, M[1][0] * v.X + M[1][1] * v.Y + M[1][2] * v.Z,
			M[2][0] * v.X + M[2][1] * v.Y + M[2][2] * v.Z };
	}
};

SMat3 rotationMatrix(const SQuat& q, double scale)
{
	SMat3 r;
	const SVec columns[3] = { rotate(q, {1, 0, 0}), rotate(q, {0, 1, 0}), rotate(q, {0, 0, 1}) };
	for (int c = 0; c < 3; ++c)
	{
		r.M[0][c] = scale * columns[c].X;
		r.M[1][c] = scale * columns[c].Y;
		r.M[2][c] = scale * columns[c].Z;
	}
	return r;
}

SMat3 transposeTimes(const SMat3& a, const SMat3& b)
{
	SMat3 r;
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			for (int k = 0; k < 3; ++k)
				r.M[i][j] += a.M[k][i] * b.M[k][j];
	return r;
}

SVec transposeTimes(const SMat3& a, const SVec& v)
{
	return { a.M[0][0] * v.X + a.M[1][0] * v.Y + a.M[2][0] * v.Z, a.M[0][1] * v.X + a.M[1][1] * v.Y + a.M[2][1] * v.Z,
		a.M[0][2] * v.X + a.M[1][2] * v.Y + a.M[2][2] * v.Z };
}

// Solves a x = b; false when a is (nearly) singular.
bool solve(const SMat3& a, const SVec& b, SVec& x)
{
	const auto& m = a.M;
	const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
		- m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
	if (!(std::fabs(det) > 1e-9))
		return false;
	SMat3 inv;
	inv.M[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
	inv.M[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
	inv.M[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
	inv.M[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
	inv.M[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
	inv.M[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
	inv.M[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
	inv.M[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
	inv.M[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
	x = inv * b;
	return true;
}

bool turnedAlike(const SFit& fit, const std::vector<std::pair<int, double>>& weights)
{
	const SQuat first = fit.Turn[(size_t)weights.front().first];
	for (const auto& [slot, w] : weights)
		if (std::fabs((fit.Turn[(size_t)slot] * conjugate(first)).W) < 1.0 - 1e-12)
			return false;
	return true;
}

} // namespace

SVec bindPoint(const SFit& fit, const std::vector<std::pair<int, double>>& weights, const SVec& p)
{
	// The blend of the bones' ways back, as a 3x3 matrix and an offset:
	// A q + t = sum of w * (Turn^-1 (q - NewPos) + OldPos).
	SMat3 a;
	SVec t;
	for (const auto& [slot, w] : weights)
	{
		const SQuat back = conjugate(fit.Turn[(size_t)slot]);
		a += rotationMatrix(back, w);
		t = t + (fit.OldRest.Pos[(size_t)slot] - rotate(back, fit.NewRest.Pos[(size_t)slot])) * w;
	}
	SVec q;
	if (solve(a, p - t, q))
		return q;
	// Turns that cancel out: the blend of the reposed points.
	SVec moved;
	for (const auto& [slot, w] : weights)
		moved = moved + reposePoint(fit, slot, p) * w;
	return moved;
}

SFitMotion fitMotion(const SFit& fit, const std::vector<SPose>& scenePoses)
{
	SFitMotion motion;
	motion.Scene.push_back(fit.OldRest);
	motion.Scene.insert(motion.Scene.end(), scenePoses.begin(), scenePoses.end());
	for (const SPose& pose : motion.Scene)
		motion.Fitted.push_back(worldPose(fit.Game.Parent, fittedPose(fit, pose)));
	return motion;
}

SVec bindPointInMotion(const SFit& fit, const std::vector<std::pair<int, double>>& weights, const SVec& p,
	const SFitMotion& motion)
{
	const SVec rest = bindPoint(fit, weights, p);
	if (weights.size() < 2 || motion.Scene.size() < 2 || turnedAlike(fit, weights))
		return rest;
	// Skinned by the scene, the point goes to sum w (R (p - old joint) +
	// joint), R a bone's turn since the character's rest; the fitted
	// skeleton takes a point q to sum w (R' (q - fitted rest joint) +
	// fitted joint), R' the fitted bone's turn since the fitted rest: M q +
	// c. The least-squares q solves (sum M^T M) q = sum M^T (target - c).
	SMat3 normal;
	SVec right;
	for (size_t f = 0; f < motion.Scene.size() && f < motion.Fitted.size(); ++f)
	{
		const SPose& scene = motion.Scene[f];
		const SPose& fitted = motion.Fitted[f];
		SMat3 m;
		SVec c, target;
		for (const auto& [slot, w] : weights)
		{
			const size_t s = (size_t)slot;
			const SQuat r = normalized(scene.Rot[s] * conjugate(fit.OldRest.Rot[s]));
			const SQuat way = normalized(fitted.Rot[s] * conjugate(fit.NewRest.Rot[s]));
			m += rotationMatrix(way, w);
			c = c + (fitted.Pos[s] - rotate(way, fit.NewRest.Pos[s])) * w;
			target = target + (rotate(r, p - fit.OldRest.Pos[s]) + scene.Pos[s]) * w;
		}
		normal += transposeTimes(m, m);
		right = right + transposeTimes(m, target - c);
	}
	SVec best;
	return solve(normal, right, best) ? best : rest;
}

SLocalPose fittedPose(const SFit& fit, const SPose& old)
{
	const std::array<int, FitSlotCount>& parent = fit.Game.Parent;
	// World rotation: the bone's motion since the rest, applied to the
	// fitted bone as it stood before its turn.
	SPose world;
	for (int s = 0; s < FitSlotCount; ++s)
		world.Rot[(size_t)s] = normalized(old.Rot[(size_t)s] * conjugate(fit.OldRest.Rot[(size_t)s])
			* conjugate(fit.Turn[(size_t)s]) * fit.NewRest.Rot[(size_t)s]);

	SLocalPose local;
	for (int s : parentFirstOrder(parent))
	{
		const int p = parent[(size_t)s];
		const SVec moved = fit.NewRest.Pos[(size_t)s] + (old.Pos[(size_t)s] - fit.OldRest.Pos[(size_t)s]);
		if (p < 0)
		{
			local.Rotation[(size_t)s] = world.Rot[(size_t)s];
			local.Pivot[(size_t)s] = moved;
			world.Pos[(size_t)s] = moved;
			continue;
		}
		local.Rotation[(size_t)s] = normalized(conjugate(world.Rot[(size_t)p]) * world.Rot[(size_t)s]);
		local.Pivot[(size_t)s] = s == 0 ? rotate(conjugate(world.Rot[(size_t)p]), moved - world.Pos[(size_t)p])
			: fit.Rest.Pivot[(size_t)s];
		world.Pos[(size_t)s] = world.Pos[(size_t)p] + rotate(world.Rot[(size_t)p], local.Pivot[(size_t)s]);
	}
	return local;
}

int largestTurn(const SFit& fit)
{
	int best = -1;
	for (int s = 0; s < FitSlotCount; ++s)
		if (fit.Angle[(size_t)s] > 0 && (best < 0 || fit.Angle[(size_t)s] > fit.Angle[(size_t)best]))
			best = s;
	return best;
}

} // namespace halvex
