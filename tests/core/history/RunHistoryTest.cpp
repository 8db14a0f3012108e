/*
 * Drives a run history through whole runs and checks what reaches its SQLite file, what it reads
 * back and what it tells the user. Calls go in the order of a real run: open, set the answers,
 * start, report sites in any order, end. Writing happens on a background writer, so a test waits
 * for it before looking at the file mid-run, while the end of a run needs no such wait. Results
 * are checked both through the history's own reads and through a separate SQL connection, so a
 * mistake shared by its writing and reading still shows. Messages land in a recording sink, which
 * makes silence as testable as a warning.
 */
#include "history/RunHistory.h"

#include "core/history/HistoryTestSupport.h"
#include "submission/SubmissionRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::Finished;
using test::ReadFile;
using test::RecordingMessageSink;
using test::SqlFile;
using test::TempDir;
using test::UnixSeconds;
using Rows = std::vector<std::string>;

// Past outcomes are looked up by this text, so runs recorded under it and queries made with it
// must use the same string.
const std::string kPad = "http://127.0.0.1/pad.xml";

// Sets just the address, catalogue and sites; the other fields keep the defaults of RunAnswers, so
// a test that cares about them sets them itself.
RunAnswers Answers(const std::string& pad = kPad, std::vector<std::string> sites = {"Alpha", "Beta", "Gamma"}) {
    RunAnswers answers;
    answers.padUrl = pad;
    answers.catalogue = "/opt/tarvelin/projenc.ini";
    answers.selectedSites = std::move(sites);
    return answers;
}

// Compares field by field with EXPECT, so one failure names each field that differs instead of
// stopping at the first.
void ExpectSameAnswers(const RunAnswers& actual, const RunAnswers& expected) {
    EXPECT_EQ(actual.padUrl, expected.padUrl);
    EXPECT_EQ(actual.catalogue, expected.catalogue);
    EXPECT_EQ(actual.firstTime, expected.firstTime);
    EXPECT_EQ(actual.categories, expected.categories);
    EXPECT_EQ(actual.ids, expected.ids);
    EXPECT_EQ(actual.selectedSites, expected.selectedSites);
    EXPECT_EQ(actual.sitesAtOnce, expected.sitesAtOnce);
}

