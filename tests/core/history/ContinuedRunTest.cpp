#include "history/ContinuedRun.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

SiteTable Catalogue(const std::vector<std::string>& names) {
    SiteTable sites;
    for (const std::string& name : names)
        sites.push_back({name, "http://127.0.0.1/"});
    return sites;
}

// A recorded run: its selection, how far it got, and the outcome of each row that has one.
RecordedRun Recorded(const std::vector<std::string>& selected, int reachedRows, std::map<int, SiteStatus> outcomes) {
    RecordedRun run;
    run.run.answers.selectedSites = selected;
    run.run.reachedRows = reachedRows;
    for (const auto& [row, status] : outcomes)
        run.outcomes[row] = SiteOutcome{status, "", 0, ""};
    return run;
}

// Which rows a continued run sends, and which of them may have reached their site before.
TEST(ContinuedRunTest, FinishedRowsAreKeptAndStartedOnesAreSentOnceMoreAndTold) {
    struct Case {
        const char* what;
        RecordedRun run;
        std::vector<int> earlier; // rows that keep their outcome
        std::vector<int> resent;  // rows sent again that may have had the request
        int toSend;
    };
    const std::vector<std::string> abcd = {"A", "B", "C", "D"};
    const std::vector<Case> cases = {
        {"killed with B and C in flight", Recorded(abcd, 3, {{0, SiteStatus::Done}}), {0}, {1, 2}, 3},
        {"stopped before C; B was cut off",
         Recorded(abcd, 2, {{0, SiteStatus::Done}, {1, SiteStatus::Stopped}}),
         {0},
         {1},
         3},
        {"a failure is an outcome: not sent again",
         Recorded(
             abcd, 4,
             {{0, SiteStatus::NoResponse}, {1, SiteStatus::Skipped}, {2, SiteStatus::Done}, {3, SiteStatus::Done}}),
         {0, 1, 2, 3},
         {},
         0},
        {"recorded before runs kept how far they got", Recorded(abcd, -1, {{0, SiteStatus::Done}}), {0}, {}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ContinuePlan plan = PlanContinuation(c.run, Catalogue(abcd));
        EXPECT_EQ(plan.positions, (std::vector<int>{0, 1, 2, 3}));
        std::vector<int> earlier;
        for (const auto& [row, outcome] : plan.earlier)
            earlier.push_back(row);
        EXPECT_EQ(earlier, c.earlier);
        EXPECT_EQ(plan.resent, c.resent);
        EXPECT_EQ(plan.toSend, c.toSend);
        EXPECT_TRUE(plan.missingSite.empty());
    }
}

// The selection is found again by name, in list order, even where the catalogue holds a name twice or has grown; a
// site that is gone is named rather than letting every later row slip onto another site.
TEST(ContinuedRunTest, TheSelectionIsFoundByNameInListOrder) {
    const RecordedRun run = Recorded({"B", "X", "D"}, 0, {});
    EXPECT_EQ(PlanContinuation(run, Catalogue({"A", "B", "X", "C", "X", "D"})).positions, (std::vector<int>{1, 2, 5}));
    const RecordedRun twice = Recorded({"X", "X"}, 0, {});
    EXPECT_EQ(PlanContinuation(twice, Catalogue({"X", "A", "X"})).positions, (std::vector<int>{0, 2}));
    const ContinuePlan gone = PlanContinuation(run, Catalogue({"A", "B", "D"}));
    EXPECT_EQ(gone.missingSite, "X");
    EXPECT_TRUE(gone.positions.empty());
}

// The history may lack a site's start (written a moment after the request left) or its outcome (written with the next
// batch) when the program is killed: the output folder then tells that the site may have had the request. A part file
// left behind names the answer it was for; an answer file written since the run started was written by it.
TEST(ContinuedRunTest, TheOutputFolderTellsOfSitesTheHistoryMissed) {
    test::TempDir folder;
    const auto write = [&](const std::string& name) { (void)folder.Write(name, "x"); };
    write("rs_B.html.4242-7.part");                                          // in flight when the run died
    write("rs_C.html.part");                                                 // as older runs named part files
    write("rs_X (2).html.4242-12.part");                                     // the second site named X
    write("rs_A.html");                                                      // finished, written after the start
    write("notes.part");                                                     // not an answer's
    std::filesystem::create_directory(folder.Path() / "rs_F.html.1-1.part"); // a folder is also named, harmlessly
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::set<std::string> touched = AnswersTouchedSince(folder.Folder(), now - 60);
    EXPECT_EQ(touched, (std::set<std::string>{"rs_A.html", "rs_B.html", "rs_C.html", "rs_F.html", "rs_X (2).html"}));
    // Answers older than the run are an earlier run's.
    EXPECT_EQ(AnswersTouchedSince(folder.Folder(), now + 60).count("rs_A.html"), 0u);

    // The history knew only that row 0 started; rows 1, 2 and 4 are known from the folder. Row 3 (the first X) and
    // row 5 were not reached.
    const RecordedRun run = Recorded({"A", "B", "C", "X", "X", "E"}, 1, {});
    const ContinuePlan plan = PlanContinuation(run, Catalogue({"A", "B", "C", "X", "X", "E"}), touched);
    EXPECT_EQ(plan.resent, (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(plan.toSend, 6);
}

TEST(ContinuedRunTest, StoppedAfterCountsTheRowsWithAFinalOutcome) {
    EXPECT_EQ(StoppedAfter(Recorded({"A", "B", "C"}, 2, {{0, SiteStatus::Done}, {1, SiteStatus::Stopped}})),
              "stopped after 1 of 3 sites");
}

} // namespace
} // namespace tarvelin
