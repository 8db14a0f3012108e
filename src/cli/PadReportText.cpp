#include "PadReportText.h"

#include "JsonText.h"
#include "SubmitViews.h"
#include "pad/PadReport.h"

namespace tarvelin::cli {

void PrintPadReport(std::FILE* out, const PadCheckResult& result) {
    // The texts quote the file's own values: shown without control characters.
    for (const std::string& line : PadProblemLines(result.pad))
        std::fprintf(out, "%s\n", Printable(line).c_str());
    if (result.pad.readable)
        std::fprintf(out, "%s\n", Printable(PadSummaryLine(result.pad)).c_str());
}

std::string PadReportJson(const std::string& url, const PadCheckResult& result) {
    const PadFile& pad = result.pad;
    const auto problems = [&pad](PadSeverity severity) {
        std::string list;
        for (const PadProblem& problem : pad.problems) {
            if (problem.severity != severity)
                continue;
            list += std::string(list.empty() ? "" : ",") + "{\"path\":" + JsonString(problem.path) +
                    ",\"line\":" + std::to_string(problem.line) + ",\"text\":" + JsonString(problem.text) + "}";
        }
        return "[" + list + "]";
    };
    return "{\"url\":" + JsonString(url) + ",\"ok\":" + (result.ok ? "true" : "false") +
           ",\"http_status\":" + std::to_string(result.httpStatus) + ",\"program\":" + JsonString(pad.programName) +
           ",\"version\":" + JsonString(pad.programVersion) + ",\"pad_version\":" + JsonString(pad.padVersion) +
           ",\"category\":" + JsonString(pad.categoryClass) + ",\"errors\":" + problems(PadSeverity::Error) +
           ",\"warnings\":" + problems(PadSeverity::Warning) + "}";
}

} // namespace tarvelin::cli
