#include "PadAssist.h"

#include "pad/PadCategory.h"
#include "pad/PadReport.h"
#include "submission/SubmissionViews.h"
#include "submission/Transfer.h"

namespace tarvelin {

std::string PadCheckDialogText(const PadCheckResult& result, const std::string& url) {
    if (result.pad.problems.empty())
        return {};
    const bool errors = result.pad.HasErrors();
    std::string text = errors ? "The PAD file has errors; download sites refuse such files:\n"
                              : "The PAD file can be submitted, but download sites may object to:\n";
    text += url + "\n\n";
    for (const std::string& line : PadProblemLines(result.pad))
        text += line + "\n";
    if (result.pad.readable)
        text += PadSummaryLine(result.pad) + "\n";
    if (errors)
        text += "\nSubmit it anyway?";
    else
        text.pop_back();
    return text;
}

std::string UpdateNoticeText(const std::map<int, std::string>& updates, const SiteTable& selected) {
    if (updates.empty())
        return {};
    std::string text = "These sites took an earlier version and are sent this one as an update:";
    for (const auto& [row, line] : updates) {
        if (row >= 0 && static_cast<std::size_t>(row) < selected.size())
            text += "\n" + selected[static_cast<std::size_t>(row)].name + ": " + line;
    }
    return text;
}

std::set<std::string> SiteNames(const std::map<int, std::string>& updates, const SiteTable& selected) {
    std::set<std::string> names;
    for (const auto& [row, line] : updates) {
        if (row >= 0 && static_cast<std::size_t>(row) < selected.size())
            names.insert(selected[static_cast<std::size_t>(row)].name);
    }
    return names;
}

int FetchSet1FromPad(const std::string& url, EventPump& events, std::chrono::milliseconds timeout,
                     const ProxySetting& proxy) {
    PadCheckResult result;
    events.RunWhileResponsive([&] {
        Transfer transfer;
        transfer.SetRequestTimeout(timeout);
        transfer.SetProxy(proxy);
        result = CheckPadFile(transfer, url);
    });
    return result.fetched ? PadCategorySet1Position(result.pad) : -1;
}

} // namespace tarvelin
