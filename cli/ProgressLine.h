#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>

namespace veldrix {

// One line on a terminal's stderr that tells how a long run is going: folders and files
// seen, renamed, errors and files seen per second. It appears once a run has taken a
// second, is redrawn a few times a second and is erased at the end; when stderr is not
// a terminal it never shows. Any thread of the walk may call it.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    explicit ProgressLine(int fd);
    ~ProgressLine() { erase(); }

    void folderListed(std::size_t folders, std::size_t files);
    void lineWritten(bool isError);
    // Called at every step of the walk; draws only when it is time.
    void tick(Clock::time_point now);
    // Takes the line off the screen, before other output or at the end.
    void erase();

private:
    void draw(Clock::time_point now);

    std::mutex m_mutex;
    int m_fd;
    bool m_enabled;
    bool m_drawn = false;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_nextDraw = m_start + std::chrono::seconds(1);
    std::size_t m_folders = 0;
    std::size_t m_files = 0;
    // Counted for every line without the lock: only drawing needs them together.
    std::atomic<std::size_t> m_renamed = 0;
    std::atomic<std::size_t> m_errors = 0;
};

}  // namespace veldrix
