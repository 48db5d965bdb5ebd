// The exporter's identity as its files print it.
#pragma once

#include <irrTypes.h>

namespace irr
{

// The author's contact address: the log, the settings file and the
// "# Export by " line of the Meteor files.
extern const c8* const HalvexAuthor;

// The download page named in the header of the skin and skeleton files.
extern const c8* const HalvexDownloadPage;

} // namespace irr
