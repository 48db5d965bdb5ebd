// Every character export proves itself in motion before its files take
// their places: the written skin, skeleton and animation are skinned the
// game's way (pivots and quaternions read as the game reads them, the bind
// pose the inverse of the rest world transforms, per frame every bone's
// local rotation, the root's position and the dummies') and compared with
// the character as the rig mapping left it, skinned by its own skin at the
// same frames. Whatever differs there comes from our side of the road:
// fitting, axes, writers.
#pragma once

#include "reader/MeteorFiles.h"
#include "view/SourceScene.h"

#include <string>
#include <vector>

namespace halvex
{

struct SMotionCheckOptions
{
	double Tolerance = 0.01;       // largest difference, as a share of the character's height
	bool Fitted = false;           // the rest pose is the game's by design: frames only
	int MaxFrames = 300;           // all frames up to this many, else evenly spaced samples
	long long VertexFrames = 30000000; // at most so many skinned vertices over all compared frames
};

struct SMotionCheckResult
{
	bool Checked = false;
	double Height = 0;             // the character's height in the scene
	double Worst = 0;              // largest vertex difference found
	int WorstFrame = -1;           // its frame (-1: the rest pose)
	int WorstVertex = -1;
	std::string WorstBones;        // the bones that move that vertex, heaviest first
	int FramesCompared = 0;
	bool Passed = true;
	std::string Problem;           // why the files could not be compared at all
	std::vector<std::string> Lines; // per-frame figures, for the export log

	double share() const { return Height > 0 ? Worst / Height : 0; }
	// One line: the worst frame, the distance and the bones near it.
	std::string summary(double tolerance) const;
};

// The character as it stands before the files are written.
class CMotionReference
{
public:
	// Takes the scene as it stands now: its meshes as the export walks them
	// (the selected nodes only, when `selected`) and its bones at the frames
	// the check will compare, `frameCount` frames from time 0.
	void capture(maxsub::Scene& scene, bool selected, int frameCount, const SMotionCheckOptions& options);

	bool captured() const { return Captured; }
	const irr::view::SSourceScene& source() const { return Source; }
	const std::vector<int>& frames() const { return Frames; }
	const irr::view::SSourceFrame& frame(std::size_t i) const { return Poses[i]; }

private:
	bool Captured = false;
	irr::view::SSourceScene Source;
	std::vector<int> Frames;       // frame numbers, from 0
	std::vector<irr::view::SSourceFrame> Poses;
};

// The frames of a take of `count` frames that the check compares.
std::vector<int> motionFrames(int count, std::size_t vertices, const SMotionCheckOptions& options);

// Compares a character's files, as read, with the reference. `ownFrames`
// is the number of frames the export sampled; frames before them in the
// animation file are merged from elsewhere and not compared.
SMotionCheckResult checkMotion(const CMotionReference& reference, const irr::reader::SModelFile& skin,
	const irr::reader::SModelFile& skeleton, const irr::reader::SModelFile& animation, int ownFrames,
	const SMotionCheckOptions& options);

// The largest distance between a[v] and b[v] over the vertices both have,
// and in `where` the first vertex at that distance (0 when all are equal);
// a NaN counts as an infinite distance, at the last vertex that has one.
double largestDifference(const std::vector<irr::view::SVec3>& a, const std::vector<irr::view::SVec3>& b,
	std::size_t& where);

// Numbers with a point whatever the locale: `decimals` places.
std::string pointNumber(double value, int decimals);

} // namespace halvex
