// The node walk of an export: meshes to exportMesh, bones and helpers to
// exportBone, the whole subtree of every node.
#include "core/COstrel.h"

namespace irr
{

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

		IGameObject* object = node->GetIGameObject();
		switch (object ? object->GetIGameType() : IGameObject::IGAME_UNKNOWN)
		{
		case IGameObject::IGAME_MESH:
			if (IGameMesh* mesh = dynamic_cast<IGameMesh*>(object))
			{
				mesh->SetCreateOptimizedNormalList();
				if (mesh->InitializeData())
				{
					MeshNode = node;
					exportMesh(mesh);
					MeshNode = 0;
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
