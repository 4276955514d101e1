// Fuzz target: the run record's reader. The input is a u16 (little-endian), a run's
// record of as many bytes as its low 15 bits say and the record of an undo of it, whose
// entries are read through the run's; the history reads both. Unless the u16's top bit
// is set, every frame's hash is made right first, so that mutations reach the fields. Whatever the bytes, reading ends, and an entry
// not marked bad names only a folder below the run's root and a name within it: what
// undo would touch. Anything else aborts.
#include "engine/record/RecordStore.h"
#include "engine/record/RunLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace veldrix;

std::string g_state;

void removeState()
{
    for (const char* file : {"/runs/1.run", "/runs/1.undo1", "/runs"})
        ::remove((g_state + file).c_str());
    ::rmdir(g_state.c_str());
}

// A state folder of this process's, made once and removed at its end.
const std::string& stateFolder()
{
    if (g_state.empty()) {
        char path[] = "/tmp/veldrix-record-fuzz-XXXXXX";
        if (!::mkdtemp(path) || ::mkdir((std::string(path) + "/runs").c_str(), 0700) != 0)
            std::abort();
        g_state = path;
        std::atexit(removeState);
    }
    return g_state;
}

void write(const std::string& path, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
        std::abort();
}

// Each whole frame's hash made right (FNV-1a of its body, as RecordFormat.cpp has it).
void seal(std::string& bytes)
{
    const auto u32At = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return v;
    };
    for (std::size_t at = 0; bytes.size() - at >= 8;) {
        const std::uint32_t length = u32At(at);
        if (length == 0 || bytes.size() - at - 8 < length)
            break;
        std::uint32_t h = 2166136261u;
        for (std::size_t i = at + 8; i < at + 8 + length; ++i)
            h = (h ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
        for (std::size_t i = 0; i < 4; ++i)
            bytes[at + 4 + i] = static_cast<char>(h >> (8 * i));
        at += 8 + length;
    }
}

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "record fuzz: %s\n", what);
        std::abort();
    }
}

void checkEntries(const RunLog& log)
{
    for (const RunLog::Entry& e : log.entries) {
        if (e.bad)
            continue;
        check(e.folder < log.folders.size(), "an entry's folder is not in the record");
        check(isRecordedFolder(log.folders[e.folder].path), "an entry's folder leaves the run's root");
        check(isRecordedName(e.from) && isRecordedName(e.to), "an entry's name is no name");
        for (const std::string& t : e.temporaries)
            check(isRecordedName(t), "a temporary name is no name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& state = stateFolder();
    const std::string run = state + "/runs/1.run", undo = state + "/runs/1.undo1";
    if (size < 2)
        return 0;
    const std::size_t runSize = std::min<std::size_t>(data[0] | (data[1] & 0x7F) << 8, size - 2);
    std::string runBytes(reinterpret_cast<const char*>(data) + 2, runSize);
    std::string undoBytes(reinterpret_cast<const char*>(data) + 2 + runSize, size - 2 - runSize);
    if (!(data[1] & 0x80)) {
        seal(runBytes);
        seal(undoBytes);
    }
    write(run, runBytes);
    write(undo, undoBytes);
    for (const std::string& path : {run, undo}) {
        const std::optional<RunLog> whole = readRunLog(path);
        const std::optional<RunLog> headerOnly = readRunLog(path, false);
        check(whole.has_value() == headerOnly.has_value(), "the header reads one way and not the other");
        if (whole) {
            checkEntries(*whole);
            check(whole->version == headerOnly->version && whole->job.root == headerOnly->job.root,
                  "the header reads two ways");
        }
    }
    RecordStore(state).history();
    return 0;
}
