/*
 * Ties the stop signals, the buffered stdout and the stderr progress line to one LinePrinter, and
 * turns how the output ended into an exit status.
 */
#include "cli/Output.h"

#include "cli/Options.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace veldrix {

// The signals member is declared first, so the stop flag handed to the printer exists before the
// printer is built.
Output::Output(const CodePage& codePage, OutputForm form, bool watchReader)
    : m_out(STDOUT_FILENO)
    , m_progress(STDERR_FILENO)
    , m_printer(m_out, codePage, form, m_progress, m_signals.stopFlag(), watchReader)
{
}

int Output::finish(bool cutShort)
{
    m_progress.erase();
    const bool written = m_out.flush() && !m_printer.readerLeft();
    // A signal wins over a failed write: SIGINT, which is 2, gives status 130.
    if (const int signal = m_signals.signal()) {
        std::fprintf(stderr, "%s: stopped by %s; every rename done so far is listed\n", program,
                     signal == SIGINT ? "Ctrl+C (SIGINT)" : "SIGTERM");
        return 128 + signal;
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the result lines (%s); %s\n", program,
                     std::strerror(m_out.error() ? m_out.error() : EPIPE),
                     cutShort ? "stopped renaming" : "every rename was done even so");
        return 2;
    }
    return 0;
}

}  // namespace veldrix
