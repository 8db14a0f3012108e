/*
 * Runs the built tarvelin-cli as a separate process, step after step, against one history file,
 * and checks its exit code, standard output and standard error. SetUp writes a catalogue and
 * records a run of four sites through RunHistory; the program then learns of that run from the
 * files, by the path given with --history. The steps share that file, so a verdict given with
 * `mark` changes what `by-hand` and `history` print in later steps.
 */
#include "history/RunHistory.h"

#include "catalogue/Scrambler.h"
#include "core/history/HistoryTestSupport.h"
#include "submission/SubmissionRun.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::Finished;
using test::ProcessResult;
using test::RecordingMessageSink;
using test::RunProgram;
using test::TempDir;

const std::string kPad = "http://127.0.0.1:8777/pad/sample.xml";

// The status is Done whatever the verdict, even when a person is needed: the JSON step expects
// Quebec with status "done" and why "login". `judged` is set along with the verdict because a
// reader such as the status list uses the evidence only when that flag is true.
SiteOutcome Judged(Verdict verdict, NeedKind kind, const std::string& evidence) {
    SiteOutcome outcome{SiteStatus::Done, "", 200, "/out/rs_site.html"};
    outcome.judged = true;
    outcome.verdict = {verdict, kind, evidence};
    return outcome;
}

// `by-hand` and `mark` over one history: a run where Papa asked for a captcha and Quebec for a login, Alpha took the
// PAD file and Beta did not answer. The catalogue the run recorded knows the submit pages of all but Quebec.
class ByHandCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::UseUtc();
        const std::vector<std::string> catalogue = {"Tarvelin test catalogue",
                                                    "1.2",
                                                    "",
                                                    "enabled",
                                                    "name=Papa",
                                                    "url=http://papa.example/",
                                                    "submitpage=http://papa.example/submit.html",
                                                    "action=add",
                                                    "method=post",
                                                    "padurl=pad",
                                                    "cattype=1",
                                                    "cat=category",
                                                    "",
                                                    "enabled",
                                                    "name=Alpha",
                                                    "url=http://alpha.example/",
                                                    "submitpage=http://alpha.example/add.html",
                                                    "action=add",
                                                    "method=post",
                                                    "padurl=pad",
                                                    "cattype=1",
                                                    "cat=category",
                                                    "",
                                                    ""};
        test::WriteScrambledFile(dir.Path() / "projenc.ini", catalogue, DataFileKey);

        RecordingMessageSink messages;
        // Local to SetUp, so this object is gone before the test body starts the first process on
        // the same file. If Open fails, the ASSERT ends SetUp and the test body does not run.
        RunHistory history(messages);
        ASSERT_TRUE(history.Open(HistoryFile()));
        RunAnswers answers;
        answers.padUrl = kPad;
        answers.catalogue = (dir.Path() / "projenc.ini").string();
        // The positions 0 to 3 in the SiteFinished calls below follow this order, and RunStarted
        // gets its size, 4. Keep the three in step when adding a site.
        answers.selectedSites = {"Papa", "Quebec", "Alpha", "Beta"};
        history.SetRunAnswers(answers);
        history.RunStarted(4);
        history.SiteFinished(Finished(0, "Papa",
                                      Judged(Verdict::NeedsPerson, NeedKind::Captcha, "Please type the security code."),
                                      "2026-12-16 20:55:01", 0.25, 4));
        history.SiteFinished(Finished(1, "Quebec",
                                      Judged(Verdict::NeedsPerson, NeedKind::Login, "Please log in to submit."),
                                      "2026-12-16 20:55:02", 0.25, 4));
        history.SiteFinished(Finished(2, "Alpha", Judged(Verdict::Accepted, NeedKind::None, "Thank you!"),
                                      "2026-12-16 20:55:03", 0.25, 4));
        // Built without Judged(), so Beta carries no verdict. Like the accepted Alpha it must stay
        // out of the `by-hand` list, which is why the first step expects 2 sites and not 3 or 4.
        history.SiteFinished(Finished(3, "Beta", {SiteStatus::NoResponse, "timed out after 30 s", 0, ""},
                                      "2026-12-16 20:55:04", 0.25, 4));
        history.RunEnded(RunSummary{});
    }

    [[nodiscard]] std::string HistoryFile() const { return (dir.Path() / "history.sqlite3").string(); }

    TempDir dir;
};

