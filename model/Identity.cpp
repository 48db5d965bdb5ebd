/*
 * Defines the exporter's author contact and download page strings.
 */
#include "model/Identity.h"

namespace irr
{

const c8* const HalvexAuthor = "halvex-team@users.example.org";
const c8* const HalvexDownloadPage = "https://halvex.example.org/exporter/";

} // namespace irr
