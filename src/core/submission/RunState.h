#pragma once

namespace tarvelin {

// The four flags of a run; all false when no run is under way.
struct RunFlags {
    bool StopRequested = false;
    bool PauseRequested = false;
    bool ResumeRun = false;
    bool RunActive = false;
};

// Where a run stands, as the engine tells its front ends. The front ends decide what each state looks like (which
// button shows, its caption and access key); the engine only says which state it is in.
//   Idle      no run yet, or the status list was built anew
//   Running   sites are being sent (or Stop was asked and those in flight are finishing)
//   Paused    Pause was asked: no new site starts; a paused run is resumed or ended by Stop
//   Finished  the run ended (every row reached, or stopped) and its report has its closing lines
enum class RunState { Idle, Running, Paused, Finished };

struct RunStateChange {
    RunState state = RunState::Idle;
    bool active = false;         // the engine is working: sites may be in flight, the run may not be left
    bool stopping = false;       // Stop was asked while sites were in flight; they are finishing
    bool reportClosed = false;   // Finished only: the report was closed without an error and can be shown
    bool reportComplete = false; // Finished only: every row of the run is in the report
};

// How far the run is: `finished` of the `total` rows reached their end (skipped and out-of-sync rows too), `done`
// of them took the submission (Done, or skipped for having taken it lately).
struct RunProgress {
    int finished = 0;
    int total = 0;
    int done = 0;
};

} // namespace tarvelin
