#include "history/RunHistory.h"

#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "core/history/HistoryTestSupport.h"
#include "support/LocalServers.h"
#include "core/submission/RunRecorders.h"
#include "report/ReportWriter.h"
#include "submission/HTTPClass.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionProfile.h"
#include "submission/SubmissionRun.h"
#include "submission/Transfer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::RecordingMessageSink;
using test::SqlFile;
using test::TempDir;
using Rows = std::vector<std::string>;

struct Site {
    std::string name;
    int number; // the form at /site/<number>/add; 404 answers with HTTP 404
    bool refused = false;
};

// The engine wired as a front end wires it, with the run history as one of its observers, over a local server.
class HistoryRun {
public:
    explicit HistoryRun(const std::vector<Site>& sites)
        : dataFile((dir.Path() / "projenc.ini").string(), messages, DataFileKey), submitter(http, transfer),
          report(dir.Folder() + "Report.html"), run(RunEnvironment{dataFile, status, messages, connectivity, events,
                                                                   profile, submitter, report, dir.Folder(), "1.2"}),
          history(messages) {
        server.Server().Get(R"(/site/(\d+)/add)", [](const httplib::Request& request, httplib::Response& response) {
            if (request.matches[1].str() == "404")
                response.status = 404;
            response.set_content("<html>answer</html>", "text/html");
        });
        server.Start();
        profile.padUrl = "http://127.0.0.1/pad.xml";
        WriteCatalogue(sites);
        history.Open(Path());
        run.AddObserver(history);
    }

    void WriteCatalogue(const std::vector<Site>& sites) {
        std::vector<std::string> lines = {"Test catalogue", "1.2"};
        for (const Site& site : sites) {
            const std::string base =
                "http://127.0.0.1:" + std::to_string(site.refused ? refused.Port() : server.Port());
            lines.insert(lines.end(), {"enabled", "name=" + site.name, "url=" + base + "/",
                                       "submitpage=" + base + "/site/" + std::to_string(site.number) + "/form.php",
                                       "action=add", "method=get", "padurl=pad", ""});
        }
        lines.push_back("");
        test::WriteScrambledFile(dir.Path() / "projenc.ini", lines, DataFileKey);
    }

    void ChooseAll(int sitesAtOnce) {
        run.LoadSiteList();
        std::vector<int> all;
        for (std::size_t i = 0; i < run.Sites().size(); ++i) {
            all.push_back(static_cast<int>(i));
            names.push_back(run.Sites()[i].name);
        }
        run.BuildSelectedSiteTable(all);
        run.SetSitesAtOnce(sitesAtOnce);
        RunAnswers answers;
        answers.padUrl = profile.padUrl;
        answers.selectedSites = names;
        answers.sitesAtOnce = sitesAtOnce;
        history.SetRunAnswers(answers);
    }

    [[nodiscard]] std::string Path() const { return (dir.Path() / "history.sqlite3").string(); }

    // The engine's outcome of every row, as the history should hold it.
    [[nodiscard]] Rows EngineRows() const {
        Rows rows;
        for (int row = 0; row < run.RowCount(); ++row) {
            const SiteOutcome& outcome = run.Outcome(row);
            rows.push_back(std::to_string(row) + "|" + names[static_cast<std::size_t>(row)] + "|" +
                           StatusKey(outcome.status) + "|" + outcome.detail + "|" + std::to_string(outcome.httpStatus) +
                           "|" + outcome.answerFile);
        }
        return rows;
    }

    [[nodiscard]] bool HistoryComplained() const {
        for (const Message& message : messages.messages) {
            if (message.text.find("run history") != std::string::npos)
                return true;
        }
        return false;
    }

    TempDir dir;
    test::LocalServer<> server;
    test::HeldClosedPort refused;
    RecordingMessageSink messages;
    SiteDataFile dataFile;
    test::RecordingStatusList status;
    std::vector<std::string> names; // the loaded sites, every one selected
    test::FakeConnectivity connectivity;
    test::ScriptedEvents events;
    FixedSubmissionProfile profile;
    HTTPClass http;
    Transfer transfer;
    SiteSubmitter submitter;
    ReportWriter report;
    SubmissionRun run;
    RunHistory history;
};

constexpr const char* kOutcomeColumns = "SELECT row_index, site, status, detail, http_status, answer_file "
                                        "FROM site_outcomes ORDER BY row_index";

