#include "LinePrinter.h"

#include <unistd.h>

#include <cstring>

namespace veldrix {

LinePrinter::LinePrinter(std::FILE* out, const CodePage& codePage)
    : m_out(out)
    , m_codePage(codePage)
{
    if (isatty(fileno(out))) {
        std::setvbuf(out, nullptr, _IOLBF, 0);
    } else {
        // glibc ignores the size unless it is given the buffer too. The stream keeps the
        // buffer to its end (stdout is flushed at exit), so it is never freed.
        constexpr std::size_t size = 1 << 20;
        std::setvbuf(out, new char[size], _IOFBF, size);
    }
}

void LinePrinter::addLine(std::string_view line)
{
    if (line.starts_with(m_codePage.errorPrefix()))
        m_sawError = true;
    // The walk is the stream's only writer: no lock per line.
    fwrite_unlocked(line.data(), 1, line.size(), m_out);
    putc_unlocked('\n', m_out);
}

void LinePrinter::folderSkipped(std::string_view path, int error)
{
    std::fprintf(stderr, "veldrix-cli: skipped folder %.*s: %s\n", static_cast<int>(path.size()),
                 path.data(), std::strerror(error));
}

}  // namespace veldrix
