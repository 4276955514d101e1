#pragma once

namespace veldrix {

// A walk holds one descriptor for each folder on its way down: the soft limit on open
// files goes up to the hard one, which the process may do by itself, so that a deep
// tree is walked to its bottom. Nothing changes where that is not allowed.
void raiseOpenFileLimit();

}  // namespace veldrix
