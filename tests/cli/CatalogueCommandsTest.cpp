#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::DamagedScrambledLine;
using test::ScrambledLines;

using test::RunProgram;

std::string Cli() {
    return test::BuiltProgram("tarvelin-cli");
}

// A key other than the program's under which the version line still passes the check, as it does for most keys:
// the catalogue is then read through and found to hold no site.
std::uint8_t AnotherKey() {
    for (std::uint8_t key = 0;; ++key) {
        if (key != DataFileKey &&
            LeadingNumber(UnscrambleLine(ScrambleLine("1.2", key).value(), DataFileKey).value()) <= 1.2)
            return key;
    }
}

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// While it lives, the programs this test starts may use only a few seconds of processor time (the limit is inherited
// through fork and exec; this process gets the same seconds beyond what it has used): a command that reads an
// endless file is ended by SIGXCPU instead of hanging the test.
class ChildProcessorLimit {
public:
    explicit ChildProcessorLimit(rlim_t seconds) {
        ::getrlimit(RLIMIT_CPU, &m_old);
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        rlimit limit = m_old;
        limit.rlim_cur = std::min<rlim_t>(m_old.rlim_max, static_cast<rlim_t>(usage.ru_utime.tv_sec) +
                                                              static_cast<rlim_t>(usage.ru_stime.tv_sec) + 1 + seconds);
        ::setrlimit(RLIMIT_CPU, &limit);
    }
    ~ChildProcessorLimit() { ::setrlimit(RLIMIT_CPU, &m_old); }
    ChildProcessorLimit(const ChildProcessorLimit&) = delete;
    ChildProcessorLimit& operator=(const ChildProcessorLimit&) = delete;

private:
    rlimit m_old{};
};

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
    // The LF (in line 4) is kept as a byte of its line, and the author is warned about it.
    const std::string warning = "tarvelin-cli: warning: " + plainPath.string() +
                                ": line 4 has a line feed without a carriage return before it; lines end at CR LF "
                                "(saved with Unix line ends?)\n";
    for (const auto& key : std::vector<std::vector<std::string>>{{}, {"--key", "0"}, {"--key", "251"}}) {
        SCOPED_TRACE(key.empty() ? "default key" : "key " + key[1]);
        const auto scrambled = (m_dir.Path() / "projenc.ini").string();
        std::vector<std::string> encodeArgs{"encode", plainPath.string(), scrambled};
        encodeArgs.insert(encodeArgs.end(), key.begin(), key.end());
        const auto encoded = RunProgram(Cli(), encodeArgs);
        ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
        EXPECT_EQ(encoded.err, warning);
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
    EXPECT_EQ(test::ReadFile(scrambled), ScrambledLines({"a", "name=Site"}));
}

TEST_F(CatalogueCommandsTest, CodingErrorsNameTheFileAndLine) {
    const auto longLine = m_dir.Write("long.ini", "one\r\n" + std::string(1002, 'x') + "\r\n");
    const auto damaged = m_dir.Write("damaged.ini", ScrambledLines({"one", "two"}) + "1B1\r\n");
    const auto missing = (m_dir.Path() / "missing.ini").string();
    // A failed encoding leaves the output that was there before as it was.
    const std::string old = ScrambledLines({"the old", "catalogue"});
    const auto out = m_dir.Write("out.ini", old).string();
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
    EXPECT_EQ(test::ReadFile(out), old);
    EXPECT_EQ(FilesIn(m_dir.Path()), (std::set<std::string>{"long.ini", "damaged.ini", "out.ini"}))
        << "no temporary file is left behind";
}

TEST_F(CatalogueCommandsTest, OnlyARegularFileIsReadAndNothingWaitsForEver) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string folder = m_dir.Path().string();
    const Case cases[] = {
        {{"sites", "--catalogue", "/dev/zero"}, "Error: /dev/zero is not a regular file.\n"},
        {{"decode", "/dev/zero"}, "tarvelin-cli: /dev/zero: not a regular file\n"},
        {{"encode", "/dev/zero", (m_dir.Path() / "out.ini").string()}, "tarvelin-cli: /dev/zero: not a regular file\n"},
        {{"sites", "--catalogue", folder}, "Error: " + folder + " is not a regular file.\n"},
    };
    ChildProcessorLimit limit(10);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto result = RunProgram(Cli(), c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "out.ini"));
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
    const auto catalogue = m_dir.Write(
        "projenc.ini",
        ScrambledLines({"Tarvelin site catalogue", "1.2", "enabled", "name=First", "url=http://first.example/", "",
                        "disabled", "name=Hidden", "url=http://hidden/", "", "enabled", "name=Second", "cattype=9", "",
                        "", "ENABLED", "name=Third", "url=http://third/", ""}) +
            ScrambledLines({"enabled", "name=Fourth\tB\x1b[2J\x7f", "url=http://fourth/\r", ""}));
    const auto result = RunProgram(Cli(), {"sites", "--catalogue", catalogue.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Control characters are shown as "?": a name can neither break the one-site-a-line output nor drive the terminal.
    EXPECT_EQ(result.out, "First\thttp://first.example/\nThird\thttp://third/\nFourth?B?[2J?\thttp://fourth/?\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CatalogueCommandsTest, SitesSkipsARecordWithADamagedNameAndSaysWhere) {
    const auto catalogue = m_dir.Write(
        "projenc.ini", ScrambledLines({"Header", "1.2", "enabled", "name=First", "url=http://first/", "", "enabled"}) +
                           DamagedScrambledLine("name=Second") +
                           ScrambledLines({"url=http://second/", "", "enabled", "name=Third", ""}));
    const auto result = RunProgram(Cli(), {"sites", "--catalogue", catalogue.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "First\thttp://first/\nThird\t\n");
    EXPECT_EQ(result.err, "The site record at line 8 of " + catalogue.string() + " is damaged and was skipped.\n");
}

TEST_F(CatalogueCommandsTest, SitesWithoutAUsableSiteIsAnError) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"scrambled with another key",
         ScrambledLines({"Header", "1.2", "enabled", "name=First", "", "enabled", "name=Second", ""}, AnotherKey())},
        {"only disabled sites", ScrambledLines({"Header", "1.2", "disabled", "name=First", ""})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto catalogue = m_dir.Write("projenc.ini", c.bytes);
        const auto result = RunProgram(Cli(), {"sites", "--catalogue", catalogue.string()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "no usable site in " + catalogue.string() + " (written with another key?)\n");
    }
}

TEST_F(CatalogueCommandsTest, SitesRefusesAMissingFileOrANewerVersion) {
    struct Case {
        const char* what;
        std::string bytes; // no file when "-"
        std::string err;
    };
    const Case cases[] = {
        {"missing file", "-", "Error: Ini File Missing.  Please reinstall the software\n"},
        {"only one line", ScrambledLines({"Header"}), "Error: Ini File Missing.  Please reinstall the software\n"},
        {"version 1.3", ScrambledLines({"Header", "1.3", "enabled", "name=A", ""}),
         "This Data File is not supported.\n\nPlease visit the website.\n"},
        {"version 2", ScrambledLines({"Header", "2", ""}),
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
