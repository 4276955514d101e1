/*
 * Turns the walk's result callbacks into output in the chosen form. That means display lines,
 * NUL-ended paths or JSON objects on the output stream, and reason messages on stderr. Each line
 * first passes through look(), which at most every 100 ms ticks the progress line and, when asked,
 * checks whether the reader has gone. Both a gone reader and a failed write set the shared stop
 * flag that the walk watches. m_display is one buffer shared by every method, so each method
 * clears or assigns it before building a line in it.
 */
#include "cli/LinePrinter.h"

#include "engine/text/DisplayText.h"
#include "engine/text/JsonText.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace veldrix {

namespace {

// Why a rename failed, for people.
const char* reasonFor(int error)
{
    // These errno values get wording of their own for a rename; any other falls back to strerror's
    // text.
    return error == EINVAL      ? "invalid new name"
           : error == ESTALE    ? "no longer the file that was renamed (undo)"
           : error == ETIMEDOUT ? "the pattern took too long on this name"
           : error == EILSEQ    ? "the new name has a character the locale's code page cannot hold"
                                : std::strerror(error);
}

// Why a folder was skipped. ESTALE: a folder the walk let go on its way down was moved or
// replaced before the walk came back to it.
const char* skipReason(int error)
{
    // Only ESTALE gets its own wording for a skipped folder; other errors use strerror.
    return error == ESTALE ? "no longer the folder the walk left on its way down (moved or replaced); "
                             "nothing more renamed in it"
                           : std::strerror(error);
}

}  // namespace

LinePrinter::LinePrinter(OutputStream& out, const CodePage& codePage, OutputForm form, ProgressLine& progress,
                         std::atomic<bool>& stop, bool watchReader)
    : m_out(out)
    , m_codePage(codePage)
    , m_form(form)
    , m_progress(progress)
    , m_stop(stop)
    , m_watchReader(watchReader)
{
}

