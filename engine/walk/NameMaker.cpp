/*
 * Builds the NameMaker for a job's mode: forJob compiles the pattern, opens the character set or
 * fetches the ICU normalizer up front, so an unusable job fails before any name is made. Each
 * maker's make maps its own engine's outcome onto Unselected, Renamed or Refused; on Refused it
 * puts the old name in `out` and an errno value in `error`. PatternMaker keeps one running number
 * across every make call, reset by startFolder only when numbering is per folder.
 */
#include "engine/walk/NameMaker.h"

#include "engine/pattern/LosslessText.h"
#include "engine/pattern/NamePattern.h"
#include "engine/text/NameCharset.h"
#include "engine/walk/NewName.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <cerrno>

namespace veldrix {

namespace {

class LiteralMaker : public NameMaker {
public:
    // The extension is worked out once for all names: a file type "*.txt" gives ".txt".
    LiteralMaker(const RenameJob& job, const CodePage& codePage)
        : m_job(job), m_codePage(codePage), m_jobExt(jobExtension(codePage, job.fileType))
    {
    }

    Outcome make(std::string_view name, bool isFolder, std::string& out, int&) override
    {
        // The type is for files only.
        std::optional<std::string> newName = newNameFor(m_codePage, m_job, isFolder ? "" : m_jobExt, name);
        // Nothing comes back when the name is not of the type or the find text does not occur in
        // it.
        if (!newName)
            return Outcome::Unselected;
        out = std::move(*newName);
        return Outcome::Renamed;
    }

private:
    const RenameJob m_job;
    CodePage m_codePage;
    std::string m_jobExt;
};

class PatternMaker : public NameMaker {
public:
    PatternMaker(NamePattern pattern, bool numberPerFolder)
        : m_pattern(std::move(pattern)), m_numberPerFolder(numberPerFolder)
    {
    }

    void startFolder() override
    {
        if (m_numberPerFolder)
            m_number = 0;
    }

    Outcome make(std::string_view name, bool, std::string& out, int& error) override
    {
        switch (m_pattern.apply(name, m_number, out)) {
        case NamePattern::Outcome::Unmatched: return Outcome::Unselected;
        // Only a match takes a number, so the third matching name gets 2 however many names failed
        // to match in between.
        case NamePattern::Outcome::Renamed: ++m_number; return Outcome::Renamed;
        // Both of these fall through to the refusal below.
        case NamePattern::Outcome::TooSlow: error = ETIMEDOUT; break;
        case NamePattern::Outcome::Unwritable: error = EILSEQ; break;
        }
        // A refused entry keeps its old name as its new one, so the line shows the name unchanged.
        out.assign(name);
        return Outcome::Refused;
    }

private:
    NamePattern m_pattern;
    bool m_numberPerFolder;
    std::int64_t m_number = 0;  // names matched so far, in this numbering
};

class ConvertMaker : public NameMaker {
public:
    explicit ConvertMaker(NameCharset charset) : m_charset(std::move(charset)) {}

    Outcome make(std::string_view name, bool, std::string& out, int& error) override
    {
        switch (m_charset.convert(name, out)) {
        // A name that is text already and one that is not in the job's charset are both left
        // alone.
        case NameCharset::Outcome::AlreadyText:
        case NameCharset::Outcome::NotInCharset: return Outcome::Unselected;
        case NameCharset::Outcome::Converted: return Outcome::Renamed;
        case NameCharset::Outcome::Unwritable: break;
        }
        error = EILSEQ;
        out.assign(name);
        return Outcome::Refused;
    }

private:
    NameCharset m_charset;
};

class NormalizeMaker : public NameMaker {
public:
    NormalizeMaker(const CodePage& codePage, const icu::Normalizer2& form) : m_text(codePage), m_form(form) {}

    Outcome make(std::string_view name, bool, std::string& out, int& error) override
    {
        // Pure ASCII names are skipped: NFC and NFD never change ASCII text.
        if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return Outcome::Unselected;
        // Bytes that are no character come through as lone surrogates, which no form changes.
        m_text.decode(name, m_input);
        UErrorCode status = U_ZERO_ERROR;
        // A name whose check fails is left alone rather than refused.
        if (m_form.isNormalized(m_input, status) || U_FAILURE(status))
            return Outcome::Unselected;
        m_form.normalize(m_input, m_output, status);
        // Encoding back can fail as well; that refuses the name with EILSEQ.
        if (U_SUCCESS(status) && m_text.encode(m_output, out))
            return Outcome::Renamed;
        error = EILSEQ;
        out.assign(name);
        return Outcome::Refused;
    }

private:
    LosslessText m_text;
    // The normalizer instance is owned by ICU, so the maker keeps only a reference.
    const icu::Normalizer2& m_form;
    icu::UnicodeString m_input, m_output;
};

}  // namespace

Result<std::unique_ptr<NameMaker>> NameMaker::forJob(const RenameJob& job, const CodePage& codePage)
{
    using Made = Result<std::unique_ptr<NameMaker>>;
    switch (job.mode) {
    case RenameMode::Literal:
        return Made(std::make_unique<LiteralMaker>(job, codePage));
    case RenameMode::Pattern: {
        Result<NamePattern> pattern = NamePattern::compile(codePage, job.find, job.replace, job.matchCase);
        if (!pattern)
            return Made::failure(pattern.error());
        return Made(std::make_unique<PatternMaker>(std::move(*pattern), job.numberPerFolder));
    }
    case RenameMode::ConvertFrom: {
        Result<NameCharset> charset = NameCharset::open(job.convertFrom, codePage);
        if (!charset)
            return Made::failure(charset.error());
        return Made(std::make_unique<ConvertMaker>(std::move(*charset)));
    }
    case RenameMode::Normalize: {
        UErrorCode status = U_ZERO_ERROR;
        // NFD only when asked for; any other form uses NFC.
        const icu::Normalizer2* form = job.normalForm == NormalForm::Nfd ? icu::Normalizer2::getNFDInstance(status)
                                                                         : icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status))
            return Made::failure(std::string("ICU's normalization data cannot be read: ") + u_errorName(status));
        return Made(std::make_unique<NormalizeMaker>(codePage, *form));
    }
    }
    // Reached only for a mode value that none of the cases covers.
    return Made::failure("unknown rename mode");
}

}  // namespace veldrix
