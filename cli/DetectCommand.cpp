/*
 * Walks one folder, or its whole tree with subDirs, and prints a line for each folder whose names
 * include some that are no text in the code page. Each line gives the count, the likeliest
 * character set and a few sample names decoded in it. Folders wait on a stack as paths and are
 * opened, listed and closed one at a time. A folder that cannot be opened or listed gets a message
 * on stderr and turns the exit status to 1. Nothing on disk is changed.
 */
#include "cli/DetectCommand.h"

#include "cli/Options.h"
#include "engine/fs/FolderLister.h"
#include "engine/text/CharsetGuess.h"
#include "engine/text/DisplayText.h"
#include "engine/text/NameCharset.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace veldrix {

namespace {

// Names shown for each folder, as they would read.
constexpr std::size_t samplesShown = 3;

// One line for a folder with names that are no text here; nothing for one without.
void report(const std::string& path, const FolderListing& listing, TextCheck& check, const CodePage& codePage)
{
    // Views into the listing's own name bytes, valid for as long as the listing lives, which
    // covers this call.
    std::vector<std::string_view> foreign;
    for (const FolderListing::Entry& entry : listing.entries())
        if (!check.isText(listing.name(entry)))
            foreign.push_back(listing.name(entry));
    if (foreign.empty())
        return;
    // An empty charset means no candidate decoded every foreign name; decoded then goes unused.
    const CharsetGuess guess = guessCharset(foreign);
    std::string line = displayText(codePage, path) + ": " + std::to_string(foreign.size())
                     + (foreign.size() == 1 ? " name" : " names") + " not in " + codePage.converterName();
    if (guess.charset.empty()) {
        line += ", in no character set that decodes them all";
    } else {
        line += ", likely " + guess.charset + ":";
        // At most samplesShown samples: five foreign names still show three.
        for (std::size_t i = 0; i < guess.decoded.size() && i < samplesShown; ++i)
            line += (i == 0 ? " " : ", ") + displayText(codePage, codePage.fromUtf16(guess.decoded[i]));
    }
    std::printf("%s\n", line.c_str());
}

}  // namespace

int detectCommand(const std::string& root, bool subDirs, const CodePage& codePage)
{
    struct stat st;
    // stat follows symbolic links, so a link to a folder is accepted as the root.
    if (stat(root.c_str(), &st) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", program, displayText(codePage, root).c_str(), std::strerror(errno));
        return 2;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "%s: %s: not a folder\n", program, displayText(codePage, root).c_str());
        return 2;
    }
    PosixFileSystem fs;
    TextCheck check(codePage);
    bool skipped = false;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // a folder reachable twice is looked at once
    // Depth first in byte order, each folder before what is in it; a folder is opened only
    // when its turn comes, so a wide tree holds few descriptors.
    std::vector<std::string> stack{root.ends_with('/') ? root : root + "/"};
    while (!stack.empty()) {
        const std::string path = std::move(stack.back());
        stack.pop_back();
        const int fd = fs.openRoot(path);
        FolderLister::Listed listed;
        listed.fd = fd;
        // listed.fd is preset to the open result so that an open failure is caught by the same
        // check as a listing failure.
        if (fd >= 0)
            listed = listFolder(fs, fd);
        if (listed.fd < 0 || listed.error < 0) {
            // Both are negative errno values; the open's error is taken first, negated for
            // strerror.
            const int error = -(listed.fd < 0 ? listed.fd : listed.error);
            std::fprintf(stderr, "%s: %s: %s\n", program, displayText(codePage, path).c_str(), std::strerror(error));
            skipped = true;
            continue;
        }
        // The descriptor is closed at once; the rest of the loop uses only the listing.
        fs.closeFolder(listed.fd);
        // An inode of 0 counts as unknown and is never deduplicated; otherwise a (device, inode)
        // pair already in seen means this folder was reported through another path and is skipped
        // with its sub-folders.
        if (listed.listing.inode != 0 && !seen.insert({listed.listing.device, listed.listing.inode}).second)
            continue;
        report(path, listed.listing, check, codePage);
        if (!subDirs)
            continue;
        const auto& entries = listed.listing.entries();
        // Pushed from last to first, so the stack pops the sub-folders in listing order.
        for (std::size_t i = entries.size(); i-- > 0;)
            if (entries[i].kind == EntryKind::Folder)
                stack.push_back(path + std::string(listed.listing.name(entries[i])) + "/");
    }
    // printf errors are checked once at the end: a failed flush or an earlier stream error gives
    // 2, which outranks the 1 for a skipped folder.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: cannot write the list: %s\n", program, std::strerror(errno));
        return 2;
    }
    return skipped ? 1 : 0;
}

}  // namespace veldrix
