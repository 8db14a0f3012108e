/*
 * Builds the wording for a site's outcome in layers, each function adding to the one below it. The
 * status text comes first, StatusLine adds the detail, and StatusLineWithVerdict appends what
 * VerdictText returns. The functions keep no state and read only their arguments, so a change to a
 * status's wording reaches every longer line built on it.
 */
#include "submission/SiteStatus.h"

namespace tarvelin {

std::string StatusText(SiteStatus status, long httpStatus) {
    switch (status) {
    case SiteStatus::Pending:
        return "  ---  ";
    case SiteStatus::Submitting:
        return "Submitting";
    case SiteStatus::Done:
        return "Done";
    case SiteStatus::NoResponse:
        return "No response";
    case SiteStatus::SiteError:
        // A code of 0 or less leaves the parentheses out, which also decides how StatusLine joins
        // a detail.
        return httpStatus > 0 ? "Site error (HTTP " + std::to_string(httpStatus) + ")" : "Site error";
    case SiteStatus::IncompleteAnswer:
        return "Incomplete answer";
    case SiteStatus::SavingFailed:
        return "Saving site failed";
    case SiteStatus::ReportFailed:
        return "Report failed";
    case SiteStatus::OutOfSync:
        return "Out of sync";
    case SiteStatus::Stopped:
        return "Stopped";
    case SiteStatus::Skipped:
        return "Skipped";
    case SiteStatus::NotSubmitted:
        return "Not submitted";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string StatusText(const SiteOutcome& outcome) {
    // NeedsPerson given by hand falls through to the plain status text.
    if (outcome.byHand && outcome.status == SiteStatus::Done && outcome.verdict.verdict != Verdict::NeedsPerson)
        return "Done by hand";
    return StatusText(outcome.status, outcome.httpStatus);
}

bool CountsAsDone(SiteStatus status) {
    return status == SiteStatus::Done || status == SiteStatus::Skipped;
}

std::string StatusLine(const SiteOutcome& outcome) {
    std::string line = StatusText(outcome);
    if (outcome.detail.empty())
        return line;
    // "Site error (HTTP 404)" takes its reason inside its own parentheses.
    if (!line.empty() && line.back() == ')') {
        // With "Site error (HTTP 503)", 21 characters long, the detail goes in at index 20, just
        // before the closing parenthesis.
        line.insert(line.size() - 1, "; " + outcome.detail);
        return line;
    }
    return line + " (" + outcome.detail + ")";
}

std::string VerdictText(const SiteOutcome& outcome) {
    if (!outcome.judged)
        return {};
    // Tested before the name is built, so the kind is dropped here.
    if (outcome.byHand && outcome.verdict.verdict == Verdict::NeedsPerson)
        return "to finish by hand";
    std::string text(VerdictName(outcome.verdict.verdict));
    if (outcome.verdict.verdict == Verdict::NeedsPerson && outcome.verdict.kind != NeedKind::None)
        text += " (" + std::string(NeedKindName(outcome.verdict.kind)) + ")";
    return text;
}

std::string StatusLineWithVerdict(const SiteOutcome& outcome) {
    std::string line = StatusLine(outcome);
    // Returning early avoids a dangling ", " because VerdictText is empty for an unjudged outcome.
    if (!outcome.judged)
        return line;
    line += ", " + VerdictText(outcome);
    if (!outcome.verdict.evidence.empty())
        line += " (\"" + outcome.verdict.evidence + "\")";
    return line;
}

} // namespace tarvelin
