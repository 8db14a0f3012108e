#include "catalogue/LineReader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

struct ReadLine {
    std::string text;
    bool atEndAfter;
    bool operator==(const ReadLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ReadLine& line) {
    return out << "{" << testing::PrintToString(line.text) << (line.atEndAfter ? ", at end}" : "}");
}

std::vector<ReadLine> ReadAll(const std::filesystem::path& path, std::size_t keepAtMost = 1 << 20) {
    LineReader reader(keepAtMost);
    EXPECT_TRUE(reader.Open(path.string()));
    std::vector<ReadLine> lines;
    while (reader.ReadLine()) {
        lines.push_back({std::string(reader.Line()), reader.AtEnd()});
        // The padding after each line is read here as a caller may read it: inside the reader's own storage, which
        // the AddressSanitizer build checks, whether the line lies in the block or was copied out of it.
        if (reader.Line().data() != nullptr) {
            const std::string padded(reader.Line().data(), reader.Line().size() + kLineReaderPadding);
            EXPECT_EQ(padded.substr(0, reader.Line().size()), reader.Line());
        }
    }
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Failed());
    return lines;
}

TEST(LineReaderTest, SplitsLinesAtCarriageReturns) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<ReadLine> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF lines", "a\r\nb\r\n", {{"a", false}, {"b", true}}},
        {"last line without end", "a\r\nb", {{"a", false}, {"b", true}}},
        {"CR alone ends a line", "a\rb\r", {{"a", false}, {"b", true}}},
        {"lone LF is part of the line", "a\nb\r\n", {{"a\nb", true}}},
        {"LF only after CR is dropped", "a\r\n\nb", {{"a", false}, {"\nb", true}}},
        {"CR CR LF gives an empty line", "a\r\r\n", {{"a", false}, {"", true}}},
        {"one empty line", "\r\n", {{"", true}}},
        {"empty lines", "\r\n\r\n\r\n", {{"", false}, {"", false}, {"", true}}},
        {"LF at the very start", "\n", {{"\n", true}}},
        {"NUL bytes kept",
         std::string("a\0b\r\n\0", 6),
         {{std::string("a\0b", 3), false}, {std::string(1, '\0'), true}}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadAll(dir.Write("lines.txt", c.bytes)), c.lines);
    }
}

// Lines that meet the edge of a block must read as if there were no blocks at all.
TEST(LineReaderTest, LinesAcrossBlockEdges) {
    const std::size_t block = kLineReaderBlock;
    struct Case {
        const char* what;
        std::size_t firstLineLength; // the first line, ended by CR LF, puts the line end where the case needs it
    };
    const Case cases[] = {
        {"CR last byte of a block, LF first of the next", block - 1},
        {"CR LF exactly at the end of a block", block - 2},
        {"line end right after a block edge", block},
        {"line over two block edges", 2 * block + 17},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string first(c.firstLineLength, 'x');
        for (std::size_t i = 0; i < first.size(); i += 4093)
            first[i] = static_cast<char>('a' + i % 26);
        const std::string bytes = first + "\r\n" + "second\r\n\r\n";
        EXPECT_EQ(ReadAll(dir.Write("edge.txt", bytes)),
                  (std::vector<ReadLine>{{first, false}, {"second", false}, {"", true}}));
    }

    // A last read shorter than the block leaves the bytes after it from the block before, line ends among them:
    // none of them ends the last line.
    std::string full;
    std::vector<ReadLine> expected;
    while (full.size() < block) {
        full += "ab\r\n";
        expected.push_back({"ab", false});
    }
    expected.push_back({"last", true});
    EXPECT_EQ(ReadAll(dir.Write("stale.txt", full + "last")), expected);
}

TEST(LineReaderTest, KeepsOnlyTheStartOfAnEndlessLine) {
    test::TempDir dir;
    const std::string endless(3 * kLineReaderBlock + 5, 'D');
    const auto path = dir.Write("endless.txt", "short\r\n" + endless + "\r\nafter\r\n");
    LineReader reader(10);
    ASSERT_TRUE(reader.Open(path.string()));
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.Line(), "short");
    EXPECT_FALSE(reader.Truncated());
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.Line(), "DDDDDDDDDD");
    EXPECT_EQ(reader.LineLength(), endless.size());
    EXPECT_TRUE(reader.Truncated());
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.Line(), "after");
    EXPECT_FALSE(reader.Truncated());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.ReadLine());
}