TEST(RunHistoryEngine, HoldsEveryRowOfARunWithSeveralSitesAtOnceAsTheEngineEndedIt) {
    HistoryRun h({{"Good", 1}, {"Missing", 404}, {"Refused", 2, true}, {"Gone", 3}, {"Later", 4}, {"Posted", 5}});
    ASSERT_TRUE(h.history.IsOpen());
    h.ChooseAll(3);
    h.run.SetSkippedRows({{4, "done on 2026-12-14"}});
    // "Gone" leaves the catalogue after it was selected: out of sync, never sent.
    h.WriteCatalogue({{"Good", 1}, {"Missing", 404}, {"Refused", 2, true}, {"Later", 4}, {"Posted", 5}});
    h.run.RunSubmission();

    ASSERT_EQ(h.run.RowCount(), 6);
    SqlFile sql(h.Path());
    EXPECT_EQ(sql.Rows(kOutcomeColumns), h.EngineRows());
    EXPECT_EQ(sql.Rows("SELECT status FROM site_outcomes ORDER BY row_index"),
              (Rows{"done", "site_error", "no_response", "out_of_sync", "skipped", "done"}));
    EXPECT_EQ(sql.Rows("SELECT pad_url, row_count, sites_at_once, ended IS NOT NULL FROM runs"),
              (Rows{"http://127.0.0.1/pad.xml|6|3|1"}));
    EXPECT_EQ(sql.Rows("SELECT name FROM run_sites ORDER BY position"),
              (Rows{"Good", "Missing", "Refused", "Gone", "Later", "Posted"}));
    EXPECT_EQ(sql.Value("SELECT COUNT(*) FROM site_outcomes WHERE duration_seconds < 0 OR started = 0"), "0");
    EXPECT_FALSE(h.HistoryComplained());

    // The skipped row is not the site's last outcome; it has none yet.
    std::vector<std::string> sites;
    for (const LastOutcome& last : h.history.LastOutcomes(h.profile.padUrl))
        sites.push_back(last.site);
    EXPECT_EQ(sites, (std::vector<std::string>{"Gone", "Good", "Missing", "Posted", "Refused"}));
}

// The report's file breaks (a disk that fills) after the first site's row: the site whose row is lost is recorded as
// "report_failed" with its own outcome in the detail, as the engine ended it, and every site is recorded once.
TEST(RunHistoryEngine, ARowLostToABrokenReportIsRecordedAsReportFailed) {
    HistoryRun h({{"One", 1}, {"Two", 2}, {"Three", 3}});
    ASSERT_TRUE(h.history.IsOpen());
    h.ChooseAll(1);
    test::BreakableReport pipe(h.dir.Path() / "Report.html");
    ASSERT_TRUE(pipe.Ready());
    h.events.script = [&] {
        if (h.events.turns == 2)
            (void)pipe.Break();
    };
    h.run.RunSubmission();
    h.events.script = nullptr;

    SqlFile sql(h.Path());
    EXPECT_EQ(sql.Rows("SELECT row_index, status, detail FROM site_outcomes ORDER BY row_index"),
              (Rows{"0|done|", "1|report_failed|Done", "2|done|"}));
    EXPECT_EQ(sql.Rows(kOutcomeColumns), h.EngineRows());
    EXPECT_FALSE(h.HistoryComplained());
}

TEST(RunHistoryEngine, APausedAndResumedRunIsOneRunEndedOnce) {
    HistoryRun h({{"One", 1}, {"Two", 2}, {"Three", 3}});
    h.ChooseAll(1);
    // Pause as soon as the first site is through; the run stops between two sites.
    h.status.onShow = [&](int row) {
        if (row == 0 && h.status.Status(0) == "Done" && !h.run.IsPaused())
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();
    ASSERT_TRUE(h.run.IsPaused());
    h.history.WaitUntilWritten();
    SqlFile sql(h.Path());
    EXPECT_EQ(sql.Rows("SELECT row_index, status FROM site_outcomes"), (Rows{"0|done"}));
    EXPECT_EQ(sql.Rows("SELECT ended FROM runs"), (Rows{"NULL"}));

    h.status.onShow = nullptr;
    h.run.PauseOrResume();
    EXPECT_EQ(sql.Rows("SELECT COUNT(*), ended IS NOT NULL FROM runs"), (Rows{"1|1"}));
    EXPECT_EQ(sql.Rows(kOutcomeColumns), h.EngineRows());
    EXPECT_EQ(sql.Value("SELECT COUNT(*) FROM site_outcomes"), "3");
    EXPECT_FALSE(h.HistoryComplained());
}

} // namespace
} // namespace tarvelin
