// halvex-inspect: reads exported files back and says what they hold.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace irr
{
namespace inspect
{

// Runs the program on its arguments (without the program name). Returns the
// exit status: 0 all files read and agree, 1 a layout error or a
// disagreement between files of one base name, 2 a usage error.
int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace inspect
} // namespace irr
