#include "catalogue/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarvelin {

LineReader::LineReader(std::size_t keepAtMost) : m_keepAtMost(keepAtMost) {}

LineReader::~LineReader() {
    Close();
}

bool LineReader::Open(const std::string& path) {
    Close();
    m_failed = false;
    m_errorNumber = 0;
    errno = 0;
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        m_errorNumber = errno;
        return false;
    }
    // The reader does its own buffering in blocks; a second buffer inside the stream would only copy twice.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    // Not cleared: only bytes that were read are ever looked at. Kept across Close, since the reader is opened
    // again and again over the life of the program.
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<char[]>(kLineReaderBlock);
    m_exhausted = false;
    Refill();
    return true;
}

void LineReader::Close() {
    if (m_file != nullptr)
        std::fclose(m_file);
    m_file = nullptr;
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
    errno = 0;
    const std::size_t count = std::fread(m_buffer.get(), 1, kLineReaderBlock, m_file);
    if (count == 0) {
        m_exhausted = true;
        if (std::ferror(m_file)) {
            m_failed = true;
            m_errorNumber = errno != 0 ? errno : EIO;
        }
    }
    m_end = count;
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
}

bool LineReader::ReadLine() {
    m_line = {};
    m_carry.clear();
    m_owned = false;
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
