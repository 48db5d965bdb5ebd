// What geometry of separate objects (--objects separate) holds: the objects
// and dummies a scene gives (--list) or an export wrote (--json), and what
// the game's weapon loader finds in them.
#pragma once

#include "host/ExportReport.h"

#include "SubstituteScene.h"

#include <string>
#include <vector>

namespace halvex
{

// The objects and dummies the exporter makes of `scene`, in its order: mesh
// nodes and the helpers and bones named "d_...", walked as the exporter
// walks the scene (depth first, targets and their subtrees left out).
SObjectLayout sceneObjectLayout(const maxsub::Scene& scene);

// The layout an export wrote, from its scene description (or, for the
// Zenthra text, its geometry); empty when neither reads back.
SObjectLayout writtenObjectLayout(const SExportResult& result);

// Lines for a listing: objects, dummies, hit box and trail, and a warning
// when the dummies make a weapon that lacks a hit box.
std::vector<std::string> objectLayoutLines(const SObjectLayout& layout);

} // namespace halvex
