#pragma once

#include "submission/RunState.h"
#include "submission/SiteStatus.h"

#include <chrono>
#include <string>

namespace tarvelin {

struct RunSummary;

// One site's outcome as a run records it.
struct FinishedSite {
    int row = 0;                                   // status row, from 0
    int rowCount = 0;                              // rows of the status list
    std::string name;                              // the site's name in the list
    std::string url;                               // the site's home page
    SiteOutcome outcome;                           // its final outcome (after its report row)
    std::chrono::system_clock::time_point started; // when its request was started (or it was judged, unsent)
    double seconds = 0;                            // how long the site took
    // The outcome was recorded by an earlier attempt of this same run (a continued run): it is reported again, not
    // new.
    bool earlier = false;
};

// Told of a run as it goes: what the front ends, the run history and the command line's JSON lines follow. Every
// call comes on the thread that runs the engine, and the engine asks nothing back; an observer that fails must not
// stop the run.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A run (not a resume) starts over `rowCount` rows.
    virtual void RunStarted(int rowCount) { (void)rowCount; }
    // The run's state changed (see RunState).
    virtual void RunStateChanged(const RunStateChange& change) { (void)change; }
    // A row reached its end, or a run started: how far the run is now.
    virtual void ProgressChanged(const RunProgress& progress) { (void)progress; }
    // A site's request is about to be sent (row from 0). Sites start in list order.
    virtual void SiteStarted(int row) { (void)row; }
    // A site has its final outcome: its report row has been written (or could not be, and the outcome says so).
    // Sites are told in list order, as their report rows go out.
    virtual void SiteFinished(const FinishedSite& site) { (void)site; }
    // The run has ended (finished or stopped; a pause is not an end).
    virtual void RunEnded(const RunSummary& summary) { (void)summary; }
};

} // namespace tarvelin
