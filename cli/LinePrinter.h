#pragma once

#include "cli/Options.h"
#include "cli/OutputStream.h"
#include "cli/ProgressLine.h"
#include "engine/text/CodePage.h"
#include "engine/walk/ResultSink.h"

#include <atomic>
#include <string>

namespace veldrix {

// Prints the results on standard output, in one of three forms:
//  - Lines: display lines, every hostile byte of a name escaped, each ended by a newline;
//    the reasons for error lines and skipped folders on stderr;
//  - NullPaths, for scripts: only the new full path of each renamed file, its exact
//    bytes ended by NUL; error lines and every reason on stderr, as display text;
//  - Json, for programs: one JSON object a line per result (renamed, error, skipped),
//    its reason in it.
// Notes that are no result (a folder whose renames were checked, a file stuck under a
// temporary name) go to stderr in every form. Keeps the progress line going. When the
// output fails, or nobody reads it any more (the pipe was closed), it asks the walk to
// stop.
class LinePrinter final : public ResultSink {
public:
    // watchReader: also stop as soon as nobody reads the output any more, before a write
    // fails (a run does; an undo goes on until a write fails).
    LinePrinter(OutputStream& out, const CodePage& codePage, OutputForm form, ProgressLine& progress,
                std::atomic<bool>& stop, bool watchReader);

    void addLine(LineKind kind, std::string_view line) override;
    void resultPaths(LineKind kind, std::string_view oldPath, std::string_view newPath, int error) override;
    void folderListed(std::size_t folders, std::size_t files) override;
    void folderSkipped(std::string_view path, int error) override;
    void renameFailed(std::string_view newPath, int error) override;
    void renameCollides(std::string_view newPath, std::string_view otherPath) override;
    void renamesChecked(std::string_view folder) override;
    void stuckUnderTemporaryName(std::string_view oldPath, std::string_view temporaryPath) override;

    bool sawError() const { return m_sawError; }
    bool sawSkippedFolder() const { return m_sawSkippedFolder; }
    // The walk was stopped because nobody reads its lines any more.
    bool readerLeft() const { return m_readerLeft; }

private:
    // stderr is for people: names in it are display text too.
    void complain(std::string_view path, const char* reason);
    void write(std::string_view line, char end);
    // "key":"name" in JSON, and "key_base64":"..." beside it when the name is no valid text.
    void appendJsonName(const char* key, std::string_view bytes);
    // "error":"EEXIST","reason":"..." in JSON.
    void appendJsonError(int error, const char* reason);
    // At most every 100 ms: redraws the progress line and looks whether anybody still
    // reads the output.
    void look();

    OutputStream& m_out;
    const CodePage& m_codePage;
    OutputForm m_form;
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
