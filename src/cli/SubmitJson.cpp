#include "SubmitJson.h"

#include "JsonText.h"
#include "submission/SubmissionRun.h"

namespace tarvelin::cli {

void JsonLines::SiteFinished(const FinishedSite& site) {
    const SiteOutcome& outcome = site.outcome;
    std::fprintf(m_out,
                 "{\"position\":%d,\"of\":%d,\"site\":%s,\"status\":%s,\"detail\":%s,\"http_status\":%ld,"
                 "\"answer_file\":%s,\"seconds\":%.3f}\n",
                 site.row + 1, site.rowCount, JsonString(site.name).c_str(), JsonString(StatusText(outcome)).c_str(),
                 JsonString(outcome.detail).c_str(), outcome.httpStatus, JsonString(outcome.answerFile).c_str(),
                 site.seconds);
    std::fflush(m_out);
}

void JsonLines::PrintSummary(const RunSummary& summary, const std::string& report, bool reportComplete) {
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
    std::fprintf(m_out,
                 "{\"summary\":{\"sites\":%d,\"done\":%d,\"not_done\":%d,\"counts\":{%s},\"report\":%s,"
                 "\"report_complete\":%s}}\n",
                 summary.total, done, summary.total - done, counts.c_str(), JsonString(report).c_str(),
                 reportComplete ? "true" : "false");
    std::fflush(m_out);
}

} // namespace tarvelin::cli
