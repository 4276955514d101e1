#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldrix {

// The character set that names which are no text in the locale's code page were most
// likely written in: of those that decode every one of them, the one ICU's detector
// favours, weighed by how much the decoded names read like words (letters of one script
// side by side, not symbols or controls between them). Code page 437 is weighed with the
// single-byte sets, though the detector does not know it.
struct CharsetGuess {
    std::string charset;          // ICU's name; empty when no character set decodes them all
    std::vector<std::u16string> decoded;  // the names as they read in it, in the order given
};

CharsetGuess guessCharset(const std::vector<std::string_view>& names);

}  // namespace veldrix