// A file read whole in one block is read again from the block while it is unchanged, with the same lines; any change
// to it (its bytes, even at the same size; another file renamed over it), another file read in between, a file
// larger than a block or one changed just before it was read is read from the file again.
TEST(LineReaderTest, AFileReadWholeIsReadAgainFromItsBlockOnlyWhileUnchanged) {
    test::TempDir dir;
    const auto path = dir.Write("catalogue.ini", "a\r\nbb\r\nlast");
    const std::vector<ReadLine> lines = {{"a", false}, {"bb", false}, {"last", true}};
    LineReader reader(1 << 20, 0); // no settling time: the test's files are new
    const auto readAll = [&reader](const std::filesystem::path& file, bool fromBlock) {
        EXPECT_TRUE(reader.Open(file.string()));
        EXPECT_EQ(reader.ReadAgainFromBlock(), fromBlock);
        std::vector<ReadLine> read;
        while (reader.ReadLine())
            read.push_back({std::string(reader.Line()), reader.AtEnd()});
        EXPECT_TRUE(reader.AtEnd());
        EXPECT_FALSE(reader.Failed());
        reader.Close();
        return read;
    };
    EXPECT_EQ(readAll(path, false), lines);
    EXPECT_EQ(readAll(path, true), lines);
    EXPECT_EQ(readAll(path, true), lines);

    dir.Write("catalogue.ini", "x\r\nyy\r\nnext"); // the same size
    EXPECT_EQ(readAll(path, false), (std::vector<ReadLine>{{"x", false}, {"yy", false}, {"next", true}}));
    EXPECT_EQ(readAll(path, true), (std::vector<ReadLine>{{"x", false}, {"yy", false}, {"next", true}}));

    const auto other = dir.Write("other.ini", "q\r\n");
    std::filesystem::rename(other, path);
    EXPECT_EQ(readAll(path, false), (std::vector<ReadLine>{{"q", true}}));

    const auto second = dir.Write("second.ini", "s\r\n");
    EXPECT_EQ(readAll(second, false), (std::vector<ReadLine>{{"s", true}}));
    EXPECT_EQ(readAll(path, false), (std::vector<ReadLine>{{"q", true}}));

    std::string big;
    while (big.size() <= kLineReaderBlock)
        big += "a line of the catalogue\r\n";
    const auto large = dir.Write("large.ini", big);
    EXPECT_EQ(readAll(large, false).size(), readAll(large, false).size());

    // Read as programs read: a file changed less than two seconds before its reading is read again from the file.
    LineReader settled(1 << 20);
    const auto fresh = dir.Write("fresh.ini", "f\r\n");
    ASSERT_TRUE(settled.Open(fresh.string()));
    settled.Close();
    ASSERT_TRUE(settled.Open(fresh.string()));
    EXPECT_FALSE(settled.ReadAgainFromBlock());
    ASSERT_TRUE(settled.ReadLine());
    EXPECT_EQ(settled.Line(), "f");
}

TEST(LineReaderTest, OnlyARegularFileOpens) {
    test::TempDir dir;
    const auto fifo = dir.Path() / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        bool notRegular;
    };
    const Case cases[] = {
        {"missing file", (dir.Path() / "missing.txt").string(), false},
        {"folder", dir.Path().string(), true},
        {"FIFO without a writer", fifo.string(), true},
        {"endless device", "/dev/zero", true},
    };
    LineReader reader(100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A watchdog instead of a hang: waiting for the FIFO's writer or reading /dev/zero's endless line ends the
        // program with SIGALRM.
        ::alarm(20);
        EXPECT_FALSE(reader.Open(c.path));
        EXPECT_FALSE(reader.ReadLine());
        ::alarm(0);
        EXPECT_EQ(reader.NotRegularFile(), c.notRegular);
        EXPECT_EQ(reader.ErrorNumber() != 0, !c.notRegular);
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_TRUE(reader.AtEnd());
    }
    // A refused path leaves nothing behind: the next regular file opens and reads as usual.
    ASSERT_TRUE(reader.Open(dir.Write("lines.txt", "a\r\n").string()));
    EXPECT_FALSE(reader.NotRegularFile());
    ASSERT_TRUE(reader.ReadLine());
    EXPECT_EQ(reader.Line(), "a");
}

} // namespace
} // namespace tarvelin
