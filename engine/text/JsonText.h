#pragma once

#include "engine/text/CodePage.h"

#include <string>
#include <string_view>

namespace veldrix {

// Names for output in JSON, which is UTF-8 whatever the locale's code page.

// Appends the name, bytes in the code page, as a JSON string with its quotes: '"', '\'
// and the characters that would act on a terminal or hide (isControlOrInvisible) as JSON
// escapes, everything else as UTF-8. Bytes that are no valid text in the code page come
// out as U+FFFD, one for each; then the string is only a readable form of the name, and
// this returns false.
bool appendJsonString(const CodePage& codePage, std::string_view bytes, std::string& out);

// The bytes in base64 (RFC 4648, with padding).
void appendBase64(std::string_view bytes, std::string& out);

}  // namespace veldrix
