// The judging threads of a run: every answer handed over comes back once with its own verdict, however many there
// are and however few threads judge them; nothing is handed back before its verdict is in; the run can wait for all.

#include "submission/AnswerJudging.h"
#include "support/TestSupport.h"
#include "verdict/VerdictRules.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvelin {
namespace {

using test::TempDir;

VerdictRules SmallRules() {
    VerdictRules rules;
    const std::optional<RuleError> error =
        rules.AddLayer("[accepted, en]\nthank you\n[refused, en]\nre: \\binvalid pad\\b\n", "test-rules.txt");
    EXPECT_FALSE(error) << error->Text();
    return rules;
}

SiteOutcome DoneWith(const std::string& answerFile) {
    return {SiteStatus::Done, "", 200, answerFile};
}

// Answer i says one of three things, so that a verdict handed to the wrong site shows.
std::string Page(std::size_t i) {
    switch (i % 3) {
    case 0:
        return "<h2>Thank you!</h2><p>Site " + std::to_string(i) + "</p>";
    case 1:
        return "<p class=error>Invalid PAD file (site " + std::to_string(i) + ").</p>";
    default:
        return "<p>Site " + std::to_string(i) + " says nothing of it.</p>";
    }
}

Verdict Expected(std::size_t i) {
    static const Verdict kVerdicts[] = {Verdict::Accepted, Verdict::Refused, Verdict::Unknown};
    return kVerdicts[i % 3];
}

// A gate the judging thread stops at inside `judged`, until the test opens it.
class Gate {
public:
    void Enter() {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void WaitUntilEntered() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

TEST(AnswerJudging, ManyAnswersEachComeBackOnceWithTheirOwnVerdict) {
    const VerdictRules rules = SmallRules();
    TempDir dir;
    constexpr std::size_t kAnswers = 300;
    for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        AnswerJudging judging(&rules, nullptr, threads);
        std::vector<std::optional<SiteOutcome>> finished(kAnswers);
        for (std::size_t i = 0; i < kAnswers; ++i) {
            const std::string file = dir.Write("rs_" + std::to_string(i) + ".html", Page(i)).string();
            ASSERT_TRUE(judging.Start(i, DoneWith(file)));
        }
        EXPECT_LE(judging.ThreadsStarted(), threads);
        std::size_t collected = judging.Collect(finished);
        judging.WaitForAll();
        collected += judging.Collect(finished);
        EXPECT_EQ(collected, kAnswers);
        EXPECT_EQ(judging.Pending(), 0u);
        for (std::size_t i = 0; i < kAnswers; ++i) {
            SCOPED_TRACE("answer " + std::to_string(i));
            ASSERT_TRUE(finished[i].has_value());
            EXPECT_TRUE(finished[i]->judged);
            EXPECT_EQ(finished[i]->status, SiteStatus::Done);
            EXPECT_EQ(finished[i]->answerFile, dir.Folder() + "rs_" + std::to_string(i) + ".html");
            EXPECT_EQ(VerdictName(finished[i]->verdict.verdict), VerdictName(Expected(i)));
        }
    }
}

TEST(AnswerJudging, OnlyDoneSitesWithAnAnswerAreTaken) {
    const VerdictRules rules = SmallRules();
    TempDir dir;
    const std::string file = dir.Write("rs_a.html", Page(0)).string();
    struct Case {
        const char* name;
        const VerdictRules* rules;
        SiteOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"no rules", nullptr, DoneWith(file)},
        {"a site error", &rules, {SiteStatus::SiteError, "", 500, file}},
        {"no response", &rules, {SiteStatus::NoResponse, "connection refused", 0, ""}},
        {"done without an answer file", &rules, DoneWith("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerJudging judging(c.rules, nullptr);
        SiteOutcome outcome = c.outcome;
        EXPECT_FALSE(judging.Start(0, std::move(outcome)));
        EXPECT_EQ(outcome.answerFile, c.outcome.answerFile); // left with the caller
        EXPECT_EQ(judging.Pending(), 0u);
        EXPECT_EQ(judging.ThreadsStarted(), 0u);
    }
}

TEST(AnswerJudging, AnAnswerThatCannotBeReadComesBackUnjudged) {
    const VerdictRules rules = SmallRules();
    TempDir dir;
    AnswerJudging judging(&rules, nullptr);
    ASSERT_TRUE(judging.Start(0, DoneWith(dir.Folder() + "rs_gone.html")));
    judging.WaitForAll();
    std::vector<std::optional<SiteOutcome>> finished(1);
    ASSERT_EQ(judging.Collect(finished), 1u);
    ASSERT_TRUE(finished[0].has_value());
    EXPECT_FALSE(finished[0]->judged);
    EXPECT_EQ(finished[0]->status, SiteStatus::Done);
    EXPECT_EQ(finished[0]->verdict.verdict, Verdict::Unknown);
}

TEST(AnswerJudging, TheVerdictIsThereBeforeTheRunIsWokenForIt) {
    const VerdictRules rules = SmallRules();
    TempDir dir;
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    AnswerJudging judging(&rules, [&] {
        std::lock_guard lock(mutex);
        wake = true;
        woken.notify_all();
    });
    ASSERT_TRUE(judging.Start(7, DoneWith(dir.Write("rs_a.html", Page(0)).string())));
    {
        std::unique_lock lock(mutex);
        woken.wait(lock, [&] { return wake; });
    }
    // No WaitForAll: what woke the run must be collectable at once.
    std::vector<std::optional<SiteOutcome>> finished(8);
    ASSERT_EQ(judging.Collect(finished), 1u);
    ASSERT_TRUE(finished[7].has_value());
    EXPECT_EQ(finished[7]->verdict.verdict, Verdict::Accepted);
}

TEST(AnswerJudging, AnswersQueuedBehindABusyThreadAreAllJudgedBeforeWaitForAllReturns) {
    const VerdictRules rules = SmallRules();
    TempDir dir;
    Gate gate;
    bool first = true;
    // One thread, held inside its first wake-up: every answer after the first waits in the queue.
    AnswerJudging judging(
        &rules,
        [&] {
            if (first) {
                first = false;
                gate.Enter();
            }
        },
        1);
    ASSERT_TRUE(judging.Start(0, DoneWith(dir.Write("rs_0.html", Page(0)).string())));
    gate.WaitUntilEntered();
    constexpr std::size_t kQueued = 60;
    for (std::size_t i = 1; i <= kQueued; ++i)
        ASSERT_TRUE(judging.Start(i, DoneWith(dir.Write("rs_" + std::to_string(i) + ".html", Page(i)).string())));
    EXPECT_EQ(judging.ThreadsStarted(), 1u);
    EXPECT_EQ(judging.Pending(), kQueued + 1);

    std::thread opener([&] { gate.Open(); });
    judging.WaitForAll();
    opener.join();
    std::vector<std::optional<SiteOutcome>> finished(kQueued + 1);
    EXPECT_EQ(judging.Collect(finished), kQueued + 1);
    EXPECT_EQ(judging.Pending(), 0u);
    for (std::size_t i = 0; i <= kQueued; ++i) {
        SCOPED_TRACE("answer " + std::to_string(i));
        ASSERT_TRUE(finished[i].has_value());
        EXPECT_EQ(VerdictName(finished[i]->verdict.verdict), VerdictName(Expected(i)));
    }
}

} // namespace
} // namespace tarvelin
