#include "cli/OutputStream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace veldrix {

namespace {
// Large enough that a write costs little beside the copying, small enough that the
// buffer's pages are few: each page is a fault the first time it is filled.
constexpr std::size_t kBlockSize = 64 << 10;
}

OutputStream::OutputStream(int fd)
    : m_fd(fd)
    , m_terminal(isatty(fd) == 1)
{
    m_buffer.reserve(m_terminal ? 4096 : kBlockSize);
}

OutputStream::~OutputStream() { flush(); }

bool OutputStream::writeLine(std::string_view line, char end)
{
    if (m_error)
        return false;
    // Out before the line would not fit: the buffer never grows by a copy (only for a
    // line longer than a block).
    if (m_buffer.size() + line.size() + 1 > m_buffer.capacity() && !flush())
        return false;
    m_buffer.append(line);
    m_buffer.push_back(end);
    return !m_terminal || flush();
}

bool OutputStream::flush()
{
    std::size_t done = 0;
    while (!m_error && done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n >= 0)
            done += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            m_error = errno;
    }
    m_buffer.clear();
    return m_error == 0;
}

bool OutputStream::readerGone() const
{
    pollfd p{m_fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP)) != 0;
}

}  // namespace veldrix
