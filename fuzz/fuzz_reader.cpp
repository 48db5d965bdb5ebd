// The readers of the exported files: any bytes under any of the exported
// names end in a file read or one error message, never outside the buffer.
#include "reader/MeteorReader.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The first byte picks the kind of file by its name.
	static const char* const Names[] = {
		"hero.amb", "hero.skc", "hero.bnc", "hero.gmc", "hero.ant", "hero.des", "hero.gmb"
	};
	if (size < 1)
		return 0;
	const std::string name = Names[data[0] % (sizeof(Names) / sizeof(Names[0]))];
	irr::reader::SModelFile file;
	irr::reader::SReadMessage error;
	irr::reader::readModelData(name, reinterpret_cast<const char*>(data + 1), size - 1, file, error);
	return 0;
}
