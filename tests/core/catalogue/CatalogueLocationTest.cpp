#include "catalogue/CatalogueLocation.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using Paths = std::vector<std::string>;

TEST(CatalogueLocationTest, CandidatesFollowTheBaseDirectoryRules) {
    struct Case {
        const char* what;
        std::string programFolder;
        DataFolderEnvironment environment;
        Paths expected;
    };
    const Case cases[] = {
        {"nothing set: HOME's data folder, the program's own prefix, then the default system folders",
         "/opt/t/bin/",
         {"", "", "/home/a"},
         {"/opt/t/bin/projenc.ini", "/home/a/.local/share/tarvelin/projenc.ini", "/opt/t/share/tarvelin/projenc.ini",
          "/usr/local/share/tarvelin/projenc.ini", "/usr/share/tarvelin/projenc.ini"}},
        {"XDG_DATA_HOME wins over HOME; each folder of XDG_DATA_DIRS in order, with or without a slash",
         "/usr/bin/",
         {"/x", "/a:/b/", "/home/a"},
         {"/usr/bin/projenc.ini", "/x/tarvelin/projenc.ini", "/usr/share/tarvelin/projenc.ini",
          "/a/tarvelin/projenc.ini", "/b/tarvelin/projenc.ini"}},
        {"relative and empty entries are ignored, doubled slashes dropped",
         "/usr/bin/",
         {"/x//", "rel:/a::share/:/b//", "/home/a"},
         {"/usr/bin/projenc.ini", "/x/tarvelin/projenc.ini", "/usr/share/tarvelin/projenc.ini",
          "/a/tarvelin/projenc.ini", "/b/tarvelin/projenc.ini"}},
        {"a relative XDG_DATA_HOME falls back to HOME",
         "/usr/bin/",
         {"data", "/usr/share", "/home/a/"},
         {"/usr/bin/projenc.ini", "/home/a/.local/share/tarvelin/projenc.ini", "/usr/share/tarvelin/projenc.ini"}},
        {"no usable own folder and only relative system folders: beside the program and in its prefix only",
         "/usr/bin/",
         {"rel", "rel:also/rel", "home"},
         {"/usr/bin/projenc.ini", "/usr/share/tarvelin/projenc.ini"}},
        {"program folder without its slash, HOME and a data folder that are the root",
         "/srv/tarvelin",
         {"", "/", "/"},
         {"/srv/tarvelin/projenc.ini", "/.local/share/tarvelin/projenc.ini", "/srv/share/tarvelin/projenc.ini",
          "/tarvelin/projenc.ini"}},
        {"an unknown program folder (empty) stays relative",
         "",
         {"/x", "/usr/share", ""},
         {"projenc.ini", "/x/tarvelin/projenc.ini", "/usr/share/tarvelin/projenc.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CatalogueCandidates(c.programFolder, c.environment), c.expected);
    }
}

TEST(CatalogueLocationTest, TheFirstExistingCandidateIsUsed) {
    const DataFolderEnvironment environment{"/home/a/data", "/usr/local/share:/usr/share", "/home/a"};
    struct Case {
        const char* what;
        std::set<std::string> files;
        std::string expected;
    };
    const Case cases[] = {
        {"installed: only the system copy", {"/usr/share/tarvelin/projenc.ini"}, "/usr/share/tarvelin/projenc.ini"},
        {"a local system copy before the packaged one",
         {"/usr/share/tarvelin/projenc.ini", "/usr/local/share/tarvelin/projenc.ini"},
         "/usr/local/share/tarvelin/projenc.ini"},
        {"the author's own copy before the system's",
         {"/usr/share/tarvelin/projenc.ini", "/home/a/data/tarvelin/projenc.ini"},
         "/home/a/data/tarvelin/projenc.ini"},
        {"a copy beside the program before everything",
         {"/usr/share/tarvelin/projenc.ini", "/home/a/data/tarvelin/projenc.ini", "/opt/t/bin/projenc.ini"},
         "/opt/t/bin/projenc.ini"},
        {"none: beside the program, which the message then names", {}, "/opt/t/bin/projenc.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Paths asked;
        const std::string found = LocateCatalogue("/opt/t/bin/", environment, [&](const std::string& path) {
            asked.push_back(path);
            return c.files.count(path) > 0;
        });
        EXPECT_EQ(found, c.expected);
        // The search stops at the first file found.
        ASSERT_FALSE(asked.empty());
        if (!c.files.empty()) {
            EXPECT_EQ(asked.back(), c.expected);
        }
    }
}

// Installed into any prefix, the program finds the catalogue in that prefix's share/tarvelin/; found nowhere, the
// message names every place it looked in and the option that names a catalogue.
TEST(CatalogueLocationTest, AnyInstallPrefixIsSearchedAndAMissingCatalogueNamesEveryPlace) {
    test::TempDir prefix;
    const std::filesystem::path installed = prefix.Path() / "share/tarvelin/projenc.ini";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::create_directories(prefix.Path() / "bin");
    const std::string bin = (prefix.Path() / "bin").string() + "/";
    const DataFolderEnvironment nowhere{"/nonexistent/data", "/nonexistent/share", "/nonexistent/home"};
    const auto isFile = [](const std::string& path) { return std::filesystem::is_regular_file(path); };
    const Paths places = CatalogueCandidates(bin, nowhere);
    EXPECT_EQ(LocateCatalogue(bin, nowhere, isFile), bin + "projenc.ini") << "nothing there yet";
    EXPECT_EQ(CatalogueNotFoundText(places),
              "Ini File Missing.  Please reinstall the software\r\n\r\nLooked for the catalogue in:\r\n" + bin +
                  "projenc.ini\r\n/nonexistent/data/tarvelin/projenc.ini\r\n" + installed.string() +
                  "\r\n/nonexistent/share/tarvelin/projenc.ini\r\n\r\nOr name one with --catalogue FILE.");
    prefix.Write("share/tarvelin/projenc.ini", "catalogue");
    EXPECT_EQ(LocateCatalogue(bin, nowhere, isFile), installed.string());

    // Only a build tree's programs write beside themselves: the build marks its program folder, an install does not.
    EXPECT_FALSE(IsBuildTree(bin));
    prefix.Write("bin/tarvelin-build-tree", "");
    EXPECT_TRUE(IsBuildTree(bin));
    EXPECT_FALSE(IsBuildTree(""));
}

TEST(CatalogueLocationTest, UserDataFolder) {
    struct Case {
        DataFolderEnvironment environment;
        std::string expected;
    };
    const Case cases[] = {
        {{"/x/", "", "/home/a"}, "/x/tarvelin/"},
        {{"rel", "", "/home/a"}, "/home/a/.local/share/tarvelin/"},
        {{"", "/usr/share", "/home/a//"}, "/home/a/.local/share/tarvelin/"},
        {{"", "", ""}, ""},
        {{"rel", "", "rel"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.xdgDataHome + " | " + c.environment.home);
        EXPECT_EQ(UserDataFolder(c.environment), c.expected);
    }
}

// The verdict rules are looked for where the catalogue is; the author's own rules live in the config folder.
TEST(CatalogueLocationTest, OtherDataFilesAndTheConfigFolder) {
    EXPECT_EQ(
        DataFileCandidates("/opt/t/bin", {"", "/a", "/home/a"}, "verdict-rules.txt"),
        (std::vector<std::string>{"/opt/t/bin/verdict-rules.txt", "/home/a/.local/share/tarvelin/verdict-rules.txt",
                                  "/opt/t/share/tarvelin/verdict-rules.txt", "/a/tarvelin/verdict-rules.txt"}));
    struct Case {
        std::string xdgConfigHome;
        std::string home;
        std::string expected;
    };
    const Case cases[] = {
        {"/cfg/", "/home/a", "/cfg/tarvelin/"},
        {"", "/home/a/", "/home/a/.config/tarvelin/"},
        {"rel", "/", "/.config/tarvelin/"},
        {"rel", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgConfigHome + " | " + c.home);
        EXPECT_EQ(UserConfigFolder(c.xdgConfigHome, c.home), c.expected);
    }
}

// The real look-up against real files: a folder of that name or a missing file is not a catalogue.
TEST(CatalogueLocationTest, DefaultCatalogueTakesRegularFilesOnly) {
    test::TempDir dir;
    const std::filesystem::path program = dir.Path() / "bin";
    const std::filesystem::path own = dir.Path() / "own";
    const std::filesystem::path system = dir.Path() / "system";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(own / "tarvelin" / "projenc.ini"); // a folder of that name
    std::filesystem::create_directories(system / "tarvelin");
    dir.Write("system/tarvelin/projenc.ini", "catalogue");

    const char* savedHome = std::getenv("XDG_DATA_HOME");
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    const std::string home = savedHome ? savedHome : "";
    const std::string dirs = savedDirs ? savedDirs : "";
    ::setenv("XDG_DATA_HOME", own.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir.Path() / "missing").string().append(":").append(system.string()).c_str(), 1);

    EXPECT_EQ(DefaultCatalogue(program.string() + "/"), (system / "tarvelin" / "projenc.ini").string());
    dir.Write("bin/projenc.ini", "beside");
    EXPECT_EQ(DefaultCatalogue(program.string() + "/"), (program / "projenc.ini").string());

    savedHome ? ::setenv("XDG_DATA_HOME", home.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    savedDirs ? ::setenv("XDG_DATA_DIRS", dirs.c_str(), 1) : ::unsetenv("XDG_DATA_DIRS");
}

} // namespace
} // namespace tarvelin
