#pragma once

#include "cli/LinePrinter.h"
#include "cli/OutputStream.h"
#include "cli/ProgressLine.h"
#include "cli/StopSignals.h"

#include <atomic>

namespace veldrix {

class CodePage;

// Where a run's or an undo's results go, in the form asked for; with the progress line on
// stderr, stopped by Ctrl+C, SIGTERM or a reader gone away.
class Output {
public:
    // watchReader: stop as soon as nobody reads the lines (LinePrinter).
    Output(const CodePage& codePage, OutputForm form, bool watchReader);

    LinePrinter& printer() { return m_printer; }
    std::atomic<bool>& stopFlag() { return m_signals.stopFlag(); }
    // Flushes the lines: 0, or the status for a stop by a signal or output that could
    // not be written, said on stderr with whether the renames went to their end.
    int finish(bool cutShort);

private:
    StopSignals m_signals;
    OutputStream m_out;
    ProgressLine m_progress;
    LinePrinter m_printer;
};

}  // namespace veldrix
