#pragma once

#include "WizardPage.h"
#include "submission/RunObserver.h"
#include "submission/SubmissionViews.h"

#include <QString>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvelin {

class SubmissionRun;

// The status list and the buttons that start and steer a run. The list only shows what the engine tells it: the
// status text in the Status column, and the reason behind it (StatusLine) as the tooltip of the row. Under the list a
// bar shows how far a run is, from its first progress report until the list is built anew. The buttons follow the
// run's state: "&Stop" in the place of "&Submit" while a run is on or paused, "&Pause" reading "&Resume" while
// paused, "&Display Result" once a finished run's report is closed. "Finish by &Hand" under the list acts on the
// selected row; the page only offers it, the hand finisher decides when it is enabled and what it does.
class SubmissionPage final : public WizardPage, public StatusListView, public RunObserver {
    Q_OBJECT

public:
    explicit SubmissionPage(QWidget* parent);

    // The run whose list this page shows; null before there is one.
    void FollowRun(const SubmissionRun* run) { m_run = run; }
    // The author may go on once a run has gone through the list (finished, or stopped), or while there is no list to
    // run; never while the engine works or a run waits paused.
    [[nodiscard]] bool CanGoOn() const override;
    // Whether the author may leave the page backwards or end the program: not while the engine works.
    [[nodiscard]] bool RunIdle() const { return !m_state.active; }

    // StatusListView
    void Clear() override;
    void AddRow(const std::string& name, const std::string& url, const SiteOutcome& outcome) override;
    void ShowStatus(int row, const SiteOutcome& outcome) override;
    // RunObserver
    void RunStateChanged(const RunStateChange& change) override;
    void ProgressChanged(const RunProgress& progress) override;
    void RunEnded(const RunSummary& summary) override;
    [[nodiscard]] const RunStateChange& State() const { return m_state; }

    // Says where the report and the answers go when that is not the program's folder; hidden for "".
    void SetOutputNote(const QString& folder);

    // `finished` of `total` rows have their outcome, `done` of them "Done":
    //   (12, 40, 10) -> the bar at 12 of 40, "12 of 40 finished: 10 done, 2 not done"
    void ShowProgress(int finished, int total, int done);
    // While the PAD file is fetched before a run, the bar is busy, the line beside it says so and "&Stop" stands in
    // Submit's place (it gives the check up); afterwards all show again what they showed before.
    void ShowPadCheck(bool checking);

    [[nodiscard]] QSpinBox* SitesAtOnce() const { return m_sitesAtOnce; }
    [[nodiscard]] QPushButton* Submit() const { return m_submit; }
    [[nodiscard]] QPushButton* StopButton() const { return m_stop; }
    [[nodiscard]] QPushButton* PauseButton() const { return m_pause; }
    [[nodiscard]] QPushButton* DisplayResult() const { return m_display; }
    [[nodiscard]] QPushButton* FinishByHand() const { return m_finishByHand; }
    // The status row the author has selected; -1 for none.
    [[nodiscard]] int SelectedRow() const;

signals:
    // The run's state changed: what the navigation strip allows may have changed with it.
    void RunStateShown();
    // The author selected another status row (or none).
    void SelectedRowChanged();

private:
    void ShowSubmitOrStop(bool stopShown);
    void EnsureColumns();
    void Show(QTreeWidgetItem& item, const SiteOutcome& outcome);

    const SubmissionRun* m_run = nullptr;
    RunStateChange m_state;
    QTreeWidget* m_status = nullptr;
    QLabel* m_outputNote = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    struct ProgressShown {
        bool shown = false;
        int maximum = 0;
        int value = 0;
        QString text;
    };
    ProgressShown m_beforePadCheck;
    QSpinBox* m_sitesAtOnce = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_display = nullptr;
    QPushButton* m_finishByHand = nullptr;
};

} // namespace tarvelin
