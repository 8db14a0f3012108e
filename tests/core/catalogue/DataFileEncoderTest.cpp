#include "catalogue/DataFileEncoder.h"

#include "catalogue/Scrambler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

constexpr std::uint8_t kKey = 90;

std::string ScrambledFile(const std::vector<std::string>& plainLines) {
    std::string bytes;
    for (const auto& line : plainLines)
        bytes += ScrambleLine(line, kKey).value() + "\r\n";
    return bytes;
}

CodingResult Encode(const std::filesystem::path& plain, const std::filesystem::path& scrambled,
                    std::uint8_t key = kKey) {
    DataFileEncoder encoder;
    encoder.FullFileToEncode = plain.string();
    encoder.FullEncodedFileName = scrambled.string();
    encoder.Key = key;
    return encoder.EncodeDataFile();
}

TEST(DataFileEncoderTest, EncodesEachPlainLineIntoOneScrambledLine) {
    struct Case {
        const char* what;
        std::string plain;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty file gives an empty file", "", {}},
        {"three lines, the last without a line end", "Header\r\n1.2\r\nname=A", {"Header", "1.2", "name=A"}},
        {"empty lines are kept", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
        {"lone LF is an ordinary character", "a\nb\r\n", {"a\nb"}},
        {"CR alone ends a line", "a\rb\r", {"a", "b"}},
        {"two identical lines stay identical", "name=A\r\nname=A\r\n", {"name=A", "name=A"}},
        {"bytes that scramble to 10 and 13", "PV\r\n", {"PV"}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Encode(dir.Write("proj.ini", c.plain), dir.Path() / "projenc.ini");
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.lines, c.lines.size());
        EXPECT_EQ(test::ReadFile(dir.Path() / "projenc.ini"), ScrambledFile(c.lines));
    }
}

TEST(DataFileEncoderTest, DecodingGivesThePlainFileBack) {
    // Every byte value but CR, spread over lines of several lengths, the longest allowed among them.
    std::string plain;
    for (int round = 0; round < 3; ++round) {
        std::string line;
        for (int value = 0; value < 256; ++value) {
            if (value != '\r')
                line += static_cast<char>(value);
        }
        plain += line.substr(round * 7) + "\r\n";
    }
    plain += std::string(kMaxPlainLine, 'L') + "\r\n\r\n";
    test::TempDir dir;
    ASSERT_TRUE(Encode(dir.Write("proj.ini", plain), dir.Path() / "projenc.ini").ok);
    std::string decoded;
    const auto result = DecodeDataFile((dir.Path() / "projenc.ini").string(), kKey, decoded);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.lines, 5u);
    EXPECT_EQ(decoded, plain);
}

TEST(DataFileEncoderTest, OverlongLineStopsEncodingAndKeepsTheLinesBefore) {
    test::TempDir dir;
    const auto plain = dir.Write("proj.ini", "one\r\ntwo\r\n" + std::string(kMaxPlainLine + 1, 'x') + "\r\nfour\r\n");
    const auto output = dir.Path() / "projenc.ini";
    const auto result = Encode(plain, output);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.lines, 2u);
    EXPECT_EQ(result.error, plain.string() + ": line 3: 1002 characters, more than a line may hold (1001)");
    EXPECT_EQ(test::ReadFile(output), ScrambledFile({"one", "two"}));
}

TEST(DataFileEncoderTest, FailuresNameTheFile) {
    test::TempDir dir;
    const auto plain = dir.Write("proj.ini", "one\r\n");
    const auto missing = dir.Path() / "missing.ini";

    // A missing input leaves an existing output alone: nothing was encoded yet.
    const auto existing = dir.Write("existing.ini", "keep me");
    auto result = Encode(missing, existing);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, missing.string() + ": cannot open for reading: No such file or directory");
    EXPECT_EQ(test::ReadFile(existing), "keep me");

    const auto unwritable = dir.Path() / "no-such-folder" / "projenc.ini";
    result = Encode(plain, unwritable);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind(unwritable.string() + ": cannot create", 0), 0u) << result.error;

    result = Encode(plain, dir.Path() / "out.ini", 252);
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("key 252"), std::string::npos) << result.error;

    // A device that is always full: the lines cannot be written, which must not be reported as success.
    if (std::filesystem::exists("/dev/full")) {
        result = Encode(plain, "/dev/full");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.rfind("/dev/full: cannot write", 0), 0u) << result.error;
    }
}

TEST(DataFileEncoderTest, RefusesToWriteOverTheFileItEncodes) {
    test::TempDir dir;
    const auto plain = dir.Write("proj.ini", "name=A\r\n");
    std::filesystem::create_symlink(plain, dir.Path() / "link.ini");
    for (const auto& output : {plain, dir.Path() / "." / "proj.ini", dir.Path() / "link.ini"}) {
        SCOPED_TRACE(output.string());
        const auto result = Encode(plain, output);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, output.string() + ": is the file to encode itself; it would be emptied");
        EXPECT_EQ(test::ReadFile(plain), "name=A\r\n");
    }
}

TEST(DataFileEncoderTest, ExistingOutputIsEmptiedFirst) {
    test::TempDir dir;
    const auto output = dir.Write("projenc.ini", std::string(5000, 'Z'));
    ASSERT_TRUE(Encode(dir.Write("proj.ini", "a\r\n"), output).ok);
    EXPECT_EQ(test::ReadFile(output), ScrambledFile({"a"}));
}

TEST(DataFileEncoderTest, DecodingStopsAtTheFirstDamagedLine) {
    struct Case {
        const char* what;
        std::string damaged;
        std::string error;
    };
    const Case cases[] = {
        {"lone last digit", "1B1", "line 3: odd number of digits (3), not a scrambled line"},
        {"digit beyond F", "1BG0",
         "line 3: characters 3 and 4 are not a pair of hexadecimal digits, not a scrambled line"},
        {"space", " 1", "line 3: characters 1 and 2 are not a pair of hexadecimal digits, not a scrambled line"},
        {"too many digits", std::string(kMaxScrambledLine + 2, '4'),
         "line 3: 2004 digits, more than a scrambled line may hold (2002)"},
        {"very long line", std::string(3 * 1024 * 1024, '4'),
         "line 3: 3145728 digits, more than a scrambled line may hold (2002)"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path =
            dir.Write("projenc.ini", ScrambledFile({"one", "two"}) + c.damaged + "\r\n" + ScrambledFile({"four"}));
        std::string decoded;
        const auto result = DecodeDataFile(path.string(), kKey, decoded);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, path.string() + ": " + c.error);
        EXPECT_EQ(result.lines, 2u);
        EXPECT_EQ(decoded, "one\r\ntwo\r\n");
    }
    std::string decoded;
    const auto missing = (dir.Path() / "missing.ini").string();
    EXPECT_EQ(DecodeDataFile(missing, kKey, decoded).error,
              missing + ": cannot open for reading: No such file or directory");
}

TEST(DataFileEncoderTest, DecodingWithAnotherKeyGivesOtherText) {
    // The key is not stored in the file: a wrong key is not an error, it just reads as other bytes.
    test::TempDir dir;
    const auto path = dir.Write("projenc.ini", ScrambledFile({"name=A"}));
    std::string decoded;
    EXPECT_TRUE(DecodeDataFile(path.string(), kKey + 1, decoded).ok);
    EXPECT_NE(decoded, "name=A\r\n");
    EXPECT_EQ(decoded.size(), 8u);
}

} // namespace
} // namespace tarvelin
