#include "submission/OutputFolderLock.h"

#include "submission/AnswerFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Two locks on one folder conflict even inside one process (each opens the lock file anew), which is what two
// runs in two processes see.
TEST(OutputFolderLock, ASecondRunIntoTheFolderIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    OutputFolderLock first;
    ASSERT_EQ(first.Acquire(dir.Folder()), "");
    EXPECT_TRUE(first.Held());

    OutputFolderLock second;
    EXPECT_EQ(second.Acquire(dir.Folder()), "the output folder " + dir.Folder() +
                                                " is in use by another run (process " + std::to_string(::getpid()) +
                                                "); wait for it to end or choose another folder");
    EXPECT_FALSE(second.Held());
    // The folder named without its "/" is the same folder.
    EXPECT_NE(second.Acquire(dir.Path().string()), "");

    first.Release();
    EXPECT_EQ(second.Acquire(dir.Folder()), "");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{OutputFolderLock::kFileName});
}

TEST(OutputFolderLock, AFolderWhereNoLockCanBeMadeIsNamedWithTheCause) {
    TempDir dir;
    OutputFolderLock lock;
    EXPECT_EQ(lock.Acquire(dir.Folder() + "missing/"),
              "cannot lock the output folder " + dir.Folder() + "missing/: No such file or directory");
    // A link planted under the lock file's name is not followed.
    fs::create_symlink(dir.Path() / "elsewhere", dir.Path() / OutputFolderLock::kFileName);
    EXPECT_NE(lock.Acquire(dir.Folder()).find("cannot lock the output folder " + dir.Folder() + ": "),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir.Path() / "elsewhere"));
}

// Two writers of the same answer file (two runs, or a run and a leftover) never share a part file: each commits
// its own bytes whole, and the later commit is the answer.
TEST(AnswerFile, TwoWritersOfOneAnswerNeverShareAPartFile) {
    TempDir dir;
    const std::string answer = dir.Folder() + "rs_A.html";
    AnswerFile first(answer, kAnswerCap);
    AnswerFile second(answer, kAnswerCap);
    ASSERT_TRUE(first.Append("first run's ", 12));
    ASSERT_TRUE(second.Append("second run's ", 13));
    EXPECT_NE(first.PartPath(), second.PartPath());
    ASSERT_TRUE(first.Append("answer", 6));
    ASSERT_TRUE(second.Append("answer", 6));
    ASSERT_TRUE(first.Commit());
    EXPECT_EQ(test::ReadFile(answer), "first run's answer\r\n");
    ASSERT_TRUE(second.Commit());
    EXPECT_EQ(test::ReadFile(answer), "second run's answer\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"rs_A.html"});
}

TEST(AnswerFile, LeftoverPartFilesOfAKilledRunAreRemovedAndNothingElse) {
    TempDir dir;
    for (const char* name : {"rs_A.html.part", "rs_B.html.4242-7.part", "rs_A.html", "Report.html", "notes.part",
                             "rs_C.html.4242-8.partial"})
        dir.Write(name, "x");
    fs::create_directory(dir.Path() / "rs_folder.part");
    fs::create_symlink(dir.Path() / "gone", dir.Path() / "rs_D.html.1-1.part");
    EXPECT_EQ(RemoveLeftoverPartFiles(dir.Folder()), 3u);
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"Report.html", "notes.part", "rs_A.html",
                                                           "rs_C.html.4242-8.partial", "rs_folder.part"}));
    EXPECT_EQ(RemoveLeftoverPartFiles(dir.Folder() + "missing/"), 0u);
}

} // namespace
} // namespace tarvelin
