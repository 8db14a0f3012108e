#pragma once

#include "submission/RunObserver.h"
#include "submission/RunState.h"
#include "submission/SiteStatus.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

class QUrl;

namespace tarvelin {

class AuthorAnswers;
class ReportWriter;
class RunHistory;
class SubmissionRun;
class WizardFrame;

// Hands a link to the desktop's browser; false when nothing could open it. The wizard's is QDesktopServices::openUrl;
// tests record the link instead of starting a browser.
using DesktopOpener = std::function<bool(const QUrl& url)>;

// "Finish by &Hand" on the submission page: for the selected status row (a site that is neither accepted nor already
// listed), the PAD URL goes to the clipboard and the site's submit page opens in the desktop's browser; the author
// then says what the site answered. A verdict goes into the run history and onto the row ("Done by hand: accepted");
// "Not yet" keeps a failure in the list of sites to finish by hand. The report is written again with the verdicts
// given by hand once the run's report is closed: at once after a run, at its end while it goes on or waits paused.
class HandFinisher final : public RunObserver {
public:
    struct Parts {
        std::function<SubmissionRun*()> run;
        std::function<RunHistory*()> history;
        std::function<ReportWriter*()> report;
        std::string catalogue; // path bytes, where the submit pages are found
    };
    HandFinisher(WizardFrame& frame, AuthorAnswers& answers, Parts parts, DesktopOpener opener);

    // The button follows the selected row and the run.
    void UpdateButton();
    void OnFinishByHand();

    // RunObserver
    void RunStarted(int rowCount) override;
    void RunStateChanged(const RunStateChange& change) override;
    void SiteFinished(const FinishedSite& site) override;

private:
    // The row as the list shows it: the engine's outcome, or the one the author gave by hand since.
    [[nodiscard]] SiteOutcome Shown(int row) const;
    [[nodiscard]] std::string SubmitPage(const std::string& site, const std::string& homePage);
    void Record(int row, Verdict verdict);
    // The report again, its rows in list order, with the verdicts the history now holds.
    void RewriteReport();

    WizardFrame& m_frame;
    AuthorAnswers& m_answers;
    Parts m_parts;
    DesktopOpener m_opener;
    std::optional<std::map<std::string, std::string>> m_submitPages; // read from the catalogue on first use
    std::map<int, SiteOutcome> m_byHand;                             // rows of this status list given by hand
    bool m_reportStale = false; // verdicts were given while the report was open: it is written again at its close
    RunStateChange m_state;
};

} // namespace tarvelin
