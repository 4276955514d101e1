#include "LinePrinter.h"

#include <unistd.h>

#include <cstring>

namespace veldrix {

LinePrinter::LinePrinter(std::FILE* out, const CodePage& codePage)
    : m_out(out)
    , m_codePage(codePage)
{
    if (isatty(fileno(out)))
        std::setvbuf(out, nullptr, _IOLBF, 0);
    else
        std::setvbuf(out, nullptr, _IOFBF, 1 << 20);
}

void LinePrinter::addLine(std::string_view line)
{
    if (line.starts_with(m_codePage.errorPrefix()))
        m_sawError = true;
    std::fwrite(line.data(), 1, line.size(), m_out);
    std::fputc('\n', m_out);
}

void LinePrinter::folderSkipped(std::string_view path, int error)
{
    std::fprintf(stderr, "veldrix-cli: skipped folder %.*s: %s\n", static_cast<int>(path.size()),
                 path.data(), std::strerror(error));
}

}  // namespace veldrix
