/*
 * Runs the built command line program's history command as a separate process and compares its
 * exit code, output and error text with exact expected strings. The histories it reads are first
 * recorded through RunHistory, in the order open, set the answers, start the run, finish sites,
 * end the run. The fixture then overwrites the run times with SQL, so that the printed times are
 * fixed. The last two tests check that reading leaves the history as it was and that errors go to
 * the error stream alone.
 */
#include "history/RunHistory.h"

#include "core/history/HistoryTestSupport.h"
#include "submission/SubmissionRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::Finished;
using test::ProcessResult;
using test::ReadFile;
using test::RecordingMessageSink;
using test::RunProgram;
using test::SqlFile;
using test::TempDir;
using test::UnixSeconds;

const std::string kPadA = "http://a.example/pad.xml";
const std::string kPadB = "http://b.example/pad.xml";

// Puts the subcommand in front of the arguments, so an empty list runs plain "history" with its
// defaults.
ProcessResult History(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"history"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(BuiltProgram("tarvelin-cli"), all);
}

class HistoryCommandTest : public ::testing::Test {
protected:
    // The program prints local times; in UTC they can be written down.
    void SetUp() override { test::UseUtc(); }

    // Only names the file. It comes into being when a RunHistory opens it, which is why each test
    // records its history first.
    [[nodiscard]] std::string Path() const { return (dir.Path() / "history.sqlite3").string(); }

    // Three runs: two of PAD file A (the later one skips Alpha, done in the first), and one of B that was killed
    // after its first site.
    void MakeHistory(const std::string& path) {
        // Both history objects below report to this sink, and the check near the end fails if
        // either had anything to say.
        RecordingMessageSink messages;
        {
            RunHistory history(messages);
            ASSERT_TRUE(history.Open(path));
            RunAnswers a;
            a.padUrl = kPadA;
            a.catalogue = "/opt/tarvelin/projenc.ini";
            a.selectedSites = {"Alpha", "Beta", "Gamma"};
            history.SetRunAnswers(a);
            history.RunStarted(3);
            history.SiteFinished(
                Finished(0, "Alpha", {SiteStatus::Done, "", 200, "/o/rs_Alpha.html"}, "2026-12-14 09:00:01"));
            history.SiteFinished(
                Finished(1, "Beta", {SiteStatus::NoResponse, "timed out after 30 s", 0, ""}, "2026-12-14 09:00:02"));
            history.SiteFinished(
                Finished(2, "Gamma", {SiteStatus::SiteError, "", 503, "/o/rs_Gamma.html"}, "2026-12-14 09:00:33"));
            history.RunEnded(RunSummary{});

            // The awkward values are here for the JSON test: quotes in the catalogue path, a
            // backslash in an id, a tab in a site name, empty ids and a category of -1.
            RunAnswers b;
            b.padUrl = kPadB;
            b.catalogue = "/home/me/my \"catalogue\".ini";
            b.firstTime = true;
            b.categories = {1, 2, -1, 177};
            b.ids = {"rn1", "si2", "", "", "bmt\\5", "pl6"};
            b.selectedSites = {"Tab\tName", "Two", "Three"};
            b.sitesAtOnce = 4;
            history.SetRunAnswers(b);
            // Three sites are announced but only one finishes, and RunEnded is not called. The run
            // therefore shows as "not ended", with 1 done and 2 not run.
            history.RunStarted(3);
            history.SiteFinished(Finished(0, "Tab\tName", {SiteStatus::Done, "", 200, ""}, "2026-12-15 10:00:01"));

            // A's second run: a fresh history object, as the next start of the program would have.
        }
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(path));
        RunAnswers a;
        a.padUrl = kPadA;
        a.catalogue = "/opt/tarvelin/projenc.ini";
        a.selectedSites = {"Alpha", "Beta", "Gamma"};
        history.SetRunAnswers(a);
        history.RunStarted(3);
        // A skip is not a new attempt: the site list must still show Alpha as done on 2026-12-14,
        // although this later run has a row for it.
        history.SiteFinished(
            Finished(0, "Alpha", {SiteStatus::Skipped, "done on 2026-12-14", 0, ""}, "2026-12-16 20:55:01"));
        history.SiteFinished(Finished(1, "Beta", {SiteStatus::Done, "", 200, ""}, "2026-12-16 20:55:02"));
        history.SiteFinished(
            Finished(2, "Gamma", {SiteStatus::NoResponse, "connection refused", 0, ""}, "2026-12-16 20:55:03"));
        history.RunEnded(RunSummary{});
        ASSERT_TRUE(messages.messages.empty());

