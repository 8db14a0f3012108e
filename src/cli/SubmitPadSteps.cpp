#include "SubmitPadSteps.h"

#include "PadReportText.h"
#include "SubmitViews.h"
#include "catalogue/CategorySets.h"
#include "pad/PadCategory.h"
#include "submission/SubmissionRun.h"
#include "submission/Transfer.h"

namespace tarvelin::cli {

bool CheckPadBeforeRun(const std::string& url, std::chrono::milliseconds timeout, const ProxySetting& proxy,
                       PadFile& pad, std::FILE* err) {
    Transfer transfer;
    transfer.SetRequestTimeout(timeout);
    transfer.SetProxy(proxy);
    PadCheckResult result = CheckPadFile(transfer, url);
    if (!result.pad.problems.empty()) {
        std::fprintf(err, "PAD file %s:\n", Printable(url).c_str());
        PrintPadReport(err, result);
    }
    pad = std::move(result.pad);
    return result.ok;
}

int Set1FromPad(const PadFile& pad, std::FILE* err) {
    const int position = PadCategorySet1Position(pad);
    if (position >= 0) {
        const std::string text(CategorySet(1)[static_cast<std::size_t>(position)].text);
        std::fprintf(err, "Category set 1 from the PAD file: %s (position %d; --cat1 chooses another)\n",
                     Printable(text).c_str(), position);
    }
    return position;
}

GuardedRows GuardRows(const std::vector<LastOutcome>& last, const SubmissionRun& run, const ProgramVersion& program,
                      bool resubmit, std::FILE* err) {
    GuardedRows rows;
    if (!resubmit)
        rows.skipped = RecentlyDoneRows(last, run.SelectedSites(), run.RowCount(), program);
    for (const auto& [row, line] : UpdateRows(last, run.SelectedSites(), run.RowCount(), program)) {
        if (rows.skipped.count(row) != 0)
            continue;
        const std::string& name = run.SelectedSites()[static_cast<std::size_t>(row)].name;
        rows.updateSites.insert(name);
        std::fprintf(err, "[%d/%d] %s: %s\n", row + 1, run.RowCount(), Printable(name).c_str(),
                     Printable(line).c_str());
    }
    return rows;
}

} // namespace tarvelin::cli
