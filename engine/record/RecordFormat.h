#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The run record's frames. A record is one file of frames appended in order:
//
//   frame  = u32 body length, u32 hash of the body, body. The header's hash is FNV-1a's,
//            so that a program that knows only older versions reads it and refuses the
//            record; since 4 every other frame's is the low half of XXH3's 64 bits, told
//            by the length's top bit (fastHash), a tenth of the work for a record's
//            megabytes. Frames without the bit have FNV-1a's.
//   body   = u8 frame type, then its fields
//   u8/u32/u64 little-endian; str = u32 length + bytes; var = LEB128 (7 bits a byte, low
//   first, at most 10 bytes); zig = a signed number as a var (0, -1, 1, -2 ... as 0, 1, 2,
//   3 ...); text = var length + bytes. Names stay bytes.
//
//   'H' header, first: u8 version (4; 3 hashed every frame with FNV-1a, 2 had no compact
//       frames, 1 no batch time either),
//       u8 kind (1 run, 2 undo), u64 id of the run an undo undoes, i64 start (Unix seconds),
//       u8 code page (0 UTF-8, 1 GBK), str root (absolute), str file type, str find,
//       str replace, u8 sub-folders, u8 match case; since 3: u8 mode (RenameMode),
//       u8 flags (1 folders renamed too, 2 numbers per folder), and where the header goes
//       on, str the character set a conversion is from, u8 the form names are normalized
//       to (0 NFC, 1 NFD)
//   'B' batch, written and synced before any of its renames: var batch number,
//       u64 when it was planned (nanoseconds since 1970; a file born later is not one the
//       batch renames), then
//       a run's: var folders, each u64 device + text path below the root ("" or "a/b/");
//         var renames, each u8 DT_ type (4 bits) + 64 when the action drops a second
//         name + 128 when a var folder follows (always in the first; else the folder is
//         the previous rename's), zig inode minus the batch's previous rename's (0 before
//         the first), text from, then to as var bytes it shares at the start with from,
//         var bytes it shares at the end (not overlapping those), text the changed middle;
//       an undo's: var groups, each var number of the run's batch, var steps, each
//         var code = zig(entry - expected) * 4 + how, the entry an index in that batch's
//         renames, expected the group's previous entry - 1 (0 first); how: 0 renames the
//         run's new name back to its old, 1 drops the new name (both were there), 2 and 3
//         the same for the name in the text that follows (a temporary name). Folder,
//         inode and type are the run's entry's.
//   'T' temporary name, synced before the file is moved there: var batch, var rename,
//       text name
//   'O' outcomes, after the renames: var batch, var first rename, var count, then
//       var successes in a row and, unless that reaches count, the zig (a negative errno)
//       of the failure after them, again until count
//   'E' end, last, fixed size: u8 stopped early, u32 files renamed, u32 error lines, i64 end
//
// Version 3 is version 4 with every frame's hash FNV-1a's. Version 2 wrote every number
// of 'B', 'T' and 'O' frames as u32 or u64, names as str, an undo's batch as a run's, and
// outcomes as count x i32. All are read.
//
// A frame cut short by a kill or a power cut fails its length or hash: reading stops
// there, and everything before it stands.
namespace veldrix::record {

enum Frame : std::uint8_t { Header = 'H', Batch = 'B', Temporary = 'T', Outcomes = 'O', End = 'E' };
enum Kind : std::uint8_t { Run = 1, Undo = 2 };
constexpr std::uint8_t version = 4;
// Header flags since version 3.
enum HeaderFlag : std::uint8_t { FoldersToo = 1, NumberPerFolder = 2 };
// The byte that starts a run's rename since version 3.
constexpr std::uint8_t typeBits = 0x0F, dropsName = 0x40, folderFollows = 0x80;
// How an undo's step moves its file (the low two bits of its code).
enum UndoHow : std::uint8_t { RunsNewName = 0, DropRunsNewName = 1, NameFollows = 2, DropNameFollows = 3 };
constexpr std::size_t frameHead = 8;
// In a frame's length: its hash is XXH3's, not FNV-1a's.
constexpr std::uint32_t fastHash = 0x8000'0000u;
constexpr std::size_t endBody = 1 + 1 + 4 + 4 + 8;

constexpr std::uint64_t zigzag(std::int64_t v)
{
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
constexpr std::int64_t unzigzag(std::uint64_t v)
{
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Builds one frame at the end of a buffer.
class FrameWriter {
public:
    FrameWriter(std::string& out, Frame type);
    ~FrameWriter();  // fills in the length and the hash
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    FrameWriter& u8(std::uint8_t v);
    FrameWriter& u32(std::uint32_t v);
    FrameWriter& u64(std::uint64_t v);
    FrameWriter& str(std::string_view v);
    FrameWriter& var(std::uint64_t v);
    FrameWriter& zig(std::int64_t v) { return var(zigzag(v)); }
    FrameWriter& text(std::string_view v);

private:
    std::string& m_out;
    std::size_t m_start;
    bool m_fast;  // every frame but the header
};

// Reads the fields of one frame's body; a read past its end sets failed().
class FrameReader {
public:
    explicit FrameReader(std::string_view body) : m_body(body) {}
    std::uint8_t u8();
    std::uint32_t u32();
    std::uint64_t u64();
    std::string str();
    std::string_view view();  // a str() without the copy, valid as long as the body
    std::uint64_t var();
    std::uint32_t var32();  // a var that must fit 32 bits
    std::int64_t zig() { return unzigzag(var()); }
    std::string_view textView();  // valid as long as the body
    bool atEnd() const { return m_body.empty(); }
    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }

private:
    bool take(void* to, std::size_t n);
    std::string_view m_body;
    bool m_failed = false;
};

// The next whole frame's body from `bytes` at `at`, moving `at` past it; false at the
// end or at a frame cut short.
bool nextFrame(std::string_view bytes, std::size_t& at, std::string_view& body);
// The body length a frame's head (frameHead bytes) gives, whole or not.
std::uint32_t frameLength(std::string_view head);

}  // namespace veldrix::record