        SqlFile sql(path);
        // RunStarted and RunEnded are given no time, so their rows are set to known times here.
        // Ids follow the order of recording. Run 2 gets only a start, which leaves it without an
        // end.
        sql.Exec("UPDATE runs SET started = " + std::to_string(UnixSeconds("2026-12-14 09:00:00")) +
                 ", ended = " + std::to_string(UnixSeconds("2026-12-14 09:01:05")) + " WHERE id = 1");
        sql.Exec("UPDATE runs SET started = " + std::to_string(UnixSeconds("2026-12-15 10:00:00")) + " WHERE id = 2");
        sql.Exec("UPDATE runs SET started = " + std::to_string(UnixSeconds("2026-12-16 20:55:00")) +
                 ", ended = " + std::to_string(UnixSeconds("2026-12-16 20:56:12")) + " WHERE id = 3");
    }

    TempDir dir;
};

TEST_F(HistoryCommandTest, ListsTheRunsNewestFirstInAlignedColumns) {
    MakeHistory(Path());
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Counts of zero are left out of the text. In the run 2 line, "not ended" is padded to the 19
    // characters of a full time, so the addresses stay in one column.
    const std::string run3 =
        "3  2026-12-16 20:55:00  2026-12-16 20:56:12  http://a.example/pad.xml  3 sites  1 done, 1 no response, 1 "
        "skipped\n";
    const std::string run2 = "2  2026-12-15 10:00:00  not ended            http://b.example/pad.xml  3 sites  1 done, "
                             "2 not run\n";
    const std::string run1 =
        "1  2026-12-14 09:00:00  2026-12-14 09:01:05  http://a.example/pad.xml  3 sites  1 done, 1 no response, 1 "
        "site error\n";
    // With --sites each site appears once, with its latest real attempt: Gamma shows the refused
    // connection of run 3, not the 503 of run 1. Two and Three never got an outcome and are
    // missing from the list for B. The tab in a name is printed as "?", which keeps the columns
    // intact. Finding nothing is an answer, not an error, so it exits with 0 too.
    const Case cases[] = {
        {{"--history", Path()}, run3 + run2 + run1},
        {{"--history", Path(), "--pad", kPadA}, run3 + run1},
        {{"--history", Path(), "--pad", "http://never.example/pad.xml"}, "no runs recorded\n"},
        {{"--history", Path(), "--pad", kPadA, "--sites"},
         "2026-12-14  Alpha  Done\n"
         "2026-12-16  Beta   Done\n"
         "2026-12-16  Gamma  No response (connection refused)\n"},
        {{"--history", Path(), "--pad", kPadB, "--sites"}, "2026-12-15  Tab?Name  Done\n"},
        {{"--history", Path(), "--pad", "http://never.example/pad.xml", "--sites"},
         "no site outcomes recorded for http://never.example/pad.xml\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult result = History(c.args);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, c.out);
    }
}

TEST_F(HistoryCommandTest, JsonIsOneArrayWithAnObjectALine) {
    MakeHistory(Path());
    ProcessResult result = History({"--history", Path(), "--pad", kPadB, "--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    // Unlike the text listing, the JSON names every count even when it is 0, and a run without an
    // end has null. Here not_run is 3 sites less the 1 that is done. The raw strings hold the
    // backslashes just as the program prints them.
    EXPECT_EQ(result.out,
              "[\n"
              R"({"id":2,"started":"2026-12-15T10:00:00Z","ended":null,"pad_url":"http://b.example/pad.xml",)"
              R"("catalogue":"/home/me/my \"catalogue\".ini","first_time":true,"categories":[1,2,-1,177],)"
              R"("ids":{"regnow":"rn1","shareit":"si2","sellshareware":"","esellerate":"","bmtmicro":"bmt\\5",)"
              R"("plimus":"pl6"},"selected_sites":["Tab\tName","Two","Three"],"sites_at_once":4,"sites":3,)"
              R"("counts":{"done":1,"no_response":0,"site_error":0,"incomplete_answer":0,"saving_failed":0,)"
              R"("report_failed":0,"out_of_sync":0,"stopped":0,"skipped":0,"not_submitted":0},"not_run":2})"
              "\n]\n");

    result = History({"--history", Path(), "--json"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_TRUE(result.out.starts_with("[\n{\"id\":3,") && result.out.ends_with("}\n]\n")) << result.out;
    // One line break follows the opening bracket, one each of the three objects and one the
    // closing bracket: 1 + 3 + 1 = 5.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 5);
    EXPECT_NE(result.out.find(",\n{\"id\":2,"), std::string::npos);
    EXPECT_NE(result.out.find(",\n{\"id\":1,"), std::string::npos);
    EXPECT_NE(result.out.find(R"("ended":"2026-12-14T09:01:05Z")"), std::string::npos);

    result = History({"--history", Path(), "--pad", kPadA, "--sites", "--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out,
              "[\n"
              R"({"site":"Alpha","url":"http://0.example/","started":"2026-12-14T09:00:01Z","status":"done",)"
              R"("status_text":"Done","detail":"","http_status":200,"answer_file":"/o/rs_Alpha.html","verdict":"",)"
              R"("evidence":"","by_hand":false},)"
              "\n"
              R"({"site":"Beta","url":"http://1.example/","started":"2026-12-16T20:55:02Z","status":"done",)"
              R"("status_text":"Done","detail":"","http_status":200,"answer_file":"","verdict":"","evidence":"",)"
              R"("by_hand":false},)"
              "\n"
              R"({"site":"Gamma","url":"http://2.example/","started":"2026-12-16T20:55:03Z","status":"no_response",)"
              R"("status_text":"No response","detail":"connection refused","http_status":0,"answer_file":"",)"
              R"("verdict":"","evidence":"","by_hand":false})"
              "\n]\n");
}

TEST_F(HistoryCommandTest, JsonStringsEscapeControlsAndBytesThatAreNotUtf8) {
    struct Case {
        std::string name;
        std::string json;
    };
    std::vector<Case> cases = {
        {"quote \" and backslash \\", R"("quote \" and backslash \\")"},
        {"line\nfeed\ttab\rreturn\x08\x0c", R"("line\nfeed\ttab\rreturn\u0008\u000c")"},
        {std::string("nul \0 bell \x07 del \x7f", 18), R"("nul \u0000 bell \u0007 del \u007f")"},
        {"utf-8 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"utf-8 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"latin-1 caf\xE9", R"("latin-1 caf\u00e9")"},
        {"overlong \xC0\xAF", R"("overlong \u00c0\u00af")"},
        {"surrogate \xED\xA0\x80", R"("surrogate \u00ed\u00a0\u0080")"},
        {"cut short \xE2\x82", R"("cut short \u00e2\u0082")"},
        {"beyond U+10FFFF \xF4\x90\x80\x80", R"("beyond U+10FFFF \u00f4\u0090\u0080\u0080")"},
        {"lone continuation \x80 then text", R"("lone continuation \u0080 then text")"},
    };
    RecordingMessageSink messages;
    {
        // This object is gone before the program is started, so the file is read with no writer
        // holding it.
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(Path()));
        RunAnswers answers;
        answers.padUrl = kPadA;
        history.SetRunAnswers(answers);
        history.RunStarted(static_cast<int>(cases.size()));
        for (std::size_t row = 0; row < cases.size(); ++row)
            history.SiteFinished(Finished(static_cast<int>(row), cases[row].name, {SiteStatus::Done, "", 200, ""}));
        history.RunEnded(RunSummary{});
    }
    // The sites come out by name, byte for byte.
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.name < b.name; });

    const ProcessResult result = History({"--history", Path(), "--pad", kPadA, "--sites", "--json"});
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> names;
    // Cuts the raw JSON text of each name out of the output instead of parsing it, since a parser
    // would undo the escapes under test. The 8 is the length of {"site": and the surrounding
    // quotes stay in, as they do in the expected strings.
    for (std::size_t at = result.out.find("{\"site\":"); at != std::string::npos;
         at = result.out.find("{\"site\":", at + 1)) {
        const std::size_t start = at + 8;
        names.push_back(result.out.substr(start, result.out.find(",\"url\":", start) - start));
    }
    // Stops before the loop below could read past the end of names.
    ASSERT_EQ(names.size(), cases.size()) << result.out;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].json);
        EXPECT_EQ(names[i], cases[i].json);
    }
}

