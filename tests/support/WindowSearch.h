// Finding the options window on the test X server by its caption.
#pragma once

#include "ui/OptionsWindowLayout.h"

#include <cstring>
#include <string>

namespace halvex_test
{

// The options window's whole caption as an xdotool --name pattern, quoted
// for the shell: anchored, with the pattern's special characters escaped.
inline std::string optionsWindowNamePattern()
{
	std::string pattern = "'^";
	for (const char* c = irr::OptionsWindowCaptionUtf8; *c; ++c)
	{
		if (std::strchr(".[]()*+?{}|^$\\", *c))
			pattern += '\\';
		pattern += *c;
	}
	return pattern + "$'";
}

} // namespace halvex_test
