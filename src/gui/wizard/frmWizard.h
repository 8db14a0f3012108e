#pragma once

#include "HelpWindow.h"
#include "MessageSink.h"
#include "ResponsiveEventPump.h"
#include "WaitForm.h"
#include "WizardStep.h"
#include "pad/PadFile.h"
#include "submission/SubmissionViews.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace tarvelin {

class AffiliatePage;
class AuthorAnswers;
class CategoriesPage;
class Connectivity;
class FinishedPage;
class HTTPClass;
class IntroPage;
class MessageBoxSeam;
class ReportWriter;
class RunHistory;
class SiteDataFile;
class SiteSubmitter;
class SitesPage;
class SubmissionPage;
class SubmissionRun;
class Transfer;
class WizardPage;
struct RunAnswers;

// What the program's command line (and tests) may set; everything left empty takes the program's own default.
struct WizardOptions {
    QString cataloguePath; // "" = the program's folder + "projenc.ini"
    QString outputFolder;  // "" = the program's folder, or the per-user data folder where that cannot be written
    QString historyPath;   // the run history's database; "" = DefaultHistoryPath()
    Connectivity* connectivity = nullptr;           // null = the system's check
    MessageBoxSeam* messageBoxes = nullptr;         // null = modal message boxes
    std::function<void(const QString&)> openReport; // null = the report viewer
};

// The wizard's one main window: the header band, six pages stacked in one place, the navigation strip, and the
// state the parts share. It is the submission engine's front end: it shows the engine's messages, lends it the
// author's answers (read from the pages), and lets it drive the site list, the status list and the buttons.
class frmWizard final : public QWidget, public MessageSink, public SubmissionPageView {
    Q_OBJECT

public:
    explicit frmWizard(WizardOptions options = {}, QWidget* parent = nullptr);
    ~frmWizard() override;

    // The start-up sequence, run once before the window is first shown. False when the program cannot go on
    // (no site data file, no folder to write into); the message has been shown and the window must not be shown.
    bool Startup();

    // The step machine.
    void GoToStep(WizardStep step);
    void UpdateNavButtons(WizardStep step);
    void UpdateCaption(WizardStep step);
    // 0 Help, 1 Cancel, 2 Back, 3 Next, 4 Finish.
    void RunNavAction(int index);

    void ShowWaitMessage(const QString& message);
    void HideWaitMessage();
    [[nodiscard]] WaitForm* WaitWindow() const { return m_wait.Window(); }
    [[nodiscard]] HelpWindow* Help() const { return m_help.data(); }

    [[nodiscard]] WizardStep CurrentStep() const { return m_currentStep; }
    [[nodiscard]] WizardPage* Page(WizardStep step) const { return m_pages[StepIndex(step)]; }
    // The author's answers, as the pages hold them now.
    [[nodiscard]] const AuthorAnswers& Answers() const { return *m_answers; }
    [[nodiscard]] bool FinishAllowed() const { return m_finishAllowed; }
    [[nodiscard]] bool SitesPending() const { return m_sitesPending; }
    [[nodiscard]] QString AppPath() const { return m_appPath; }
    [[nodiscard]] QString OutputFolder() const { return m_outputFolder; }
    [[nodiscard]] QString ReportFile() const { return m_outputFolder + QStringLiteral("Report.html"); }
    [[nodiscard]] QString DataFilePath() const { return m_dataFilePath; }
    [[nodiscard]] SubmissionRun* Run() const { return m_run.get(); }
    // The run history while it can be used; null when it could not be opened or has failed since.
    [[nodiscard]] RunHistory* History() const;
    // The report viewer window while it is open.
    [[nodiscard]] QWidget* Viewer() const { return m_viewer.data(); }

    // MessageSink
    void ShowMessage(const Message& message) override;

    // SubmissionPageView
    void SetPauseCaption(const std::string& caption) override;
    void SetPauseEnabled(bool enabled) override;
    void SetStopVisible(bool visible) override;
    void SetDisplayResultEnabled(bool enabled) override;
    void SetSubmitVisible(bool visible) override;
    void SetNavEnabled(NavButton button, bool enabled) override;
    void ShowProgress(int finished, int total, int done) override;

signals:
    // The first page has been painted (used to measure start-up).
    void FirstPageShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildHeader();
    void BuildNavStrip();
    void PlacePage(WizardStep step, bool inView);
    void FocusFirstField(WizardStep step);
    void ShowSubmitOrStop();
    void EndProgram();
    void CloseOtherWindows();
    [[nodiscard]] bool RunPaused() const;
    [[nodiscard]] bool DecideOutputFolder();