TEST_F(HistoryCommandTest, ReadingNeverCreatesOrChangesTheHistory) {
    // No history yet: nothing recorded, and no file or folder made for it.
    const auto missing = dir.Path() / "none" / "history.sqlite3";
    ProcessResult result = History({"--history", missing.string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "no runs recorded\n");
    result = History({"--history", missing.string(), "--json"});
    EXPECT_EQ(result.exitCode, 0);
    // An empty result is "[]" on a single line, without the line break that follows the bracket
    // when there are objects.
    EXPECT_EQ(result.out, "[]\n");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "none"));

    // Without --history the history is found under $XDG_DATA_HOME, and read without being changed.
    const auto data = dir.Path() / "data";
    const auto path = data / "tarvelin" / "history.sqlite3";
    // Neither data nor its tarvelin folder exists yet, so recording has to make them. Only reading
    // must not.
    MakeHistory(path.string());
    const std::string before = ReadFile(path);
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string savedData = saved != nullptr ? saved : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    result = History({"--pad", kPadA, "--sites"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with("2026-12-14  Alpha  Done\n")) << result.out;
    EXPECT_EQ(History({}).exitCode, 0);
    // A variable that was not set is removed again rather than left empty, so later tests in this
    // process see the environment they would have had.
    saved != nullptr ? setenv("XDG_DATA_HOME", savedData.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    // Comparing to a bool keeps the bytes of the database out of the failure text.
    EXPECT_TRUE(ReadFile(path) == before) << "the history was changed by reading it";
}

TEST_F(HistoryCommandTest, BadUsageAndAnUnreadableHistoryFail) {
    const std::string noise = "This is not an SQLite database at all, and it is long enough to have a header.";
    const auto damaged = dir.Write("damaged.sqlite3", noise);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    };
    // Wrong usage exits with 2, a history that cannot be read with 1. The first case names no
    // history at all, and the missing --pad is still what gets reported. A folder is turned down
    // with a reason of its own, not with SQLite's.
    const Case cases[] = {
        {{"--sites"}, 2, "tarvelin-cli: --sites requires --pad\n"},
        {{"--history", damaged.string()},
         1,
         "tarvelin-cli: the run history " + damaged.string() + " cannot be read (file is not a database)\n"},
        {{"--history", damaged.string(), "--pad", kPadA, "--sites", "--json"},
         1,
         "tarvelin-cli: the run history " + damaged.string() + " cannot be read (file is not a database)\n"},
        {{"--history", dir.Path().string()},
         1,
         "tarvelin-cli: the run history " + dir.Path().string() + " cannot be read (it is not a regular file)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ProcessResult result = History(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, c.err);
        // Nothing may reach the output on failure. With --json that also rules out an opening
        // bracket with no array after it.
        EXPECT_EQ(result.out, "");
    }
    // The unreadable file must keep its content, not be replaced by a fresh database.
    EXPECT_EQ(ReadFile(damaged), noise);
}

} // namespace
} // namespace tarvelin