// Start times are stored as Unix seconds, and the SQL helper gives rows as text, so the expected
// number has to become decimal text too.
std::string Stamp(const std::string& utc) {
    return std::to_string(UnixSeconds(utc));
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and an empty
// sink. Histories are locals of the test bodies and are destroyed before the fixture's members, so
// the sink they were given outlives them.
class RunHistoryTest : public ::testing::Test {
protected:
    // The tests give times as text and expect the same days and times back, which needs a fixed
    // time zone.
    void SetUp() override { test::UseUtc(); }
    // Only names the file. Nothing creates it here, so the first Open in a test meets a path that
    // does not exist.
    [[nodiscard]] std::string Path() const { return (dir.Path() / "history.sqlite3").string(); }

    // One run over `sites`, each recorded with its outcome, started at `started`.
    void Record(RunHistory& history, const std::string& pad,
                const std::vector<std::pair<std::string, SiteOutcome>>& sites, const std::string& started) {
        // The selected sites are listed in the order of the rows, so a site's place in the answers
        // equals the row index it is recorded under.
        std::vector<std::string> names;
        for (const auto& site : sites)
            names.push_back(site.first);
        // The answers belong to the run about to start, so they are set before RunStarted, afresh
        // for each recorded run.
        history.SetRunAnswers(Answers(pad, names));
        history.RunStarted(static_cast<int>(sites.size()));
        for (std::size_t row = 0; row < sites.size(); ++row) {
            history.SiteFinished(Finished(static_cast<int>(row), sites[row].first, sites[row].second, started, 1.0,
                                          static_cast<int>(sites.size())));
        }
        // The summary is left at its defaults: what the tests later read about a run is checked
        // against the sites recorded above, not against this argument.
        history.RunEnded(RunSummary{});
    }

    TempDir dir;
    RecordingMessageSink messages;
};

// Follows one run from its start to its end, looking at the file after each step rather than only
// at the finish.
TEST_F(RunHistoryTest, RecordsTheRunWhenItStartsAndEachSiteAsItFinishes) {
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    RunAnswers answers = Answers("http://127.0.0.1/pad.xml?x='1'");
    answers.firstTime = true;
    // A negative number, a zero and a larger value in different places show that the four
    // categories keep their sign and their order.
    answers.categories = {3, -1, 0, 177};
    // Texts are bound, never pasted into SQL, and kept byte for byte.
    answers.ids = {"rn'1", "si\"2", "", "es'); DROP TABLE runs; --", "bmt\xE9", std::string("pl\0us", 5)};
    answers.sitesAtOnce = 3;
    history.SetRunAnswers(answers);
    history.RunStarted(3);
    // The start is written by the history's writer without holding up the run's first request.
    history.WaitUntilWritten();

    // A second connection sees only what has been committed, so these checks do not depend on
    // anything the history holds in memory.
    SqlFile sql(Path());
    // The helper joins columns with bars and shows a missing value as NULL. The last column is
    // NULL because the run has started but not ended.
    EXPECT_EQ(sql.Rows("SELECT pad_url, catalogue, first_time, cat1, cat2, cat3, cat4, sites_at_once, row_count, "
                       "ended FROM runs"),
              (Rows{"http://127.0.0.1/pad.xml?x='1'|/opt/tarvelin/projenc.ini|1|3|-1|0|177|3|3|NULL"}));
    // The empty third id must come back as empty text between two bars, not as NULL. The last id
    // is built with an explicit length, since a plain literal would be cut at its zero byte.
    EXPECT_EQ(sql.Rows("SELECT id_regnow, id_shareit, id_sellshareware, id_esellerate, id_bmtmicro, id_plimus "
                       "FROM runs"),
              (Rows{"rn'1|si\"2||es'); DROP TABLE runs; --|bmt\xE9|" + std::string("pl\0us", 5)}));
    EXPECT_EQ(sql.Rows("SELECT position, name FROM run_sites ORDER BY position"),
              (Rows{"0|Alpha", "1|Beta", "2|Gamma"}));

    // With several sites in flight they finish out of list order; each is in the file once it is told.
    const FinishedSite sites[] = {
        Finished(2, "Gamma", {SiteStatus::NoResponse, "timed out after 30 s", 0, ""}, "2026-12-16 20:55:01", 30.5),
        Finished(0, "Alpha", {SiteStatus::Done, "", 200, "/out/rs_Alpha.html"}, "2026-12-16 20:55:01", 0.25),
        Finished(1, "Beta", {SiteStatus::SiteError, "", 404, "/out/rs_Beta.html"}, "2026-12-16 20:55:02", 1.5),
    };
    const Rows stored = {
        "2|Gamma|http://2.example/|no_response|timed out after 30 s|0||" + Stamp("2026-12-16 20:55:01") + "|30.5",
        "0|Alpha|http://0.example/|done||200|/out/rs_Alpha.html|" + Stamp("2026-12-16 20:55:01") + "|0.25",
        "1|Beta|http://1.example/|site_error||404|/out/rs_Beta.html|" + Stamp("2026-12-16 20:55:02") + "|1.5",
    };
    for (std::size_t i = 0; i < std::size(sites); ++i) {
        SCOPED_TRACE("after site " + sites[i].name);
        history.SiteFinished(sites[i]);
        history.WaitUntilWritten();
        // Ordering by id gives the order of insertion. After the first step only Gamma's row is
        // expected, after the second Gamma's and Alpha's.
        EXPECT_EQ(sql.Rows("SELECT row_index, site, site_url, status, detail, http_status, answer_file, started, "
                           "duration_seconds FROM site_outcomes ORDER BY id"),
                  Rows(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(i) + 1));
        // Even after the third of three sites the run is still open: only RunEnded sets the end,
        // not the count of finished sites.
        EXPECT_EQ(sql.Value("SELECT ended IS NULL FROM runs"), "1");
    }
    history.RunEnded(RunSummary{});
    // No wait stands between RunEnded and this query, so the end must be in the file when RunEnded
    // returns. The real clock sets it, hence a range and not an exact value. The cast makes the
    // text from strftime a number for the comparison.
    EXPECT_EQ(sql.Value("SELECT ended >= started AND ended <= CAST(strftime('%s', 'now') AS INTEGER) FROM runs"), "1");
    EXPECT_TRUE(messages.messages.empty());

    // From here on the same data is read through the history itself, while it is still open for
    // writing.
    const std::vector<RunListing> runs = history.Runs();
    ASSERT_EQ(runs.size(), 1u);
    ExpectSameAnswers(runs[0].answers, answers);
    EXPECT_EQ(runs[0].sites, 3);
    EXPECT_EQ(runs[0].counts[static_cast<std::size_t>(SiteStatus::Done)], 1);
    EXPECT_EQ(runs[0].counts[static_cast<std::size_t>(SiteStatus::SiteError)], 1);
    EXPECT_EQ(runs[0].counts[static_cast<std::size_t>(SiteStatus::NoResponse)], 1);
    // Three planned rows less three recorded outcomes leaves none that did not run.
    EXPECT_EQ(runs[0].NotRun(), 0);
    EXPECT_FALSE(runs[0].ended.empty());
    const std::optional<RunAnswers> last = history.LastAnswers(answers.padUrl);
    ASSERT_TRUE(last.has_value());
    ExpectSameAnswers(*last, answers);
}

// Sends each status once through the file and back, so that the stored key, the lookup by key and
// the counts are all checked against one table.
TEST_F(RunHistoryTest, EveryStatusIsStoredUnderAStableKey) {
    // These keys are in every history file written so far: they never change, whatever the enum becomes.
    const std::pair<SiteStatus, std::string> cases[] = {
        {SiteStatus::Pending, "pending"},
        {SiteStatus::Submitting, "submitting"},
        {SiteStatus::Done, "done"},
        {SiteStatus::NoResponse, "no_response"},
        {SiteStatus::SiteError, "site_error"},
        {SiteStatus::IncompleteAnswer, "incomplete_answer"},
        {SiteStatus::SavingFailed, "saving_failed"},
        {SiteStatus::ReportFailed, "report_failed"},
        {SiteStatus::OutOfSync, "out_of_sync"},
        {SiteStatus::Stopped, "stopped"},
        {SiteStatus::Skipped, "skipped"},
        {SiteStatus::NotSubmitted, "not_submitted"},
    };
    // A status added to the enum makes this fail until its key is added to the table above, and it
    // keeps the loops below from indexing past the table's end.
    ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kSiteStatusCount));
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    history.RunStarted(kSiteStatusCount);
    for (int row = 0; row < kSiteStatusCount; ++row)
        history.SiteFinished(Finished(row, "Site", {cases[row].first, "", 0, ""}));
    history.RunEnded(RunSummary{});

    SqlFile sql(Path());
    // The row index equals the case's place in the table, so sorting by it lines the keys up with
    // the cases.
    const Rows keys = sql.Rows("SELECT status FROM site_outcomes ORDER BY row_index");
    ASSERT_EQ(keys.size(), std::size(cases));
    const std::vector<RunListing> runs = history.Runs();
    ASSERT_EQ(runs.size(), 1u);
    for (int row = 0; row < kSiteStatusCount; ++row) {
        SCOPED_TRACE(cases[row].second);
        EXPECT_EQ(keys[static_cast<std::size_t>(row)], cases[row].second);
        EXPECT_EQ(StatusFromKey(cases[row].second), cases[row].first);
        // Counts are indexed by the enum's value. Each status was recorded once, so a key read
        // back as a different status would leave one count at 0 and another at 2.
        EXPECT_EQ(runs[0].counts[static_cast<std::size_t>(cases[row].first)], 1);
    }
    // Keys are matched exactly, with case: the label shown to users is not a key, and an unknown
    // key gives no status instead of a default one.
    EXPECT_EQ(StatusFromKey("Done"), std::nullopt);
}

