#include "history/ByHand.h"
#include "history/RunHistory.h"

#include "core/history/HistoryTestSupport.h"
#include "submission/SubmissionRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::Finished;
using test::RecordingMessageSink;
using test::TempDir;

const std::string kPad = "http://127.0.0.1/pad.xml";

std::string Utc(std::chrono::system_clock::time_point at, const char* format) {
    const std::time_t time = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&time, &tm);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, format, &tm));
}

SiteOutcome Judged(SiteStatus status, Verdict verdict, NeedKind kind = NeedKind::None) {
    SiteOutcome outcome{status, "", status == SiteStatus::Done ? 200 : 0, ""};
    outcome.judged = status == SiteStatus::Done;
    outcome.verdict = {verdict, kind, verdict == Verdict::Unknown ? "" : "a sentence of the page"};
    return outcome;
}

class HandVerdictTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseUtc();
        ASSERT_TRUE(history.Open((dir.Path() / "history.sqlite3").string()));
    }

    // One run of the PAD file two days ago with these sites, in this order.
    void RecordRun(const std::vector<std::pair<std::string, SiteOutcome>>& sites) {
        RunAnswers answers;
        answers.padUrl = kPad;
        answers.programName = "Ledger Lite";
        answers.programVersion = "2.2";
        for (const auto& site : sites)
            answers.selectedSites.push_back(site.first);
        history.SetRunAnswers(answers);
        const int count = static_cast<int>(sites.size());
        history.RunStarted(count);
        const std::string started = Utc(std::chrono::system_clock::now() - std::chrono::hours(48), "%F %T");
        for (int row = 0; row < count; ++row) {
            const auto& [name, outcome] = sites[static_cast<std::size_t>(row)];
            history.SiteFinished(Finished(row, name, outcome, started, 0.25, count));
        }
        history.RunEnded(RunSummary{});
    }

    std::map<std::string, LastOutcome> Last() {
        std::map<std::string, LastOutcome> bySite;
        for (LastOutcome& last : history.LastOutcomes(kPad))
            bySite[last.site] = std::move(last);
        return bySite;
    }

    TempDir dir;
    RecordingMessageSink messages;
    RunHistory history{messages};
};

// A verdict given by hand counts as one read from an answer: the guard skips a site accepted by hand, --retry-failed
// and Select Failed take one refused by hand, and a failure the author chose to finish by hand waits for the author.
TEST_F(HandVerdictTest, TheGuardAndRetryTreatVerdictsGivenByHandLikeVerdictsRead) {
    RecordRun({{"Alpha", Judged(SiteStatus::Done, Verdict::NeedsPerson, NeedKind::Captcha)},
               {"Beta", {SiteStatus::NoResponse, "timed out after 30 s", 0, ""}},
               {"Gamma", Judged(SiteStatus::Done, Verdict::Accepted)},
               {"Delta", Judged(SiteStatus::Done, Verdict::Unknown)}});
    const std::string today = Utc(std::chrono::system_clock::now(), "%F");
    struct Case {
        const char* site;
        Verdict given;
        const char* status; // as every front end shows it
        const char* verdict;
        bool failed;         // --retry-failed and Select Failed take it
        const char* skipped; // the guard's reason, "" when the site is sent
    };
    const std::string doneByHand = "done by hand on " + today;
    const Case cases[] = {
        {"Alpha", Verdict::Accepted, "Done by hand", "accepted", false, doneByHand.c_str()},
        {"Beta", Verdict::AlreadyListed, "Done by hand", "already listed", false, doneByHand.c_str()},
        {"Gamma", Verdict::Refused, "Done by hand", "refused", true, ""},
        {"Delta", Verdict::NeedsPerson, "Done", "to finish by hand", false, ""},
    };
    for (const Case& c : cases)
        ASSERT_EQ(history.GiveVerdictByHand(kPad, c.site, c.given), HandVerdictResult::Recorded) << c.site;
    EXPECT_EQ(history.GiveVerdictByHand(kPad, "Epsilon", Verdict::Accepted), HandVerdictResult::UnknownSite);
    EXPECT_EQ(history.GiveVerdictByHand("http://other/pad.xml", "Alpha", Verdict::Accepted),
              HandVerdictResult::UnknownSite);

    const std::map<std::string, LastOutcome> last = Last();
    const std::vector<LastOutcome> all = history.LastOutcomes(kPad);
    const SiteTable selected{{"Alpha", ""}, {"Beta", ""}, {"Gamma", ""}, {"Delta", ""}};
    const std::map<int, std::string> skipped = RecentlyDoneRows(all, selected, 4, {"Ledger Lite", "2.2"});
    for (int row = 0; row < 4; ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.site);
        const LastOutcome& site = last.at(c.site);
        EXPECT_TRUE(site.outcome.byHand);
        EXPECT_EQ(StatusText(site.outcome), c.status);
        EXPECT_EQ(VerdictText(site.outcome), c.verdict);
        EXPECT_EQ(FailedLastTime(site), c.failed);
        const auto reason = skipped.find(row);
        EXPECT_EQ(reason == skipped.end() ? std::string() : reason->second, c.skipped);
    }
    // The page's own words stay beside the verdict given by hand in the file.
    test::SqlFile sql(dir.Path() / "history.sqlite3");
    EXPECT_EQ(sql.Value("SELECT verdict || '|' || verdict_kind || '|' || hand_verdict FROM site_outcomes "
                        "WHERE site = 'Alpha'"),
              "needs a person|captcha|accepted");

    // The sites waiting for a person: Delta, which the author took on. Alpha was finished.
    const std::vector<SiteForPerson> waiting = SitesForPerson(all, {{"Delta", "http://d/submit"}});
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].site, "Delta");
    EXPECT_EQ(waiting[0].submitPage, "http://d/submit");
    EXPECT_EQ(waiting[0].why, "chosen to finish by hand (Done)");

    // A later attempt is the site's last outcome again: a verdict given by hand belonged to the attempt before.
    RecordRun({{"Alpha", {SiteStatus::NoResponse, "refused", 0, ""}}});
    const LastOutcome alpha = Last().at("Alpha");
    EXPECT_FALSE(alpha.outcome.byHand);
    EXPECT_TRUE(FailedLastTime(alpha));
    EXPECT_TRUE(messages.messages.empty());
}

TEST(HandVerdictWords, OnlyWebAddressesOpenAndOnlyTheThreeWordsMark) {
    const std::pair<const char*, bool> links[] = {
        {"http://a.example/submit", true},
        {"HTTPS://a.example/", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://a.example/", false},
        {"", false},
        {" http://a.example/", false},
    };
    for (const auto& [link, opens] : links)
        EXPECT_EQ(OpensInBrowser(link), opens) << link;
    EXPECT_EQ(HandVerdictFromWord("accepted"), Verdict::Accepted);
    EXPECT_EQ(HandVerdictFromWord("already-listed"), Verdict::AlreadyListed);
    EXPECT_EQ(HandVerdictFromWord("refused"), Verdict::Refused);
    for (const char* word : {"already listed", "Accepted", "needs-a-person", "unknown", ""})
        EXPECT_EQ(HandVerdictFromWord(word), std::nullopt) << word;
}

} // namespace
} // namespace tarvelin
