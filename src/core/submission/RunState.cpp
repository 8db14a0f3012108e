#include "submission/RunState.h"

#include "report/ReportWriter.h"
#include "submission/SubmissionViews.h"

namespace tarvelin {

void ResetSubmissionPage(RunFlags& flags, ReportWriter& report, SubmissionPageView& page) {
    // A paused run's report gets its closing lines here; whether that worked does not matter to a reset.
    (void)report.FinishReport();
    flags = RunFlags{};
    page.SetPauseCaption("&Pause");
    page.SetPauseEnabled(false);
    page.SetStopVisible(false);
    page.SetDisplayResultEnabled(false);
}

} // namespace tarvelin
