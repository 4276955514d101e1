#pragma once

#include "CodePage.h"
#include "RenameWalk.h"

#include <cstdio>

namespace veldrix {

// Prints result lines to a stream, one per line, and skipped folders to stderr.
// On a terminal each line shows at once; into a pipe or file they are buffered.
class LinePrinter final : public ResultSink {
public:
    LinePrinter(std::FILE* out, const CodePage& codePage);

    void addLine(std::string_view line) override;
    void folderSkipped(std::string_view path, int error) override;

    bool sawError() const { return m_sawError; }

private:
    std::FILE* m_out;
    const CodePage& m_codePage;
    bool m_sawError = false;
};

}  // namespace veldrix
