// The node walk of an export: meshes to exportMesh, bones and helpers to
// exportBone, the whole subtree of every node. Geometry that keeps the
// scene's objects apart records each mesh node as an object and each helper
// named "d_..." as a dummy instead of a bone.
#include "scene/Extraction.h"

#include "scene/NodeText.h"

#include "max.h"

namespace irr
{

namespace
{

bool isDummyName(const MCHAR* name)
{
	return name && name[0] == L'd' && name[1] == L'_';
}

} // namespace

void recordObject(SExtraction& x, IGameNode* node, SExportModel::SObject& object, bool placed)
{
	object.Name = fileNodeName(node->GetName());
	object.Placed = placed;
	if (placed)
	{
		const GMatrix world = node->GetWorldTM(x.StaticFrame * x.Model.TicksPerFrame);
		const Point3 t = world.Translation();
		object.Position.set(t.x, t.y, t.z);
		object.Rotation = fileRotation(world, object.Position);
		const Point3 scale = world.Scaling();
		if (core::abs_(scale.x - 1.f) > 1e-4f || core::abs_(scale.y - 1.f) > 1e-4f || core::abs_(scale.z - 1.f) > 1e-4f)
			writeFormatted(x.Log, "Scale of %s (%f %f %f) left out: the scene description places without scaling\r\n",
				object.Name.c_str(), scale.x, scale.y, scale.z);
	}
	MSTR props;
	if (INode* maxNode = node->GetMaxNode())
		maxNode->GetUserPropBuffer(props);
	core::stringc problem;
	if (!customLines(props.c_str(), object.Name, object.Custom, problem) && x.Model.CustomProblem.empty())
	{
		x.Model.CustomProblem = problem;
		writeFormatted(x.Log, "Custom properties: %s\r\n", problem.c_str());
	}
}

void extractNode(SExtraction& x, IGameNode* node)
{
	if (!node)
		return;

	// A group head carries no object of its own; its members are its children.
	if (!node->IsGroupOwner())
	{
		const s32 materialIndex = node->GetMaterialIndex();
		if (materialIndex != -1)
			writeFormatted(x.Log, "Material Index: %d\r\n", materialIndex);

		const bool separate = x.Model.SeparateObjects;
		IGameObject* object = node->GetIGameObject();
		const IGameObject::ObjectTypes type = object ? object->GetIGameType() : IGameObject::IGAME_UNKNOWN;
		if (separate && (type == IGameObject::IGAME_HELPER || type == IGameObject::IGAME_BONE))
		{
			// Geometry has no skeleton: a "d_..." node marks a place the game
			// looks up by name, any other one only carries its children.
			if (isDummyName(node->GetName()))
			{
				x.Model.Dummies.push_back(SExportModel::SObject());
				recordObject(x, node, x.Model.Dummies.getLast(), true);
				const SExportModel::SObject& dummy = x.Model.Dummies.getLast();
				writeFormatted(x.Log, "Dummy::Exporting:   name=%s   position=%f %f %f\r\n", dummy.Name.c_str(),
					dummy.Position.X, dummy.Position.Y, dummy.Position.Z);
			}
		}
		else switch (type)
		{
		case IGameObject::IGAME_MESH:
			if (IGameMesh* mesh = dynamic_cast<IGameMesh*>(object))
			{
				mesh->SetCreateOptimizedNormalList();
				if (mesh->InitializeData())
				{
					const u32 firstVert = x.Model.Verts.size();
					const u32 firstFace = x.Model.Faces.size();
					x.MeshNode = node;
					extractMesh(x, mesh);
					x.MeshNode = 0;
					if (separate)
					{
						x.Model.Objects.push_back(SExportModel::SObject());
						SExportModel::SObject& part = x.Model.Objects.getLast();
						recordObject(x, node, part, x.ObjectSpace);
						part.FirstVert = firstVert;
						part.VertCount = x.Model.Verts.size() - firstVert;
						part.FirstFace = firstFace;
						part.FaceCount = x.Model.Faces.size() - firstFace;
						writeFormatted(x.Log, "Object::Exporting:   name=%s   vertices=%u   faces=%u\r\n",
							part.Name.c_str(), part.VertCount, part.FaceCount);
					}
				}
			}
			break;
		case IGameObject::IGAME_HELPER:
			extractBone(x, node);
			break;
		case IGameObject::IGAME_BONE:
			// A bone is exported only when IGame can read its display mesh.
			if (IGameSupportObject* support = dynamic_cast<IGameSupportObject*>(object))
			{
				IGameMesh* display = support->GetMeshObject();
				if (display && display->InitializeData())
					extractBone(x, node);
			}
			break;
		default:
			break;
		}
	}

	const s32 childCount = node->GetChildCount();
	for (s32 i = 0; i < childCount; ++i)
	{
		IGameNode* child = node->GetNodeChild(i);
		// A target (of a camera or light) is skipped with everything below it.
		if (!child || child->IsTarget())
			continue;
		extractNode(x, child);
		child->ReleaseIGameObject();
	}
}

} // namespace irr
