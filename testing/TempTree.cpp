#include "TempTree.h"
#include "WalkFixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veldrix::test {

namespace {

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
            const ssize_t n = readlink(full.c_str(), target, sizeof target);
            names.push_back(rel + " -> " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0));
        } else if (S_ISDIR(st.st_mode)) {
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
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_root = pattern;
    for (const std::string& p : paths)
        add(p);
}

TempTree::~TempTree()
{
    // Make every folder writable again first: a test may have locked one.
    std::system(("chmod -R u+rwx '" + m_root + "' 2>/dev/null; rm -rf '" + m_root + "'").c_str());
}

void TempTree::add(const std::string& entry) const
{
    if (const auto arrow = entry.find(" -> "); arrow != std::string::npos) {
        if (symlink(entry.substr(arrow + 4).c_str(), path(entry.substr(0, arrow)).c_str()) != 0)
            throw std::runtime_error("cannot create link " + entry);
    } else if (entry.ends_with("/")) {
        if (mkdir(path(entry).c_str(), 0755) != 0)
            throw std::runtime_error("cannot create folder " + entry);
    } else {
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
    std::sort(result.begin(), result.end());
    return result;
}

std::string expand(const TempTree& tree, std::string text)
{
    const std::string top = tree.root().substr(tree.root().rfind('/') + 1);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{root}", tree.root()}, {"{top}", top}})
        for (std::size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, key.size(), value);
    return text;
}

std::vector<std::string> expand(const TempTree& tree, std::vector<std::string> texts)
{
    for (std::string& t : texts)
        t = expand(tree, t);
    return texts;
}

}  // namespace veldrix::test
