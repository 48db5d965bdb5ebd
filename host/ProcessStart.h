#pragma once

#include <string>

namespace halvex
{

// The value GLIBC_TUNABLES should have for an export, given its present
// value (null when unset) and the kernel's transparent huge page mode (the
// text of /sys/kernel/mm/transparent_hugepage/enabled). Empty when the
// program should run as it was started: the caller already chose about huge
// pages for the allocator, or the kernel gives them only on request
// ("[madvise]") is not the mode, so asking changes nothing.
std::string hugePageTunables(const char* tunables, const std::string& kernelMode);

// The bytes a scene's import reads: the file, and for a glTF file the
// buffers and images it names beside it. 0 when the file cannot be read.
unsigned long long sceneBytes(const std::string& scene);

// Scenes below this size export faster without huge pages: the restart
// costs more than a small heap gains, and each huge page raises the peak
// memory by up to 2 MiB.
const unsigned long long HugePageSceneBytes = 16ull << 20;

// Large exports spend much of their time faulting in fresh memory a page at
// a time. glibc's allocator backs its heap with transparent huge pages when
// asked through a tunable, which it reads only when a program starts: where
// that helps, the program starts itself once more with it asked for. Returns
// only when it does not (or cannot).
void restartWithHugePages(char** argv);

} // namespace halvex