// Each step runs on the history as the steps before it left it.
TEST_F(ByHandCommandTest, MarkAndByHandWorkTogether) {
    const std::string history = HistoryFile();
    // Its folder "none" is not created either. The steps that use it need the program to cope with
    // a history that was never there.
    const std::string missing = (dir.Path() / "none" / "history.sqlite3").string();
    // An empty `out` leaves standard output unchecked, as in the steps where `mark` fails with
    // exit code 2.
    struct Step {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> out; // each appears in standard output, in this order
        std::string err;              // appears in standard error ("" = nothing is written there)
    };
    // The order matters: the count of waiting sites goes from 2 to 1 once Papa is marked, and to
    // none after Quebec. The address column is as wide as its longest entry: beside Papa's 31
    // characters, Quebec's 17 are followed by 14 spaces of padding and the gap of 2; listed alone,
    // Quebec has just the gap.
    const Step steps[] = {
        {"the two sites that ask for a person, with where to finish them",
         {"by-hand", "--pad", kPad, "--history", history},
         0,
         {"2 sites need a person for " + kPad + ":\n", "  Papa    http://papa.example/submit.html  captcha\n",
          "  Quebec  http://1.example/                login\n", "tarvelin-cli mark --pad URL --site NAME"},
         ""},
        {"every PAD URL when none is named", {"by-hand", "--history", history}, 0, {"Papa", "Quebec"}, ""},
        {"a site without an attempt",
         {"mark", "--pad", kPad, "--site", "Nobody", "accepted", "--history", history},
         2,
         {},
         "no attempt of Nobody is recorded for " + kPad},
        {"a site of another PAD URL",
         {"mark", "--pad", "http://other/pad.xml", "--site", "Papa", "accepted", "--history", history},
         2,
         {},
         "no attempt of Papa"},
        {"a word that is not a verdict",
         {"mark", "--pad", kPad, "--site", "Papa", "already listed", "--history", history},
         2,
         {},
         "is none of accepted, already-listed, refused"},
        {"no history at all: nothing to mark, and none made",
         {"mark", "--pad", kPad, "--site", "Papa", "accepted", "--history", missing},
         2,
         {},
         "no attempt of Papa"},
        {"no history at all: no site waits",
         {"by-hand", "--pad", kPad, "--history", missing},
         0,
         {"No site needs a person for " + kPad + ".\n"},
         ""},
        {"Papa finished by hand",
         {"mark", "--pad", kPad, "--site", "Papa", "accepted", "--history", history},
         0,
         {"Papa: accepted by hand, for " + kPad + "\n"},
         ""},
        {"Papa no longer waits",
         {"by-hand", "--pad", kPad, "--history", history},
         0,
         {"1 site needs a person for " + kPad + ":\n", "  Quebec  http://1.example/  login\n"},
         ""},
        {"the same as JSON",
         {"by-hand", "--pad", kPad, "--json", "--history", history},
         0,
         {"[\n{\"pad_url\":\"" + kPad +
          "\",\"site\":\"Quebec\",\"submit_page\":\"http://1.example/\",\"why\":\"login\",\"status\":\"done\","
          "\"by_hand\":false,\"evidence\":\"Please log in to submit.\"}\n]\n"},
         ""},
        {"the history tells a verdict given by hand from one read",
         {"history", "--pad", kPad, "--sites", "--history", history},
         0,
         {"Alpha   Done, accepted (\"Thank you!\")", "Papa    Done by hand, accepted\n"},
         ""},
        {"Quebec refused it",
         {"mark", "--pad", kPad, "--site", "Quebec", "refused", "--history", history},
         0,
         {"Quebec: refused by hand"},
         ""},
        {"nothing waits any more",
         {"by-hand", "--pad", kPad, "--history", history},
         0,
         {"No site needs a person for " + kPad + ".\n"},
         ""},
        {"JSON of the history marks the verdicts given by hand",
         {"history", "--pad", kPad, "--sites", "--json", "--history", history},
         0,
         {"\"site\":\"Papa\"", "\"status_text\":\"Done by hand\"", "\"verdict\":\"accepted\"", "\"by_hand\":true",
          "\"site\":\"Quebec\"", "\"verdict\":\"refused\"", "\"by_hand\":true"},
         ""},
    };
    for (const Step& step : steps) {
        // Names the step in each failure message of this round. The checks are EXPECTs, so the
        // remaining steps still run after a failure, on whatever history it left.
        SCOPED_TRACE(step.what);
        const ProcessResult result = RunProgram(BuiltProgram("tarvelin-cli"), step.args);
        EXPECT_EQ(result.exitCode, step.exitCode) << result.err;
        // Each search starts behind the previous match, which enforces the order and lets a text
        // be asked for twice: the second "by_hand":true has to come after Quebec's "refused" and
        // cannot be met by Papa's. A missing part leaves `at` where it was, so the parts after it
        // are still looked for.
        std::size_t at = 0;
        for (const std::string& part : step.out) {
            const std::size_t found = result.out.find(part, at);
            EXPECT_NE(found, std::string::npos) << "missing " << part << " in\n" << result.out;
            at = found == std::string::npos ? at : found + part.size();
        }
        // The empty case needs its own branch: find("") succeeds at position 0 in whatever was
        // written, so it would let unexpected error output pass.
        if (step.err.empty())
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(step.err), std::string::npos) << result.err;
    }
    // Checked after the loop, this covers both commands given the missing path: `mark`, which
    // fails with 2, and `by-hand`, which succeeds with 0. Neither may leave a history file behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
} // namespace tarvelin
