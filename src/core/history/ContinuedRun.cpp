#include "history/ContinuedRun.h"

#include <cstddef>
#include <unordered_map>

namespace tarvelin {

ContinuePlan PlanContinuation(const RecordedRun& run, const SiteTable& sites) {
    ContinuePlan plan;
    // The selection is in list order: each name is the next site of that name after the one before it. A site of the
    // same name further up (a duplicate the run did not select) is passed over.
    std::unordered_map<std::string, std::vector<int>> byName;
    for (std::size_t i = 0; i < sites.size(); ++i)
        byName[sites[i].name].push_back(static_cast<int>(i));
    int after = -1;
    for (const std::string& name : run.run.answers.selectedSites) {
        const auto found = byName.find(name);
        int position = -1;
        if (found != byName.end()) {
            for (const int candidate : found->second) {
                if (candidate > after) {
                    position = candidate;
                    break;
                }
            }
        }
        if (position < 0) {
            plan.missingSite = name;
            plan.positions.clear();
            return plan;
        }
        plan.positions.push_back(position);
        after = position;
    }
    for (const int row : run.RowsToSend()) {
        ++plan.toSend;
        if (run.MayHaveBeenSent(row))
            plan.resent.push_back(row);
    }
    for (const auto& [row, outcome] : run.outcomes) {
        if (outcome.status != SiteStatus::Stopped)
            plan.earlier.emplace(row, outcome);
    }
    return plan;
}

std::string StoppedAfter(const RecordedRun& run) {
    const int total = static_cast<int>(run.run.answers.selectedSites.size());
    const int finished = total - static_cast<int>(run.RowsToSend().size());
    return "stopped after " + std::to_string(finished) + " of " + std::to_string(total) +
           (total == 1 ? " site" : " sites");
}

} // namespace tarvelin
