// What an export of separate objects tells its log before the geometry is
// written: the objects and dummies, and what the game needs of a weapon.
#include "core/COstrel.h"

namespace irr
{

bool COstrel::checkObjects()
{
	if (!Model.SeparateObjects)
		return true;
	if (!Model.CustomProblem.empty())
	{
		writeFormatted(LogFile, "Custom properties the game cannot read, stop exporting.\r\n");
		WriterReport.Outcome = EOO_REFUSED;
		WriterReport.Reason = Model.CustomProblem;
		return false;
	}

	writeFormatted(LogFile, "Objects: %u, dummies: %u\r\n", Model.Objects.size(), Model.Dummies.size());
	const SWeaponReadiness weapon = weaponReadiness(Model);
	core::stringc boxes;
	for (u32 i = 0; i < weapon.HitBoxes.size(); ++i)
	{
		boxes += i ? " " : "";
		boxes += weapon.HitBoxes[i];
	}
	writeFormatted(LogFile, "Hit box: %s\r\n", boxes.empty() ? "none" : boxes.c_str());
	core::stringc trail;
	if (weapon.RightTrail)
		trail += "d_wpnRS d_wpnRE";
	if (weapon.LeftTrail)
		trail += weapon.RightTrail ? ", d_wpnLS d_wpnLE" : "d_wpnLS d_wpnLE";
	writeFormatted(LogFile, "Trail: %s\r\n", trail.empty() ? "none" : trail.c_str());
	if (weapon.WeaponDummies && weapon.HitBoxes.empty())
	{
		const c8* warning = "the scene has weapon dummies (d_wpn...) but no hit box: the game's weapon does no"
			" damage without an object whose custom property is visible=0 or whose name ends in Box";
		writeFormatted(LogFile, "Warning: %s\r\n", warning);
		reportProblem(PROBLEM_WARNING, warning);
	}
	return true;
}

} // namespace irr
