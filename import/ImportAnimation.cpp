/*
 * Copies one Assimp take's keys out of the importer and turns them into local-transform tracks on
 * the substitute scene's nodes. Sampling finds the two keys around a tick by binary search and
 * blends them, then rebuilds a T*R*S matrix from the sampled parts, using the rest transform for
 * any part without keys. animateNodes gives each track closure the same STake through a shared
 * pointer, so tracks can sample after the aiScene is gone. findTake picks the take, and
 * ticksPerSecond sets its time unit.
 */
#include "import/ImportAnimation.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace halvex
{

SNodeKeys copyKeys(const aiNodeAnim& channel)
{
	SNodeKeys keys;
	// A null key array leaves that list empty, so sampling uses the rest value for that component.
	if (channel.mPositionKeys)
		keys.Positions.assign(channel.mPositionKeys, channel.mPositionKeys + channel.mNumPositionKeys);
	if (channel.mRotationKeys)
		keys.Rotations.assign(channel.mRotationKeys, channel.mRotationKeys + channel.mNumRotationKeys);
	if (channel.mScalingKeys)
		keys.Scalings.assign(channel.mScalingKeys, channel.mScalingKeys + channel.mNumScalingKeys);
	return keys;
}

namespace
{

// Index i of the key pair (i, i + 1) around `tick` and the blend factor;
// the keys are sorted by time, as Assimp delivers them.
template <class TKey>
size_t bracket(const std::vector<TKey>& keys, double tick, float& factor)
{
	// Factor 0 makes sampleKeys return key i itself, so both clamped ends never read a key past
	// the last.
	factor = 0.f;
	if (tick <= keys.front().mTime)
		return 0;
	if (tick >= keys.back().mTime)
		return keys.size() - 1;
	size_t lo = 0, hi = keys.size() - 1;
	// Keeps keys[lo].mTime <= tick < keys[hi].mTime. With times 0,10,20,30 and tick 12: mid 1
	// gives lo=1, then mid 2 gives hi=2, so span is 10 and the factor is 0.2.
	while (hi - lo > 1)
	{
		const size_t mid = (lo + hi) / 2;
		if (keys[mid].mTime <= tick)
			lo = mid;
		else
			hi = mid;
	}
	const double span = keys[hi].mTime - keys[lo].mTime;
	factor = span > 0 ? (float)((tick - keys[lo].mTime) / span) : 0.f;
	return lo;
}

// A channel's value at `tick`: `rest` without keys, a key's own value on or
// beyond the ends and on a key, else `blend` of the two keys around it.
template <class TKey, class TValue, class TBlend>
TValue sampleKeys(const std::vector<TKey>& keys, double tick, const TValue& rest, TBlend blend)
{
	if (keys.empty())
		return rest;
	float f;
	const size_t i = bracket(keys, tick, f);
	// A tick exactly on key lo also gives factor 0, so i + 1 is read only when the tick lies
	// strictly between two keys.
	if (f == 0.f)
		return keys[i].mValue;
	return blend(keys[i].mValue, keys[i + 1].mValue, f);
}

aiVector3D sampleVector(const std::vector<aiVectorKey>& keys, double tick, const aiVector3D& rest)
{
	return sampleKeys(keys, tick, rest, [](const aiVector3D& a, const aiVector3D& b, float f) {
		return a + (b - a) * f;
	});
}

aiQuaternion sampleRotation(const std::vector<aiQuatKey>& keys, double tick, const aiQuaternion& rest)
{
	return sampleKeys(keys, tick, rest, [](const aiQuaternion& a, const aiQuaternion& b, float f) {
		aiQuaternion out;
		// The blended quaternion is renormalized before use, so the rotation matrix built from it
		// stays a pure rotation.
		aiQuaternion::Interpolate(out, a, b, f);
		return out.Normalize();
	});
}

} // namespace

aiMatrix4x4 sampleLocal(const SNodeKeys* keys, const aiMatrix4x4& rest, double tick)
{
	if (!keys)
		return rest;
	aiVector3D restScale, restPos;
	aiQuaternion restRot;
	// The rest scale, rotation and translation stand in for any component whose key list is empty.
	rest.Decompose(restScale, restRot, restPos);
	const aiVector3D s = sampleVector(keys->Scalings, tick, restScale);
	const aiQuaternion r = sampleRotation(keys->Rotations, tick, restRot);
	const aiVector3D t = sampleVector(keys->Positions, tick, restPos);
	// T * R * S: the scaling acts along the node's own axes (Assimp's
	// (scaling, rotation, position) constructor scales the rows instead).
	aiMatrix4x4 m(r.GetMatrix());
	// Scaling column j by the j-th scale component gives R*S for column vectors. For example,
	// s=(2,1,1) doubles only the first column, the node's own X axis.
	for (int row = 0; row < 3; ++row)
	{
		m[row][0] *= s.x;
		m[row][1] *= s.y;
		m[row][2] *= s.z;
	}
	m.a4 = t.x;
	m.b4 = t.y;
	m.c4 = t.z;
	return m;
}

int findTake(const aiScene& scene, const std::string& take)
{
	const int count = (int)scene.mNumAnimations;
	if (take.empty())
		return count > 0 ? 0 : -1;
	for (int i = 0; i < count; ++i)
		if (take == scene.mAnimations[i]->mName.C_Str())
			return i;
	// Tried only after no name matched. The text must start with a digit and parse fully, so "-1"
	// and "2x" fail. With three takes, "1" gives 1 and "3" gives -1.
	char* end = nullptr;
	const long index = std::strtol(take.c_str(), &end, 10);
	if (end && *end == 0 && take[0] >= '0' && take[0] <= '9' && index < count)
		return (int)index;
	return -1;
}

double ticksPerSecond(const aiAnimation& animation)
{
	// A rate of zero or below falls back to 25, so the tick conversion in the tracks never
	// collapses to zero.
	return animation.mTicksPerSecond > 0 ? animation.mTicksPerSecond : 25.0;
}

namespace
{

// Everything a node track needs after the importer is gone.
struct STake
{
	SConversion Conversion;
	double TicksPerSecond = 25.0;
	std::vector<SNodeKeys> Channels;
};

} // namespace

void animateNodes(const aiScene& scene, int takeIndex, const SConversion& conversion,
	const std::vector<std::pair<const aiNode*, maxsub::Node*>>& created, maxsub::Node* rootMesh,
	const std::function<const aiNode*(const char*)>& nodeNamed)
{
	// Shared by every track closure below, so the copied keys and the conversion live as long as
	// any track does.
	auto take = std::make_shared<STake>();
	take->Conversion = conversion;
	std::unordered_map<const aiNode*, int> channelOf;
	if (takeIndex >= 0)
	{
		const aiAnimation& anim = *scene.mAnimations[takeIndex];
		take->TicksPerSecond = ticksPerSecond(anim);
		for (unsigned c = 0; c < anim.mNumChannels; ++c)
		{
			const aiNodeAnim& ch = *anim.mChannels[c];
			const aiNode* found = nodeNamed(ch.mNodeName.C_Str());
			// A channel naming no known node is dropped. For a node named by several channels,
			// only the first counts.
			if (!found || channelOf.count(found))
				continue;
			channelOf[found] = (int)take->Channels.size();
			take->Channels.push_back(copyKeys(ch));
		}
	}
	const auto channel = [&](const aiNode* n) {
		auto it = channelOf.find(n);
		return it == channelOf.end() ? -1 : it->second;
	};

	const aiNode* root = scene.mRootNode;
	const int rootChannel = channel(root);
	const aiMatrix4x4 rootRest = root->mTransformation;
	for (const auto& node : created)
	{
		const aiNode* src = node.first;
		maxsub::Node& dst = *node.second;
		// Nodes directly under the root carry its transform and channel, since the root gets no
		// scene node of its own.
		const bool topLevel = src->mParent == root;
		const int ch = channel(src);
		const aiMatrix4x4 rest = src->mTransformation;
		// Static case: the node has no channel of its own and no animated root above it. The
		// matrix is converted once, and a top-level node folds in the root's rest as rootRest *
		// rest.
		if (ch < 0 && (!topLevel || rootChannel < 0))
		{
			dst.setLocal(conversion.transform(topLevel ? rootRest * rest : rest));
			continue;
		}
		const int rch = topLevel ? rootChannel : -1;
		// The closure copies the matrices and indices and shares `take`. It does not capture
		// channelOf or the loop's locals, so these may end with this call.
		dst.setLocalTrack([take, rest, ch, rootRest, rch, topLevel](TimeValue t) {
			// Scene time to the take's ticks: one second of scene time, t = TICKS_PER_SECOND,
			// gives tick 30 for a take at 30 ticks per second.
			const double tick = (double)t / TICKS_PER_SECOND * take->TicksPerSecond;
			const auto keys = [&take](int i) { return i >= 0 ? &take->Channels[(size_t)i] : nullptr; };
			aiMatrix4x4 local = sampleLocal(keys(ch), rest, tick);
			// The root's sampled local goes on the left of the node's, matching rootRest * rest in
			// the static case.
			if (topLevel)
				local = sampleLocal(keys(rch), rootRest, tick) * local;
			return take->Conversion.transform(local);
		});
	}
	// The node holding the root's geometry takes the root's transform alone, either fixed or
	// tracked.
	if (rootMesh)
	{
		if (rootChannel < 0)
			rootMesh->setLocal(conversion.transform(rootRest));
		else
			rootMesh->setLocalTrack([take, rootRest, rootChannel](TimeValue t) {
				const double tick = (double)t / TICKS_PER_SECOND * take->TicksPerSecond;
				return take->Conversion.transform(
					sampleLocal(&take->Channels[(size_t)rootChannel], rootRest, tick));
			});
	}
}

} // namespace halvex
