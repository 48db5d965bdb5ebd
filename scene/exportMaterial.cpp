// Material collection: each material and, depth first, its sub-materials.
#include "scene/Extraction.h"

#include "scene/BitmapName.h"

#include "max.h"

namespace irr
{

namespace
{

// The colour of a material property with the alpha the Meteor files expect;
// an absent property leaves the colour as it is.
void readColour(IGameProperty* property, video::SColorf& colour)
{
	if (!property)
		return;
	Point3 value;
	property->GetPropertyValue(value, TIME_NegInfinity);
	colour.r = value.x;
	colour.g = value.y;
	colour.b = value.z;
	colour.a = 255.f;
}

// Two-sidedness and transparency, as a standard material holds them: its
// two-sided flag, and its transparency type once an opacity map or an
// opacity below 1 makes it transparent at all.
void readStandardOptions(IGameMaterial* material, bool opacityMap, SExportModel::SMaterial& record)
{
	Mtl* max = material->GetMaxMaterial();
	if (!max || !(max->ClassID() == Class_ID(DMTL_CLASS_ID, 0)))
		return;
	StdMat* standard = static_cast<StdMat*>(max);
	record.TwoSided = standard->GetTwoSided() != FALSE;
	if (!opacityMap && !(record.Opacity < 1.f))
		return;
	switch (standard->GetTransparencyType())
	{
	case TRANSP_ADDITIVE: record.Blend = SExportModel::EMB_ADDITIVE; break;
	case TRANSP_SUBTRACTIVE: record.Blend = SExportModel::EMB_SUBTRACTIVE; break;
	default: record.Blend = SExportModel::EMB_ALPHA; break;
	}
}

} // namespace

void extractMaterial(SExtraction& x, IGameMaterial* material, s32 id)
{
	// A slot the scene cannot fill (a sub-material it does not hold) adds no
	// record: there is nothing to describe, and the IDs are explicit.
	if (!material)
		return;

	SExportModel::SMaterial record;
	record.ID = id;
	record.ColorKey.set(0.f, 0.f, 0.f, 0.f);
	record.Opacity = 1.f;

	if (const MCHAR* name = material->GetMaterialName())
		record.Name = name;

	const s32 mapCount = material->GetNumberOfTextureMaps();
	bool opacityMap = false;
	if (mapCount <= 0)
		record.TextureName = L"null.jpg";
	else
	{
		for (s32 i = 0; i < mapCount; ++i)
		{
			IGameTextureMap* map = material->GetIGameTextureMap(i);
			if (!map || !map->IsEntitySupported())
				continue;
			if (map->GetStdMapSlot() == ID_OP)
				opacityMap = true;
			if (record.TexturePath.empty())
			{
				const MCHAR* path = map->GetBitmapFileName();
				record.TextureName = bitmapFileName(path);
				record.TexturePath = path ? path : L"";
			}
		}
	}

	const bool multi = material->IsMultiType();
	record.Multi = multi;
	if (!multi)
	{
		readColour(material->GetAmbientData(), record.AmbientColor);
		readColour(material->GetDiffuseData(), record.DiffuseColor);
		readColour(material->GetSpecularData(), record.SpecularColor);
		readColour(material->GetEmissiveData(), record.EmissiveColor);
		if (IGameProperty* opacity = material->GetOpacityData())
			opacity->GetPropertyValue(record.Opacity, TIME_NegInfinity, false);
		readStandardOptions(material, opacityMap, record);
	}

	x.Model.Materials.push_back(record);

	if (multi)
	{
		// Depth first: the parent is directly followed by its whole subtree.
		const s32 subCount = material->GetSubMaterialCount();
		for (s32 i = 0; i < subCount; ++i)
			extractMaterial(x, material->GetSubMaterial(i), material->GetMaterialID(i));
	}
}

} // namespace irr
