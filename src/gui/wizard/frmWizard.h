#pragma once

#include "HelpWindow.h"
#include "WaitForm.h"
#include "WizardFrame.h"
#include "WizardStep.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QUrl;

namespace tarvelin {

class AffiliatePage;
class AuthorAnswers;
class CategoriesPage;
class Connectivity;
class FinishedPage;
class HandFinisher;
class HistoryAssist;
class IntroPage;
class MessageBoxSeam;
class RunAnnouncer;
class RunController;
class RunHistory;
class SitesPage;
class SubmissionPage;
class SubmissionRun;
class ViewerLauncher;
class WizardPage;

// What the program's command line (and tests) may set; everything left empty takes the program's own default.
struct WizardOptions {
    QString cataloguePath;                  // "" = the program's folder + "projenc.ini"
    QString outputFolder;                   // "" = the program's folder in a build tree, else the per-user data folder
    QString historyPath;                    // the run history's database; "" = DefaultHistoryPath()
    Connectivity* connectivity = nullptr;   // null = the system's check
    MessageBoxSeam* messageBoxes = nullptr; // null = modal message boxes
    std::function<void(const QString&)> openReport; // null = the report viewer
    std::function<bool(const QUrl&)> openUrl;       // null = the desktop's browser (QDesktopServices::openUrl)
};

// The wizard's one main window: the header band, six pages stacked in one place, the navigation strip, and the steps
// between the pages. What happens on the pages is its parts': the run controller (the run and Submit, Pause, Stop),
// the history assistance (Select Failed, remembered answers) and the viewer launcher (Display Result). They reach the
// window through WizardFrame.
class frmWizard final : public QWidget, public WizardFrame {
    Q_OBJECT

public:
    explicit frmWizard(WizardOptions options = {}, QWidget* parent = nullptr);
    ~frmWizard() override;

    // The start-up sequence, run once before the window is first shown. False when the program cannot go on
    // (no site data file, no folder to write into); the message has been shown and the window must not be shown.
    bool Startup();

    // The step machine.
    void GoToStep(WizardStep step);
    void UpdateNavButtons(WizardStep step) override;
    void UpdateCaption(WizardStep step);
    // The window title on `step`: "Tarvelin - Step 4".
    [[nodiscard]] QString StepTitle(WizardStep step) const;
    // 0 Help, 1 Cancel, 2 Back, 3 Next, 4 Finish.
    void RunNavAction(int index);

    void ShowWaitMessage(const QString& message);
    void HideWaitMessage();
    [[nodiscard]] WaitForm* WaitWindow() const { return m_wait.Window(); }
    [[nodiscard]] HelpWindow* Help() const { return m_help.data(); }

    [[nodiscard]] WizardStep CurrentStep() const override { return m_currentStep; }
    // The pages after the first are built when first asked for, or as soon as the first page has been painted.
    [[nodiscard]] WizardPage* Page(WizardStep step) const override {
        if (step != WizardStep::Intro)
            BuiltPages();
        return m_pages[StepIndex(step)];
    }
    [[nodiscard]] SitesPage& Sites() const override {
        BuiltPages();
        return *m_sites;
    }
    [[nodiscard]] SubmissionPage& Submission() const override {
        BuiltPages();
        return *m_submission;
    }
    // The author's answers, as the pages hold them now.
    [[nodiscard]] const AuthorAnswers& Answers() const {
        BuiltPages();
        return *m_answers;
    }
    // Whether every page is built and, after start-up, the run, its history and its verdict rules are open.
    [[nodiscard]] bool IsComplete() const { return m_runOpened; }
    [[nodiscard]] bool FinishAllowed() const { return m_finishAllowed; }
    [[nodiscard]] bool SitesPending() const;
    [[nodiscard]] QString AppPath() const { return m_appPath; }
    [[nodiscard]] QString OutputFolder() const { return m_outputFolder; }
    [[nodiscard]] QString ReportFile() const { return m_outputFolder + QStringLiteral("Report.html"); }
    [[nodiscard]] QString DataFilePath() const { return m_dataFilePath; }
    [[nodiscard]] SubmissionRun* Run() const;
    // The run history while it can be used; null when it could not be opened or has failed since.
    [[nodiscard]] RunHistory* History() const;
    // The report viewer window while it is open.
    [[nodiscard]] QWidget* Viewer() const;
    // What the end of the last run announced ("" before one ended).
    [[nodiscard]] QString LastAnnouncement() const;
    // Whether the first page has been painted; start-up's question about a run cut short comes after it.
    [[nodiscard]] bool FirstPaintDone() const { return m_firstPaintReported; }

    // MessageSink
    void ShowMessage(const Message& message) override;

    // WizardFrame
    [[nodiscard]] MessageBoxSeam& Boxes() override { return *m_boxes; }
    [[nodiscard]] QWidget* BoxOwner() override { return isVisible() ? this : nullptr; }
    void LockNavigation(bool locked) override;
    [[nodiscard]] WaitMessage& Wait() override { return m_wait; }
    void CloseWindow() override { close(); }

signals:
    // The first page has been painted (used to measure start-up).
    void FirstPageShown();
    // After the first page: the other pages are built and the run is open.
    void Completed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildHeader();
    // The pages after the introduction, the author's answers and the parts that work on them. No file is read.
    void BuildPages();
    // The pages (BuildPages), then the run: the catalogue, the verdict rules and the history, opened once start-up
    // has passed. False when the catalogue could not be read after all (its message has been shown).
    bool OpenRun();
    // BuildPages for the accessors, which may be asked before the pages are there.
    void BuiltPages() const;
    // OpenRun for the accessors of the run and its parts.
    void Complete() const;
    void BuildNavStrip();
    void PlacePage(WizardStep step, bool inView);
    void FocusFirstField(WizardStep step);
    void EndProgram();
    void CloseOtherWindows();
    [[nodiscard]] bool DecideOutputFolder();
    // "Finish by Hand" on the submission page, once the run exists.
    void MakeHandFinisher();

    void OnSelectButton(int index);
    void OnSkipBoxClicked(bool checked);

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
    WizardStep m_currentStep = WizardStep::Intro;
    bool m_finishAllowed = false;
    bool m_started = false;
    bool m_firstPaintReported = false;
    bool m_offerToContinue = false; // start-up asks about a run cut short once the first page is painted
    bool m_captionsApplied = false; // start-up's caption pass has been made
    bool m_startupPassed = false;   // start-up found the catalogue and the output folder usable
    bool m_runOpened = false;
    QString m_webAddress;

    WaitMessage m_wait;
    QPointer<HelpWindow> m_help;

    // The parts, made with the pages and gone before them; the controller uses the history assistance. The hand
    // finisher follows the controller's run, so it goes after it.
    std::unique_ptr<HandFinisher> m_handFinisher;
    std::unique_ptr<HistoryAssist> m_historyAssist;
    std::unique_ptr<RunController> m_controller;
    std::unique_ptr<ViewerLauncher> m_viewerLauncher;
    std::unique_ptr<RunAnnouncer> m_announcer;
};

} // namespace tarvelin
