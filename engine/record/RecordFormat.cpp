/*
 * Encodes and decodes the fields and framing of the run record. FrameWriter reserves a frame's
 * eight-byte head at the end of the caller's buffer and appends the type byte and fields. Its
 * destructor then overwrites the head with the body length and hash, so the frame is complete only
 * once the writer is destroyed, and nothing else may be appended to the buffer meanwhile.
 * nextFrame checks a frame's length and hash before handing out its body. FrameReader takes fields
 * from that body in order, and its failure stays set and turns later reads into zeros.
 */
#include "engine/record/RecordFormat.h"

#include <bit>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace veldrix::record {

namespace {

std::uint32_t fnv1a(std::string_view bytes)
{
    // The standard 32-bit FNV-1a offset basis and prime.
    std::uint32_t h = 2166136261u;
    for (const char c : bytes)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::uint32_t hash(std::string_view bytes, bool fast)
{
    // The fast hash keeps only the low 32 bits of XXH3's 64.
    return fast ? static_cast<std::uint32_t>(XXH3_64bits(bytes.data(), bytes.size())) : fnv1a(bytes);
}

template <typename T>
void put(std::string& out, T v)
{
    // Both branches write little-endian: a big-endian host shifts out bytes low first, while a
    // little-endian host's memory order already matches.
    if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t i = 0; i < sizeof v; ++i)
            out.push_back(static_cast<char>(static_cast<std::uint64_t>(v) >> (8 * i)));
    } else {
        out.append(reinterpret_cast<const char*>(&v), sizeof v);  // one copy, not a byte at a time
    }
}

template <typename T>
T get(const unsigned char* p)
{
    // Assembles little-endian bytes on any host with no alignment needed, since p may point
    // anywhere in a body.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

}  // namespace

FrameWriter::FrameWriter(std::string& out, Frame type)
    : m_out(out)
    , m_start(out.size())
    , m_fast(type != Header)
{
    // Eight zero bytes hold the place of the length and hash until the destructor knows the body.
    m_out.append(frameHead, '\0');
    m_out.push_back(static_cast<char>(type));
}

FrameWriter::~FrameWriter()
{
    // The body runs from after the head to the buffer's current end, covering the type byte and
    // every field appended since the constructor.
    const std::string_view body(m_out.data() + m_start + frameHead, m_out.size() - m_start - frameHead);
    std::string head;
    put(head, static_cast<std::uint32_t>(body.size()) | (m_fast ? fastHash : 0));
    put(head, hash(body, m_fast));
    // The head is replaced with the same eight bytes, so nothing after it moves.
    m_out.replace(m_start, frameHead, head);
}

FrameWriter& FrameWriter::u8(std::uint8_t v) { return m_out.push_back(static_cast<char>(v)), *this; }
FrameWriter& FrameWriter::u32(std::uint32_t v) { return put(m_out, v), *this; }
FrameWriter& FrameWriter::u64(std::uint64_t v) { return put(m_out, v), *this; }
FrameWriter& FrameWriter::str(std::string_view v)
{
    put(m_out, static_cast<std::uint32_t>(v.size()));
    m_out.append(v);
    return *this;
}

FrameWriter& FrameWriter::var(std::uint64_t v)
{
    // Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
    // becomes 0xAC 0x02.
    while (v >= 0x80) {
        m_out.push_back(static_cast<char>(v | 0x80));
        v >>= 7;
    }
    m_out.push_back(static_cast<char>(v));
    return *this;
}

FrameWriter& FrameWriter::text(std::string_view v)
{
    var(v.size());
    m_out.append(v);
    return *this;
}

bool FrameReader::take(void* to, std::size_t n)
{
    // Once failed, every later read fails too; zeroing the destination makes each failed read
    // return 0.
    if (m_failed || m_body.size() < n) {
        m_failed = true;
        std::memset(to, 0, n);
        return false;
    }
    std::memcpy(to, m_body.data(), n);
    m_body.remove_prefix(n);
    return true;
}

std::uint8_t FrameReader::u8()
{
    unsigned char b[1];
    take(b, 1);
    return b[0];
}

std::uint32_t FrameReader::u32()
{
    unsigned char b[4];
    take(b, 4);
    return get<std::uint32_t>(b);
}

std::uint64_t FrameReader::u64()
{
    unsigned char b[8];
    take(b, 8);
    return get<std::uint64_t>(b);
}

std::string FrameReader::str()
{
    return std::string(view());
}

std::uint64_t FrameReader::var()
{
    std::uint64_t v = 0;
    // The loop does not run if the reader has already failed, and 0 is returned.
    for (unsigned shift = 0; !m_failed; shift += 7) {
        // Ten bytes hold 64 bits; an eleventh, or bits past the 64th, is no number.
        if (m_body.empty() || shift > 63) {
            m_failed = true;
            break;
        }
        const auto b = static_cast<unsigned char>(m_body.front());
        m_body.remove_prefix(1);
        // At shift 63 the tenth byte may carry only the 64th bit, so any value above 1,
        // continuation bit included, fails.
        if (shift == 63 && b > 1) {
            m_failed = true;
            break;
        }
        v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
        if (b < 0x80)
            return v;
    }
    return 0;
}

std::uint32_t FrameReader::var32()
{
    const std::uint64_t v = var();
    // A value past 32 bits fails the reader rather than being truncated.
    if (v > 0xFFFFFFFFu)
        m_failed = true;
    return m_failed ? 0 : static_cast<std::uint32_t>(v);
}

std::string_view FrameReader::textView()
{
    const std::uint64_t n = var();
    if (m_failed || m_body.size() < n) {
        m_failed = true;
        return {};
    }
    const std::string_view s = m_body.substr(0, static_cast<std::size_t>(n));
    m_body.remove_prefix(static_cast<std::size_t>(n));
    return s;
}

std::string_view FrameReader::view()
{
    const std::uint32_t n = u32();
    if (m_failed || m_body.size() < n) {
        m_failed = true;
        return {};
    }
    const std::string_view s = m_body.substr(0, n);
    m_body.remove_prefix(n);
    return s;
}

std::uint32_t frameLength(std::string_view head)
{
    if (head.size() < frameHead)
        return 0;
    return get<std::uint32_t>(reinterpret_cast<const unsigned char*>(head.data())) & ~fastHash;
}

bool nextFrame(std::string_view bytes, std::size_t& at, std::string_view& body)
{
    // at must not exceed the size of bytes; fewer than eight bytes left means the end, or a head
    // cut short.
    if (bytes.size() - at < frameHead)
        return false;
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const auto lengthWord = get<std::uint32_t>(head);
    const std::uint32_t length = lengthWord & ~fastHash;
    // A zero length is refused since every body has at least its type byte; a length past the end
    // marks a frame cut short.
    if (length == 0 || bytes.size() - at - frameHead < length)
        return false;
    body = bytes.substr(at + frameHead, length);
    // The length word's top bit chooses which hash to check; on a mismatch at is left where it
    // was.
    if (hash(body, (lengthWord & fastHash) != 0) != get<std::uint32_t>(head + 4))
        return false;
    at += frameHead + length;
    return true;
}

}  // namespace veldrix::record