void LinePrinter::look()
{
    // The coarse clock reads no time-stamp counter: a tick behind at most, and this runs
    // for every line.
    timespec coarse{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
    const ProgressLine::Clock::time_point now(std::chrono::seconds(coarse.tv_sec)
                                              + std::chrono::nanoseconds(coarse.tv_nsec));
    // m_nextLook starts at construction time, so the first call after it always looks.
    if (now < m_nextLook)
        return;
    m_nextLook = now + std::chrono::milliseconds(100);
    m_progress.tick(now);
    // Both flags are set: stop ends the walk, and m_readerLeft lets the caller tell this end from
    // a failed write.
    if (m_watchReader && m_out.readerGone())
        m_readerLeft = m_stop = true;
}

void LinePrinter::folderListed(std::size_t folders, std::size_t files)
{
    m_progress.folderListed(folders, files);
    look();
}

void LinePrinter::addLine(LineKind kind, std::string_view line)
{
    look();
    const bool isError = kind == LineKind::Error;
    // Sticky: after one error line, sawError stays true for the rest of the run.
    m_sawError = m_sawError || isError;
    m_progress.lineWritten(isError);
    if (m_out.isTerminal())
        m_progress.erase();  // the same screen, most likely

    // Lines prints every line, success or error, on the output. NullPaths sends only error lines,
    // to stderr. Json prints nothing here, because its objects come from resultPaths.
    if (m_form == OutputForm::Lines) {
        m_display.clear();
        appendDisplayText(m_codePage, line, m_display);
        write(m_display, '\n');
    } else if (m_form == OutputForm::NullPaths && isError) {
        // Erased even when the output is no terminal, since stderr may still be one.
        m_progress.erase();
        m_display.clear();
        appendDisplayText(m_codePage, line, m_display);
        m_display += '\n';
        // Written to stderr in one call; a failing stderr write does not stop the walk.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, m_display.data(), m_display.size());
    }
}

void LinePrinter::resultPaths(LineKind kind, std::string_view oldPath, std::string_view newPath, int error)
{
    if (m_form == OutputForm::NullPaths && kind == LineKind::Success) {
        // Exact bytes, not display text, so that a script can use the path as it is; only renamed
        // files come here.
        write(newPath, '\0');
    } else if (m_form == OutputForm::Json) {
        // The object is built whole in m_display and written as one line, e.g.
        // {"kind":"error","old":...,"new":...,"error":"EEXIST","reason":...}.
        m_display.assign(kind == LineKind::Success ? R"({"kind":"renamed")" : R"({"kind":"error")");
        appendJsonName("old", oldPath);
        appendJsonName("new", newPath);
        if (kind == LineKind::Error)
            appendJsonError(error, reasonFor(error));
        m_display += '}';
        write(m_display, '\n');
    }
}

void LinePrinter::folderSkipped(std::string_view path, int error)
{
    // Set in every form, so the caller can tell a skipped folder even in JSON.
    m_sawSkippedFolder = true;
    if (m_form == OutputForm::Json) {
        m_display.assign(R"({"kind":"skipped")");
        appendJsonName("path", path);
        appendJsonError(error, skipReason(error));
        m_display += '}';
        write(m_display, '\n');
        return;
    }
    // Lines and NullPaths both report a skipped folder only on stderr.
    m_display.assign("skipped folder ");
    appendDisplayText(m_codePage, path, m_display);
    complain(m_display, skipReason(error));
}

void LinePrinter::renameFailed(std::string_view newPath, int error)
{
    if (m_form == OutputForm::Json)
        return;  // the reason is in the error's object
    m_display.clear();
    appendDisplayText(m_codePage, newPath, m_display);
    complain(m_display, reasonFor(error));
}

void LinePrinter::renameCollides(std::string_view newPath, std::string_view otherPath)
{
    if (m_form == OutputForm::Json)
        return;  // the error's object says EEXIST
    m_display.clear();
    appendDisplayText(m_codePage, newPath, m_display);
    // The other path is escaped as display text too, inside the reason.
    std::string reason = "also the new name of, or held by, ";
    appendDisplayText(m_codePage, otherPath, reason);
    complain(m_display, reason.c_str());
}

void LinePrinter::write(std::string_view line, char end)
{
    // A failed write is not retried; it stops the walk.
    if (!m_out.writeLine(line, end))
        m_stop = true;
}

void LinePrinter::appendJsonName(const char* key, std::string_view bytes)
{
    m_display.append(",\"").append(key).append("\":");
    // appendJsonString returns false for a name that is no valid text; the exact bytes then follow
    // in base64 under key_base64.
    if (!appendJsonString(m_codePage, bytes, m_display)) {
        m_display.append(",\"").append(key).append("_base64\":\"");
        appendBase64(bytes, m_display);
        m_display += '"';
    }
}

void LinePrinter::appendJsonError(int error, const char* reason)
{
    // The errno's name stays the same in every language; the reason is in the locale's.
    const char* name = strerrorname_np(error);
    m_display.append(",\"error\":\"").append(name ? name : std::to_string(error)).append("\",\"reason\":");
    appendJsonString(m_codePage, reason, m_display);
}

void LinePrinter::complain(std::string_view what, const char* reason)
{
    // Erased first, so the message does not land in the middle of the progress line.
    m_progress.erase();
    std::string message = "veldrix-cli: ";
    message.append(what).append(": ").append(reason).append("\n");
    // One write, so the message is never split by other output.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, message.data(), message.size());
}

void LinePrinter::renamesChecked(std::string_view folder)
{
    m_display.clear();
    appendDisplayText(m_codePage, folder, m_display);
    // A note, not an error: sawError is left alone.
    complain(m_display, "its file system cannot rename without replacing: each target there was looked up"
                        " first and the file renamed only when it was absent");
}

void LinePrinter::stuckUnderTemporaryName(std::string_view oldPath, std::string_view temporaryPath)
{
    m_display.clear();
    appendDisplayText(m_codePage, oldPath, m_display);
    std::string reason = "could not be moved back and is now ";
    appendDisplayText(m_codePage, temporaryPath, reason);
    // The reason carries the temporary path, so the file can be found under its current name.
    complain(m_display, reason.c_str());
}

}  // namespace veldrix
