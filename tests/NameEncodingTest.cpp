// Names in other character sets and in other Unicode forms: converted into the code page,
// put in one normalization form, and matched whether composed or decomposed.
#include "engine/fs/DryRunFileSystem.h"
#include "engine/pattern/NamePattern.h"
#include "engine/record/RecordStore.h"
#include "engine/record/Undo.h"
#include "engine/walk/NewName.h"
#include "engine/walk/RenameWalk.h"
#include "testing/KillSweep.h"
#include "testing/WalkFixture.h"
#include "testing/RecordedRun.h"

#include <gtest/gtest.h>

namespace veldrix::test {
namespace {

const CodePage utf8(Encoding::Utf8);
const CodePage gbk(Encoding::Gbk);

RenameJob convertJob(std::string charset, std::string fileType = "*.*")
{
    RenameJob job;
    job.mode = RenameMode::ConvertFrom;
    job.convertFrom = std::move(charset);
    job.fileType = std::move(fileType);
    job.subDirs = true;
    return job;
}

RenameJob normalizeJob(NormalForm form)
{
    RenameJob job;
    job.mode = RenameMode::Normalize;
    job.normalForm = form;
    job.subDirs = true;
    return job;
}

std::vector<std::string> walk(const TempTree& tree, RenameJob job, const CodePage& cp = utf8, bool dryRun = false)
{
    job.root = tree.root();
    PosixFileSystem real;
    DryRunFileSystem dry(real, cp);
    LineCollector sink;
    RenameWalk walk(job, cp, dryRun ? static_cast<FileSystem&>(dry) : real, sink);
    walk.setPathForm(PathForm::Full);
    walk.run();
    return placeholders(tree, sink.lines);
}

std::string line(const std::string& from, const std::string& newName)
{
    return ok + "{root}/" + from + to + "{root}/" + newName;
}

// Real words in each character set, beside a name that is UTF-8 already and one in ASCII.
TEST(ConvertFrom, NamesInEachCharacterSetBecomeUtf8AndTextStays)
{
    struct Row {
        const char* charset;
        std::string name, converted;
    };
    const Row rows[] = {
        {"GBK", "\xD6\xD0\xCE\xC4\xB1\xA8\xB8\xE6.txt", "中文报告.txt"},
        {"BIG5", "\xA4\xA4\xA4\xE5\xB3\xF8\xA7\x69.txt", "中文報告.txt"},
        {"SHIFT_JIS", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B", "日本語のファイル"},
        {"EUC-KR", "\xC7\xD1\xB1\xB9\xBE\xEE \xC6\xC4\xC0\xCF", "한국어 파일"},
        {"CP437", "Gr\x94\xE1" "e.doc", "Größe.doc"},
        {"windows-1252", "caf\xE9", "café"},
    };
    for (const Row& row : rows) {
        TempTree tree({row.name, "已经.txt", "plain.txt"});
        EXPECT_EQ(walk(tree, convertJob(row.charset)), std::vector<std::string>{line(row.name, row.converted)})
            << row.charset;
        const std::vector<std::string> expected = {"plain.txt", row.converted, "已经.txt"};
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(tree.listing(), sorted) << row.charset;
        EXPECT_EQ(tree.content(row.converted), row.name) << row.charset;
        // Everything is text now: a second run finds nothing to do.
        EXPECT_TRUE(walk(tree, convertJob(row.charset)).empty()) << row.charset;
        EXPECT_EQ(tree.listing(), sorted) << row.charset;
    }
}

// Folders are mended too, each after what is in it, the walk's root never; the type is
// for files only, and a dry run says the same and changes nothing.
TEST(ConvertFrom, FoldersAreRenamedDeepestFirstAndTheTypeIsForFilesOnly)
{
    const std::string a = "\xD6\xD0", b = "\xCE\xC4", c = "\xB1\xA8";  // 中 文 报 in GBK
    TempTree outer({a + "/", a + "/" + b + "/", a + "/" + b + "/" + c + ".txt", a + "/" + c + ".doc"});
    RenameJob job = convertJob("GBK", "*.txt");
    job.root = outer.path(a);
    const std::vector<std::string> expected = {
        ok + outer.path(a + "/" + b + "/" + c + ".txt") + to + outer.path(a + "/" + b + "/报.txt"),
        ok + outer.path(a + "/" + b) + to + outer.path(a + "/文"),
    };
    for (const bool dryRun : {true, false}) {
        PosixFileSystem real;
        DryRunFileSystem dry(real, utf8);
        LineCollector sink;
        RenameWalk walk(job, utf8, dryRun ? static_cast<FileSystem&>(dry) : real, sink);
        walk.setPathForm(PathForm::Full);
        walk.run();
        EXPECT_EQ(sink.lines, expected) << (dryRun ? "dry run" : "run");
        if (dryRun) {
            EXPECT_EQ(outer.listing().size(), 4u);
        }
    }
    EXPECT_EQ(outer.listing(), (std::vector<std::string>{a + "/", a + "/" + c + ".doc", a + "/文/", a + "/文/报.txt"}));
}

// A character the code page cannot hold, a name that is taken and two names that become
// one: each an error line, and nothing in that folder is renamed.
TEST(ConvertFrom, WhatCannotBeRenamedIsAnErrorAndItsFolderStays)
{
    {
        // Under GBK, UTF-8 names come over; Hangul has no GBK spelling. (These UTF-8 names
        // are no GBK; many others are, and those stay as text already.)
        TempTree tree({"한", "中.txt", "ok/", "ok/中"});
        const std::vector<std::string> lines = walk(tree, convertJob("UTF-8"), gbk);
        ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_EQ(lines[0], std::string("\xB3\xC9\xB9\xA6:{root}/ok/\xE4\xB8\xAD\xA1\xFA{root}/ok/\xD6\xD0"));
        EXPECT_EQ(lines[1].rfind("\xB4\xED\xCE\xF3:", 0), 0u) << lines[1];
        EXPECT_NE(lines[1].find("한"), std::string::npos) << lines[1];
        EXPECT_EQ(tree.listing(), (std::vector<std::string>{"ok/", "ok/\xD6\xD0", "中.txt", "한"}));
    }
    {
        // 中文 is there in UTF-8 already.
        TempTree tree({"\xD6\xD0\xCE\xC4", "中文", "\xB1\xA8"});
        const std::vector<std::string> lines = walk(tree, convertJob("GBK"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(err, 0), 0u) << lines[0];
        EXPECT_EQ(tree.listing(), (std::vector<std::string>{"\xB1\xA8", "\xD6\xD0\xCE\xC4", "中文"}));
    }
    {
        // Shift_JIS spells ≒ twice (81 E0 and 87 90).
        TempTree tree({"\x81\xE0", "\x87\x90"});
        const std::vector<std::string> lines = walk(tree, convertJob("SHIFT_JIS"));
        EXPECT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
        EXPECT_EQ(tree.listing(), (std::vector<std::string>{"\x81\xE0", "\x87\x90"}));
    }
}

TEST(ConvertFrom, AnUnknownCharacterSetIsRefusedBeforeTheWalk)
{
    RenameJob job = convertJob("no-such-charset");
    EXPECT_NE(RenameWalk::checkJob(job, utf8).find("no-such-charset"), std::string::npos);
    TempTree tree({"\xD6\xD0"});
    EXPECT_TRUE(walk(tree, job).empty());
    EXPECT_EQ(tree.listing(), std::vector<std::string>{"\xD6\xD0"});
    EXPECT_EQ(RenameWalk::checkJob(convertJob("GBK"), utf8), "");
}


// GBK folders in folders, and files beside them.
const std::vector<std::string> gbkTree = {"\xD6\xD0/", "\xD6\xD0/\xCE\xC4/", "\xD6\xD0/\xCE\xC4/\xB1\xA8",
                                          "\xD6\xD0/\xB8\xE6", "\xB8\xE6", "keep"};

TEST(ConvertFrom, ARunKilledBeforeAnyCallIsUndoneToTheExactBytes)
{
    EXPECT_GE(killedRunsAreUndone(gbkTree, convertJob("GBK")), 8u);
}

const std::string composed = "caf\xC3\xA9";     // café with é as one character
const std::string decomposed = "cafe\xCC\x81";  // e and a combining acute

TEST(Normalize, NamesAndFoldersGoIntoEitherFormAndBackByUndo)
{
    TempTree tree({"d" + decomposed + "/", "d" + decomposed + "/" + decomposed + ".txt", composed + ".doc", "plain"});
    TempTree state;
    RecordStore store(state.root());
    PosixFileSystem fs;
    const std::vector<std::string> before = tree.listing();
    recordedRun(store, tree, normalizeJob(NormalForm::Nfc), fs);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{composed + ".doc", "d" + composed + "/",
                                                        "d" + composed + "/" + composed + ".txt", "plain"}));
    EXPECT_TRUE(walk(tree, normalizeJob(NormalForm::Nfc)).empty());

    EXPECT_EQ(walk(tree, normalizeJob(NormalForm::Nfd)).size(), 3u);
    EXPECT_EQ(tree.listing(), (std::vector<std::string>{decomposed + ".doc", "d" + decomposed + "/",
                                                        "d" + decomposed + "/" + decomposed + ".txt", "plain"}));

    // Back to NFC, then the recorded NFC run undone: the first bytes again.
    walk(tree, normalizeJob(NormalForm::Nfc));
    LineCollector back;
    EXPECT_EQ(undoRun(store, 0, utf8, fs, back).status, UndoResult::Status::Done);
    EXPECT_EQ(tree.listing(), before);
}

TEST(Normalize, TwoNamesOfOneTextRenameNothingInTheirFolder)
{
    // é beside é spelt apart, and two orders of the same two accents on e.
    TempTree tree({composed, decomposed, "e\xCC\x81\xCC\xA3", "e\xCC\xA3\xCC\x81"});
    const std::vector<std::string> before = tree.listing();
    const std::vector<std::string> lines = walk(tree, normalizeJob(NormalForm::Nfc));
    EXPECT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
    for (const std::string& l : lines)
        EXPECT_EQ(l.rfind(err, 0), 0u) << l;
    EXPECT_EQ(tree.listing(), before);
}

// A find text typed in one form finds the name stored in the other, in both modes; the
// replacement goes in as typed and the rest of the name keeps its bytes.
TEST(CanonicalMatch, ComposedAndDecomposedFindEachOtherInBothModes)
{
    const std::string eAcute = "\xC3\xA9", eAcuteApart = "e\xCC\x81";
    struct Row {
        std::string find, name, expected;  // expected: empty when the name is not matched
    };
    const Row rows[] = {
        {eAcute, "Cafe\xCC\x81-cafe\xCC\x81.txt", "caf#-caf#.txt"},
        {eAcuteApart, "caf\xC3\xA9.txt", "caf#.txt"},
        {"sum", "re\xCC\x81sume\xCC\x81", "re\xCC\x81#e\xCC\x81"},
        {"caf", "cafe\xCC\x81", "#e\xCC\x81"},
        {"e", "cafe\xCC\x81", ""},        // an e with an accent is no e
        {eAcute, "cafe\xCC\x81\xCC\xA3", ""},  // nor is é with another accent below
        {"k", "k\xCD\x81", ""},                  // nor a k with U+0341, which is an acute
        {"x", "plain", ""},
        {"pl", "plain", "#ain"},
    };
    for (const Row& row : rows) {
        RenameJob job;
        job.find = row.find;
        job.replace = "#";
        const RenameJob literal = matchableJob(job, utf8);
        const std::optional<std::string> got = newNameFor(utf8, literal, ".*", row.name);
        EXPECT_EQ(got.value_or(""), row.expected) << "literal " << row.find << " in " << row.name;

        Result<NamePattern> pattern = NamePattern::compile(utf8, row.find, "#", true);
        ASSERT_TRUE(pattern) << pattern.error();
        std::string out;
        const NamePattern::Outcome outcome = pattern->apply(row.name, 0, out);
        // The pattern mode matches case and keeps the name's own case.
        std::string expected = row.expected;
        if (!expected.empty() && row.name[0] == 'C')
            expected[0] = 'C';
        EXPECT_EQ(outcome == NamePattern::Outcome::Renamed ? out : "", expected)
            << "pattern " << row.find << " in " << row.name;
    }
}

}  // namespace
}  // namespace veldrix::test
