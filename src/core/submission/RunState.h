#pragma once

namespace tarvelin {

class ReportWriter;
class SubmissionPageView;

// The four flags of a run; all false when no run is under way.
struct RunFlags {
    bool StopRequested = false;
    bool PauseRequested = false;
    bool ResumeRun = false;
    bool RunActive = false;
};

// Back to the state of no run: closes an open report (its result ignored), clears the flags, "&Pause" disabled,
// Stop hidden, "&Display Result" disabled. The status list is not touched.
void ResetSubmissionPage(RunFlags& flags, ReportWriter& report, SubmissionPageView& page);

} // namespace tarvelin
