#include "OutputStream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace veldrix {

namespace {
constexpr std::size_t kBlockSize = 1 << 20;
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
    m_buffer.append(line);
    m_buffer.push_back(end);
    if (m_terminal || m_buffer.size() >= kBlockSize)
        return flush();
    return true;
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
