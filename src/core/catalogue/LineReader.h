#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <time.h>

namespace tarvelin {

// The reader's block: large enough that a catalogue is read in a handful of system calls, small enough to stay
// in the cache.
inline constexpr std::size_t kLineReaderBlock = 256 * 1024;

// Readable bytes that always follow a line handed out by the reader, so that a caller may take a line in whole
// vector-sized blocks without checking where it ends (see UnscramblePaddedLine). The reader itself looks for line
// ends 64 bytes at a time, up to 63 bytes past the last byte read.
inline constexpr std::size_t kLineReaderPadding = 64;

// Reads a file line by line the way the catalogue files are defined: a line ends at a carriage return, and a line
// feed directly after it belongs to that line end; a line feed anywhere else is an ordinary byte of the line. The
// last line needs no line end. Every byte value is kept, NUL included.
//
//   "a\r\nb\r\n"   -> "a", "b"           (AtEnd() is true right after "b" was read)
//   "a\rb"         -> "a", "b"
//   "a\nb\r\r\n"   -> "a\nb", ""
//   ""             -> no line at all
//
// Only a regular file is read: a device, a FIFO or a folder is refused at Open, which never blocks, so that a
// path like /dev/zero or a FIFO without a writer cannot hang the program or feed it an endless line.
//
// A file that fitted in one block is not read again when it is opened again unchanged (same file, size, modification
// and change times, and last changed at least `settledSeconds` before it was read, so that a change within a coarse
// file system's timestamp granularity cannot pass unseen): a run reads its catalogue three times within
// milliseconds, and each read was five system calls where one stat now does.
//
// The file is read in large blocks and a line that lies inside one block is handed out without being copied. The
// line ends of a block are found in bulk, some hundreds at a time, so that handing out a line costs no search of
// its own and no branch on how long it is.
// Only the first `keepAtMost` bytes of a line are kept, so an endless line cannot exhaust memory; LineLength()
// still tells its full length.
class LineReader {
public:
    // `settledSeconds`: how long before its reading a file must have been last changed for its block to be read again
    // (see above).
    explicit LineReader(std::size_t keepAtMost, int settledSeconds = 2);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened (ErrorNumber() set) or is not a regular file (NotRegularFile() true,
    // ErrorNumber() 0). Closes any file opened before.
    bool Open(const std::string& path);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0 || m_fromBlock; }
    // Whether this opening reads the block that the last reading of the same, unchanged file left (see above).
    [[nodiscard]] bool ReadAgainFromBlock() const { return m_fromBlock; }
    // Whether the last Open refused the path because it names something other than a regular file.
    [[nodiscard]] bool NotRegularFile() const { return m_notRegular; }

    // True when no byte is left to read (also when no file is open or reading failed). Made right after a line
    // was read, this is the catalogue's "end of the file has been reached" test.
    [[nodiscard]] bool AtEnd() const { return m_pos == m_end; }

    // Reads the next line; false when nothing was left. The line stays valid until the next ReadLine or Close.
    // Its data is followed by kLineReaderPadding readable bytes of unspecified value (an empty line may have no
    // data at all).
    bool ReadLine();
    // The bytes of the block not read yet, followed by kLineReaderPadding readable bytes: for a caller that finds
    // line ends itself and then moves past the lines with SkipLines.
    [[nodiscard]] std::string_view Unread() const { return {m_buffer.get() + m_pos, m_end - m_pos}; }
    // Moves past the first `bytes` of Unread(), which the caller read as whole lines: they end right after a line end
    // (a carriage return, and a line feed right after it), and at least one byte of the block is left after them, so
    // that AtEnd() is false. Line() is then empty.
    void SkipLines(std::size_t bytes);
    [[nodiscard]] std::string_view Line() const { return m_owned ? std::string_view(m_carry) : m_line; }
    [[nodiscard]] std::size_t LineLength() const { return m_length; }
    [[nodiscard]] bool Truncated() const { return m_length > m_keepAtMost; }

    // Set once reading the file failed; the reader then behaves as if the file ended there.
    [[nodiscard]] bool Failed() const { return m_failed; }
    [[nodiscard]] int ErrorNumber() const { return m_errorNumber; }

private:
    // Makes sure at least one byte is buffered unless the file is exhausted; keeps the current line alive first.
    bool EnsureData();
    void Refill();
    void Keep(const char* bytes, std::size_t count);
    void Own();
    // Lists the next carriage returns of the block after m_scanned; false when the block holds no more.
    bool FindLineEnds();

    // Opens the file last read whole from the block instead of reading it again, when it is unchanged.
    bool ReopenFromBlock(const std::string& path);

    // What identifies a file's contents without reading them.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileStamp& other) const;
    };
    static FileStamp StampOf(const struct stat& info);

    std::size_t m_keepAtMost;
    int m_fd = -1;
    // The block holds the whole of the file at m_wholePath (m_wholeStamp.size bytes), as m_wholeStamp describes it,
    // and may be read again from the block (m_fromBlock, while so opened).
    bool m_whole = false;
    bool m_fromBlock = false;
    std::string m_wholePath;
    FileStamp m_wholeStamp;
    int m_settledSeconds;
    // kLineReaderBlock bytes and the padding, kept from the first Open to the end of the reader
    std::unique_ptr<char[]> m_buffer;
    // Positions of the carriage returns in the block from m_pos on, in order, found up to m_scanned: the next line
    // ends at m_lineEnds[m_nextEnd] while m_nextEnd < m_endCount.
    std::unique_ptr<std::uint32_t[]> m_lineEnds;
    std::size_t m_nextEnd = 0;
    std::size_t m_endCount = 0;
    std::size_t m_scanned = 0;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_exhausted = true;
    bool m_failed = false;
    bool m_notRegular = false;
    int m_errorNumber = 0;

    std::string_view m_line; // the line, while it lies inside the buffer
    std::string m_carry;     // the line, once it had to be copied out of the buffer
    bool m_owned = false;
    std::size_t m_length = 0;
};

} // namespace tarvelin
