// The preview picture halvex-max --preview writes after a successful export.
#pragma once

#include "host/ExportReport.h"

namespace irr
{
namespace view
{

// Renders the files the export wrote (a character or geometry) to
// BASENAME.png beside them and adds the picture to the written files. When
// the model uses a texture of that very name, the picture becomes
// BASENAME.preview.png instead, so that the texture survives. A failure
// leaves a warning in the result; the export's status does not change.
void writeExportPreview(halvex::SExportResult& result);

} // namespace view
} // namespace irr
