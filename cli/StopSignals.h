#pragma once

#include <atomic>

namespace veldrix {

// Ctrl+C (SIGINT) and SIGTERM ask the walk to stop between two entries, so the lines
// printed so far can be flushed and nothing is left half-renamed; a second one of the
// same signal ends the program at once. SIGPIPE is ignored: a closed pipe shows as a
// failed write, which stops the walk the same way.
class StopSignals {
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Set by a signal, and by whoever else wants the walk to stop.
    std::atomic<bool>& stopFlag();
    // The signal that asked to stop, 0 when none did.
    int signal() const;
};

}  // namespace veldrix
