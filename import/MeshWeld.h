// Mesh welding of the scene import: the meshes of one Assimp node become one
// mesh of the substitute scene whose vertices are distinct in every value
// the exporter reads.
#pragma once

#include "import/ImportAxes.h"

#include "SubstituteScene.h"

#include <assimp/scene.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace halvex
{

// Numbers distinct keys (runs of 32-bit words, compared bit for bit) in the
// order they are first seen. Keys are kept in one flat array and found
// through an open-addressing table, so a key costs no allocation of its own.
class CVertexWelder
{
public:
	// `expected`: about how many keys will be offered (for the table size).
	explicit CVertexWelder(size_t expected = 0);

	// The number of the key `words[0..count)`: the number it got when first
	// seen, or the next one when it is new (then `added` is true).
	uint32_t weld(const uint32_t* words, uint32_t count, bool& added);
	// Distinct keys so far.
	uint32_t size() const { return (uint32_t)Hashes.size(); }

private:
	void rehash(size_t slots);

	std::vector<uint32_t> Words;  // all distinct keys, one after another
	std::vector<size_t> Starts;   // key i is Words[Starts[i] .. Starts[i + 1])
	std::vector<uint32_t> Hashes; // key i's hash
	// 0: empty; otherwise the key's hash (high half) and its number + 1 (low
	// half): a probe compares hashes without reaching into the keys.
	std::vector<uint64_t> Slots;
	size_t Mask = 0;
};

// Fills `mesh` with the meshes of `node`, merged: their triangles in order,
// each carrying its Assimp material index as material ID, and their
// vertices joined. Within one mesh a vertex joins an earlier one at the same
// position whose normal, tangents, texture coordinates and colours of every
// channel lie within 1e-5 of its own and whose skin bindings are the same
// (the earlier vertex's values stay). Across the node's meshes vertices join
// where position, normal, colour, alpha, texture coordinates and skin
// bindings as the scene keeps them agree bit for bit. Vertices no face uses
// are left out. A mesh with bones gives the mesh a skin; `boneNodeId` names
// the node id a bone binds to, 0 for a bone that binds nothing. Points and
// lines are no surface and give no faces; a mirroring conversion reverses
// the corners.
void buildNodeMesh(const aiScene& scene, const aiNode& node, const SConversion& conversion,
	const std::function<int(const aiBone&)>& boneNodeId, maxsub::Mesh& mesh);

} // namespace halvex
