/*
 * Decides whether file names are already text in the engine's code page and rewrites names from
 * another character set into it, all through ICU converters that stop at the first byte or
 * character they cannot map. TextCheck accepts plain ASCII at once, checks UTF-8 by its
 * well-formedness and decodes every other code page strictly. NameCharset::convert first asks its
 * TextCheck, then decodes with the source converter, then encodes to the target. Both keep their
 * converters and UTF-16 buffers in a State behind a pointer, so those are reused from one name to
 * the next.
 */
#include "engine/text/NameCharset.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace veldrix {

namespace {

bool isAscii(std::string_view s)
{
    // The cast matters: with a signed char, bytes from 0x80 up would be negative and pass the
    // test.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isWellFormedUtf8(std::string_view s)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    for (int32_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        // U8_NEXT moves i past the whole sequence and gives a negative c for a truncated, overlong
        // or surrogate sequence.
        U8_NEXT(p, i, n, c);
        if (c < 0)
            return false;
    }
    return true;
}

}  // namespace

void ConverterDeleter::operator()(UConverter* c) const { ucnv_close(c); }

std::unique_ptr<UConverter, ConverterDeleter> stoppingConverter(std::string_view charset)
{
    const std::string name(charset);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterDeleter> converter(ucnv_open(name.c_str(), &status));
    // Returning here lets the unique_ptr close any converter that ucnv_open did make.
    if (U_FAILURE(status) || name.empty())  // an empty name is ICU's default, not a choice
        return nullptr;
    // With STOP callbacks, a conversion fails with an error status instead of putting in
    // substitute characters.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

bool decodeStrictly(UConverter* converter, std::string_view bytes, std::u16string& text)
{
    // No character set spells more than two UTF-16 units in one byte.
    text.resize(bytes.size() * 2 + 2);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    // The warning means the output filled the buffer exactly with no room left for a terminator,
    // and it is treated as a failure.
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING) {
        text.clear();
        return false;
    }
    // n counts the UTF-16 units that were written.
    text.resize(static_cast<std::size_t>(n));
    return true;
}

struct TextCheck::State {
    Encoding encoding;
    std::unique_ptr<UConverter, ConverterDeleter> converter;  // not for UTF-8
    std::u16string text;
};

TextCheck::TextCheck(const CodePage& codePage) : m_state(std::make_unique<State>())
{
    // The encoding is kept so that isText need not hold the CodePage.
    m_state->encoding = codePage.encoding();
    if (codePage.encoding() != Encoding::Utf8)
        m_state->converter = stoppingConverter(codePage.converterName());
}

TextCheck::TextCheck(TextCheck&&) noexcept = default;
TextCheck& TextCheck::operator=(TextCheck&&) noexcept = default;
TextCheck::~TextCheck() = default;

bool TextCheck::isText(std::string_view bytes)
{
    // ASCII is itself in every code page the engine takes.
    if (isAscii(bytes))
        return true;
    if (m_state->encoding == Encoding::Utf8)
        return isWellFormedUtf8(bytes);
    // A null converter, from a converter name ICU refused, makes every non-ASCII name count as not
    // text.
    return m_state->converter && decodeStrictly(m_state->converter.get(), bytes, m_state->text);
}

struct NameCharset::State {
    explicit State(const CodePage& target) : target(target), check(target) {}

    CodePage target;
    TextCheck check;
    std::string name;
    std::unique_ptr<UConverter, ConverterDeleter> source, encoder;  // no encoder for UTF-8
    std::u16string text;
};

Result<NameCharset> NameCharset::open(std::string_view charset, const CodePage& target)
{
    auto state = std::make_unique<State>(target);
    state->source = stoppingConverter(charset);
    if (!state->source)
        return Result<NameCharset>::failure("ICU knows no character set named \"" + std::string(charset) + "\"");
    UErrorCode status = U_ZERO_ERROR;
    // ICU's canonical name for the converter, which can differ from the alias that was asked for.
    state->name = ucnv_getName(state->source.get(), &status);
    if (target.encoding() != Encoding::Utf8)
        state->encoder = stoppingConverter(target.converterName());
    return NameCharset(std::move(state));
}

NameCharset::NameCharset(std::unique_ptr<State> state) : m_state(std::move(state)) {}
NameCharset::NameCharset(NameCharset&&) noexcept = default;
NameCharset& NameCharset::operator=(NameCharset&&) noexcept = default;
NameCharset::~NameCharset() = default;

const std::string& NameCharset::name() const { return m_state->name; }

NameCharset::Outcome NameCharset::convert(std::string_view name, std::string& out)
{
    State& s = *m_state;
    // The check comes first, so bytes that read both as target text and as source text are left
    // alone, not converted.
    if (s.check.isText(name))
        return Outcome::AlreadyText;
    if (!decodeStrictly(s.source.get(), name, s.text))
        return Outcome::NotInCharset;
    // Four bytes for each UTF-16 unit is more than UTF-8 ever needs, and the extra four leave room
    // for a terminator.
    out.resize(s.text.size() * 4 + 4);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = 0;
    if (!s.encoder) {
        u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n, s.text.data(),
                    static_cast<int32_t>(s.text.size()), &status);
    } else {
        n = ucnv_fromUChars(s.encoder.get(), out.data(), static_cast<int32_t>(out.size()), s.text.data(),
                            static_cast<int32_t>(s.text.size()), &status);
    }
    // With the STOP callback, a character the target cannot spell fails the status here, and out
    // is emptied.
    if (U_FAILURE(status)) {
        out.clear();
        return Outcome::Unwritable;
    }
    out.resize(static_cast<std::size_t>(n));
    // The GBK code page writes no character in four bytes (GB18030's own sequences).
    if (s.target.encoding() == Encoding::Gbk)
        for (std::size_t pos = 0; pos < out.size(); pos += s.target.charLength(out, pos))
            if (s.target.charLength(out, pos) == 4)
                return Outcome::Unwritable;
    return Outcome::Converted;
}

}  // namespace veldrix