TEST_F(RunHistoryTest, AProgramKilledHalfWayLeavesEverySiteItFinished) {
    // The fork comes before this test makes a history. Only the calling thread lives on in a
    // forked child, so a writer thread started earlier would be missing there, and SQLite
    // connections must not be carried across a fork.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child records three of five sites and is killed: no RunEnded, no destructor, no clean close.
        RecordingMessageSink childMessages;
        RunHistory history(childMessages);
        // The child leaves through _exit with a number for each step that can go wrong. An ASSERT
        // would only return from the test body, and the copied process would go on running the
        // remaining tests; _exit also skips destructors and exit handlers.
        if (!history.Open(Path()))
            ::_exit(3);
        history.SetRunAnswers(Answers(kPad, {"A", "B", "C", "D", "E"}));
        history.RunStarted(5);
        history.SiteFinished(
            Finished(1, "B", {SiteStatus::Done, "", 200, "/o/rs_B.html"}, "2026-12-16 20:55:01", 1, 5));
        history.SiteFinished(
            Finished(0, "A", {SiteStatus::SiteError, "", 500, "/o/rs_A.html"}, "2026-12-16 20:55:01", 1, 5));
        history.SiteFinished(
            Finished(2, "C", {SiteStatus::NoResponse, "connection refused", 0, ""}, "2026-12-16 20:55:02", 1, 5));
        // Killed once they are written: the writer thread takes moments, the sites in flight are what is lost.
        history.WaitUntilWritten();
        // A warning in the child would mean the rows were not written; ending with a code of its
        // own keeps that apart from the expected kill.
        if (!childMessages.messages.empty())
            ::_exit(4);
        ::raise(SIGKILL);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An ordinary exit means the child gave up early, and the printed code says at which step.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
    ASSERT_EQ(WTERMSIG(status), SIGKILL);

    {
        // The killed process closed nothing, so its commits may still be in the write-ahead log;
        // SQLite recovers them when the file is next opened.
        SqlFile sql(Path());
        // Five is the planned number given to RunStarted; it is stored at the start and so
        // survives although only three sites finished.
        EXPECT_EQ(sql.Rows("SELECT row_count, ended FROM runs"), (Rows{"5|NULL"}));
        EXPECT_EQ(sql.Rows("SELECT row_index, site, status FROM site_outcomes ORDER BY id"),
                  (Rows{"1|B|done", "0|A|site_error", "2|C|no_response"}));
    }

    // The history reads the cut-off run as one that never ended, and goes on recording in the same file.
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    std::vector<RunListing> runs = history.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].ended, "");
    // Five planned rows less the three that were recorded: 5 - 3 = 2.
    EXPECT_EQ(runs[0].NotRun(), 2);
    Record(history, kPad, {{"D", {SiteStatus::Done, "", 200, ""}}}, "2026-12-17 10:00:00");
    runs = history.Runs();
    ASSERT_EQ(runs.size(), 2u);
    // Runs are listed newest first, so index 0 is now the run just recorded and the cut-off one
    // has moved to index 1.
    EXPECT_NE(runs[0].ended, "");
    EXPECT_TRUE(messages.messages.empty());
}

// A valid history with enough sites to fill several pages, its log folded into the main file (the program leaves
// that to the next writer).
std::string ValidHistoryBytes(const std::filesystem::path& path) {
    // A sink of its own keeps the making of this file out of the messages a test counts.
    RecordingMessageSink quiet;
    {
        RunHistory history(quiet);
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns a string.
        EXPECT_TRUE(history.Open(path.string()));
        history.RunStarted(300);
        // Three hundred rows, each with 40 characters of detail, make the file large enough to cut
        // in half or to damage in one page while its start stays whole.
        for (int row = 0; row < 300; ++row)
            history.SiteFinished(Finished(row, "Site number " + std::to_string(row),
                                          {SiteStatus::Done, std::string(40, 'x'), 200, "/out/rs_Site.html"}));
        history.RunEnded(RunSummary{});
    }
    // Only the main file is read below, so commits still in the log would be missing from the
    // bytes. The history above is already destroyed, so no connection of its own holds the log
    // back.
    SqlFile(path).Exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::string bytes = ReadFile(path);
    // Only the bytes are wanted: the tests write their changed copies under other names.
    std::filesystem::remove(path);
    return bytes;
}

// Puts several kinds of unusable path through the same checks: Open fails with one warning, later
// calls do nothing, and a regular file keeps its bytes.
TEST_F(RunHistoryTest, AnUnusableFileIsReportedOnceAndNothingIsRecorded) {
    const std::string valid = ValidHistoryBytes(dir.Path() / "valid.sqlite3");
    // More than four blocks of 4096 bytes, so the half kept for the truncated case still holds
    // over 8192 bytes and begins with an intact header.
    ASSERT_GT(valid.size(), 16384u);
    std::string noise(4096, '\0');
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());

    // One way for a path to be unusable, with the reason the user must be told.
    struct Case {
        std::string name;
        std::function<std::string()> make; // makes the file; the path to open
        // Compared as the beginning of the reason, with its opening bracket. Where the text ends
        // in a colon, the words of the system follow, and they are not pinned down here.
        std::string reason;
    };
    const Case cases[] = {
        {"random bytes", [&] { return dir.Write("noise.sqlite3", noise).string(); }, "(file is not a database)"},
        {"truncated database", [&] { return dir.Write("cut.sqlite3", valid.substr(0, valid.size() / 2)).string(); },
         "(database disk image is malformed)"},
        {"written by a newer version",
         [&] {
             const auto path = dir.Write("newer.sqlite3", "");
             // Setting the version turns the empty file into a database that has a schema number
             // but no tables, so the refusal must come from the number.
             SqlFile(path).Exec("PRAGMA user_version = 99");
             return path.string();
         },
         "(it was written by a newer version of Tarvelin (schema 99))"},
        {"another program's database",
         [&] {
             const auto path = dir.Write("other.sqlite3", "");
             // The table bears a name the history uses too, but the file's schema number is still
             // 0: a matching table name must not be enough to take the file for a history.
             SqlFile(path).Exec("CREATE TABLE runs (x)");
             return path.string();
         },
         "(it is a database of another program)"},
        {"a folder",
         [&] {
             std::filesystem::create_directory(dir.Path() / "folder.sqlite3");
             return (dir.Path() / "folder.sqlite3").string();
         },
         "(it is not a regular file)"},
        {"its folder cannot be made", [&] { return (dir.Write("plain", "x") / "history.sqlite3").string(); },
         "(its folder cannot be made: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made here, just before it is opened, and not when the table of cases is
        // built.
        const std::string path = c.make();
        // A folder or a path that cannot exist has no bytes to compare, so those cases leave this
        // empty and skip the comparison at the end.
        const std::string before = std::filesystem::is_regular_file(path) ? ReadFile(path) : "";
        // A new sink for each case, so that the count of one message starts from zero.
        RecordingMessageSink told;
        RunHistory history(told);
        EXPECT_FALSE(history.Open(path));
        EXPECT_FALSE(history.IsOpen());
        ASSERT_EQ(told.messages.size(), 1u);
        const Message& message = told.messages[0];
        EXPECT_EQ(message.title, "");
        EXPECT_EQ(message.icon, MessageIcon::Warning);
        // Start and end are checked apart because the middle may hold text from the system. The
        // two checks overlap at the closing bracket when the reason is complete.
        EXPECT_TRUE(message.text.starts_with("The run history " + path + " cannot be used " + c.reason))
            << message.text;
        EXPECT_TRUE(message.text.ends_with("); this run goes on without it.")) << message.text;
        EXPECT_FALSE(history.Error().empty());

        // The run goes on; the history stays silent and the file stays as it was.
        history.SetRunAnswers(Answers());
        // The caller does not have to ask whether the history is open: after a failed Open each
        // step of the run must be accepted and dropped without a second warning.
        history.RunStarted(2);
        history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}));
        history.RunEnded(RunSummary{});
        EXPECT_TRUE(history.Runs().empty());
        EXPECT_TRUE(history.LastOutcomes(kPad).empty());
        EXPECT_EQ(told.messages.size(), 1u);
        if (std::filesystem::is_regular_file(path)) {
            // The comparison stays inside EXPECT_TRUE so that a failure prints the short note and
            // not the binary contents of both files.
            EXPECT_TRUE(ReadFile(path) == before) << "the file was changed";
        }
    }
}

