#pragma once

#include "catalogue/SiteList.h"
#include "history/RunHistory.h"
#include "submission/SiteStatus.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {

// How a run that was cut short (Ctrl-C, a signal, a crash) goes on: its selection found again in the catalogue by
// name, the rows that keep the outcome they have, and the rows that are sent, those that may have reached their
// site already told apart:
//   run {Alpha: Done, Bravo: in flight (row < reached), Charlie: never started}, catalogue {Alpha, Bravo, Charlie}
//     -> positions {0, 1, 2}, earlier {0: Done}, resent {1}, toSend 2
//   run {Alpha, Zulu}, catalogue {Alpha}  -> missingSite "Zulu"
struct ContinuePlan {
    std::vector<int> positions;         // the run's selection, as positions of the catalogue's sites, in list order
    std::map<int, SiteOutcome> earlier; // rows that keep their recorded outcome; nothing is sent to them
    std::vector<int> resent;            // rows sent again that may have received the request already
    int toSend = 0;                     // rows without a final outcome
    std::string missingSite;            // a selected site the catalogue no longer has; "" when all were found
};

// `touched` holds the answer file names (no folder) that AnswersTouchedSince found: a row without a recorded start
// whose answer file is among them counts as one that may have been sent.
[[nodiscard]] ContinuePlan PlanContinuation(const RecordedRun& run, const SiteTable& sites,
                                            const std::set<std::string>& touched = {});

// What the output folder shows of a run cut short that started at `startedAt` (unix seconds): the names of the
// answer files that were being written when the program died (a part file left behind, "rs_A.html.4242-7.part" ->
// "rs_A.html") or that were written since the run started (the folder's lock kept other runs out meanwhile). The run
// history writes a site's start a moment after the request leaves, and its outcome with the next batch: a program
// killed in between leaves the site looking never sent, and these tell otherwise. Read before the leftover part files
// are removed.
[[nodiscard]] std::set<std::string> AnswersTouchedSince(const std::string& folder, std::int64_t startedAt);

// What a run cut short tells the author: "stopped after 37 of 120 sites" (rows with a final outcome).
[[nodiscard]] std::string StoppedAfter(const RecordedRun& run);

// The line a resent row's status gets: the site may have had the request before.
inline constexpr const char* kResentNote = "sent once more: it was in flight when the run stopped";

} // namespace tarvelin
