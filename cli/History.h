#pragma once

#include "engine/walk/RenameJob.h"

#include <string>

namespace veldrix {

class CodePage;

// What a job does, for people: "find" → "replacement" (marked as a pattern's where it is
// one), "convert from GBK" or "normalize to NFC".
std::string describeJob(const CodePage& codePage, const RenameJob& job);

// --history: one recorded run a line, newest first. The exit status.
int showHistory(const CodePage& codePage);

}  // namespace veldrix
