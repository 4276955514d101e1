#pragma once

#include <string>
#include <string_view>

namespace veldrix {

// Standard output through a buffer of our own and write(2): a write cut short by a
// signal is resumed, so stopping on Ctrl+C never loses a line that was handed over, and
// a failed write (a closed pipe among them) is remembered instead of killing the
// program. On a terminal every line goes out at once; elsewhere in blocks of 64 KiB.
class OutputStream {
public:
    explicit OutputStream(int fd);
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Appends one line and its end; false once writing has failed.
    bool writeLine(std::string_view line, char end);
    bool flush();
    // The errno of the first failed write, 0 while none failed.
    int error() const { return m_error; }
    bool isTerminal() const { return m_terminal; }
    // Whether nobody will read what follows: the reading end of a pipe is closed or
    // the terminal has hung up. Costs one system call.
    bool readerGone() const;

private:
    int m_fd;
    bool m_terminal;
    std::string m_buffer;
    int m_error = 0;
};

}  // namespace veldrix
