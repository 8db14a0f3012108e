// The installed programs, tried where `cmake --install --prefix /usr` puts them under a temporary DESTDIR: what
// the Debian package holds, without root and without touching the machine's own /usr.
#include "TarvelinBuild.h"
#include "support/TestSupport.h"
#include "catalogue/Scrambler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the programs this test starts, and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() { m_old ? ::setenv(m_name, m_old->c_str(), 1) : ::unsetenv(m_name); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class InstallTest : public testing::Test {
protected:
    // One installation for the whole suite: it is only read.
    static void SetUpTestSuite() {
        s_root = std::make_unique<test::TempDir>();
        const ScopedVariable destDir("DESTDIR", s_root->Path().string());
        s_install = test::RunProgram(TARVELIN_CMAKE_COMMAND, {"--install", TARVELIN_BUILD_DIR, "--prefix", "/usr"});
    }
    static void TearDownTestSuite() { s_root.reset(); }

    void SetUp() override {
        ASSERT_EQ(s_install.exitCode, 0) << s_install.out << s_install.err;
        // The author's own folders are empty ones of the test, so that nothing of the machine's is found.
        m_home.emplace("HOME", m_dir.Path().string());
        m_dataHome.emplace("XDG_DATA_HOME", (m_dir.Path() / "data").string());
    }

    static fs::path Usr() { return s_root->Path() / "usr"; }
    static std::string Installed(const std::string& program) { return (Usr() / "bin" / program).string(); }

    test::TempDir m_dir;
    std::optional<ScopedVariable> m_home;
    std::optional<ScopedVariable> m_dataHome;

    static std::unique_ptr<test::TempDir> s_root;
    static test::ProcessResult s_install;
};

std::unique_ptr<test::TempDir> InstallTest::s_root;
test::ProcessResult InstallTest::s_install;

TEST_F(InstallTest, EveryFileLandsInItsPlaceAndNothingElseIsInstalled) {
    const std::string id = TARVELIN_APP_ID;
    std::set<std::string> expected = {
        "usr/bin/tarvelin-cli",
        "usr/bin/tarvelin-demo-sites",
        "usr/share/tarvelin/projenc.ini",
        "usr/share/tarvelin/verdict-rules.txt",
        "usr/share/man/man1/tarvelin-cli.1.gz",
        "usr/share/man/man1/tarvelin-demo-sites.1.gz",
        "usr/share/doc/tarvelin/copyright",
        "usr/share/doc/tarvelin/changelog.gz",
    };
#ifdef TARVELIN_WITH_WIZARD
    expected.insert({"usr/bin/tarvelin", "usr/share/man/man1/tarvelin.1.gz",
                     "usr/share/applications/" + id + ".desktop", "usr/share/metainfo/" + id + ".metainfo.xml",
                     "usr/share/icons/hicolor/scalable/apps/" + id + ".svg"});
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        expected.insert(std::string("usr/share/icons/hicolor/") + size + "/apps/" + id + ".png");
#endif
#ifdef TARVELIN_WITH_VIEWER
    expected.insert(std::string("usr/") + TARVELIN_INSTALL_PLUGINDIR + "/tarvelin_viewer_plugin.so");
#endif
    std::set<std::string> installed;
    for (const auto& entry : fs::recursive_directory_iterator(s_root->Path())) {
        if (!entry.is_directory())
            installed.insert(fs::relative(entry.path(), s_root->Path()).string());
    }
    EXPECT_EQ(installed, expected);

    // The installed catalogue is the one the build scrambled, byte for byte.
    EXPECT_EQ(test::ReadFile(Usr() / "share/tarvelin/projenc.ini"),
              test::ReadFile(fs::path(TARVELIN_BUILD_DIR) / "bin/projenc.ini"));
    for (const char* program : {"tarvelin-cli", "tarvelin-demo-sites"}) {
        SCOPED_TRACE(program);
        EXPECT_NE(fs::status(Installed(program)).permissions() & fs::perms::others_exec, fs::perms::none);
    }
}

TEST_F(InstallTest, InstalledCommandLineTellsItsVersion) {
    const auto result = test::RunProgram(Installed("tarvelin-cli"), {"--version"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, std::string("tarvelin-cli ") + kVersion + "\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(InstallTest, InstalledCommandLineFindsItsCatalogue) {
    // What the build's own catalogue lists, read straight from the build folder.
    const auto built = test::RunProgram(test::BuiltProgram("tarvelin-cli"),
                                        {"sites", "--catalogue", std::string(TARVELIN_BUILD_DIR) + "/bin/projenc.ini"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    ASSERT_NE(built.out, "");

    const fs::path own = m_dir.Path() / "data/tarvelin/projenc.ini";
    const std::string nowhere = (m_dir.Path() / "nowhere").string();
    const std::string share = (Usr() / "share").string();
    // The command line copied into a prefix of its own that holds no catalogue.
    const fs::path bare = m_dir.Path() / "bare/bin/tarvelin-cli";
    fs::create_directories(bare.parent_path());
    fs::copy_file(Installed("tarvelin-cli"), bare);
    struct Case {
        const char* what;
        std::string program;
        std::string dataDirs;
        bool ownCopy;
        int exitCode;
        std::string out;
        std::vector<std::string> errParts;
    };
    const Case cases[] = {
        {"the installed copy, through the second folder of XDG_DATA_DIRS",
         Installed("tarvelin-cli"),
         nowhere + ":" + share,
         false,
         0,
         built.out,
         {}},
        {"the installed copy, from the program's own prefix whatever XDG_DATA_DIRS says",
         Installed("tarvelin-cli"),
         nowhere,
         false,
         0,
         built.out,
         {}},
        {"the author's own copy comes first",
         Installed("tarvelin-cli"),
         share,
         true,
         0,
         "Own Site\thttp://own.example/\n",
         {}},
        {"found nowhere: every place looked in is named, and the option",
         bare.string(),
         nowhere,
         false,
         1,
         "",
         {"Ini File Missing", (m_dir.Path() / "bare/share/tarvelin/projenc.ini").string(),
          nowhere + "/tarvelin/projenc.ini", own.string(), "--catalogue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(m_dir.Path() / "data");
        if (c.ownCopy) {
            fs::create_directories(own.parent_path());
            test::WriteScrambledFile(own, {"Header", "1.2", "enabled", "name=Own Site", "url=http://own.example/", ""},
                                     DataFileKey);
        }
        const ScopedVariable dataDirs("XDG_DATA_DIRS", c.dataDirs);
        const auto result = test::RunProgram(c.program, {"sites"});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        if (c.errParts.empty()) {
            EXPECT_EQ(result.err, "");
        }
        for (const std::string& part : c.errParts)
            EXPECT_NE(result.err.find(part), std::string::npos) << part << " in " << result.err;
    }
}

#ifdef TARVELIN_WITH_WIZARD
TEST_F(InstallTest, MenuEntryAndMetainfoPassTheirValidators) {
    const std::string id = TARVELIN_APP_ID;
    struct Case {
        const char* validator;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {TARVELIN_DESKTOP_FILE_VALIDATE, {(Usr() / "share/applications" / (id + ".desktop")).string()}},
        {TARVELIN_APPSTREAMCLI,
         {"validate", "--no-net", "--pedantic", (Usr() / "share/metainfo" / (id + ".metainfo.xml")).string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        ASSERT_STRNE(c.validator, "") << "validator missing: scripts/ensure-packages.sh installs desktop-file-utils "
                                         "and appstream";
        const auto result = test::RunProgram(c.validator, c.args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    }
}
#endif

} // namespace
} // namespace tarvelin
