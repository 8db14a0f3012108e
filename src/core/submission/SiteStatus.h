#pragma once

#include "verdict/AnswerVerdict.h"

#include <cstddef>
#include <string>

namespace tarvelin {

// Where one selected site stands in a run. The engine keeps one per status row; the front ends only show its text.
enum class SiteStatus {
    Pending,          // "  ---  ": not yet submitted in this run
    Submitting,       // "Submitting"
    Done,             // "Done": the whole answer arrived with an HTTP status below 400 and was saved
    NoResponse,       // "No response": nothing arrived
    SiteError,        // "Site error (HTTP 404)": the site answered with a status of 400 or above
    IncompleteAnswer, // "Incomplete answer": the answer was cut off or was larger than the cap
    SavingFailed,     // "Saving site failed"
    ReportFailed,     // "Report failed": the report row could not be written
    OutOfSync,        // "Out of sync": the selected site is no longer in the catalogue; nothing was sent
    Stopped,          // "Stopped": the fetch was broken off by the program
    Skipped,          // "Skipped": not sent, on purpose (it took the same PAD file lately); the detail says when
    NotSubmitted,     // "Not submitted": the run was stopped before it came to this row; nothing was sent, and it is
                      // no attempt (the history never records it)
};

inline constexpr int kSiteStatusCount = static_cast<int>(SiteStatus::NotSubmitted) + 1;

// How many verdicts an answer can have (Verdict::Unknown to Verdict::NeedsPerson).
inline constexpr std::size_t kJudgedVerdicts = static_cast<std::size_t>(Verdict::NeedsPerson) + 1;

// What posting one site came to.
//   {SiteError, "", 404, "/out/rs_A.html"}        -> "Site error (HTTP 404)", the answer saved and linked
//   {NoResponse, "timed out after 30 s", 0, ""}   -> "No response"
struct SiteOutcome {
    SiteStatus status = SiteStatus::Pending;
    std::string detail;     // why, in a few words; "" when there is nothing to add
    long httpStatus = 0;    // the final HTTP status, 0 when none arrived
    std::string answerFile; // the saved answer; "" when nothing was saved
    // What the site's answer says, read from a Done site's saved answer; `judged` false when it was not read (any
    // other status, or a run without verdict rules).
    bool judged = false;
    AnswerVerdict verdict{};
    // The verdict was given by the author, who finished the site by hand, rather than read from the answer. A verdict
    // of accepted, already listed or refused given by hand comes with the status Done; NeedsPerson given by hand is a
    // failure the author chose to finish by hand, and the status stays what the run met.
    bool byHand = false;
};

// The one text of each status, as the status list, the command line and the report show it.
//   StatusText(SiteStatus::Pending)          -> "  ---  "
//   StatusText(SiteStatus::SiteError, 500)   -> "Site error (HTTP 500)"
//   StatusText(SiteStatus::SiteError)        -> "Site error"
//   StatusText({Done, byHand})               -> "Done by hand"
[[nodiscard]] std::string StatusText(SiteStatus status, long httpStatus = 0);
[[nodiscard]] std::string StatusText(const SiteOutcome& outcome);

// Whether a row with this status has the PAD file: Done, or Skipped for having taken it lately.
[[nodiscard]] bool CountsAsDone(SiteStatus status);

// The status with its detail, for a line of text: "No response (timed out after 30 s)", "Done",
// "Site error (HTTP 503; empty answer)".
[[nodiscard]] std::string StatusLine(const SiteOutcome& outcome);

// The verdict of a judged outcome with its kind, "" when the answer was not judged:
//   accepted -> "accepted";  needs a person, captcha -> "needs a person (captcha)";  not judged -> ""
//   needs a person given by hand (a failure the author chose to finish by hand) -> "to finish by hand"
[[nodiscard]] std::string VerdictText(const SiteOutcome& outcome);

// The status line with the verdict and its evidence, as the command line prints a site:
//   Done, accepted ("Thank you! Your PAD file has been received.")   Done, unknown   No response (timed out after 30 s)
[[nodiscard]] std::string StatusLineWithVerdict(const SiteOutcome& outcome);

} // namespace tarvelin
