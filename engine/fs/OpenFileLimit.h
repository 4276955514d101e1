#pragma once

#include <cstddef>

namespace veldrix {

// A walk holds a descriptor for each folder on its way down, up to its room (below):
// the soft limit on open files goes up to the hard one, which the process may do by
// itself, so that a deep tree is walked with few folders let go and opened again.
// Nothing changes where that is not allowed.
void raiseOpenFileLimit();

// How many folder descriptors one walk may hold at once: the soft limit on open files
// less those open now and a reserve for what the process opens meanwhile (the run
// record, the output, the libraries).
std::size_t folderDescriptorRoom();

}  // namespace veldrix
