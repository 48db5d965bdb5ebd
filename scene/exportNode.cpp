// The node walk of an export: meshes to exportMesh, bones and helpers to
// exportBone, the whole subtree of every node. Geometry that keeps the
// scene's objects apart records each mesh node as an object and each helper
// named "d_..." as a dummy instead of a bone.
#include "core/COstrel.h"

#include "scene/NodeText.h"

namespace irr
{

namespace
{

bool isDummyName(const MCHAR* name)
{
	return name && name[0] == L'd' && name[1] == L'_';
}

} // namespace

void COstrel::recordObject(IGameNode* node, SExportModel::SObject& object, bool placed)
{
	object.Name = fileNodeName(node->GetName());
	object.Placed = placed;
	if (placed)
	{
		const GMatrix world = node->GetWorldTM(StartFrame * TicksPerFrame);
		const Point3 t = world.Translation();
		object.Position.set(t.x, t.y, t.z);
		object.Rotation = fileRotation(world, object.Position);
		const Point3 scale = world.Scaling();
		if (core::abs_(scale.x - 1.f) > 1e-4f || core::abs_(scale.y - 1.f) > 1e-4f || core::abs_(scale.z - 1.f) > 1e-4f)
			writeFormatted(LogFile, "Scale of %s (%f %f %f) left out: the scene description places without scaling\r\n",
				object.Name.c_str(), scale.x, scale.y, scale.z);
	}
	MSTR props;
	if (INode* maxNode = node->GetMaxNode())
		maxNode->GetUserPropBuffer(props);
	core::stringc problem;
	if (!customLines(props.c_str(), object.Name, object.Custom, problem) && Model.CustomProblem.empty())
	{
		Model.CustomProblem = problem;
		writeFormatted(LogFile, "Custom properties: %s\r\n", problem.c_str());
	}
}

void COstrel::exportNode(IGameNode* node)
{
	if (!node)
		return;

	// A group head carries no object of its own; its members are its children.
	if (!node->IsGroupOwner())
	{
		const s32 materialIndex = node->GetMaterialIndex();
		if (materialIndex != -1)
			writeFormatted(LogFile, "Material Index: %d\r\n", materialIndex);

		const bool separate = Model.SeparateObjects;
		IGameObject* object = node->GetIGameObject();
		const IGameObject::ObjectTypes type = object ? object->GetIGameType() : IGameObject::IGAME_UNKNOWN;
		if (separate && (type == IGameObject::IGAME_HELPER || type == IGameObject::IGAME_BONE))
		{
			// Geometry has no skeleton: a "d_..." node marks a place the game
			// looks up by name, any other one only carries its children.
			if (isDummyName(node->GetName()))
			{
				Model.Dummies.push_back(SExportModel::SObject());
				recordObject(node, Model.Dummies.getLast(), true);
				const SExportModel::SObject& dummy = Model.Dummies.getLast();
				writeFormatted(LogFile, "Dummy::Exporting:   name=%s   position=%f %f %f\r\n", dummy.Name.c_str(),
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
					const u32 firstVert = Verts.size();
					const u32 firstFace = Faces.size();
					MeshNode = node;
					exportMesh(mesh);
					MeshNode = 0;
					if (separate)
					{
						Model.Objects.push_back(SExportModel::SObject());
						SExportModel::SObject& part = Model.Objects.getLast();
						recordObject(node, part, UseObjectSpace);
						part.FirstVert = firstVert;
						part.VertCount = Verts.size() - firstVert;
						part.FirstFace = firstFace;
						part.FaceCount = Faces.size() - firstFace;
						writeFormatted(LogFile, "Object::Exporting:   name=%s   vertices=%u   faces=%u\r\n",
							part.Name.c_str(), part.VertCount, part.FaceCount);
					}
				}
			}
			break;
		case IGameObject::IGAME_HELPER:
			exportBone(node);
			break;
		case IGameObject::IGAME_BONE:
			// A bone is exported only when IGame can read its display mesh.
			if (IGameSupportObject* support = dynamic_cast<IGameSupportObject*>(object))
			{
				IGameMesh* display = support->GetMeshObject();
				if (display && display->InitializeData())
					exportBone(node);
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
		exportNode(child);
		child->ReleaseIGameObject();
	}
}

} // namespace irr
