/*
 * Builds a temporary tree from path notation, lists it back in the same notation, removes it, and
 * turns its root into placeholders and back. The recursive walk collects every entry in that
 * notation plus the relative paths of plain files; listing uses the entries and contents uses the
 * files, and both sort their results. expand and placeholders both rely on substitute, each
 * applying its pairs in a fixed order.
 */
#include "testing/TempTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace veldrix::test {

namespace {

// Recurses with paths relative to base. lstat means symbolic links are recorded with their target
// and never followed; an entry whose lstat fails is skipped, and a folder that cannot be opened
// adds nothing below its own name.
void walk(const std::string& base, const std::string& relative, std::vector<std::string>& names,
          std::vector<std::string>& files)
{
    DIR* dir = opendir((base + "/" + relative).c_str());
    if (!dir)
        return;
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        const std::string full = base + "/" + rel;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink writes no terminator, so only n bytes are used; a failed read gives an
            // empty target.
            const ssize_t n = readlink(full.c_str(), target, sizeof target);
            names.push_back(rel + " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0));
        } else if (S_ISDIR(st.st_mode)) {
            // The trailing "/" matches add's notation, so a listing can be compared with the list
            // the tree was built from.
            names.push_back(rel + "/");
            walk(base, rel, names, files);
        } else {
            names.push_back(rel);
            files.push_back(rel);
        }
    }
    closedir(dir);
}

}  // namespace

TempTree::TempTree(const std::vector<std::string>& paths, const std::string& under)
{
    // Under /tmp unless told, so that every root has the same length and the shortening
    // of long paths in result lines is the same on every machine.
    std::string pattern = under + "/veldrix-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_root = pattern;
    // Entries are made in list order, so a folder has to come before anything inside it.
    for (const std::string& p : paths)
        add(p);
}

// The root goes in single quotes; errors from chmod are thrown away so rm still runs.
TempTree::~TempTree()
{
    // Make every folder writable again first: a test may have locked one.
    std::system(("chmod -R u+rwx '" + m_root + "' 2>/dev/null; rm -rf '" + m_root + "'").c_str());
}

void TempTree::add(const std::string& entry) const
{
    // "l -> a.txt" makes link l with the literal target "a.txt", resolved relative to the link's
    // folder.
    if (const auto arrow = entry.find(" -> "); arrow != std::string::npos) {
        if (symlink(entry.substr(arrow + 4).c_str(), path(entry.substr(0, arrow)).c_str()) != 0)
            throw std::runtime_error("cannot create link " + entry);
    } else if (entry.ends_with("/")) {
        // Fails when the folder exists or its parent does not, and then throws.
        if (mkdir(path(entry).c_str(), 0755) != 0)
            throw std::runtime_error("cannot create folder " + entry);
    } else {
        // The content is the entry itself, e.g. file "d/x.txt" contains "d/x.txt".
        std::ofstream(path(entry), std::ios::binary) << entry;
    }
}

std::vector<std::string> TempTree::listing() const
{
    std::vector<std::string> names, files;
    walk(m_root, "", names, files);
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file reads as an empty string.
std::string TempTree::content(const std::string& relative) const
{
    std::ifstream in(path(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TempTree::contents() const
{
    std::vector<std::string> names, files, result;
    walk(m_root, "", names, files);
    for (const std::string& f : files)
        result.push_back(content(f));
    // Sorting makes the result independent of the walk's order, so before and after differ only
    // when content was lost or duplicated.
    std::sort(result.begin(), result.end());
    return result;
}

namespace {

using Substitutions = std::initializer_list<std::pair<std::string, std::string>>;

// Each pair in turn: every "from" becomes "to".
std::string substitute(std::string text, Substitutions pairs)
{
    // Each pair runs over the whole text before the next one, and the search resumes after the
    // inserted text, so a replacement is never rescanned.
    for (const auto& [from, to] : pairs)
        for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
            text.replace(at, from.size(), to);
    return text;
}

// The part after the last '/': "/tmp/x" gives "x".
std::string top(const TempTree& tree) { return tree.root().substr(tree.root().rfind('/') + 1); }

}  // namespace

std::string expand(const TempTree& tree, std::string text)
{
    // With root "/tmp/x", "{root}/a and {top}" becomes "/tmp/x/a and x".
    return substitute(std::move(text), {{"{root}", tree.root()}, {"{top}", top(tree)}});
}

std::vector<std::string> expand(const TempTree& tree, std::vector<std::string> texts)
{
    for (std::string& t : texts)
        t = expand(tree, std::move(t));
    return texts;
}

// The root first: its last component is part of it.
std::string placeholders(const TempTree& tree, std::string text)
{
    // "/tmp/x/a" becomes "{root}/a"; with top replaced first it would become "/tmp/{top}/a" and
    // the root would never match.
    return substitute(std::move(text), {{tree.root(), "{root}"}, {top(tree), "{top}"}});
}

std::vector<std::string> placeholders(const TempTree& tree, std::vector<std::string> texts)
{
    for (std::string& t : texts)
        t = placeholders(tree, std::move(t));
    return texts;
}

}  // namespace veldrix::test
