#include "catalogue/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvelin {

namespace {

// One search lists at most this many line ends; it stops while a whole chunk of 64 still fits.
constexpr std::size_t kLineEndChunk = 64;
constexpr std::size_t kLineEndCapacity = 512;
static_assert(kLineReaderPadding >= kLineEndChunk - 1, "a chunk may start at the last byte of the block");
static_assert(kLineReaderBlock + kLineReaderPadding <= UINT32_MAX, "line ends are kept as 32-bit positions");

// Bit i set where byte i of the 64 from `from` is a carriage return.
std::uint64_t CarriageReturns(const char* from) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8('\r');
    auto sixteen = [&](std::size_t offset) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + offset));
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))));
    };
    return sixteen(0) | sixteen(16) << 16 | sixteen(32) << 32 | sixteen(48) << 48;
#else
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < kLineEndChunk; ++i)
        mask |= static_cast<std::uint64_t>(from[i] == '\r') << i;
    return mask;
#endif
}

} // namespace

LineReader::LineReader(std::size_t keepAtMost, int settledSeconds)
    : m_keepAtMost(keepAtMost), m_settledSeconds(settledSeconds) {}

LineReader::~LineReader() {
    Close();
}

bool LineReader::FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

LineReader::FileStamp LineReader::StampOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool LineReader::ReopenFromBlock(const std::string& path) {
    if (!m_whole || path != m_wholePath)
        return false;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(StampOf(info) == m_wholeStamp))
        return false;
    // As if the block had just been read from the file: the next refill finds its end.
    m_fromBlock = true;
    m_exhausted = false;
    m_pos = 0;
    m_end = static_cast<std::size_t>(m_wholeStamp.size);
    return true;
}

bool LineReader::Open(const std::string& path) {
    Close();
    m_failed = false;
    m_notRegular = false;
    m_errorNumber = 0;
    if (ReopenFromBlock(path))
        return true;
    // Non-blocking, so that opening a FIFO that has no writer returns at once; for a regular file the flag changes
    // nothing, and anything else is refused below before a byte is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_errorNumber = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        m_errorNumber = errno != 0 ? errno : EIO;
        ::close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        m_notRegular = true;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Zeroed once, since the searches read whole vectors past the bytes read; kept across Close, since the reader is
    // opened again and again over the life of the program.
    if (!m_buffer) {
        m_buffer = std::make_unique<char[]>(kLineReaderBlock + kLineReaderPadding);
        m_lineEnds = std::make_unique_for_overwrite<std::uint32_t[]>(kLineEndCapacity);
    }
    m_exhausted = false;
    Refill();
    // The whole file in one block, and settled before it was read: it may be read again from the block while its
    // stamp stays the same. (A file changed within a file system's timestamp granularity of the read, as FAT or ext3
    // volumes keep them, could change again unseen with the same stamp.)
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    m_whole = !m_failed && m_end > 0 && static_cast<off_t>(m_end) == info.st_size &&
              info.st_mtim.tv_sec + m_settledSeconds <= now.tv_sec &&
              info.st_ctim.tv_sec + m_settledSeconds <= now.tv_sec;
    if (m_whole) {
        m_wholePath = path;
        m_wholeStamp = StampOf(info);
    }
    return true;
}

void LineReader::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fromBlock = false;
    m_pos = m_end = 0;
    m_nextEnd = m_endCount = m_scanned = 0;
    m_exhausted = true;
    m_line = {};
    m_carry.clear();
    m_owned = false;
    m_length = 0;
}

void LineReader::Refill() {
    m_pos = m_end = 0;
    m_nextEnd = m_endCount = m_scanned = 0;
    if (m_exhausted)
        return;
    if (m_fromBlock) {
        m_exhausted = true; // the block held the whole file
        return;
    }
    ssize_t count = 0;
    do {
        count = ::read(m_fd, m_buffer.get(), kLineReaderBlock);
    } while (count < 0 && errno == EINTR);
    if (count != 0)
        m_whole = false; // the block now holds something else, or may
    if (count <= 0) {
        m_exhausted = true;
        if (count < 0) {
            m_failed = true;
            m_errorNumber = errno != 0 ? errno : EIO;
        }
        return;
    }
    m_end = static_cast<std::size_t>(count);
}

