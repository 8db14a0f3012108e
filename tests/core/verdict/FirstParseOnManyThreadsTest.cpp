// The program's first pages may be read on several threads at once (answers are judged while others arrive).
// libxml2 sets its globals up on first use, and two threads doing so at once used to deadlock now and then (about
// one process in five). Each round here is a fresh process whose first parses start on four threads together; every
// round must end.

#include "pad/PadFile.h"
#include "submission/HtmlForms.h"
#include "verdict/VisibleText.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

namespace tarvelin {
namespace {

constexpr std::string_view kPage = "<html><body><h1>Thank you!</h1><form action=add.php><input name=pad></form></body>";
constexpr std::string_view kPad = "<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Name>A</Program_Name>"
                                  "</Program_Info></XML_DIZ_INFO>";

// In a child: four threads that wait for one another, then each reads a page with one of the program's readers.
[[noreturn]] void ParseOnFourThreadsAtOnce() {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([i, &ready] {
            ready.fetch_add(1);
            while (ready.load() < 4) {
            }
            if (i % 3 == 0)
                (void)ReadVisibleText(kPage);
            else if (i % 3 == 1)
                (void)ParseHtmlPage(kPage);
            else
                (void)ReadPadFile(kPad, "http://127.0.0.1/pad.xml");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    _exit(0);
}

TEST(FirstParseOnManyThreads, NeverDeadlocks) {
    // Before the mend one round in five hung here: a hundred rounds miss it once in a billion runs.
    constexpr int kRounds = 100;
    for (int round = 0; round < kRounds; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ParseOnFourThreadsAtOnce();
        // A round takes a millisecond or two; one that has not ended after ten seconds waits on a lock forever.
        int status = 0;
        pid_t ended = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ended == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "round " << round << " never ended";
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
    }
}

} // namespace
} // namespace tarvelin
