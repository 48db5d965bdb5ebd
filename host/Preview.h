// The preview picture halvex-max --preview writes after a successful export.
#pragma once

#include "host/ExportReport.h"

namespace irr
{
namespace view
{

// Renders the files the export wrote (a character or geometry) to
// BASENAME.preview.png beside them, a name no texture of the export takes,
// and adds the picture to the written files. A failure leaves a warning in
// the result; the export's status does not change.
void writeExportPreview(halvex::SExportResult& result);

} // namespace view
} // namespace irr
