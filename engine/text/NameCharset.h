#pragma once

#include "engine/base/Result.h"
#include "engine/text/CodePage.h"

#include <memory>
#include <string>
#include <string_view>

struct UConverter;

namespace veldrix {

// Whether names are text in a code page: every byte part of a character it has. Reuses
// its own room, so a name costs no allocation; not for two threads at once.
class TextCheck {
public:
    explicit TextCheck(const CodePage& codePage);
    TextCheck(TextCheck&&) noexcept;
    TextCheck& operator=(TextCheck&&) noexcept;
    ~TextCheck();

    bool isText(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Names written in another character set, rewritten as the same characters in the code
// page: what a tree copied from another system needs. Not for two threads at once.
class NameCharset {
public:
    // Any ICU converter name (GBK, BIG5, SHIFT_JIS, CP437, windows-1252, UTF-8, ...); an
    // unknown one fails with a message that names it.
    static Result<NameCharset> open(std::string_view charset, const CodePage& target);
    NameCharset(NameCharset&&) noexcept;
    NameCharset& operator=(NameCharset&&) noexcept;
    ~NameCharset();

    enum class Outcome {
        AlreadyText,  // the name is text in the code page already: it is left alone
        NotInCharset, // no text in the other character set either: left alone too
        Converted,    // `out` holds the name in the code page
        Unwritable,   // a character of it has no spelling in the code page
    };
    Outcome convert(std::string_view name, std::string& out);

    // The name as ICU knows the character set.
    const std::string& name() const;

private:
    struct State;
    explicit NameCharset(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The characters the bytes spell in the character set, when they are text there:
// converted into `text` (its room reused). The converter must stop at what it cannot
// convert (stoppingConverter).
bool decodeStrictly(UConverter* converter, std::string_view bytes, std::u16string& text);

// A converter for the character set that stops at what it cannot convert either way;
// null when ICU does not know the name.
struct ConverterDeleter {
    void operator()(UConverter* c) const;
};
std::unique_ptr<UConverter, ConverterDeleter> stoppingConverter(std::string_view charset);

}  // namespace veldrix
