#include "host/MotionCheck.h"

#include "view/ViewModel.h"

#include <algorithm>
#include <xmmintrin.h>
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

// The running largest difference of a frame: a root only where the squared
// distance grows. A root rounds monotonically, so the vertex and the figure
// are those of taking every vertex's root (the first vertex of the largest
// root); a NaN is only noted (the caller then takes every root).
struct SRunning
{
	float Most = 0, Worst = 0;
	std::size_t Where = 0;
	bool Unordered = false;

	void add(float squared, std::size_t v)
	{
		if (squared > Most)
		{
			Most = squared;
			const float root = std::sqrt(squared);
			if (root > Worst)
			{
				Worst = root;
				Where = v;
			}
		}
		else if (squared != squared)
			Unordered = true;
	}
};

} // namespace

double largestDifference(const std::vector<SVec3>& a, const std::vector<SVec3>& b, std::size_t& where)
{
	const std::size_t count = std::min(a.size(), b.size());
	SRunning running;
	std::size_t v = 0;
	for (; v < count && !running.Unordered; ++v)
	{
		const SVec3 d = a[v] - b[v];
		running.add(irr::view::dot(d, d), v);
	}
	where = running.Where;
	if (!running.Unordered)
		return running.Worst;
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

// Four frames side by side: a bone's skinning rows with each of their twelve
// numbers (three rows and the translation, three coordinates each) as four
// lanes, one frame a lane.
struct SFourFrames
{
	__m128 Number[12];
};

// A vertex's weighted sum in four frames at once: in every lane the
// arithmetic of posing it in that frame alone (transformPoint, then the
// weights), so that each lane's result is that one's bit for bit.
// `binding(b, bone, weight)` gives binding b, false for one that counts not.
template <typename FBinding>
void poseFourFrames(const SFourFrames* rows, float x, float y, float z, std::uint32_t first, std::uint32_t end,
	FBinding binding, __m128 (&sum)[3])
{
	const __m128 X = _mm_set1_ps(x), Y = _mm_set1_ps(y), Z = _mm_set1_ps(z);
	sum[0] = sum[1] = sum[2] = _mm_setzero_ps();
	for (std::uint32_t b = first; b < end; ++b)
	{
		std::int32_t bone = 0;
		float weight = 0;
		if (!binding(b, bone, weight))
			continue;
		const SFourFrames& m = rows[bone];
		const __m128 W = _mm_set1_ps(weight);
		for (int c = 0; c < 3; ++c)
		{
			const __m128 turned = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(X, m.Number[c]),
				_mm_mul_ps(Y, m.Number[3 + c])), _mm_mul_ps(Z, m.Number[6 + c])), m.Number[9 + c]);
			sum[c] = _mm_add_ps(sum[c], _mm_mul_ps(turned, W));
		}
	}
}

// The sum of a vertex's weights, in the order posing adds them.
template <typename FBinding>
float weightOf(std::uint32_t first, std::uint32_t end, FBinding binding)
{
	float total = 0;
	for (std::uint32_t b = first; b < end; ++b)
	{
		std::int32_t bone = 0;
		float weight = 0;
		if (binding(b, bone, weight))
			total += weight;
	}
	return total;
}

