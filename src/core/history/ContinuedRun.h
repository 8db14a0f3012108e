#pragma once

#include "catalogue/SiteList.h"
#include "history/RunHistory.h"
#include "submission/SiteStatus.h"

#include <map>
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

[[nodiscard]] ContinuePlan PlanContinuation(const RecordedRun& run, const SiteTable& sites);

// What a run cut short tells the author: "stopped after 37 of 120 sites" (rows with a final outcome).
[[nodiscard]] std::string StoppedAfter(const RecordedRun& run);

// The line a resent row's status gets: the site may have had the request before.
inline constexpr const char* kResentNote = "sent once more: it was in flight when the run stopped";

} // namespace tarvelin