    void OnSiteSelectionEdited();
    void OnSelectButton(int index);
    void SelectFailedSites();
    void OnSkipBoxClicked(bool checked);

    // Remembered answers: the PAD URLs of earlier runs under the PAD URL box, and a chosen one's last answers.
    void OfferRememberedPadUrls();
    void OnRememberedPadUrlChosen(const QString& url);
    // Selects the sites the last answers named, once the site list is loaded.
    void RestoreSelection();

    void OnSubmit();
    // What Submit does before a new run: asks about sites that took this PAD file lately, checks the PAD file, and
    // hands the engine the rows to skip and the history the answers. False when no run is to start.
    [[nodiscard]] bool PrepareNewRun();
    // The rows whose site took this PAD file lately that the author chose to skip (each with its reason, "done on
    // 2026-12-01"); nullopt when the author cancelled.
    [[nodiscard]] std::optional<std::map<int, std::string>> AskAboutRecentSites();
    // Fetches the PAD file once, the window responsive meanwhile; false when it failed and the author chose not to
    // submit anyway, or when the window was closed meanwhile.
    [[nodiscard]] bool CheckPadBeforeRun();
    // Sites that took an earlier version get this one as an update (not those in `skipped`); the author is told.
    void TellUpdates(const std::map<int, std::string>& skipped);
    // On leaving the sites page with nothing chosen in set 1: the PAD file's category, when set 1 holds it. False
    // when the window was closed meanwhile.
    [[nodiscard]] bool PreselectSet1FromPad();
    [[nodiscard]] RunAnswers CurrentAnswers() const;
    void OnStop();
    void OnPauseOrResume();
    // Runs one engine call that may start or go on with a run, with the sites-at-once box handed over and locked.
    void RunEngine(const std::function<void()>& call);
    void OnDisplayResult();
    bool OpenViewer(const QString& report);
    void AfterRunReturns();

    WizardOptions m_options;
    std::unique_ptr<Connectivity> m_ownConnectivity;
    std::unique_ptr<MessageBoxSeam> m_ownBoxes;
    Connectivity* m_connectivity = nullptr;
    MessageBoxSeam* m_boxes = nullptr;

    // Header band and pages.
    QLabel* m_lblVersion = nullptr;
    IntroPage* m_intro = nullptr;
    SitesPage* m_sites = nullptr;
    CategoriesPage* m_categories = nullptr;
    AffiliatePage* m_affiliates = nullptr;
    SubmissionPage* m_submission = nullptr;
    FinishedPage* m_finished = nullptr;
    std::array<WizardPage*, kWizardSteps.size()> m_pages{};
    std::unique_ptr<AuthorAnswers> m_answers;
    std::array<QPushButton*, 5> m_cmdNav{}; // 1..4; 0 is Help, which has no button

    // Shared state.
    QString m_appPath;
    QString m_dataFilePath;
    QString m_outputFolder;
    bool m_outputDiverted = false;
    std::string m_dataFileVersion;
    WizardStep m_currentStep = WizardStep::Intro;
    bool m_finishAllowed = false;
    bool m_sitesPending = true;
    bool m_started = false;
    bool m_firstPaintReported = false;
    bool m_endRequested = false;
    int m_runDepth = 0;
    bool m_stopShown = false;
    bool m_submitWanted = true;
    // The site selection the status list was built from; empty when the list must be built anew on leaving the
    // sites page.
    std::vector<bool> m_statusListSelection;

    ResponsiveEventPump m_events;
    WaitMessage m_wait;
    std::unique_ptr<HTTPClass> m_http;
    std::unique_ptr<Transfer> m_transfer;
    std::unique_ptr<SiteSubmitter> m_submitter;
    std::unique_ptr<SiteDataFile> m_dataFile;
    std::unique_ptr<ReportWriter> m_report;
    std::unique_ptr<RunHistory> m_history; // an observer of the engine: made before it, gone after it
    std::unique_ptr<SubmissionRun> m_run;
    // The PAD URLs offered under the box, as the history keeps them (bytes), in the order offered.
    std::vector<std::string> m_rememberedPadUrls;
    // Site names the last answers selected, waiting for the site list to be loaded.
    std::optional<std::vector<std::string>> m_selectionToRestore;
    bool m_preparingRun = false; // Submit was pressed: its questions and the PAD check are under way
    PadFile m_pad;               // as the last PAD check read it

    QPointer<HelpWindow> m_help;
    QPointer<QWidget> m_viewer; // the report viewer, made by its plug-in
};

} // namespace tarvelin