// The largest difference in each of the first `count` compared frames:
// the scene's pose against the files' (frame `merged` + f). The vertices are
// walked once for a block of frames and each vertex posed in four frames at
// once, with the arithmetic and the order of comparison of posing each frame
// whole (poseSourceFrame, poseModel, largestDifference); a vertex no bone
// moves is posed frame by frame, and a frame with a NaN is posed whole again,
// so that its figure is that one's. A large check shares the blocks out
// between two threads.
std::vector<SFrameDifference> frameDifferences(const CMotionReference& reference, const irr::view::SViewModel& model,
	int merged, std::size_t count)
{
	std::vector<SFrameDifference> out(count);
	const irr::view::SSourceScene& source = reference.source();
	const std::size_t vertices = std::min(source.Model.Positions.size(), model.Positions.size());
	constexpr std::size_t Block = 16;
	constexpr std::size_t Groups = Block / 4;
	const std::size_t sceneBones = source.BoneNodes.size();
	const std::size_t fileBones = model.Bones.size();
	const auto sceneBinding = [&source](std::uint32_t b, std::int32_t& bone, float& weight) {
		const irr::view::SSourceBinding& binding = source.Bindings[b];
		bone = binding.Bone;
		weight = binding.Weight;
		return binding.Bone >= 0;
	};
	const auto fileBinding = [&model](std::uint32_t b, std::int32_t& bone, float& weight) {
		const irr::view::SViewWeight& w = model.Weights[b];
		bone = w.Bone;
		weight = w.Weight;
		return true;
	};
	// The rows of a block's `frames` frames (`rowsOf(k)`), four frames a
	// group (the last frame repeated where the block runs short).
	const auto fourFrames = [](std::size_t frames, std::size_t bones, const auto& rowsOf,
		std::vector<SFourFrames>& rows) {
		rows.assign(Groups * bones, SFourFrames());
		for (std::size_t g = 0; g < Groups; ++g)
			for (std::size_t bone = 0; bone < bones; ++bone)
				for (int n = 0; n < 12; ++n)
				{
					float lanes[4];
					for (std::size_t l = 0; l < 4; ++l)
						lanes[l] = rowsOf(std::min(g * 4 + l, frames - 1))[bone].Row[n / 3][n % 3];
					rows[g * bones + bone].Number[n] = _mm_loadu_ps(lanes);
				}
	};
	// The files' bones at rest, the same for every frame.
	const std::vector<irr::view::SRigid> restWorld = irr::view::restWorldTransforms(model);
	const auto work = [&](std::size_t first, std::size_t step) {
		std::vector<std::size_t> block;
		std::vector<irr::view::SSourceFrameSkin> scene;
		std::vector<std::vector<irr::view::SSkinRows>> files;
		std::vector<SFourFrames> sceneFour, fileFour;
		std::vector<SRunning> running;
		for (std::size_t start = first; start < count; start += step * Block)
		{
			block.clear();
			for (std::size_t i = start; i < count && block.size() < Block; i += step)
				block.push_back(i);
			scene.clear();
			files.clear();
			for (const std::size_t i : block)
			{
				scene.push_back(irr::view::sourceFrameSkin(reference.frame(i)));
				const int frame = merged + reference.frames()[i];
				files.push_back(irr::view::modelSkinning(restWorld,
					irr::view::worldTransforms(model.Bones, model.Frames[static_cast<std::size_t>(frame)].Local)));
			}
			fourFrames(block.size(), sceneBones, [&scene](std::size_t k) -> const auto& { return scene[k].Rows; },
				sceneFour);
			fourFrames(block.size(), fileBones, [&files](std::size_t k) -> const auto& { return files[k]; }, fileFour);
			running.assign(block.size(), SRunning());
			for (std::size_t v = 0; v < vertices; ++v)
			{
				// The weights' sums, once for all frames.
				const std::uint32_t sceneFirst = source.FirstBinding[v];
				const std::uint32_t sceneEnd = sceneFirst + source.BindingCount[v];
				const float sceneTotal = weightOf(sceneFirst, sceneEnd, sceneBinding);
				const std::uint32_t fileFirst = v < model.FirstWeight.size() ? model.FirstWeight[v] : 0;
				const std::uint32_t fileEnd = fileFirst + (v < model.WeightCount.size() ? model.WeightCount[v] : 0);
				const float fileTotal = weightOf(fileFirst, fileEnd, fileBinding);
				if (!(sceneTotal != 0) || !(fileTotal != 0))
				{
					for (std::size_t k = 0; k < block.size(); ++k)
					{
						const SVec3 d = irr::view::poseSourceVertex(source, scene[k], v)
							- irr::view::poseModelVertex(model, files[k], v);
						running[k].add(irr::view::dot(d, d), v);
					}
					continue;
				}
				const SVec3& rest = source.Model.Positions[v];
				const SVec3& p = model.Positions[v];
				const __m128 sceneDivisor = _mm_set1_ps(sceneTotal);
				const __m128 fileScale = _mm_set1_ps(1.f / fileTotal);
				for (std::size_t g = 0; g * 4 < block.size(); ++g)
				{
					__m128 posed[3], shown[3];
					poseFourFrames(&sceneFour[g * sceneBones], rest.X, rest.Y, rest.Z, sceneFirst, sceneEnd,
						sceneBinding, posed);
					poseFourFrames(&fileFour[g * fileBones], p.X, p.Y, p.Z, fileFirst, fileEnd, fileBinding, shown);
					__m128 d[3];
					for (int c = 0; c < 3; ++c)
						d[c] = _mm_sub_ps(_mm_div_ps(posed[c], sceneDivisor), _mm_mul_ps(shown[c], fileScale));
					const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d[0], d[0]), _mm_mul_ps(d[1], d[1])),
						_mm_mul_ps(d[2], d[2]));
					float lanes[4];
					_mm_storeu_ps(lanes, squared);
					for (std::size_t l = 0; l < 4 && g * 4 + l < block.size(); ++l)
						running[g * 4 + l].add(lanes[l], v);
				}
			}
			for (std::size_t k = 0; k < block.size(); ++k)
			{
				SFrameDifference& d = out[block[k]];
				if (!running[k].Unordered)
				{
					d.Distance = running[k].Worst;
					d.Vertex = running[k].Where;
				}
				else
					d.Distance = largestDifference(irr::view::poseSourceFrame(source, reference.frame(block[k])).Positions,
						irr::view::poseModel(model, merged + reference.frames()[block[k]]).Positions, d.Vertex);
			}
		}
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
