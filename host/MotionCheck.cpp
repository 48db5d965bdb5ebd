#include "host/MotionCheck.h"

#include "view/ViewModel.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <cmath>
#include <cstdio>

namespace halvex
{

namespace
{

using irr::view::SVec3;

// The character's height: along the game's up (Z), or its largest extent
// when it lies flat.
double heightOf(const std::vector<SVec3>& positions)
{
	if (positions.empty())
		return 0;
	SVec3 low = positions[0], high = low;
	for (const SVec3& p : positions)
	{
		low = irr::view::vec3(std::min(low.X, p.X), std::min(low.Y, p.Y), std::min(low.Z, p.Z));
		high = irr::view::vec3(std::max(high.X, p.X), std::max(high.Y, p.Y), std::max(high.Z, p.Z));
	}
	const double up = high.Z - low.Z;
	return up > 1e-6 ? up : std::max({ double(high.X - low.X), double(high.Y - low.Y), up });
}

std::string frameName(int frame)
{
	return frame < 0 ? std::string("the rest pose") : "frame " + std::to_string(frame);
}

} // namespace

double largestDifference(const std::vector<SVec3>& a, const std::vector<SVec3>& b, std::size_t& where)
{
	const std::size_t count = std::min(a.size(), b.size());
	// A root only where the squared distance grows: a root rounds
	// monotonically, so the vertex and the figure are those of taking every
	// vertex's root (the first vertex of the largest root).
	float most = 0, worst = 0;
	where = 0;
	std::size_t v = 0;
	for (; v < count; ++v)
	{
		const SVec3 d = a[v] - b[v];
		const float squared = irr::view::dot(d, d);
		if (squared > most)
		{
			most = squared;
			const float root = std::sqrt(squared);
			if (root > worst)
			{
				worst = root;
				where = v;
			}
		}
		else if (squared != squared)
			break;
	}
	if (v == count)
		return worst;
	// A NaN counts as the worst difference there is.
	double any = 0;
	where = 0;
	for (v = 0; v < count; ++v)
	{
		const double d = irr::view::length(a[v] - b[v]);
		if (!(d <= any))
		{
			any = std::isnan(d) ? HUGE_VAL : d;
			where = v;
		}
	}
	return any;
}

std::string pointNumber(double value, int decimals)
{
	if (!std::isfinite(value))
		return value > 0 ? "inf" : (value < 0 ? "-inf" : "nan");
	const double scale = std::pow(10.0, decimals);
	const long long whole = std::llround(std::fabs(value) * scale);
	std::string digits = std::to_string(whole);
	if (decimals > 0)
	{
		if (digits.size() <= (std::size_t)decimals)
			digits.insert(0, (std::size_t)decimals + 1 - digits.size(), '0');
		digits.insert(digits.size() - (std::size_t)decimals, ".");
	}
	return (value < 0 && whole != 0 ? "-" : "") + digits;
}

std::string SMotionCheckResult::summary(double tolerance) const
{
	if (!Problem.empty())
		return Problem;
	std::string line = "largest difference " + pointNumber(Worst, 6) + " at " + frameName(WorstFrame) + " ("
		+ pointNumber(share() * 100.0, 4) + "% of the height " + pointNumber(Height, 4) + "; tolerance "
		+ pointNumber(tolerance * 100.0, 2) + "%)";
	if (!WorstBones.empty())
		line += ", near " + WorstBones;
	return line;
}

std::vector<int> motionFrames(int count, std::size_t vertices, const SMotionCheckOptions& options)
{
	std::vector<int> frames;
	if (count <= 0)
		return frames;
	long long wanted = std::min<long long>(count, std::max(2, options.MaxFrames));
	if (vertices > 0)
		wanted = std::min<long long>(wanted, std::max<long long>(2, options.VertexFrames / (long long)vertices));
	wanted = std::min<long long>(wanted, count);
	if (wanted >= count)
	{
		for (int f = 0; f < count; ++f)
			frames.push_back(f);
		return frames;
	}
	// Evenly spaced, the first and the last among them.
	for (long long i = 0; i < wanted; ++i)
	{
		const int f = (int)std::llround(double(i) * double(count - 1) / double(wanted - 1));
		if (frames.empty() || frames.back() != f)
			frames.push_back(f);
	}
	return frames;
}

void CMotionReference::capture(maxsub::Scene& scene, bool selected, int frameCount, const SMotionCheckOptions& options)
{
	Source = irr::view::SSourceScene();
	irr::view::describeSourceScene(scene, selected, std::filesystem::path(), Source);
	Frames = motionFrames(frameCount, Source.Model.Positions.size(), options);
	Poses = irr::view::captureSourceFrames(Source, Frames, irr::view::ESP_GAME);
	Captured = true;
}

namespace
{

struct SFrameDifference
{
	double Distance = 0;
	std::size_t Vertex = 0;
};

// The largest difference in each of the first `count` compared frames:
// the scene's pose against the files' (frame `merged` + f). Each frame is
// posed on its own, so a large check shares the frames out between two
// threads.
std::vector<SFrameDifference> frameDifferences(const CMotionReference& reference, const irr::view::SViewModel& model,
	int merged, std::size_t count)
{
	std::vector<SFrameDifference> out(count);
	const irr::view::SSourceScene& source = reference.source();
	const auto work = [&](std::size_t first, std::size_t step) {
		for (std::size_t i = first; i < count; i += step)
			out[i].Distance = largestDifference(irr::view::poseSourceFrame(source, reference.frame(i)).Positions,
				irr::view::poseModel(model, merged + reference.frames()[i]).Positions, out[i].Vertex);
	};
	// Below this many posed vertices a thread costs more than it saves.
	constexpr std::size_t SharedFrom = 200000;
	if (count < 2 || count * source.Model.Positions.size() < SharedFrom || std::thread::hardware_concurrency() < 2)
	{
		work(0, 1);
		return out;
	}
	std::exception_ptr failure;
	std::thread other([&] {
		try
		{
			work(1, 2);
		}
		catch (...)
		{
			failure = std::current_exception();
		}
	});
	try
	{
		work(0, 2);
	}
	catch (...)
	{
		other.join();
		throw;
	}
	other.join();
	if (failure)
		std::rethrow_exception(failure);
	return out;
}

} // namespace

SMotionCheckResult checkMotion(const CMotionReference& reference, const irr::reader::SModelFile& skin,
	const irr::reader::SModelFile& skeleton, const irr::reader::SModelFile& animation, int ownFrames,
	const SMotionCheckOptions& options)
{
	SMotionCheckResult result;
	const irr::view::SSourceScene& source = reference.source();
	irr::view::SViewModel model;
	irr::view::characterModel(skin, skeleton, &animation, std::string(), model);
	result.Height = heightOf(source.Model.Positions);
	if (model.Positions.size() != source.Model.Positions.size())
	{
		result.Passed = false;
		result.Problem = "the skin holds " + std::to_string(model.Positions.size()) + " vertices, the scene "
			+ std::to_string(source.Model.Positions.size()) + "; they cannot be compared";
		return result;
	}
	result.Checked = true;
	const double allowed = options.Tolerance * result.Height;
	const int merged = std::max(0, (int)model.Frames.size() - ownFrames);

	std::size_t worstVertex = 0;
	const auto record = [&](int frame, double d, std::size_t where) {
		result.Lines.push_back(frameName(frame) + ": largest difference " + pointNumber(d, 6) + " at vertex "
			+ std::to_string(where));
		++result.FramesCompared;
		if (result.FramesCompared == 1 || d > result.Worst)
		{
			result.Worst = d;
			result.WorstFrame = frame;
			worstVertex = where;
		}
	};
	if (!options.Fitted)
	{
		std::size_t where = 0;
		const double d = largestDifference(source.Model.Positions, irr::view::poseModel(model, -1).Positions, where);
		record(-1, d, where);
	}
	// The frames the files hold, up to the first they lack.
	const std::vector<int>& frames = reference.frames();
	std::size_t held = 0;
	while (held < frames.size() && merged + frames[held] >= 0 && merged + frames[held] < (int)model.Frames.size())
		++held;
	const std::vector<SFrameDifference> differences = frameDifferences(reference, model, merged, held);
	for (std::size_t i = 0; i < held; ++i)
		record(frames[i], differences[i].Distance, differences[i].Vertex);
	if (held < frames.size())
	{
		result.Passed = false;
		result.Problem = "the animation holds no " + frameName(frames[held]) + " of the scene";
		return result;
	}
	result.WorstVertex = (int)worstVertex;

	// The bones that move the worst vertex, heaviest first.
	if (worstVertex < source.FirstBinding.size())
	{
		std::vector<std::pair<float, std::string>> bones;
		for (std::uint32_t b = source.FirstBinding[worstVertex];
			b < source.FirstBinding[worstVertex] + source.BindingCount[worstVertex]; ++b)
		{
			const irr::view::SSourceBinding& binding = source.Bindings[b];
			if (binding.Bone >= 0)
				bones.push_back({ binding.Weight, source.Model.Bones[(std::size_t)binding.Bone].Name });
		}
		std::sort(bones.begin(), bones.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
		for (std::size_t k = 0; k < bones.size() && k < 3; ++k)
			result.WorstBones += (k ? ", " : "") + bones[k].second;
	}
	result.Passed = result.Worst <= allowed;
	return result;
}

} // namespace halvex
