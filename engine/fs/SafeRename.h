#pragma once

#include "engine/fs/FileSystem.h"
#include "engine/text/CodePage.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace veldrix {

// Told the temporary name before a file is moved there; false stops the rename.
using BeforeParking = std::function<bool(std::string_view temporary)>;

// What one device has shown it refuses, so that no file pays for a refused call twice.
// Shared by every folder of the device, and by several walking threads.
struct DeviceRenameWays {
    std::atomic<bool> noReplaceRefused = false;  // renameat2 with RENAME_NOREPLACE
    std::atomic<bool> linksRefused = false;      // hard links
};

// The ways of each device a walk meets.
class RenameWays {
public:
    DeviceRenameWays& forDevice(std::uint64_t device);

private:
    std::mutex m_mutex;
    std::map<std::uint64_t, DeviceRenameWays> m_devices;  // map nodes never move
};

struct RenameOutcome {
    int error = 0;  // 0, or a negative errno with the file under its old name (or stuckAs)
    // This rename found that the device refuses both atomic ways: from now on each target
    // there is looked up first and the file renamed only when it is absent.
    bool startedCheckedRenames = false;
    // Not empty: the move back from the temporary name failed and the file is there.
    std::string stuckAs;
};

// The names a file is parked under, on its way to a name that is not yet free: by a
// case-only change, or in a cycle of renames. The walk never renames such a name.
std::string temporaryName(int number);
bool isTemporaryName(std::string_view name);

// Renames files within one open folder and never replaces an existing entry.
class SafeRename {
public:
    // spellingKept: the folder has kept a case-only change's new spelling; kept by the
    // caller for as long as the folder is open.
    SafeRename(FileSystem& fs, const CodePage& codePage, DeviceRenameWays& ways, int dirFd, bool& spellingKept)
        : m_fs(fs), m_codePage(codePage), m_ways(ways), m_dirFd(dirFd), m_spellingKept(spellingKept) {}

    RenameOutcome rename(const char* from, const char* to, const BeforeParking& beforeParking = {});

private:
    int move(const char* from, const char* to, RenameOutcome& outcome, bool aliasMayBeStale = false);
    int checkedMove(const char* from, const char* to, bool aliasMayBeStale);
    bool onCheckedWay() const;
    bool listed(const char* name, bool ignoringCase);
    bool linkRefusedByFileSystem(const char* from, int error);
    bool sameFile(const char* a, const char* b);
    int confirmSpelling(const char* name);

    FileSystem& m_fs;
    const CodePage& m_codePage;
    DeviceRenameWays& m_ways;
    const int m_dirFd;
    bool& m_spellingKept;
};

}  // namespace veldrix
