// Fuzz target: the code-page text operations and the new-name computation against the
// plain reference model, in both code pages. The input is a flags byte (bit 0: GBK,
// bit 1: match case) followed by file type, find text, replacement and file name,
// separated by NUL bytes. Any difference aborts. The model matches bytes; where UTF-8
// text is matched canonically (a name or find text not in NFC), a character and the
// accents on it are one, which the model does not know: that path has tests of its own.
#include "engine/text/Canonical.h"
#include "engine/text/CodePage.h"
#include "engine/walk/NewName.h"
#include "engine/walk/RenameJob.h"
#include "tests/fuzz/ReferenceModel.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace veldrix;

std::string hex(std::string_view s)
{
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

void check(bool same, const char* what, std::string_view input)
{
    if (same)
        return;
    std::fprintf(stderr, "differs from the reference model: %s\ninput: %s\n", what, hex(input).c_str());
    std::abort();
}

void checkText(const CodePage& cp, std::string_view s, std::string_view needle, std::string_view replacement)
{
    const Encoding e = cp.encoding();

    // The engine's character boundaries are the model's.
    std::size_t at = 0;
    for (const std::string& c : model::characters(e, s)) {
        check(cp.charLength(s, at) == c.size(), "charLength", s);
        at += c.size();
    }

    const std::size_t found = cp.find(s, needle);
    const auto expected = model::find(e, s, needle);
    check(found == (expected ? *expected : std::string_view::npos), "find", s);
    check(cp.replaceAll(s, needle, replacement) == model::replaceAll(e, s, needle, replacement), "replaceAll", s);
    for (const char c : {'.', '/', '\\', 'a'}) {
        check(cp.reverseFind(s, c) == model::reverseFind(e, s, c), "reverseFind", s);
        check(cp.endsWith(s, c) == model::endsWith(e, s, c), "endsWith", s);
    }
    check(cp.toLower(s) == model::toLower(e, s), "toLower", s);
    check(cp.equalsIgnoreCase(s, needle) == (model::toLower(e, s) == model::toLower(e, needle)), "equalsIgnoreCase",
          s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint8_t flags = data[0];
    std::string_view fields[4];
    std::string_view rest = input.substr(1);
    for (std::string_view& field : fields) {
        const std::size_t nul = rest.find('\0');
        field = rest.substr(0, nul);
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    const auto [fileType, find, replace, name] = fields;

    const CodePage cp(flags & 1 ? Encoding::Gbk : Encoding::Utf8);
    checkText(cp, name, find, replace);
    checkText(cp, fileType, find, replace);

    RenameJob job;
    job.fileType = fileType;
    job.find = find;
    job.replace = replace;
    job.matchCase = flags & 2 ? 1 : 0;
    const auto newName = newNameFor(cp, job, jobExtension(cp, fileType), name);
    const std::string folded = job.matchCase ? std::string(name) : cp.toLower(name);
    if (cp.encoding() != Encoding::Utf8 || !needsCanonicalMatch(folded, find))
        check(newName == model::newName(cp.encoding(), fileType, find, replace, job.matchCase, name), "newNameFor",
              input);
    if (newName)
        check(isSafeName(*newName) == model::isSafeName(*newName), "isSafeName", input);
    check(isSafeName(name) == model::isSafeName(name), "isSafeName", input);
    return 0;
}
