#pragma once

#include "cli/OutputStream.h"
#include "cli/ProgressLine.h"
#include "engine/text/CodePage.h"
#include "engine/walk/ResultSink.h"

#include <atomic>
#include <string>

namespace veldrix {

// Prints result lines to standard output and the reasons for error lines and skipped
// folders to stderr. Lines are display lines, every hostile byte of a name escaped, each
// ended by a newline; or, for scripts, the exact bytes each ended by a NUL. Keeps the
// progress line going. When the output fails, or nobody reads it any more (the pipe was
// closed), it asks the walk to stop.
class LinePrinter final : public ResultSink {
public:
    enum class Form { Display, ExactNullTerminated };

    // watchReader: also stop as soon as nobody reads the output any more, before a write
    // fails (a run does; an undo goes on until a write fails).
    LinePrinter(OutputStream& out, const CodePage& codePage, Form form, ProgressLine& progress,
                std::atomic<bool>& stop, bool watchReader);

    void addLine(LineKind kind, std::string_view line) override;
    void folderListed(std::size_t folders, std::size_t files) override;
    void folderSkipped(std::string_view path, int error) override;
    void renameFailed(std::string_view newPath, int error) override;
    void renamesChecked(std::string_view folder) override;
    void stuckUnderTemporaryName(std::string_view oldPath, std::string_view temporaryPath) override;

    bool sawError() const { return m_sawError; }
    bool sawSkippedFolder() const { return m_sawSkippedFolder; }
    // The walk was stopped because nobody reads its lines any more.
    bool readerLeft() const { return m_readerLeft; }

private:
    // stderr is for people: names in it are display text too.
    void complain(std::string_view path, const char* reason);
    // At most every 100 ms: redraws the progress line and looks whether anybody still
    // reads the output.
    void look();

    OutputStream& m_out;
    const CodePage& m_codePage;
    Form m_form;
    ProgressLine& m_progress;
    std::atomic<bool>& m_stop;
    bool m_sawError = false;
    bool m_sawSkippedFolder = false;
    bool m_watchReader;
    bool m_readerLeft = false;
    ProgressLine::Clock::time_point m_nextLook = ProgressLine::Clock::now();
    std::string m_display;  // reused for every line
};

}  // namespace veldrix