bool LineReader::FindLineEnds() {
    m_nextEnd = 0;
    std::size_t count = 0;
    std::uint32_t* ends = m_lineEnds.get();
    while (m_scanned < m_end && count + kLineEndChunk <= kLineEndCapacity) {
        const std::size_t base = m_scanned;
        const std::size_t left = m_end - base;
        std::uint64_t rest = CarriageReturns(m_buffer.get() + base);
        // Bytes after m_end are padding or left over from the block before: no line ends there.
        if (left < kLineEndChunk)
            rest &= (std::uint64_t{1} << left) - 1;
        m_scanned = base + std::min(left, kLineEndChunk);
        // A chunk holds no line end or one nearly always: two entries are written whatever it holds, so that the
        // common chunks take no branch that depends on the text; the slot of an absent end is written over later.
        // The top bit keeps the count of trailing zeros defined when no line end is left, without a test.
        const auto position = [base](std::uint64_t bits) {
            return static_cast<std::uint32_t>(base + std::countr_zero(bits | std::uint64_t{1} << 63));
        };
        ends[count] = position(rest);
        count += rest != 0 ? 1 : 0;
        rest &= rest - 1;
        ends[count] = position(rest);
        count += rest != 0 ? 1 : 0;
        rest &= rest - 1;
        for (; rest != 0; rest &= rest - 1)
            ends[count++] = position(rest);
    }
    m_endCount = count;
    return count != 0;
}

bool LineReader::EnsureData() {
    if (m_pos < m_end)
        return true;
    if (m_exhausted)
        return false;
    Own();
    Refill();
    return m_pos < m_end;
}

void LineReader::Own() {
    if (m_owned)
        return;
    // Room for the line and the padding from the start: appending never needs to grow it again.
    m_carry.reserve(std::min(m_keepAtMost, kLineReaderBlock) + kLineReaderPadding);
    m_carry.assign(m_line);
    m_line = {};
    m_owned = true;
}

void LineReader::Keep(const char* bytes, std::size_t count) {
    m_length += count;
    if (!m_owned) {
        // Only the first piece of a line arrives while it is not owned: a line that goes on past the block is
        // copied out before the next block is read.
        m_line = std::string_view(bytes, std::min(count, m_keepAtMost));
        return;
    }
    if (m_carry.size() < m_keepAtMost)
        m_carry.append(bytes, std::min(count, m_keepAtMost - m_carry.size()));
    if (m_carry.capacity() - m_carry.size() < kLineReaderPadding)
        m_carry.reserve(m_carry.size() + kLineReaderPadding);
}

void LineReader::SkipLines(std::size_t bytes) {
    if (m_owned) {
        m_carry.clear();
        m_owned = false;
    }
    m_line = {};
    m_length = 0;
    m_pos += bytes;
    // Line ends listed before are of no use behind the new position. Those ahead of it stay listed, so that a caller
    // that mixes both ways of reading never has the same bytes searched twice.
    if (m_scanned <= m_pos) {
        m_scanned = m_pos;
        m_nextEnd = m_endCount = 0;
    } else {
        while (m_nextEnd < m_endCount && m_lineEnds[m_nextEnd] < m_pos)
            ++m_nextEnd;
    }
}

bool LineReader::ReadLine() {
    if (m_owned) {
        m_carry.clear();
        m_owned = false;
    }
    // Nearly every line lies in the block together with its line end and at least one byte after it: it is handed
    // out where it lies, and nothing needs to be read ahead.
    if (m_pos < m_end && (m_nextEnd < m_endCount || FindLineEnds())) {
        const std::size_t cr = m_lineEnds[m_nextEnd];
        // The byte after the carriage return may be the first of the padding (it is readable): a line end at the
        // block's edge then fails the test below either way and is left to the careful path.
        const std::size_t next = cr + 1 + (m_buffer[cr + 1] == '\n' ? 1 : 0);
        if (next < m_end) {
            ++m_nextEnd;
            m_length = cr - m_pos;
            m_line = std::string_view(m_buffer.get() + m_pos, std::min(m_length, m_keepAtMost));
            m_pos = next;
            return true;
        }
    }
    // A line at the end of the block or of the file, found byte by byte; the list of line ends starts again behind
    // it (below), in whichever block it ended.
    m_line = {};
    m_length = 0;
    if (!EnsureData())
        return false;
    for (;;) {
        const char* start = m_buffer.get() + m_pos;
        const std::size_t available = m_end - m_pos;
        const auto* cr = static_cast<const char*>(std::memchr(start, '\r', available));
        const std::size_t count = cr != nullptr ? static_cast<std::size_t>(cr - start) : available;
        Keep(start, count);
        m_pos += count;
        if (cr != nullptr) {
            ++m_pos;
            break;
        }
        if (!EnsureData())
            return true; // the last line of the file, without a line end
    }
    if (EnsureData() && m_buffer[m_pos] == '\n')
        ++m_pos;
    // Look ahead so that AtEnd() answers for the position right behind this line.
    EnsureData();
    m_nextEnd = m_endCount = 0;
    m_scanned = m_pos;
    return true;
}

} // namespace tarvelin
