#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The run record's frames. A record is one file of frames appended in order:
//
//   frame  = u32 body length, u32 FNV-1a hash of the body, body
//   body   = u8 frame type, then its fields
//   u16/u32/u64/i32/i64 little-endian; str = u32 length + bytes (names stay bytes)
//
//   'H' header, first: u8 version (2; 1 had no batch time), u8 kind (1 run, 2 undo), u64 id of the run an undo
//       undoes, i64 start (Unix seconds), u8 code page (0 UTF-8, 1 GBK), str root (absolute),
//       str file type, str find, str replace, u8 sub-folders, u8 match case
//   'B' batch, written and synced before any of its renames: u32 batch number,
//       i64 when it was planned (nanoseconds since 1970; a file born later is not one
//       the batch renames), u32 folders, each u64
//       device + str path below the root ("" or "a/b/"),
//       u32 renames, each u32 folder, u64 inode, u8 DT_ type, u8 action (0 rename,
//       1 drop a second name), str from, str to
//   'T' temporary name, synced before the file is moved there: u32 batch, u32 rename, str name
//   'O' outcomes, after the renames: u32 batch, u32 first rename, u32 count, count x i32
//       (0 or a negative errno)
//   'E' end, last, fixed size: u8 stopped early, u32 files renamed, u32 error lines, i64 end
//
// A frame cut short by a kill or a power cut fails its length or hash: reading stops
// there, and everything before it stands.
namespace veldrix::record {

enum Frame : std::uint8_t { Header = 'H', Batch = 'B', Temporary = 'T', Outcomes = 'O', End = 'E' };
enum Kind : std::uint8_t { Run = 1, Undo = 2 };
constexpr std::uint8_t version = 2;
constexpr std::size_t frameHead = 8;
constexpr std::size_t endBody = 1 + 1 + 4 + 4 + 8;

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

private:
    std::string& m_out;
    std::size_t m_start;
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
