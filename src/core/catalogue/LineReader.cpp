#include "catalogue/LineReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvelin {

namespace {

// The first carriage return among the `count` bytes from `from`, which are followed by at least 16 readable bytes;
// null for none. A catalogue line is some dozens of bytes: a few comparisons of 16 at a time, with no call.
const char* FindCarriageReturn(const char* from, std::size_t count) {
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8('\r');
    for (std::size_t i = 0; i < count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)); mask != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            return at < count ? from + at : nullptr;
        }
    }
    return nullptr;
#else
    return static_cast<const char*>(std::memchr(from, '\r', count));
#endif
}

} // namespace

LineReader::LineReader(std::size_t keepAtMost) : m_keepAtMost(keepAtMost) {}

LineReader::~LineReader() {
    Close();
}

bool LineReader::Open(const std::string& path) {
    Close();
    m_failed = false;
    m_notRegular = false;
    m_errorNumber = 0;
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
    // Not cleared: only bytes that were read are ever looked at. Kept across Close, since the reader is opened
    // again and again over the life of the program.
    if (!m_buffer) {
        m_buffer = std::make_unique_for_overwrite<char[]>(kLineReaderBlock + kLineReaderPadding);
        std::memset(m_buffer.get() + kLineReaderBlock, 0, kLineReaderPadding);
    }
    m_exhausted = false;
    Refill();
    return true;
}

void LineReader::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_pos = m_end = 0;
    m_exhausted = true;
    m_line = {};
    m_carry.clear();
    m_owned = false;
    m_length = 0;
}

void LineReader::Refill() {
    m_pos = m_end = 0;
    if (m_exhausted)
        return;
    ssize_t count = 0;
    do {
        count = ::read(m_fd, m_buffer.get(), kLineReaderBlock);
    } while (count < 0 && errno == EINTR);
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

bool LineReader::ReadLine() {
    m_carry.clear();
    m_owned = false;
    // Nearly every line lies in the block together with its line end and at least one byte after it: it is handed
    // out where it lies, and nothing needs to be read ahead.
    if (m_pos < m_end) {
        const char* start = m_buffer.get() + m_pos;
        // The block is followed by its padding: the search may look past m_end.
        static_assert(kLineReaderPadding >= 16);
        if (const char* cr = FindCarriageReturn(start, m_end - m_pos)) {
            std::size_t next = static_cast<std::size_t>(cr - m_buffer.get()) + 1;
            if (next < m_end && m_buffer[next] == '\n')
                ++next;
            if (next < m_end) {
                m_length = static_cast<std::size_t>(cr - start);
                m_line = std::string_view(start, std::min(m_length, m_keepAtMost));
                m_pos = next;
                return true;
            }
        }
    }
    // A line at the end of the block or of the file.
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
    return true;
}

} // namespace tarvelin
