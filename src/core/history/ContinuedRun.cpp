/*
 * Works out how an interrupted run resumes, from its recorded rows, the present catalogue and the
 * output folder. AnswersTouchedSince gathers answer file names from the disk; PlanContinuation
 * joins them with the record to split rows into those kept and those sent, marking which may have
 * gone out before. StoppedAfter counts with the same RowsToSend, so its figure agrees with the
 * plan.
 */
#include "history/ContinuedRun.h"

#include "submission/SiteSubmitter.h"

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <unordered_map>

namespace tarvelin {

ContinuePlan PlanContinuation(const RecordedRun& run, const SiteTable& sites, const std::set<std::string>& touched) {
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
                // Candidates ascend, so the first past `after` is the nearest. Catalogue {A, B, A}
                // with selection {B, A} gives 1, then 2. A site that now stands only above its
                // predecessor ends up as missing too.
                if (candidate > after) {
                    position = candidate;
                    break;
                }
            }
        }
        if (position < 0) {
            plan.missingSite = name;
            // toSend is still 0 here, so missingSite must be checked before the plan is taken as
            // having nothing to send.
            plan.positions.clear();
            return plan;
        }
        plan.positions.push_back(position);
        after = position;
    }
    // The answer file of each row, named as the run named them: in row order, a name taken twice numbered.
    std::vector<std::string> answerFiles;
    if (!touched.empty()) {
        AnswerFileNames names("");
        // Finished rows are named too: a repeated name's number depends on the rows before it, and
        // `row` indexes this list below.
        for (const std::string& name : run.run.answers.selectedSites)
            answerFiles.push_back(names.Next(name));
    }
    for (const int row : run.RowsToSend()) {
        ++plan.toSend;
        // The empty test must come first, since answerFiles is then empty as well.
        const bool answerTouched = !touched.empty() && touched.count(answerFiles[static_cast<std::size_t>(row)]) > 0;
        if (run.MayHaveBeenSent(row) || answerTouched)
            plan.resent.push_back(row);
    }
    for (const auto& [row, outcome] : run.outcomes) {
        // Stopped rows are already among RowsToSend; keeping them here would put a row on both
        // sides.
        if (outcome.status != SiteStatus::Stopped)
            plan.earlier.emplace(row, outcome);
    }
    return plan;
}

std::set<std::string> AnswersTouchedSince(const std::string& folder, std::int64_t startedAt) {
    std::set<std::string> touched;
    std::error_code error;
    // A folder that cannot be read yields an empty set, not a failure.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with("rs_"))
            continue;
        if (name.ends_with(".part")) {
            // "<answer>.<pid>-<n>.part", or "<answer>.part" as older runs named it.
            name.resize(name.size() - 5);
            const std::size_t dot = name.rfind('.');
            const std::string tail = dot == std::string::npos ? std::string() : name.substr(dot + 1);
            const std::size_t dash = tail.find('-');
            const auto digits = [](const std::string& text) {
                return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            };
            // "rs_A.html.part" has the tail "html" and keeps its whole name.
            if (dash != std::string::npos && digits(tail.substr(0, dash)) && digits(tail.substr(dash + 1)))
                name.resize(dot);
            touched.insert(name);
            continue;
        }
        struct stat status {};
        // Both times are whole seconds, so a file written in the starting second counts.
        if (name.ends_with(".html") && ::stat(it->path().c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_mtime >= startedAt)
            touched.insert(name);
    }
    return touched;
}

std::string StoppedAfter(const RecordedRun& run) {
    const int total = static_cast<int>(run.run.answers.selectedSites.size());
    // With 120 selected and 83 to send, 37 are finished; stopped rows count as unfinished.
    const int finished = total - static_cast<int>(run.RowsToSend().size());
    return "stopped after " + std::to_string(finished) + " of " + std::to_string(total) +
           (total == 1 ? " site" : " sites");
}

} // namespace tarvelin
