#include "SubmitJson.h"

#include "JsonText.h"
#include "submission/SubmissionRun.h"

namespace tarvelin::cli {

void JsonLines::SiteFinished(const FinishedSite& site) {
    const SiteOutcome& outcome = site.outcome;
    const std::string verdict = outcome.judged ? std::string(VerdictName(outcome.verdict.verdict)) : std::string{};
    const std::string kind = outcome.judged && outcome.verdict.kind != NeedKind::None
                                 ? std::string(NeedKindName(outcome.verdict.kind))
                                 : std::string{};
    std::fprintf(m_out,
                 "{\"position\":%d,\"of\":%d,\"site\":%s,\"status\":%s,\"detail\":%s,\"http_status\":%ld,"
                 "\"answer_file\":%s,\"seconds\":%.3f,\"verdict\":%s,\"kind\":%s,\"evidence\":%s}\n",
                 site.row + 1, site.rowCount, JsonString(site.name).c_str(), JsonString(StatusText(outcome)).c_str(),
                 JsonString(outcome.detail).c_str(), outcome.httpStatus, JsonString(outcome.answerFile).c_str(),
                 site.seconds, JsonString(verdict).c_str(), JsonString(kind).c_str(),
                 JsonString(outcome.judged ? outcome.verdict.evidence : std::string{}).c_str());
    std::fflush(m_out);
}

void JsonLines::PrintSummary(const RunSummary& summary, const std::string& report, bool reportComplete,
                             std::optional<bool> recorded) {
    std::string counts;
    for (int index = 0; index < kSiteStatusCount; ++index) {
        const auto status = static_cast<SiteStatus>(index);
        if (summary.Count(status) == 0)
            continue;
        if (!counts.empty())
            counts += ',';
        counts += JsonString(status == SiteStatus::Pending ? "Not submitted" : StatusText(status)) + ":" +
                  std::to_string(summary.Count(status));
    }
    // A site skipped for having taken the PAD file lately has it: done, as the exit status counts it.
    const int done = summary.Count(SiteStatus::Done) + summary.Count(SiteStatus::Skipped);
    std::string verdicts;
    for (std::size_t index = 0; index < kJudgedVerdicts; ++index) {
        if (summary.verdicts[index] == 0)
            continue;
        if (!verdicts.empty())
            verdicts += ',';
        verdicts += JsonString(std::string(VerdictName(static_cast<Verdict>(index)))) + ":" +
                    std::to_string(summary.verdicts[index]);
    }
    std::fprintf(m_out,
                 "{\"summary\":{\"sites\":%d,\"done\":%d,\"not_done\":%d,\"counts\":{%s},\"verdicts\":{%s},"
                 "\"report\":%s,\"report_complete\":%s,\"history_recorded\":%s}}\n",
                 summary.total, done, summary.total - done, counts.c_str(), verdicts.c_str(),
                 JsonString(report).c_str(), reportComplete ? "true" : "false",
                 !recorded   ? "null"
                 : *recorded ? "true"
                             : "false");
    std::fflush(m_out);
}

} // namespace tarvelin::cli