// A damaged page deep in the file is found by the writer before its first write, while the run's first requests
// go out: the run goes on without the history, said once, and the file is left as it was.
TEST_F(RunHistoryTest, ADamagedFileIsFoundBeforeItsFirstWriteAndLeftAsItWas) {
    const std::string valid = ValidHistoryBytes(dir.Path() / "valid.sqlite3");
    std::string damaged = valid;
    std::mt19937 random(7);
    // Overwrites bytes 8192 to 12287 and leaves the first 8192 alone, so the header stays whole
    // and the file still looks like a history when it is opened.
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i)
        damaged[i] = static_cast<char>(random());
    const std::string path = dir.Write("page.sqlite3", damaged).string();

    RecordingMessageSink told;
    RunHistory history(told);
    // Open succeeds here, unlike in the cases of the test above: the damage comes to light only
    // when the writer checks the file.
    EXPECT_TRUE(history.Open(path));
    history.SetRunAnswers(Answers());
    history.RunStarted(2);
    history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}));
    history.SiteFinished(Finished(1, "Beta", {SiteStatus::Done, "", 200, ""}));
    history.RunEnded(RunSummary{});
    // The check runs on the writer, so the message and the failed state are looked at only after
    // it has caught up.
    history.WaitUntilWritten();
    ASSERT_EQ(told.messages.size(), 1u);
    EXPECT_EQ(told.messages[0].icon, MessageIcon::Warning);
    // What follows the colon depends on how the damage is described, so only the fixed beginning
    // is compared.
    EXPECT_TRUE(told.messages[0].text.starts_with("The run history " + path + " cannot be used (the file is damaged: "))
        << told.messages[0].text;
    EXPECT_TRUE(history.RecordingFailed());
    EXPECT_FALSE(history.IsOpen());
    EXPECT_TRUE(history.LastOutcomes(kPad).empty());
    // Byte for byte the same: not even the version or the journal mode may be touched before the
    // damage is found.
    EXPECT_TRUE(ReadFile(path) == damaged) << "the file was changed";
}

TEST_F(RunHistoryTest, AWriteThatFailsMidRunIsReportedOnceAndNothingMoreIsRecorded) {
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    history.SetRunAnswers(Answers());
    history.RunStarted(3);
    history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}));
    // Alpha must be written before the table goes away. Without the wait its own insert could be
    // the one that fails, and the test would no longer show a failure in the middle of a run.
    history.WaitUntilWritten();
    SqlFile sql(Path());
    // Dropping the table through another connection makes the next insert fail although the
    // history was opened and has already written successfully.
    sql.Exec("DROP TABLE site_outcomes");

    history.SiteFinished(Finished(1, "Beta", {SiteStatus::Done, "", 200, ""}));
    // The insert fails on the writer, some time after SiteFinished has returned; waiting makes
    // sure the message has been told.
    history.WaitUntilWritten();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "The run history " + Path() +
                                             " cannot be used (no such table: site_outcomes); this run goes on "
                                             "without it.");
    EXPECT_FALSE(history.IsOpen());
    // Gamma and the end of the run come after the failure. They must neither be tried again nor
    // add a second message, so the count stays at 1.
    history.SiteFinished(Finished(2, "Gamma", {SiteStatus::Done, "", 200, ""}));
    history.RunEnded(RunSummary{});
    EXPECT_EQ(messages.messages.size(), 1u);
    // The run's end was not written either: nothing is, once the history has failed.
    EXPECT_EQ(sql.Rows("SELECT ended FROM runs"), (Rows{"NULL"}));
}

// Both histories live in one process and write to one file in turns, with the same site names and
// row indexes, so only the run id can keep their rows apart.
TEST_F(RunHistoryTest, TwoHistoriesOnOneFileRecordTheirRunsSideBySide) {
    RunHistory first(messages);
    RunHistory second(messages);
    ASSERT_TRUE(first.Open(Path()));
    ASSERT_TRUE(second.Open(Path()));
    first.SetRunAnswers(Answers("http://one/pad.xml", {"A", "B"}));
    second.SetRunAnswers(Answers("http://two/pad.xml", {"A", "B"}));
    first.RunStarted(2);
    second.RunStarted(2);
    // The calls are interleaved and the two runs end in the reverse order of their start, so
    // neither run can count on having the file to itself.
    first.SiteFinished(Finished(0, "A", {SiteStatus::Done, "", 200, ""}, "2026-12-16 20:55:01", 1, 2));
    second.SiteFinished(Finished(0, "A", {SiteStatus::NoResponse, "", 0, ""}, "2026-12-16 20:55:01", 1, 2));
    second.SiteFinished(Finished(1, "B", {SiteStatus::Done, "", 200, ""}, "2026-12-16 20:55:01", 1, 2));
    first.SiteFinished(Finished(1, "B", {SiteStatus::Stopped, "", 0, ""}, "2026-12-16 20:55:01", 1, 2));
    second.RunEnded(RunSummary{});
    first.RunEnded(RunSummary{});
    EXPECT_TRUE(messages.messages.empty());

    // Each writer records its run's start when it comes to it: which of the two runs got the lower id is open.
    SqlFile sql(Path());
    EXPECT_EQ(sql.Rows("SELECT r.pad_url, o.site, o.status FROM site_outcomes o JOIN runs r ON r.id = o.run_id "
                       "ORDER BY r.pad_url, o.row_index"),
              (Rows{"http://one/pad.xml|A|done", "http://one/pad.xml|B|stopped", "http://two/pad.xml|A|no_response",
                    "http://two/pad.xml|B|done"}));
    EXPECT_EQ(sql.Value("SELECT COUNT(*) FROM runs WHERE ended IS NOT NULL"), "2");
}

