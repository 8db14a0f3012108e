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

// "YYYY-MM-DD HH:MM:SS" in UTC, `days` before now.
std::string DaysAgo(int days) {
    const auto at = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
    const std::time_t time = std::chrono::system_clock::to_time_t(at);
    std::tm tm{};
    gmtime_r(&time, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

struct PastRun {
    ProgramVersion program; // as that run recorded it ("" for a run from before versions were kept)
    int daysAgo;
    SiteStatus status;
};

TEST(ResubmissionGuardTest, OnlyTheSameVersionTakenLatelyIsSkippedAndANewOneGoesAsAnUpdate) {
    test::UseUtc();
    const ProgramVersion v21{"Ledger Lite", "2.1"};
    const ProgramVersion v22{"Ledger Lite", "2.2"};
    const ProgramVersion unread{};
    struct Case {
        const char* name;
        std::vector<PastRun> runs; // oldest first, each sending to "Alpha"
        ProgramVersion now;
        bool skipped;
        std::string update; // the update line, "" when none
    };
    const std::string day3 = DaysAgo(3).substr(0, 10);
    const std::string day40 = DaysAgo(40).substr(0, 10);
    const Case cases[] = {
        {"the same version 3 days ago", {{v22, 3, SiteStatus::Done}}, v22, true, ""},
        {"a new version",
         {{v21, 3, SiteStatus::Done}},
         v22,
         false,
         "version 2.1 was sent on " + day3 + "; sending 2.2 as an update"},
        {"an unreadable PAD file: the URL decides", {{v21, 3, SiteStatus::Done}}, unread, true, ""},
        {"the same version more than 30 days ago", {{v22, 40, SiteStatus::Done}}, v22, false, ""},
        {"an older version more than 30 days ago",
         {{v21, 40, SiteStatus::Done}},
         v22,
         false,
         "version 2.1 was sent on " + day40 + "; sending 2.2 as an update"},
        {"a run recorded before versions were kept: the URL decides", {{unread, 3, SiteStatus::Done}}, v22, true, ""},
        {"another program under the same URL", {{{"Ledger Pro", "2.1"}, 3, SiteStatus::Done}}, v22, false, ""},
        {"the update failed last time: it is tried again as an update",
         {{v21, 40, SiteStatus::Done}, {v22, 3, SiteStatus::NoResponse}},
         v22,
         false,
         "version 2.1 was sent on " + day40 + "; sending 2.2 as an update"},
        {"a site that never took it", {{v21, 3, SiteStatus::SiteError}}, v22, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingMessageSink messages;
        RunHistory history(messages);
        ASSERT_TRUE(history.Open((dir.Path() / "history.sqlite3").string()));
        for (const PastRun& run : c.runs) {
            RunAnswers answers;
            answers.padUrl = kPad;
            answers.selectedSites = {"Beta", "Alpha"};
            answers.programName = run.program.name;
            answers.programVersion = run.program.version;
            history.SetRunAnswers(answers);
            history.RunStarted(2);
            history.SiteFinished(Finished(1, "Alpha", {run.status, "", 200, ""}, DaysAgo(run.daysAgo), 1.0, 2));
            history.RunEnded(RunSummary{});
        }
        const std::vector<LastOutcome> last = history.LastOutcomes(kPad);
        const SiteTable selected{{"Beta", ""}, {"Alpha", ""}};
        const std::map<int, std::string> skipped = RecentlyDoneRows(last, selected, 2, c.now);
        const std::map<int, std::string> updates = UpdateRows(last, selected, 2, c.now);
        if (c.skipped)
            EXPECT_EQ(skipped, (std::map<int, std::string>{{1, "done on " + day3}}));
        else
            EXPECT_TRUE(skipped.empty());
        if (c.update.empty())
            EXPECT_TRUE(updates.empty()) << updates.begin()->second;
        else
            EXPECT_EQ(updates, (std::map<int, std::string>{{1, c.update}}));
        EXPECT_TRUE(messages.messages.empty());
    }
}

// What the site's answer said decides, once it is recorded: accepted and already listed are done (skipped, never
// retried), a refusal is sent again and retried, one that waits for a person is neither sent by the guard's leave nor
// retried (a person finishes it); an answer that was not read keeps the rule of "Done".
TEST(ResubmissionGuardTest, TheRecordedVerdictDecidesWhatIsDoneAndWhatIsRetried) {
    test::UseUtc();
    struct Case {
        const char* name;
        bool judged;
        AnswerVerdict verdict;
        bool skipped;
        bool retried;
    };
    const Case cases[] = {
        {"accepted", true, {Verdict::Accepted, NeedKind::None, "Thank you!"}, true, false},
        {"already listed", true, {Verdict::AlreadyListed, NeedKind::None, "Already listed."}, true, false},
        {"refused", true, {Verdict::Refused, NeedKind::None, "Invalid PAD file."}, false, true},
        {"needs a person", true, {Verdict::NeedsPerson, NeedKind::Captcha, "Enter the code."}, false, false},
        {"unknown", true, {Verdict::Unknown, NeedKind::None, ""}, true, false},
        {"not read", false, {}, true, false},
    };
    const std::string day3 = DaysAgo(3).substr(0, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RecordingMessageSink messages;
        RunHistory history(messages);
        ASSERT_TRUE(history.Open((dir.Path() / "history.sqlite3").string()));
        RunAnswers answers;
        answers.padUrl = kPad;
        answers.selectedSites = {"Alpha"};
        history.SetRunAnswers(answers);
        history.RunStarted(1);
        SiteOutcome outcome{SiteStatus::Done, "", 200, "/o/rs_Alpha.html"};
        outcome.judged = c.judged;
        outcome.verdict = c.verdict;
        history.SiteFinished(Finished(0, "Alpha", outcome, DaysAgo(3), 1.0, 1));
        history.RunEnded(RunSummary{});

        const std::vector<LastOutcome> last = history.LastOutcomes(kPad);
        ASSERT_EQ(last.size(), 1u);
        // What was recorded reads back whole.
        EXPECT_EQ(last[0].outcome.judged, c.judged);
        EXPECT_EQ(last[0].outcome.verdict, c.judged ? c.verdict : AnswerVerdict{});
        const std::map<int, std::string> skipped = RecentlyDoneRows(last, {{"Alpha", ""}}, 1, {});
        const std::map<int, std::string> expected =
            c.skipped ? std::map<int, std::string>{{0, "done on " + day3}} : std::map<int, std::string>{};
        EXPECT_EQ(skipped, expected);
        EXPECT_EQ(FailedLastTime(last[0]), c.retried);
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST(ResubmissionGuardTest, AHistoryFromBeforeVersionsIsMigratedAndItsRunsGoByTheUrl) {
    test::UseUtc();
    TempDir dir;
    const std::string path = dir.Write("history.sqlite3", "").string();
    {
        // The first schema, as programs before this one wrote it, with one run that took the PAD file.
        test::SqlFile sql(path);
        sql.Exec(R"sql(
CREATE TABLE runs (id INTEGER PRIMARY KEY, started INTEGER NOT NULL, ended INTEGER, pad_url TEXT NOT NULL,
    catalogue TEXT NOT NULL, first_time INTEGER NOT NULL, cat1 INTEGER NOT NULL, cat2 INTEGER NOT NULL,
    cat3 INTEGER NOT NULL, cat4 INTEGER NOT NULL, id_regnow TEXT NOT NULL, id_shareit TEXT NOT NULL,
    id_sellshareware TEXT NOT NULL, id_esellerate TEXT NOT NULL, id_bmtmicro TEXT NOT NULL, id_plimus TEXT NOT NULL,
    sites_at_once INTEGER NOT NULL, row_count INTEGER NOT NULL);
CREATE INDEX runs_by_pad_url ON runs (pad_url, id);
CREATE TABLE run_sites (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE, position INTEGER NOT NULL,
    name TEXT NOT NULL, PRIMARY KEY (run_id, position)) WITHOUT ROWID;
CREATE TABLE site_outcomes (id INTEGER PRIMARY KEY, run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
    pad_url TEXT NOT NULL, row_index INTEGER NOT NULL, site TEXT NOT NULL, site_url TEXT NOT NULL,
    status TEXT NOT NULL, detail TEXT NOT NULL, http_status INTEGER NOT NULL, answer_file TEXT NOT NULL,
    started INTEGER NOT NULL, duration_seconds REAL NOT NULL, UNIQUE (run_id, row_index));
CREATE INDEX site_outcomes_by_pad_url ON site_outcomes (pad_url, site, status);
PRAGMA user_version = 1;
)sql");
        const std::string started = std::to_string(test::UnixSeconds(DaysAgo(2)));
        sql.Exec("INSERT INTO runs VALUES (1, " + started + ", " + started + ", '" + kPad +
                 "', 'c', 0, -1, -1, -1, -1, '', '', '', '', '', '', 1, 1)");
        sql.Exec("INSERT INTO site_outcomes VALUES (1, 1, '" + kPad +
                 "', 0, 'Alpha', 'http://a/', 'done', '', 200, "
                 "'', " +
                 started + ", 1.0)");
    }
    RecordingMessageSink messages;
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(path));
    test::SqlFile sql(path);
    EXPECT_EQ(sql.Value("PRAGMA user_version"), std::to_string(HistorySchemaVersion()));
    const std::vector<RunListing> runs = history.Runs(kPad);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].answers.programName, "");
    const std::vector<LastOutcome> last = history.LastOutcomes(kPad);
    const SiteTable selected{{"Alpha", ""}};
    EXPECT_EQ(RecentlyDoneRows(last, selected, 1, {"Ledger Lite", "2.2"}).size(), 1u);
    EXPECT_TRUE(UpdateRows(last, selected, 1, {"Ledger Lite", "2.2"}).empty());

    // A run recorded now keeps its program and version.
    RunAnswers answers;
    answers.padUrl = kPad;
    answers.selectedSites = {"Alpha"};
    answers.programName = "Ledger Lite";
    answers.programVersion = "2.2";
    history.SetRunAnswers(answers);
    history.RunStarted(1);
    history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}, DaysAgo(0), 1.0, 1));
    history.RunEnded(RunSummary{});
    const std::optional<RunAnswers> kept = history.LastAnswers(kPad);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->programName, "Ledger Lite");
    EXPECT_EQ(kept->programVersion, "2.2");
    EXPECT_TRUE(messages.messages.empty());
}

} // namespace
} // namespace tarvelin
