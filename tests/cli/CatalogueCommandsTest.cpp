#include "catalogue/Scrambler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::RunProgram;

std::string Cli() {
    return test::BuiltProgram("tarvelin-cli");
}

std::string Scrambled(const std::vector<std::string>& plainLines, std::uint8_t key = DataFileKey) {
    std::string bytes;
    for (const auto& line : plainLines)
        bytes += ScrambleLine(line, key).value() + "\r\n";
    return bytes;
}

class CatalogueCommandsTest : public testing::Test {
protected:
    test::TempDir m_dir;
};

TEST_F(CatalogueCommandsTest, EncodeThenDecodeGivesThePlainFileBack) {
    // Every byte value except CR, in lines of different lengths, with a lone LF among them.
    std::string plain = "Tarvelin site catalogue\r\n1.2\r\n\r\n";
    for (int start = 0; start < 256; start += 50) {
        for (int value = start; value < 256; ++value) {
            if (value != '\r')
                plain += static_cast<char>(value);
        }
        plain += "\r\n";
    }
    const auto plainPath = m_dir.Write("proj.ini", plain);
    for (const auto& key : std::vector<std::vector<std::string>>{{}, {"--key", "0"}, {"--key", "251"}}) {
        SCOPED_TRACE(key.empty() ? "default key" : "key " + key[1]);
        const auto scrambled = (m_dir.Path() / "projenc.ini").string();
        std::vector<std::string> encodeArgs{"encode", plainPath.string(), scrambled};
        encodeArgs.insert(encodeArgs.end(), key.begin(), key.end());
        const auto encoded = RunProgram(Cli(), encodeArgs);
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        EXPECT_EQ(encoded.err, "");
        const std::string scrambledBytes = test::ReadFile(scrambled);
        EXPECT_EQ(scrambledBytes.find_first_not_of("0123456789ABCDEF\r\n"), std::string::npos);

        std::vector<std::string> decodeArgs{"decode", scrambled};
        decodeArgs.insert(decodeArgs.end(), key.begin(), key.end());
        const auto decoded = RunProgram(Cli(), decodeArgs);
        ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
        EXPECT_EQ(decoded.out, plain);
    }
}

TEST_F(CatalogueCommandsTest, DefaultKeyIsTheProgramsKey) {
    const auto plainPath = m_dir.Write("proj.ini", "a\r\nname=Site\r\n");
    const auto scrambled = (m_dir.Path() / "projenc.ini").string();
    ASSERT_EQ(RunProgram(Cli(), {"encode", plainPath.string(), scrambled}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(scrambled), Scrambled({"a", "name=Site"}));
}

TEST_F(CatalogueCommandsTest, CodingErrorsNameTheFileAndLine) {
    const auto longLine = m_dir.Write("long.ini", "one\r\n" + std::string(1002, 'x') + "\r\n");
    const auto damaged = m_dir.Write("damaged.ini", Scrambled({"one", "two"}) + "1B1\r\n");
    const auto missing = (m_dir.Path() / "missing.ini").string();
    const auto out = (m_dir.Path() / "out.ini").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"plain line too long",
         {"encode", longLine.string(), out},
         "",
         "tarvelin-cli: " + longLine.string() + ": line 2: 1002 characters, more than a line may hold (1001)\n"},
        {"damaged scrambled line",
         {"decode", damaged.string()},
         "one\r\ntwo\r\n",
         "tarvelin-cli: " + damaged.string() + ": line 3: odd number of digits (3), not a scrambled line\n"},
        {"missing plain file",
         {"encode", missing, out},
         "",
         "tarvelin-cli: " + missing + ": cannot open for reading: No such file or directory\n"},
        {"missing scrambled file",
         {"decode", missing},
         "",
         "tarvelin-cli: " + missing + ": cannot open for reading: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = RunProgram(Cli(), c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_EQ(test::ReadFile(out), Scrambled({"one"})) << "the lines before the failure stay written";
}

TEST_F(CatalogueCommandsTest, BadUsageIsExitStatusTwo) {
    const auto plainPath = m_dir.Write("proj.ini", "a\r\n");
    const auto out = (m_dir.Path() / "out.ini").string();
    const std::vector<std::vector<std::string>> cases = {
        {"encode", plainPath.string(), out, "--key", "252"},
        {"encode", plainPath.string(), out, "--key", "-1"},
        {"encode", plainPath.string(), out, "--key", "abc"},
        {"decode", out, "--key", "1000"},
        {"encode", plainPath.string()},
        {"decode"},
        {"sites", "--catalogue"},
        {"sites", "extra"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const auto result = RunProgram(Cli(), args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "a refused command writes nothing";
}

TEST_F(CatalogueCommandsTest, EveryCommandHasHelp) {
    for (const char* command : {"encode", "decode", "sites"}) {
        SCOPED_TRACE(command);
        const auto result = RunProgram(Cli(), {command, "--help"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find(command), std::string::npos);
        EXPECT_NE(result.out.find("Usage"), std::string::npos);
    }
}

TEST_F(CatalogueCommandsTest, SitesListsEnabledSitesInFileOrder) {
    const auto catalogue =
        m_dir.Write("projenc.ini",
                    Scrambled({"Tarvelin site catalogue", "1.2", "enabled", "name=First", "url=http://first.example/",
                               "", "disabled", "name=Hidden", "url=http://hidden/", "", "enabled", "name=Second",
                               "cattype=9", "", "", "ENABLED", "name=Third", "url=http://third/", ""}));
    const auto result = RunProgram(Cli(), {"sites", "--catalogue", catalogue.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "First\thttp://first.example/\nThird\thttp://third/\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CatalogueCommandsTest, SitesRefusesAMissingFileOrANewerVersion) {
    struct Case {
        const char* what;
        std::string bytes; // no file when "-"
        std::string err;
    };
    const Case cases[] = {
        {"missing file", "-", "Error: Ini File Missing.  Please reinstall the software\n"},
        {"only one line", Scrambled({"Header"}), "Error: Ini File Missing.  Please reinstall the software\n"},
        {"version 1.3", Scrambled({"Header", "1.3", "enabled", "name=A", ""}),
         "This Data File is not supported.\n\nPlease visit the website.\n"},
        {"version 2", Scrambled({"Header", "2", ""}),
         "This Data File is not supported.\n\nPlease visit the website.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = m_dir.Path() / "projenc.ini";
        std::filesystem::remove(path);
        if (c.bytes != "-")
            m_dir.Write("projenc.ini", c.bytes);
        const auto result = RunProgram(Cli(), {"sites", "--catalogue", path.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(CatalogueCommandsTest, SitesReadsTheCatalogueBesideTheProgram) {
    // The build scrambles the shipped catalogue next to the programs; the default must find and read it.
    const auto result = RunProgram(Cli(), {"sites"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace tarvelin