TEST_F(RunHistoryTest, TwoProgramsWritingAtOnceBothCompleteTheirRuns) {
    constexpr int kSites = 200;
    // The pipe is a starting gate: each child blocks on reading one byte until the parent writes.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = ::fork();
        ASSERT_GE(children[n], 0);
        if (children[n] == 0) {
            ::close(go[1]);
            char start = 0;
            // Both children close their writing end, so if the parent goes away without writing,
            // the read returns 0 and the child exits instead of waiting for ever.
            if (::read(go[0], &start, 1) != 1)
                ::_exit(3);
            RecordingMessageSink childMessages;
            RunHistory history(childMessages);
            // Opening comes after the gate, so the two programs also compete over making the file
            // and its schema, not only over adding rows.
            if (!history.Open(Path()))
                ::_exit(4);
            // The child's number goes into the address, so each run can be told from the other in
            // the final query.
            history.SetRunAnswers(Answers("http://program" + std::to_string(n) + "/pad.xml", {}));
            history.RunStarted(kSites);
            for (int row = 0; row < kSites; ++row)
                history.SiteFinished(Finished(row, "Site " + std::to_string(row), {SiteStatus::Done, "", 200, ""},
                                              "2026-12-16 20:55:01", 0.1, kSites));
            history.RunEnded(RunSummary{});
            ::_exit(childMessages.messages.empty() && history.IsOpen() ? 0 : 5);
        }
    }
    ::close(go[0]);
    // Both start together, so that their transactions meet.
    ASSERT_EQ(::write(go[1], "gg", 2), 2);
    ::close(go[1]);
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Exit code 0 requires that the child had no message and that its history was still open
        // at the end, so a lock that was not waited out would show here.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    SqlFile sql(Path());
    // Grouping by run gives one line for each run with its number of sites and whether it ended:
    // exactly 200 sites and an end for both.
    EXPECT_EQ(sql.Rows("SELECT r.pad_url, COUNT(o.id), r.ended IS NOT NULL FROM runs r JOIN site_outcomes o ON "
                       "o.run_id = r.id GROUP BY r.id ORDER BY r.pad_url"),
              (Rows{"http://program0/pad.xml|200|1", "http://program1/pad.xml|200|1"}));
}

// Builds four runs for two PAD files and checks which row counts as each site's last outcome. A
// skip is passed over, other results replace the one before, and runs of the other PAD file play
// no part.
TEST_F(RunHistoryTest, TheLastOutcomeOfASiteIsItsLastAttemptNotASkip) {
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    const SiteOutcome done{SiteStatus::Done, "", 200, "/out/rs_x.html"};
    const SiteOutcome skipped{SiteStatus::Skipped, "done on 2026-12-14", 0, ""};
    const SiteOutcome timedOut{SiteStatus::NoResponse, "timed out after 30 s", 0, ""};
    const SiteOutcome unavailable{SiteStatus::SiteError, "", 503, "/out/rs_x.html"};
    const SiteOutcome gone{SiteStatus::OutOfSync, "no longer in the catalogue; not sent", 0, ""};
    Record(history, kPad,
           {{"Alpha", done}, {"Beta", done}, {"Gamma", unavailable}, {"Delta", done}, {"Theta", timedOut}},
           "2026-12-14 09:00:00");
    // Theta is done here, later than its timeout for the first PAD file, to show that outcomes are
    // kept apart by PAD file and not only by site.
    Record(history, "http://other/pad.xml", {{"Zeta", done}, {"Theta", done}}, "2026-12-15 09:00:00");
    // Alpha's skip must leave the done of the 14th standing, while Beta's timeout must replace its
    // done.
    Record(history, kPad, {{"Alpha", skipped}, {"Beta", timedOut}, {"Gamma", skipped}, {"Epsilon", skipped}},
           "2026-12-15 10:00:00");
    // Gamma is skipped a second time, so its error of the 14th has to be found behind two newer
    // rows.
    Record(history, kPad, {{"Gamma", skipped}, {"Delta", gone}}, "2026-12-16 11:30:00");

    // By name. Epsilon was only ever skipped: it has no last outcome. Zeta was tried for another PAD file only.
    struct Expected {
        std::string site, status, day;
    };
    const Expected expected[] = {
        {"Alpha", "Done", "2026-12-14"},                                               // a skip hides no done
        {"Beta", "No response (timed out after 30 s)", "2026-12-15"},                  // a later failure does
        {"Delta", "Out of sync (no longer in the catalogue; not sent)", "2026-12-16"}, // so does out of sync
        {"Gamma", "Site error (HTTP 503)", "2026-12-14"},                              // two skips hide nothing
        {"Theta", "No response (timed out after 30 s)", "2026-12-14"},                 // not the other PAD file's done
    };
    const std::vector<LastOutcome> outcomes = history.LastOutcomes(kPad);
    // The count is checked with ASSERT because the loop below indexes the expected table with it.
    // Five sites remain: Epsilon and Zeta are left out.
    ASSERT_EQ(outcomes.size(), std::size(expected));
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        SCOPED_TRACE(expected[i].site);
        EXPECT_EQ(outcomes[i].site, expected[i].site);
        EXPECT_EQ(StatusLine(outcomes[i].outcome), expected[i].status);
        EXPECT_EQ(outcomes[i].Day(), expected[i].day);
        EXPECT_EQ(outcomes[i].When().substr(0, 10), expected[i].day);
        EXPECT_GT(outcomes[i].ageSeconds, 0);
    }
    // Alpha's skip has no answer file, so this path can only come from the earlier row that was
    // done.
    EXPECT_EQ(outcomes[0].outcome.answerFile, "/out/rs_x.html");
    // Alpha was row 0 of its run, and the address is made from the row index.
    EXPECT_EQ(outcomes[0].url, "http://0.example/");
    // Index 2 is Delta, by name, whose newest attempt is in the third run of this PAD file.
    EXPECT_EQ(outcomes[2].When(), "2026-12-16 11:30:00");

    // The newest run of each PAD file, and the PAD files by their latest run.
    EXPECT_EQ(history.PadUrls(), (std::vector<std::string>{kPad, "http://other/pad.xml"}));
    const std::optional<RunAnswers> last = history.LastAnswers(kPad);
    ASSERT_TRUE(last.has_value());
    // The sites come from the newest run of this PAD file, even though one of them was skipped in
    // it and the other was not sent.
    EXPECT_EQ(last->selectedSites, (std::vector<std::string>{"Gamma", "Delta"}));
    EXPECT_FALSE(history.LastAnswers("http://never/pad.xml").has_value());
    const std::vector<RunListing> runs = history.Runs(kPad);
    // Four runs were recorded; the one for the other PAD file is left out.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_GT(runs[0].id, runs[1].id);
    EXPECT_GT(runs[1].id, runs[2].id);
    // The last listed run is the oldest, the one recorded with five sites.
    EXPECT_EQ(runs[2].answers.selectedSites.size(), 5u);
    EXPECT_TRUE(messages.messages.empty());
}

