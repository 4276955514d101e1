#pragma once

#include <string>
#include <vector>

namespace veldrix::test {

// A small tree in a fresh temporary folder, built from a list of paths: a path that
// ends in "/" is a folder, "name -> target" a symbolic link, anything else a file
// whose content is its own path, so that a test can tell which file ended up where.
// Removed again, whatever the test did to it.
class TempTree {
public:
    explicit TempTree(const std::vector<std::string>& paths = {}, const std::string& under = "/tmp");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return m_root; }
    std::string path(const std::string& relative) const { return m_root + "/" + relative; }
    void add(const std::string& entry) const;

    // Every entry below the root, sorted, in the constructor's notation.
    std::vector<std::string> listing() const;
    // The content of a file, i.e. the path it was created under.
    std::string content(const std::string& relative) const;
    // The contents of all files, sorted: equal before and after a walk when no file was lost.
    std::vector<std::string> contents() const;

private:
    std::string m_root;
};

// Replaces "{root}" with the tree's root and "{top}" with its last component, so that
// expected lines can be written down before the temporary folder exists.
std::string expand(const TempTree& tree, std::string text);
std::vector<std::string> expand(const TempTree& tree, std::vector<std::string> texts);

// The other way: the tree's root and its last component written as "{root}" and "{top}",
// so that what runs in different trees printed compares.
std::string placeholders(const TempTree& tree, std::string text);
std::vector<std::string> placeholders(const TempTree& tree, std::vector<std::string> texts);

}  // namespace veldrix::test
