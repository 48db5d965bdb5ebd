// The 36-slot skeleton of a Meteor character and its look-ups.
//
// Slots 0 to 29 are bones (0, "b", is the root of the action, the only bone
// whose position the animation stores), slots 30 to 35 the six dummies that
// carry weapons and effects. mapMeteorBones gives every bone whose name is in
// MeteorBoneNames its slot in SBone::MeteorIndex.
#pragma once

#include "model/ExportModes.h"
#include "io/OutputSink.h"
#include "reader/MeteorNames.h"
#include "model/ExportModel.h"

namespace irr
{

// Position in bones of the bone whose MeteorIndex is index, searching from the
// last element to the first; -1 when there is none.
s32 findMeteorBone(const core::array<SExportModel::SBone>& bones, s32 index);

// Gives the model the numbering the Meteor files expect: counts children,
// writes the summary line to log, maps the bones onto the skeleton (Zenthra
// and Meteor systems; Meteor hangs the dummies under their fixed parents),
// and rewrites vertex bone references and face material ids to positions.
// A multi-material that no face resolves to is taken out of the materials
// first (its sub-materials carry its faces), so that every written material
// is one a face may use. Returns how many of the skeleton's slots no bone
// of a model with bones fills (each logged as not found); 0 outside the
// Zenthra and Meteor systems.
s32 mapMeteorBones(SExportModel& model, s32 coordType, io::IOutputSink* log);

} // namespace irr