// Each site's last attempt and last acceptance are read through indexes made for just those questions. Over many
// runs of mixed outcomes (skips, failures, acceptances given by hand, another PAD URL between them) they are the
// rows a reading of every outcome picks.
TEST_F(RunHistoryTest, EachSitesLastAttemptAndAcceptanceAreThoseOfAFullReading) {
    const std::string other = "http://127.0.0.1/other.xml";
    // Done stands here twice, so it is drawn about twice as often as each of the others and
    // acceptances stay frequent among the rest.
    const SiteStatus statuses[] = {SiteStatus::Done,    SiteStatus::NoResponse, SiteStatus::SiteError,
                                   SiteStatus::Skipped, SiteStatus::Done,       SiteStatus::Stopped};
    // A fixed seed keeps the drawn sequence, and so the recorded history, the same each time.
    std::mt19937 random(11);
    {
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(Path()));
        for (int run = 1; run <= 40; ++run) {
            // Each fifth run goes to the other address: 8 of the 40, which leaves 32 for the one
            // being queried.
            const std::string pad = run % 5 == 0 ? other : kPad;
            std::vector<std::string> names;
            for (int site = 0; site < 12; ++site) {
                // Leaves out about one site in four, so a site's last attempt is often not in the
                // last run.
                if (random() % 4 != 0)
                    names.push_back("Site " + std::to_string(site));
            }
            RunAnswers answers = Answers(pad, names);
            // A version that is different for each run, such as 1.17 for run 17, shows which run
            // an acceptance was taken from.
            answers.programVersion = "1." + std::to_string(run);
            history.SetRunAnswers(answers);
            history.RunStarted(static_cast<int>(names.size()));
            for (std::size_t row = 0; row < names.size(); ++row) {
                const SiteStatus status = statuses[random() % std::size(statuses)];
                // Run and row together are unique, so the detail alone tells exactly which row a
                // query picked.
                const std::string detail = "run " + std::to_string(run) + " row " + std::to_string(row);
                history.SiteFinished(Finished(static_cast<int>(row), names[row], {status, detail, 200, ""},
                                              "2026-12-16 20:55:01", 1.0, static_cast<int>(names.size())));
            }
            history.RunEnded(RunSummary{});
            // Falls after runs 7, 14, 21, 28 and 35: runs 14 and 28 accept the site, the odd ones
            // refuse it. The result is ignored because the SQL readings below settle what was
            // stored.
            if (run % 7 == 0)
                (void)history.GiveVerdictByHand(kPad, "Site 3", run % 2 == 0 ? Verdict::Accepted : Verdict::Refused);
        }
        // Waits for the writer, so that the SQL readings below cover all 40 runs.
        history.WaitUntilWritten();
    }
    // What the reading must give, by the definition: the highest id among a site's attempts, and among its "Done"
    // rows and acceptances given by hand.
    SqlFile sql(Path());
    // Rows that were not attempts are excluded before the highest id is taken; excluding them
    // afterwards would lose a site whose newest row is a skip.
    const Rows lastAttempts = sql.Rows(
        "SELECT o.site, o.detail FROM site_outcomes o WHERE o.id IN (SELECT MAX(id) FROM site_outcomes WHERE pad_url = "
        "'" +
        kPad +
        "' AND status NOT IN ('skipped', 'pending', 'submitting', 'not_submitted') GROUP BY site) ORDER BY o.site");
    // An acceptance is a done row or one with an accepting verdict by hand, whatever the row's own
    // status is. It can be older than the site's last attempt.
    const Rows lastTaken = sql.Rows(
        "SELECT o.site, r.program_version FROM site_outcomes o JOIN runs r ON r.id = o.run_id WHERE o.id IN (SELECT "
        "MAX(id) FROM site_outcomes WHERE pad_url = '" +
        kPad +
        "' AND (status = 'done' OR hand_verdict IN ('accepted', 'already listed')) GROUP BY site) ORDER BY o.site");
    // With all twelve sites present, the comparison below cannot pass merely because both lists
    // are short or empty.
    ASSERT_EQ(lastAttempts.size(), 12u);

    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    Rows attempts, taken;
    // Both sides are sorted by name as text, which puts Site 10 before Site 2, so the lists can be
    // compared as they are.
    for (const LastOutcome& last : history.LastOutcomes(kPad)) {
        attempts.push_back(last.site + "|" + last.outcome.detail);
        // A site that was attempted but not accepted adds no entry here, just as it has no row in
        // the second query.
        if (last.taken)
            taken.push_back(last.site + "|" + last.takenVersion);
    }
    EXPECT_EQ(attempts, lastAttempts);
    EXPECT_EQ(taken, lastTaken);
    EXPECT_TRUE(messages.messages.empty());
}

