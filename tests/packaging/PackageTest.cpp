// The Debian package, made by cpack from the build folder into a temporary folder and read back with dpkg-deb: the
// documents Debian asks for, no maintainer scripts, and what Debian's own checker, lintian, says of it.
#include "TarvelinBuild.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

class PackageTest : public testing::Test {
protected:
    // One package for the whole suite: it is only read.
    static void SetUpTestSuite() {
        s_work = std::make_unique<test::TempDir>();
        s_cpack = test::RunProgram(TARVELIN_CPACK_COMMAND,
                                   {"-G", "DEB", "--config", std::string(TARVELIN_BUILD_DIR) + "/CPackConfig.cmake",
                                    "-B", s_work->Path().string()});
        for (const auto& entry : fs::directory_iterator(s_work->Path())) {
            if (entry.path().extension() == ".deb")
                s_packages.push_back(entry.path());
        }
        if (s_packages.size() == 1)
            s_unpack = test::RunProgram(TARVELIN_DPKG_DEB, {"--extract", Deb(), (s_work->Path() / "root").string()});
    }
    static void TearDownTestSuite() { s_work.reset(); }

    void SetUp() override {
        ASSERT_EQ(s_cpack.exitCode, 0) << s_cpack.out << s_cpack.err;
        ASSERT_EQ(s_packages.size(), 1u) << s_cpack.out;
        ASSERT_EQ(s_unpack.exitCode, 0) << s_unpack.err;
    }

    static std::string Deb() { return s_packages.front().string(); }
    static fs::path Root() { return s_work->Path() / "root"; }

    static std::unique_ptr<test::TempDir> s_work;
    static test::ProcessResult s_cpack;
    static std::vector<fs::path> s_packages;
    static test::ProcessResult s_unpack;
};

std::unique_ptr<test::TempDir> PackageTest::s_work;
test::ProcessResult PackageTest::s_cpack;
std::vector<fs::path> PackageTest::s_packages;
test::ProcessResult PackageTest::s_unpack;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "2026-12-16" -> the start of that day (UTC) in seconds since 1970.
long long SecondsSinceEpoch(const std::string& isoDate) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    EXPECT_EQ(std::sscanf(isoDate.c_str(), "%d-%u-%u", &y, &m, &d), 3) << isoDate;
    const std::chrono::sys_days day{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
    return std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count();
}

TEST_F(PackageTest, CarriesTheCopyrightFileAndTheChangelogOfItsVersion) {
    const fs::path doc = Root() / "usr/share/doc/tarvelin";
    EXPECT_EQ(test::ReadFile(doc / "copyright"), test::ReadFile(fs::path(TARVELIN_SOURCE_DIR) / "packaging/copyright"));

    // Compressed without a name or a time stamp (gzip -n): the header's flags and time are zero.
    const std::string compressed = test::ReadFile(doc / "changelog.gz");
    ASSERT_GE(compressed.size(), 8u);
    EXPECT_EQ(compressed.substr(0, 3), std::string("\x1f\x8b\x08", 3));
    EXPECT_EQ(compressed.substr(3, 5), std::string(5, '\0'));

    // dpkg reads the newest entry as this version, released on the day named at the top of the build.
    const auto parsed = test::RunProgram(TARVELIN_DPKG_PARSECHANGELOG,
                                         {"--file", (doc / "changelog.gz").string(), "--show-field", "Version"});
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(parsed.out, std::string(kVersion) + "\n");
    const auto date = test::RunProgram(TARVELIN_DPKG_PARSECHANGELOG,
                                       {"--file", (doc / "changelog.gz").string(), "--show-field", "Timestamp"});
    EXPECT_EQ(date.exitCode, 0) << date.err;
    EXPECT_EQ(date.out, std::to_string(SecondsSinceEpoch(TARVELIN_RELEASE_DATE)) + "\n");
}

TEST_F(PackageTest, EveryProgramHasItsManualPage) {
    std::set<std::string> programs;
    for (const auto& entry : fs::directory_iterator(Root() / "usr/bin"))
        programs.insert(entry.path().filename().string());
    ASSERT_FALSE(programs.empty());
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(fs::is_regular_file(Root() / "usr/share/man/man1" / (program + ".1.gz")));
    }
}

// The programs load libcurl (the wizard), libxml2 and PCRE2 (both) when they first need them, so the loader's view of
// what they link misses libxml2 and PCRE2: the package names them itself, beside what dpkg-shlibdeps found.
TEST_F(PackageTest, DependsOnEveryLibraryItsProgramsLoad) {
    const auto result = test::RunProgram(TARVELIN_DPKG_DEB, {"--field", Deb(), "Depends"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> packages;
    std::istringstream in(result.out);
    for (std::string item; std::getline(in, item, ',');) {
        const std::size_t start = item.find_first_not_of(" \n");
        if (start != std::string::npos)
            packages.insert(item.substr(start, item.find_first_of(" (\n", start) - start));
    }
    for (const char* package : {"libxml2", "libcurl4", "libsqlite3-0", "libpcre2-8-0"})
        EXPECT_TRUE(packages.contains(package)) << package << " is missing from: " << result.out;
}

TEST_F(PackageTest, HasNoMaintainerScripts) {
    // Nothing needs doing when the package is installed or removed: the plug-in is opened by its path, so the linker
    // cache has no business with it.
    const fs::path control = s_work->Path() / "control";
    const auto result = test::RunProgram(TARVELIN_DPKG_DEB, {"--control", Deb(), control.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(control))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"control", "md5sums"}));
}

TEST_F(PackageTest, LintianFindsNoErrorOrWarning) {
    if (std::string(TARVELIN_LINTIAN).empty())
        GTEST_SKIP() << "lintian is not installed (scripts/ensure-packages.sh installs it)";
    // Lintian's default level: errors and warnings are shown, and either fails the check. A tag that is wrong for this
    // package would be overridden in packaging/lintian-overrides, installed as usr/share/lintian/overrides/tarvelin
    // with its reason beside it; none is.
    std::vector<std::string> args = {"--fail-on", "error,warning"};
    if (::geteuid() == 0)
        args.push_back("--allow-root");
    args.push_back(Deb());
    const auto result = test::RunProgram(TARVELIN_LINTIAN, args);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const std::string& line : Lines(result.out)) {
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    }
}

} // namespace
} // namespace tarvelin
