// Counts the heap allocations and frees a thread makes while it is armed. A test binary that links
// AllocationCounter.cpp replaces malloc and its relatives (forwarding to glibc's own entry points) and
// operator new/delete. The plug-ins link their C++ runtime statically, so their operator new ends in
// malloc, which resolves to the definitions there. Counting is armed per thread, only around the calls
// under test, so the work of other threads (a plug-in's idle timer, a host's own) is not counted.
// Sanitizers own malloc: such binaries are left out of sanitized builds.
//
// Threads: arm and disarm act on the calling thread; the counts may be read from any thread.
#pragma once

#include <string>

namespace alloccount {

// Counts from zero again.
void reset();
// Arms the calling thread (the counts go on from where they are).
void arm();
void disarm();
long allocations();
long frees();
// The sizes of the first allocations counted, " 40 24" (" none" when there were none).
std::string sizes();

}  // namespace alloccount