// A history of the version before is read as it is without writing (that version only lacked two indexes), and is
// brought to this version, indexes and all, by the next run; one older than that is refused until a run brings it on.
TEST_F(RunHistoryTest, AFileOfTheVersionBeforeIsReadAsItIsAndIndexedByTheNextRun) {
    {
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(Path()));
        Record(history, kPad,
               {{"Alpha", {SiteStatus::Done, "", 200, ""}}, {"Beta", {SiteStatus::NoResponse, "", 0, ""}}},
               "2026-12-16 20:55:01");
    }
    // Opens a connection of its own for each look, so none stays open while the history is opened
    // or upgraded.
    const auto indexes = [&] {
        return SqlFile(Path()).Rows("SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE "
                                    "'site_outcomes_%' ORDER BY name");
    };
    {
        SqlFile sql(Path());
        // Turns the current file back into one of version 5: the two newer indexes go, the older
        // one returns and the number is lowered. The rows stay as they are.
        sql.Exec("DROP INDEX site_outcomes_attempts; DROP INDEX site_outcomes_taken; CREATE INDEX "
                 "site_outcomes_by_pad_url ON site_outcomes (pad_url, site, status); PRAGMA user_version = 5");
    }
    {
        RunHistory reader(messages);
        ASSERT_TRUE(reader.OpenForReading(Path()));
        // The answers must be right without the newer indexes: reading may be slower on such a
        // file but not different.
        const std::vector<LastOutcome> last = reader.LastOutcomes(kPad);
        ASSERT_EQ(last.size(), 2u);
        EXPECT_EQ(last[0].site, "Alpha");
        EXPECT_TRUE(last[0].taken);
        EXPECT_EQ(last[1].outcome.status, SiteStatus::NoResponse);
        // The old index alone shows that the reader added nothing to the file.
        EXPECT_EQ(indexes(), (Rows{"site_outcomes_by_pad_url"}));
    }
    {
        RunHistory history(messages);
        // No run is recorded in this block: opening for writing is enough to start the upgrade,
        // and it is complete once the history has been destroyed.
        ASSERT_TRUE(history.Open(Path()));
        EXPECT_EQ(history.LastOutcomes(kPad).size(), 2u);
    }
    EXPECT_EQ(SqlFile(Path()).Value("PRAGMA user_version"), std::to_string(HistorySchemaVersion()));
    // The older index must be gone as well, not merely joined by the two new ones.
    EXPECT_EQ(indexes(), (Rows{"site_outcomes_attempts", "site_outcomes_taken"}));
    EXPECT_TRUE(messages.messages.empty());

    // Only the number changes while the tables stay current, so the refusal rests on the stored
    // version and not on what the file contains.
    SqlFile(Path()).Exec("PRAGMA user_version = 4");
    RunHistory reader(messages);
    EXPECT_FALSE(reader.OpenForReading(Path()));
    EXPECT_NE(reader.Error().find("its schema is version 4; the next run brings it to " +
                                  std::to_string(HistorySchemaVersion())),
              std::string::npos)
        << reader.Error();
}

TEST_F(RunHistoryTest, TheSchemaIsMadeFromAnEmptyFileAndKeptOnReopening) {
    const auto path = dir.Path() / "new" / "folder" / "history.sqlite3";
    std::filesystem::create_directories(path.parent_path());
    dir.Write("new/folder/history.sqlite3", "");
    {
        // An empty file read without writing: no runs, and it is left as it is.
        RunHistory reader(messages);
        ASSERT_TRUE(reader.OpenForReading(path.string()));
        EXPECT_TRUE(reader.Runs().empty());
        EXPECT_TRUE(reader.PadUrls().empty());
        // A size of 0 shows that reading made no schema, not even a header.
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
    }
    {
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(path.string()));
        // The schema is looked at straight after Open with no wait, so for a file that already
        // exists but is empty it must be complete when Open returns.
        SqlFile sql(path);
        EXPECT_EQ(sql.Value("PRAGMA user_version"), std::to_string(HistorySchemaVersion()));
        EXPECT_EQ(sql.Value("PRAGMA journal_mode"), "wal");
        // Names that begin with sqlite_ belong to SQLite itself, such as its automatic indexes,
        // and are left out so that only the history's own schema is listed.
        EXPECT_EQ(sql.Rows("SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
                  (Rows{"table|run_sites", "table|runs", "index|runs_by_pad_url", "table|site_outcomes",
                        "index|site_outcomes_attempts", "index|site_outcomes_taken"}));
        Record(history, kPad, {{"Alpha", {SiteStatus::Done, "", 200, ""}}}, "2026-12-16 20:55:01");
    }
    // Opened again, the schema is not made a second time and the runs stay.
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(path.string()));
    EXPECT_EQ(history.Runs().size(), 1u);
    EXPECT_TRUE(messages.messages.empty());

    // A folder that does not exist yet is made.
    RunHistory elsewhere(messages);
    // The folders are there as soon as Open returns true, before a run has started.
    EXPECT_TRUE(elsewhere.Open((dir.Path() / "a" / "b" / "history.sqlite3").string()));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(RunHistoryTest, ANewFileIsMadeBesideTheRunAndReadsAsEmptyUntilThen) {
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    EXPECT_TRUE(history.IsOpen());
    // Nothing to read yet, whether or not the writer has made the file by now.
    EXPECT_TRUE(history.LastOutcomes(kPad).empty());
    EXPECT_TRUE(history.Runs().empty());
    EXPECT_FALSE(history.LastAnswers(kPad).has_value());

    // Many sites told at once, as a run with many in flight tells them: each is in the file once written.
    constexpr int kSites = 200;
    history.SetRunAnswers(Answers(kPad, {}));
    history.RunStarted(kSites);
    // The writer makes the file, so the SQL connection is opened only after this wait, when the
    // file and the run's row are there.
    history.WaitUntilWritten();
    SqlFile sql(Path());
    EXPECT_EQ(sql.Value("SELECT COUNT(*) FROM runs"), "1");
    for (int row = 0; row < kSites; ++row)
        history.SiteFinished(Finished(row, "Site " + std::to_string(row), {SiteStatus::Done, "", 200, ""},
                                      "2026-12-16 20:55:01", 0.1, kSites));
    // One wait covers all 200 sites told before it: it returns only when the whole queue is in the
    // file.
    history.WaitUntilWritten();
    EXPECT_EQ(sql.Value("SELECT COUNT(*) FROM site_outcomes"), std::to_string(kSites));
    history.RunEnded(RunSummary{});
    EXPECT_EQ(sql.Value("SELECT COUNT(*) FROM runs WHERE ended IS NOT NULL"), "1");
    // All 200 names are different, so each site gives one last outcome.
    EXPECT_EQ(history.LastOutcomes(kPad).size(), static_cast<std::size_t>(kSites));
    EXPECT_TRUE(messages.messages.empty());
}

// A program leaves its last commits in the write-ahead log (folding them in would cost two syncs of the disk at every
// end): the next program reads them, and the next one that writes folds them into the file.
TEST_F(RunHistoryTest, WhatAProgramLeavesInTheLogIsReadByTheNext) {
    // Each round builds and destroys a history of its own, standing in for two programs that run
    // one after the other.
    for (int run = 0; run < 2; ++run) {
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(Path()));
        history.SetRunAnswers(Answers(kPad, {"Alpha"}));
        history.RunStarted(1);
        history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}, "2026-12-16 20:55:01", 1.0, 1));
        history.RunEnded(RunSummary{});
    }
    // SQLite normally removes the log when the last connection closes, so its presence shows that
    // the history closed without folding it in.
    EXPECT_TRUE(std::filesystem::exists(Path() + "-wal"));
    RunHistory reader(messages);
    ASSERT_TRUE(reader.OpenForReading(Path()));
    EXPECT_EQ(reader.Runs(kPad).size(), 2u);
    ASSERT_EQ(reader.LastOutcomes(kPad).size(), 1u);

    // The second program folded the first one's log into the file: the file alone holds the first run.
    const std::string alone = (dir.Path() / "alone.sqlite3").string();
    // Only the main file is copied, without its log, so the copy holds just the commits that were
    // folded in.
    std::filesystem::copy_file(Path(), alone);
    RunHistory copy(messages);
    ASSERT_TRUE(copy.OpenForReading(alone));
    // The first run must be there. Whether the second one is too depends on when the folding took
    // place, so only a lower bound is checked.
    EXPECT_GE(copy.Runs(kPad).size(), 1u);
    EXPECT_EQ(copy.LastOutcomes(kPad).size(), 1u);
    EXPECT_TRUE(messages.messages.empty());
}

