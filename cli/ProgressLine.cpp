/*
 * Keeps the walk's counts under a mutex and in atomics, and draws them on one line that returns
 * the cursor and clears to the end. The line is drawn first a second after construction and then
 * at most every 250 ms, and erase clears it only if it was drawn.
 */
#include "cli/ProgressLine.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace veldrix {

namespace {

void writeText(int fd, const char* text, int length)
{
    // Progress is a courtesy: a failed or interrupted write is not retried.
    [[maybe_unused]] const ssize_t n = ::write(fd, text, static_cast<std::size_t>(length));
}

}  // namespace

ProgressLine::ProgressLine(int fd)
    : m_fd(fd)
    , m_enabled(isatty(fd) == 1)
{
}

void ProgressLine::folderListed(std::size_t folders, std::size_t files)
{
    const std::lock_guard lock(m_mutex);
    m_folders += folders;
    m_files += files;
}

// Only an atomic is touched here, so a result line takes no lock, and draw may read it slightly
// out of step with the folder and file counts.
void ProgressLine::lineWritten(bool isError)
{
    (isError ? m_errors : m_renamed).fetch_add(1, std::memory_order_relaxed);
}

void ProgressLine::tick(Clock::time_point now)
{
    const std::lock_guard lock(m_mutex);
    if (m_enabled && now >= m_nextDraw)
        draw(now);
}

void ProgressLine::draw(Clock::time_point now)
{
    m_nextDraw = now + std::chrono::milliseconds(250);
    // The rate is files seen per second since construction; at zero seconds it shows 0 rather than
    // dividing by zero.
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    char text[160];
    const int length = std::snprintf(text, sizeof text,
                                     "\r%zu folders, %zu files seen, %zu renamed, %zu errors, %.0f files/s\x1b[K",
                                     m_folders, m_files, m_renamed.load(std::memory_order_relaxed),
                                     m_errors.load(std::memory_order_relaxed),
                                     seconds > 0 ? static_cast<double>(m_files) / seconds : 0.0);
    // snprintf returns the length it wanted, so text cut at 159 bytes is written only as far as it
    // fits.
    writeText(m_fd, text, std::min(length, static_cast<int>(sizeof text) - 1));
    m_drawn = true;
}

void ProgressLine::erase()
{
    const std::lock_guard lock(m_mutex);
    if (!m_drawn)
        return;
    writeText(m_fd, "\r\x1b[K", 4);
    m_drawn = false;
}

}  // namespace veldrix
