#pragma once

#include "testing/ChildProcess.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace veldrix::test {

// Locales of other multibyte character sets, made here with localedef into a folder of
// our own (LOCPATH) when the system has none: that folder, or nothing when glibc cannot
// load what was made.
inline std::optional<std::string> madeLocale(const std::string& input, const std::string& charmap,
                                             const std::string& name)
{
    const std::string dir = "/tmp/veldrix-test-locales";
    ::mkdir(dir.c_str(), 0755);
    if (::access((dir + "/" + name + "/LC_CTYPE").c_str(), F_OK) != 0)
        runProcess({"localedef", "-i", input, "-f", charmap, dir + "/" + name});  // warnings give status 1
    // Made is not enough: glibc must also be able to load it.
    const ProcessResult loaded = runProcess({"locale", "charmap"}, {"LOCPATH=" + dir, "LC_ALL=" + name});
    if (loaded.out != charmap + "\n")
        return std::nullopt;
    return dir;
}

}  // namespace veldrix::test
