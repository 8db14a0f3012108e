#pragma once

#include "submission/RunObserver.h"

#include <cstdio>
#include <optional>
#include <string>

namespace tarvelin {
struct RunSummary;
}

namespace tarvelin::cli {

// `submit --json`: one JSON object per line as each site finishes, then a summary object.
//   {"position":3,"of":7,"site":"Gamma","status":"No response","detail":"timed out after 30 s","http_status":0,
//    "answer_file":"","seconds":30.002}
//   {"summary":{"sites":7,"done":5,"not_done":2,"counts":{"Done":5,"No response":2},"report":"/o/Report.html",
//    "report_complete":true,"history_recorded":true}}
class JsonLines final : public RunObserver {
public:
    explicit JsonLines(std::FILE* out) : m_out(out) {}
    void SiteFinished(const FinishedSite& site) override;
    // `recorded`: whether the run history took every outcome ("history_recorded"); nullopt without a history, null.
    void PrintSummary(const RunSummary& summary, const std::string& report, bool reportComplete,
                      std::optional<bool> recorded);

private:
    std::FILE* m_out;
};

} // namespace tarvelin::cli
