// Extraction: the scene, read through IGame, as the export model. Each
// function reads one kind of scene entity and appends it to the model; what
// it notices goes to the export log.
#pragma once

#include "io/OutputSink.h"
#include "model/ExportModel.h"

#include "IGame/IGame.h"

namespace irr
{

// What extraction works with besides the scene.
struct SExtraction
{
	SExtraction(SExportModel& model, io::IOutputSink* log, s32 staticFrame, bool objectSpace)
		: Model(model), Log(log), StaticFrame(staticFrame), ObjectSpace(objectSpace)
	{
	}

	SExportModel& Model;
	io::IOutputSink* Log;       // the export log; null writes nothing
	s32 StaticFrame;            // the frame bind poses and placements are read at
	bool ObjectSpace;           // vertices and normals in their node's own space, else in world space
	bool SampleKeys = true;     // bones' animation keys; only a format that writes the animation needs them
	IGameNode* MeshNode = 0;    // the node whose mesh is being read; names it in log lines
};

// A material and, depth first, its sub-materials (a slot the scene cannot
// fill adds no record).
void extractMaterial(SExtraction& x, IGameMaterial* material, s32 id);

// The node walk: meshes to extractMesh, bones and helpers to extractBone,
// the whole subtree of every node. Geometry that keeps the scene's objects
// apart records each mesh node as an object and each helper named "d_..."
// as a dummy instead of a bone.
void extractNode(SExtraction& x, IGameNode* node);

// A mesh's vertices with their skin bindings, and its triangles.
void extractMesh(SExtraction& x, IGameMesh* mesh);

// A bone's place at the static frame and, when sampled, its keys from time 0.
void extractBone(SExtraction& x, IGameNode* node);

// Name, placement and custom properties of a node kept as an object or
// dummy of the geometry (placed: its world position and rotation).
void recordObject(SExtraction& x, IGameNode* node, SExportModel::SObject& object, bool placed);

} // namespace irr