// A file of the current schema is only read until the run's first write; that write sets it up for writing as a new
// file is (the write-ahead log), even one that another tool left in rollback-journal mode.
TEST_F(RunHistoryTest, AFileIsSetUpForWritingAtItsFirstWrite) {
    {
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(Path()));
        Record(history, kPad, {{"Alpha", {SiteStatus::Done, "", 200, ""}}}, "2026-12-16 20:55:01");
    }
    // Asks through a new plain connection each time, so the answer is the mode kept in the file
    // and not the state of a connection already open.
    const auto journalMode = [&] {
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // The text belongs to the statement and is gone once that is finalized, so it is copied
        // into a string first.
        const std::string mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return mode;
    };
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Leaving write-ahead mode needs the file without other connections, which is why the
        // history above was destroyed first.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(journalMode(), "delete");

    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    EXPECT_EQ(history.LastOutcomes(kPad).size(), 1u);
    EXPECT_EQ(journalMode(), "delete"); // read, not yet written
    Record(history, kPad, {{"Beta", {SiteStatus::Done, "", 200, ""}}}, "2026-12-17 09:00:00");
    EXPECT_EQ(history.LastOutcomes(kPad).size(), 2u);
    // The verdict is for Alpha, a site of the earlier run and not of the one just ended, so it may
    // reach back past the newest run.
    EXPECT_EQ(history.GiveVerdictByHand(kPad, "Alpha", Verdict::Refused), HandVerdictResult::Recorded);
    EXPECT_EQ(journalMode(), "wal");
    EXPECT_TRUE(messages.messages.empty());
}

// Once a run's last site has started, what the run wrote so far is folded into the file: the next program that
// opens it has little of the log to read through.
TEST_F(RunHistoryTest, ARunsLogIsFoldedInOnceItsLastSiteHasStarted) {
    RunHistory history(messages);
    ASSERT_TRUE(history.Open(Path()));
    history.SetRunAnswers(Answers(kPad, {"Alpha", "Beta"}));
    history.RunStarted(2);
    history.SiteStarted(0);
    history.WaitUntilWritten();
    // Counts the runs found in a copy of the main file without its log. Each call needs a new
    // name, because copy_file fails when the target exists.
    const auto folded = [&](const std::string& name) {
        const std::string alone = (dir.Path() / name).string();
        std::filesystem::copy_file(Path(), alone);
        RunHistory copy(messages);
        EXPECT_TRUE(copy.OpenForReading(alone));
        return copy.Runs(kPad).size();
    };
    EXPECT_EQ(folded("first.sqlite3"), 0u); // one of two started: all of it still in the log
    // The second start of two planned sites is what sets off the folding; no site has finished
    // yet.
    history.SiteStarted(1);
    history.WaitUntilWritten();
    // The wait above also covers the folding, so the run's row is now in the main file itself.
    EXPECT_EQ(folded("last.sqlite3"), 1u);
    history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}, "2026-12-16 20:55:01", 1.0, 2));
    history.SiteFinished(Finished(1, "Beta", {SiteStatus::Done, "", 200, ""}, "2026-12-16 20:55:01", 1.0, 2));
    history.RunEnded(RunSummary{});
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(RunHistoryTest, ANewFileThatCannotBeMadeIsToldOnceAtTheRunsNextStep) {
    // A link to a folder that is not there: the file does not exist, and SQLite cannot make it.
    const auto path = dir.Path() / "history.sqlite3";
    std::filesystem::create_symlink(dir.Path() / "missing" / "history.sqlite3", path);
    RunHistory history(messages);
    // Open still succeeds: a file that does not exist is left to the writer, so the failure can
    // only come to light later.
    ASSERT_TRUE(history.Open(path.string()));
    history.SetRunAnswers(Answers());
    history.RunStarted(2);
    history.SiteFinished(Finished(0, "Alpha", {SiteStatus::Done, "", 200, ""}));
    history.RunEnded(RunSummary{});
    // Four calls follow Open, yet there is one message. It has been told by the time RunEnded
    // returns, without a separate wait.
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.starts_with("The run history " + path.string() + " cannot be used ("))
        << messages.messages[0].text;
    EXPECT_FALSE(history.IsOpen());
    EXPECT_FALSE(history.Error().empty());
    EXPECT_TRUE(history.Runs().empty());
    // Missing folders are made for a path that is given, but not for the place a link points to.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

// Only an absolute data home is used. Unset, empty and relative values all fall back to
// .local/share under the home folder, and a trailing slash is not doubled.
TEST(DefaultHistoryPath, FollowsTheDataHomeOfTheBaseDirectoryRules) {
    struct Case {
        const char* dataHome; // nullptr: not set
        const char* home;
        std::string path;
    };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/tarvelin/history.sqlite3"},
        {"/data/me/", "/home/me", "/data/me/tarvelin/history.sqlite3"},
        {nullptr, "/home/me", "/home/me/.local/share/tarvelin/history.sqlite3"},
        {"", "/home/me", "/home/me/.local/share/tarvelin/history.sqlite3"},
        {"relative/data", "/home/me", "/home/me/.local/share/tarvelin/history.sqlite3"},
    };
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied into strings because setenv and unsetenv below may invalidate the pointers getenv
    // returned. An empty optional remembers that the variable was not set, which differs from set
    // but empty.
    const std::optional<std::string> data = savedData ? std::optional<std::string>(savedData) : std::nullopt;
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataHome ? c.dataHome : "(unset)");
        if (c.dataHome)
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        EXPECT_EQ(DefaultHistoryPath(), c.path);
    }
    // The environment belongs to the whole process, so both variables are put back for the tests
    // that run after this one, and a variable that was not set is removed again.
    data ? setenv("XDG_DATA_HOME", data->c_str(), 1) : unsetenv("XDG_DATA_HOME");
    home ? setenv("HOME", home->c_str(), 1) : unsetenv("HOME");
}

} // namespace
} // namespace tarvelin
