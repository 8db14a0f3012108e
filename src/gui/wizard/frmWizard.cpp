#include "TarvelinBuild.h"
#include "catalogue/CatalogueLocation.h"
#include "frmWizard.h"

#include "AuthorAnswers.h"
#include "ByteText.h"
#include "HelpWindow.h"
#include "MessageBoxSeam.h"
#include "StringTable.h"
#include "Twips.h"
#include "WizardLook.h"
#include "WizardSettings.h"
#include "pages/AffiliatePage.h"
#include "pages/CategoriesPage.h"
#include "pages/FinishedPage.h"
#include "pages/IntroPage.h"
#include "pages/SitesPage.h"
#include "pages/SubmissionPage.h"

#include "Connectivity.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "history/RunHistory.h"
#include "report/ReportWriter.h"
#include "submission/HTTPClass.h"
#include "PadAssist.h"
#include "pad/PadUrl.h"
#include "submission/PadCheck.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionRun.h"
#include "submission/Transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibrary>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>

namespace tarvelin {

namespace {

const Message kNoConnection{"",
                            "This application requires you to be connected to the internet.\r\n"
                            "You are not connected to internet. Please check.",
                            MessageIcon::Information};

// Page panels by step; the page in view is at left 0.
constexpr TwipsPlace kPagePlaces[] = {{0, 1080, 7155, 4308}, {0, 960, 7155, 4548}, {0, 960, 7155, 4548},
                                      {0, 960, 7155, 4548},  {0, 960, 7155, 4668}, {0, 960, 6912, 4425}};
static_assert(std::size(kPagePlaces) == kWizardSteps.size());
constexpr int kOutOfView = -10000;

// The longest one site may take, and the PAD file's check before a run.
constexpr std::chrono::milliseconds kSiteTimeout{30000};

// The answers of the question about sites that took the PAD file lately, by the index the seam returns.
enum RecentSitesAnswer { kSendAgain = 0, kSkipThem = 1, kCancelRun = 2 };

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A folder counts as usable when a file can actually be created in it (permissions, read-only mounts, ...).
bool CanWriteInto(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(folder + QStringLiteral(".tarvelin-probe-XXXXXX"));
    return probe.open();
}

QFrame* MakeLine(QWidget* parent, const char* name, const QRect& place, const QColor& colour) {
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setGeometry(place);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    line->setAutoFillBackground(true);
    return line;
}

// One flag per entry of the site list: the first `wanted[name]` entries of each name.
std::vector<bool> EntriesNamed(const SitesPage& list, std::map<std::string, int> wanted) {
    std::vector<bool> flags(static_cast<std::size_t>(list.Count()), false);
    for (int entry = 0; entry < list.Count(); ++entry) {
        const auto name = wanted.find(list.EntryText(entry));
        if (name != wanted.end() && name->second > 0) {
            flags[static_cast<std::size_t>(entry)] = true;
            --name->second;
        }
    }
    return flags;
}

} // namespace

frmWizard::frmWizard(WizardOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), m_options(std::move(options)) {
    setObjectName(QStringLiteral("frmWizard"));
    setProperty(kTagProperty, QStringLiteral("10"));
    setFont(WizardFont(WizardFontRole::Window));
    setWindowIcon(QIcon(IconPicture()));
    setFixedSize(Twips(7284), Twips(6648));

    if (m_options.connectivity == nullptr)
        m_ownConnectivity = std::make_unique<SystemConnectivity>();
    m_connectivity = m_options.connectivity != nullptr ? m_options.connectivity : m_ownConnectivity.get();
    if (m_options.messageBoxes == nullptr)
        m_ownBoxes = std::make_unique<MessageBoxSeam>();
    m_boxes = m_options.messageBoxes != nullptr ? m_options.messageBoxes : m_ownBoxes.get();

    BuildHeader();
    m_intro = new IntroPage(this);
    m_sites = new SitesPage(this);
    m_categories = new CategoriesPage(this);
    m_affiliates = new AffiliatePage(this);
    m_submission = new SubmissionPage(this);
    m_finished = new FinishedPage(this);
    m_pages = {m_intro, m_sites, m_categories, m_affiliates, m_submission, m_finished};
    for (const WizardStep step : kWizardSteps)
        Page(step)->setGeometry(TwipsRect(kPagePlaces[StepIndex(step)]));
    m_answers = std::make_unique<AuthorAnswers>(*m_sites, *m_categories, *m_affiliates);
    BuildNavStrip();

    connect(m_intro->SkipBox(), &QCheckBox::clicked, this, &frmWizard::OnSkipBoxClicked);
    connect(m_sites, &SitesPage::SelectionEdited, this, &frmWizard::OnSiteSelectionEdited);
    connect(m_sites, &SitesPage::SelectButtonClicked, this, &frmWizard::OnSelectButton);
    connect(m_sites, &SitesPage::RememberedPadUrlChosen, this, &frmWizard::OnRememberedPadUrlChosen);
    connect(m_submission->Submit(), &QPushButton::clicked, this, &frmWizard::OnSubmit);
    connect(m_submission->StopButton(), &QPushButton::clicked, this, &frmWizard::OnStop);
    connect(m_submission->PauseButton(), &QPushButton::clicked, this, &frmWizard::OnPauseOrResume);
    connect(m_submission->DisplayResult(), &QPushButton::clicked, this, &frmWizard::OnDisplayResult);
    connect(m_submission->SitesAtOnce(), &QSpinBox::valueChanged, this, [](int sites) { WriteSitesAtOnce(sites); });

    // F1 is the window's, whichever control has the focus and whatever Shift, Ctrl and Alt say.
    qApp->installEventFilter(this);
}

frmWizard::~frmWizard() {
    // The pages outlive the run (they go with the window's children): the status page stops asking it.
    m_submission->FollowRun(nullptr);
    CloseOtherWindows();
}

void frmWizard::BuildHeader() {
    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("picHeaderLogo"));
    logo->setGeometry(TwipsRect(60, 60, 996, 912));
    logo->setPixmap(LogoPicture());
    logo->setScaledContents(true);

    auto* title = new QLabel(QStringLiteral("Tarvelin"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setGeometry(TwipsRect(1200, 240, 5832, 372));
    title->setFont(WizardFont(WizardFontRole::Title));
    title->setAutoFillBackground(true);
    QPalette colours = title->palette();
    colours.setColor(QPalette::Window, QColor(255, 224, 192));
    colours.setColor(QPalette::WindowText, QColor(255, 128, 128));
    title->setPalette(colours);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setIndent(4);

    auto* versionCaption = new QLabel(QStringLiteral("Version"), this);
    versionCaption->setObjectName(QStringLiteral("lblVersionCaption"));
    versionCaption->setGeometry(TwipsRect(4740, 600, 1332, 312));
    versionCaption->setFont(WizardFont(WizardFontRole::Script));
    versionCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_lblVersion = new QLabel(QStringLiteral("1.2"), this);
    m_lblVersion->setObjectName(QStringLiteral("lblVersion"));
    m_lblVersion->setGeometry(TwipsRect(6180, 480, 732, 432));
    m_lblVersion->setFont(WizardFont(WizardFontRole::ScriptLarge));
    m_lblVersion->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void frmWizard::BuildNavStrip() {
    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("picNav"));
    strip->setGeometry(TwipsRect(0, 5592, 7284, 1056));
    MakeLine(strip, "linNavGrey", QRect(Twips(108), 0, Twips(7012 - 108), 1), QColor(128, 128, 128));
    MakeLine(strip, "linNavWhite", QRect(Twips(108), Twips(24), Twips(7012 - 108), 1), Qt::white);
    const int lefts[] = {0, 120, 3360, 4560, 5910};
    const char* captions[] = {"", "Cancel", "< &Back", "&Next >", "&Finish"};
    const char* tags[] = {"", "101", "102", "103", "104"};
    for (int index = 1; index <= 4; ++index) {
        auto* button = new QPushButton(QString::fromLatin1(captions[index]), strip);
        button->setObjectName(QStringLiteral("cmdNav%1").arg(index));
        button->setProperty(kTagProperty, QLatin1String(tags[index]));
        button->setGeometry(TwipsRect(lefts[index], 360, 1092, 312));
        // Enter presses the focused button; where the focus is on no button, keyPressEvent takes Enter to Next.
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, index] { RunNavAction(index); });
        m_cmdNav[index] = button;
    }
    m_cmdNav[3]->setDefault(true);
}

bool frmWizard::DecideOutputFolder() {
    m_outputDiverted = false;
    if (!m_options.outputFolder.isEmpty()) {
        m_outputFolder = WithSlash(QDir(m_options.outputFolder).absolutePath());
        m_outputDiverted = m_outputFolder != m_appPath;
        return true;
    }
    if (CanWriteInto(m_appPath)) {
        m_outputFolder = m_appPath;
        return true;
    }
    // An installed program usually may not write beside itself: the author's own data folder takes the files.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (own.isEmpty())
        return false;
    m_outputFolder = WithSlash(own);
    m_outputDiverted = true;
    return true;
}

bool frmWizard::Startup() {
    const QString webAddress = ReadWebAddress();
    m_intro->SetWebAddress(webAddress);
    m_finished->SetWebAddress(webAddress);

    m_finishAllowed = false;
    m_lblVersion->setText(QStringLiteral("1.2"));

    if (!m_connectivity->IsConnected())
        ShowMessage(kNoConnection);

    m_appPath = WithSlash(QCoreApplication::applicationDirPath());

    m_http = std::make_unique<HTTPClass>();
    m_transfer = std::make_unique<Transfer>();
    m_submitter = std::make_unique<SiteSubmitter>(*m_http, *m_transfer);
    m_submitter->SetTimeout(kSiteTimeout);

    m_dataFilePath = m_options.cataloguePath.isEmpty()
                         ? QFile::decodeName(QByteArray::fromStdString(DefaultCatalogue(PathBytes(m_appPath))))
                         : QFileInfo(m_options.cataloguePath).absoluteFilePath();
    const bool haveFolder = DecideOutputFolder();
    m_dataFile = std::make_unique<SiteDataFile>(PathBytes(m_dataFilePath), *this, DataFileKey);
    m_report = std::make_unique<ReportWriter>(PathBytes(ReportFile()));

    m_sitesPending = true;
    for (const WizardStep step : kWizardSteps)
        PlacePage(step, false);

    ApplyStringTableCaptions(*this);

    // Nothing works without the catalogue: after its message the program ends rather than open an empty wizard.
    m_dataFileVersion = m_dataFile->ReadDataFileVersion();
    if (m_dataFile->LastReadFailed())
        return false;

    m_run = std::make_unique<SubmissionRun>(RunEnvironment{*m_dataFile, *m_sites, *m_submission, *this, *this,
                                                           *m_connectivity, m_events, *m_answers, *m_submitter,
                                                           *m_report, PathBytes(m_outputFolder), m_dataFileVersion});
    m_submission->FollowRun(m_run.get());

    // The run history: one that cannot be used has said so once, and the wizard goes on without it.
    m_history = std::make_unique<RunHistory>(*this);
    if (m_history->Open(m_options.historyPath.isEmpty() ? DefaultHistoryPath() : PathBytes(m_options.historyPath)))
        m_run->AddObserver(*m_history);
    OfferRememberedPadUrls();

    if (ReadIntroductionScreen() == QLatin1String(kShowIntroValue)) {
        m_intro->SkipBox()->setChecked(true);
        GoToStep(WizardStep::Sites);
    } else {
        GoToStep(WizardStep::Intro);
    }

    if (!haveFolder || !QDir().mkpath(m_outputFolder) || !CanWriteInto(m_outputFolder)) {
        ShowMessage({"Program end", " Error accessing file system, please restart application !", MessageIcon::Error});
        return false;
    }
    m_submission->SetOutputNote(m_outputDiverted ? QDir::toNativeSeparators(m_outputFolder) : QString());
    {
        // Shown as stored, not stored again.
        const QSignalBlocker quiet(m_submission->SitesAtOnce());
        m_submission->SitesAtOnce()->setValue(ReadSitesAtOnce());
    }

    m_dataFile->CheckDataFileVersion(m_dataFileVersion);
    m_run->ResetSubmissionPage();
    m_started = true;
    return true;
}

void frmWizard::PlacePage(WizardStep step, bool inView) {
    QWidget* page = Page(step);
    const QRect place = TwipsRect(kPagePlaces[StepIndex(step)]);
    page->move(inView ? place.left() : kOutOfView, place.top());
    // Out of view is also hidden, so that Tab never wanders onto a page that cannot be seen.
    page->setVisible(inView);
}

void frmWizard::GoToStep(WizardStep step) {
    if (step == WizardStep::Submission)
        m_finishAllowed = false;
    if (step == WizardStep::Finished)
        m_finishAllowed = true;
    Page(m_currentStep)->setEnabled(false);
    PlacePage(step, true);
    if (step != m_currentStep)
        PlacePage(m_currentStep, false);
    Page(step)->setEnabled(true);
    UpdateCaption(step);
    UpdateNavButtons(step);

    if (step == WizardStep::Sites && m_sitesPending && m_run) {
        if (!m_connectivity->IsConnected())
            ShowMessage(kNoConnection);
        if (m_dataFile->CheckDataFileVersion(m_dataFileVersion)) {
            WaitMessageGuard wait(m_wait, QStringLiteral("Loading Site Information.  Please wait..."));
            m_sites->SetTotalSites(m_run->LoadSiteList());
            UpdateNavButtons(step);
        }
        RestoreSelection();
    }
    FocusFirstField(step);
}

void frmWizard::FocusFirstField(WizardStep step) {
    // The first control of the page in Tab order that can take the focus; on a page without one, the button that
    // Enter presses, so that the keyboard always has somewhere to start.
    QWidget* page = Page(step);
    for (QWidget* widget = page->nextInFocusChain(); widget != page; widget = widget->nextInFocusChain()) {
        if (page->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(page) &&
            widget->isEnabled()) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    for (QPushButton* button : {m_cmdNav[3], m_cmdNav[4], m_cmdNav[2]}) {
        if (button->isEnabled()) {
            button->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void frmWizard::UpdateCaption(WizardStep step) {
    const auto id = ReadNumericId(Page(step)->property(kTagProperty).toString());
    if (!id)
        return;
    if (const auto title = StringTableEntry(*id))
        setWindowTitle(QLatin1String(kProgramTitle) + QStringLiteral(" - ") + *title);
}

void frmWizard::UpdateNavButtons(WizardStep step) {
    m_currentStep = step;
    m_cmdNav[2]->setEnabled(StepBefore(step).has_value());
    m_cmdNav[3]->setEnabled(Page(step)->CanGoOn());
    m_cmdNav[4]->setEnabled(m_finishAllowed);
}

bool frmWizard::RunPaused() const {
    // A run that stopped for a pause waits with its list and its open report to go on on Resume.
    return m_run && m_run->IsPaused() && !m_run->IsActive();
}

void frmWizard::RunNavAction(int index) {
    switch (index) {
    case 0: {
        if (m_help.isNull()) {
            m_help = new HelpWindow(this);
            m_help->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_help->ShowTopic(HelpTopic(m_currentStep));
        m_help->show();
        m_help->raise();
        return;
    }
    case 1:
        if (m_boxes->AskYesNo(isVisible() ? this : nullptr, QLatin1String(kProgramTitle),
                              QStringLiteral("Are you sure you want to end the session?")))
            EndProgram();
        return;
    case 2:
        if (const auto before = StepBefore(m_currentStep))
            GoToStep(*before);
        return;
    case 3: {
        if (!Page(m_currentStep)->MayLeave(*this))
            return;
        if (m_currentStep == WizardStep::Sites && m_run &&
            (m_sitesPending || m_sites->Selection() != m_statusListSelection)) {
            // The status list must always match the selection the run walks: a changed selection is taken over
            // on Next from this page. The same selection keeps the list with its statuses, its report and its
            // paused run.
            m_sitesPending = false;
            WaitMessageGuard wait(m_wait, QStringLiteral("Processing. Please wait..."));
            m_run->BuildSelectedSiteTable();
            m_run->BuildStatusList();
            m_statusListSelection = m_sites->Selection();
        }
        if (m_currentStep == WizardStep::Sites && !PreselectSet1FromPad())
            return;
        if (const auto next = StepAfter(m_currentStep))
            GoToStep(*next);
        return;
    }
    case 4:
        EndProgram();
        return;
    default:
        return;
    }
}

void frmWizard::ShowWaitMessage(const QString& message) {
    m_wait.ShowWaitMessage(message);
}

void frmWizard::HideWaitMessage() {
    m_wait.HideWaitMessage();
}

void frmWizard::EndProgram() {
    close();
}

void frmWizard::CloseOtherWindows() {
    if (m_wait.Window() != nullptr)
        m_wait.HideWaitMessage();
    if (!m_help.isNull())
        m_help->close();
    if (!m_viewer.isNull())
        m_viewer->close();
}

void frmWizard::keyPressEvent(QKeyEvent* event) {
    // Enter that no control took (a button takes it itself) presses the default button: "&Next >", or "&Finish" on
    // the last page, where there is no next one.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (enter && modifiers == Qt::NoModifier) {
        for (QPushButton* button : {m_cmdNav[3], m_cmdNav[4]}) {
            if (button->isEnabled()) {
                button->click();
                return;
            }
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmWizard::closeEvent(QCloseEvent* event) {
    if (m_runDepth > 0) {
        // Sites are being fetched on the worker: stop once they are done, out of sight, and end when the run has
        // returned.
        m_endRequested = true;
        if (m_run)
            m_run->Stop();
        CloseOtherWindows();
        hide();
        event->ignore();
        return;
    }
    // A paused run's report gets its closing lines rather than being cut off.
    if (m_report)
        m_report->FinishReport();
    CloseOtherWindows();
    event->accept();
}

void frmWizard::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_started && !m_firstPaintReported) {
        m_firstPaintReported = true;
        QMetaObject::invokeMethod(this, &frmWizard::FirstPageShown, Qt::QueuedConnection);
    }
}

bool frmWizard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == this) {
            RunNavAction(0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmWizard::ShowMessage(const Message& message) {
    m_boxes->Inform(isVisible() ? this : nullptr, message);
}

void frmWizard::SetPauseCaption(const std::string& caption) {
    m_submission->PauseButton()->setText(TextFromBytes(caption));
}
void frmWizard::SetPauseEnabled(bool enabled) {
    m_submission->PauseButton()->setEnabled(enabled);
}
void frmWizard::SetStopVisible(bool visible) {
    m_stopShown = visible;
    ShowSubmitOrStop();
}
void frmWizard::SetDisplayResultEnabled(bool enabled) {
    m_submission->DisplayResult()->setEnabled(enabled);
}
void frmWizard::SetSubmitVisible(bool visible) {
    m_submitWanted = visible;
    ShowSubmitOrStop();
}

void frmWizard::ShowSubmitOrStop() {
    // "&Submit" and "&Stop" share a place and an access key: only one of them is ever shown, or Alt+S would go to
    // neither. Stop wins while a run is on or paused; the focus moves with the place.
    QPushButton* submit = m_submission->Submit();
    QPushButton* stop = m_submission->StopButton();
    const bool focusHere = submit->hasFocus() || stop->hasFocus();
    stop->setVisible(m_stopShown);
    submit->setVisible(m_submitWanted && !m_stopShown);
    if (focusHere) {
        if (stop->isVisibleTo(m_submission))
            stop->setFocus(Qt::OtherFocusReason);
        else if (submit->isVisibleTo(m_submission))
            submit->setFocus(Qt::OtherFocusReason);
    }
}
void frmWizard::SetNavEnabled(NavButton button, bool enabled) {
    const int index = static_cast<int>(button);
    if (index >= 1 && index <= 3)
        m_cmdNav[index]->setEnabled(enabled);
}
void frmWizard::ShowProgress(int finished, int total, int done) {
    m_submission->ShowProgress(finished, total, done);
}

void frmWizard::OnSkipBoxClicked(bool checked) {
    WriteIntroductionScreen(checked ? QLatin1String(kShowIntroValue) : QString());
}

void frmWizard::OnSiteSelectionEdited() {
    UpdateNavButtons(m_currentStep);
    // A paused run cannot go on with another selection: it ends here, its report is closed, and the list is built
    // anew on Next whatever the selection is by then. A finished run waits for Next, which keeps it when the
    // selection has come back to what it was.
    if (RunPaused() && m_sites->Selection() != m_statusListSelection) {
        m_run->ResetSubmissionPage();
        m_statusListSelection.clear();
    }
}

void frmWizard::OnSelectButton(int index) {
    if (index == 0)
        m_sites->SelectAll();
    else if (index == 1)
        m_sites->UnselectAll();
    else if (index == 2)
        m_sites->InvertSelection();
    else
        SelectFailedSites();
    OnSiteSelectionEdited();
}

RunHistory* frmWizard::History() const {
    return m_history && m_history->IsOpen() ? m_history.get() : nullptr;
}

void frmWizard::SelectFailedSites() {
    // Exactly the sites to send to again: those whose last outcome for the typed PAD URL was not "Done". A site
    // that was skipped as done lately, or never sent this PAD file, did not fail.
    if (History() == nullptr) {
        ShowMessage(
            {"", "The run history cannot be read, so the sites that failed are not known.", MessageIcon::Information});
        return;
    }
    const std::string padUrl = m_answers->PadUrl();
    const std::vector<LastOutcome> last = History()->LastOutcomes(padUrl);
    if (History() == nullptr)
        return; // the history has said why it cannot be read
    if (last.empty()) {
        ShowMessage({"", "No run has been recorded for this PAD file URL:\r\n" + padUrl, MessageIcon::Information});
        return;
    }
    std::map<std::string, int> failed;
    for (const LastOutcome& site : last) {
        if (FailedLastTime(site))
            failed[site.site] = std::numeric_limits<int>::max();
    }
    const std::vector<bool> flags = EntriesNamed(*m_sites, std::move(failed));
    if (std::find(flags.begin(), flags.end(), true) == flags.end()) {
        ShowMessage({"",
                     "No site of the list failed the last time it was sent this PAD file URL:\r\n" + padUrl +
                         "\r\nThe selection stays as it is.",
                     MessageIcon::Information});
        return;
    }
    m_sites->SetSelection(flags);
}

void frmWizard::OfferRememberedPadUrls() {
    m_rememberedPadUrls = History() != nullptr ? History()->PadUrls() : std::vector<std::string>();
    QStringList urls;
    for (const std::string& url : m_rememberedPadUrls)
        urls.push_back(TextFromBytes(url));
    m_sites->SetRememberedPadUrls(urls);
}

void frmWizard::OnRememberedPadUrlChosen(const QString& url) {
    if (History() == nullptr)
        return;
    // Looked up by the bytes the history keeps: a URL shown decoded from Latin-1 would not read back the same.
    std::string padUrl = BytesFromText(url);
    for (const std::string& remembered : m_rememberedPadUrls) {
        if (TextFromBytes(remembered) == url) {
            padUrl = remembered;
            break;
        }
    }
    const std::optional<RunAnswers> answers = History()->LastAnswers(padUrl);
    if (!answers)
        return;
    // Nothing is sent before Submit.
    m_answers->Restore(*answers);
    m_selectionToRestore = answers->selectedSites;
    RestoreSelection();
}

void frmWizard::RestoreSelection() {
    if (!m_selectionToRestore || m_sites->Count() == 0)
        return;
    // A name the list holds twice was selected as often as the answers name it, the first entries first.
    std::map<std::string, int> wanted;
    for (const std::string& name : *m_selectionToRestore)
        ++wanted[name];
    m_selectionToRestore.reset();
    m_sites->SetSelection(EntriesNamed(*m_sites, std::move(wanted)));
    OnSiteSelectionEdited();
}

void frmWizard::RunEngine(const std::function<void()>& call) {
    QSpinBox* sitesAtOnce = m_submission->SitesAtOnce();
    // Pressed while a run is on (Pause, Submit), the call only leaves a word for the run, which keeps its number.
    if (!m_run->IsActive())
        m_run->SetSitesAtOnce(sitesAtOnce->value());
    sitesAtOnce->setEnabled(false);
    ++m_runDepth;
    call();
    --m_runDepth;
    sitesAtOnce->setEnabled(!m_run->IsActive());
    AfterRunReturns();
}

void frmWizard::OnSubmit() {
    if (!m_run || m_run->IsActive() || m_preparingRun)
        return;
    // A new run (not the resume of a paused one) first asks and checks; offline, the engine says so and starts
    // nothing.
    if (!m_run->IsPaused() && m_connectivity->IsConnected() && !PrepareNewRun())
        return;
    RunEngine([this] { m_run->RunSubmission(); });
    // The run's PAD URL is now the most recent one.
    OfferRememberedPadUrls();
}

bool frmWizard::PrepareNewRun() {
    // While the PAD file is fetched the window is live: nothing may start a second run or change the status list
    // under the one being prepared.
    m_preparingRun = true;
    m_submission->Submit()->setEnabled(false);
    for (int index = 1; index <= 3; ++index)
        m_cmdNav[index]->setEnabled(false);
    // The PAD file first: the guard goes by the program's version that it names.
    std::optional<std::map<int, std::string>> skipped;
    if (CheckPadBeforeRun())
        skipped = AskAboutRecentSites();
    const bool go = skipped.has_value();
    m_submission->Submit()->setEnabled(true);
    m_cmdNav[1]->setEnabled(true);
    UpdateNavButtons(m_currentStep);
    m_preparingRun = false;
    if (!go)
        return false;
    TellUpdates(*skipped);
    m_run->SetSkippedRows(std::move(*skipped));
    if (History() != nullptr)
        History()->SetRunAnswers(CurrentAnswers());
    return true;
}

std::optional<std::map<int, std::string>> frmWizard::AskAboutRecentSites() {
    if (History() == nullptr)
        return std::map<int, std::string>{};
    const std::map<int, std::string> recent = RecentlyDoneRows(
        History()->LastOutcomes(m_answers->PadUrl()), m_run->SelectedSites(), m_run->RowCount(), m_pad.Program());
    if (recent.empty())
        return recent;
    const QString text =
        QStringLiteral("%1 of the selected sites took this PAD file in the last 30 days. Send it to them again?")
            .arg(recent.size());
    const int answer = m_boxes->AskThreeWay(
        isVisible() ? this : nullptr, QLatin1String(kProgramTitle), text,
        {QStringLiteral("Send &again"), QStringLiteral("&Skip them"), QStringLiteral("Cancel")}, kSkipThem);
    if (answer == kSendAgain)
        return std::map<int, std::string>();
    if (answer == kSkipThem)
        return recent;
    return std::nullopt;
}

bool frmWizard::CheckPadBeforeRun() {
    m_pad = PadFile();
    // The address as typed less the spaces around it; an incomplete one is neither fetched nor sent.
    if (const QString typed = m_sites->PadUrl()->text(); typed.trimmed() != typed)
        m_sites->PadUrl()->setText(typed.trimmed());
    if (const std::string problem = PadUrlProblem(m_answers->PadUrl()); !problem.empty()) {
        ShowMessage({"", problem, MessageIcon::Information});
        return false;
    }
    // Said on the page rather than in the wait window, which would take the keyboard from this one.
    m_submission->ShowPadCheck(true);
    Transfer transfer;
    transfer.SetRequestTimeout(kSiteTimeout);
    // CheckPadFile sends the typed link as a run sends one: spaces and other unsafe bytes percent-encoded.
    const std::string link = m_answers->PadUrl();
    PadCheckResult pad;
    ++m_runDepth;
    m_events.RunWhileResponsive([&] { pad = CheckPadFile(transfer, link); });
    --m_runDepth;
    m_submission->ShowPadCheck(false);
    if (m_endRequested) {
        AfterRunReturns();
        return false;
    }
    m_pad = pad.pad;
    // Errors and warnings in one dialog; only errors ask, and No (the default) sends nothing.
    const std::string text = PadCheckDialogText(pad, link);
    if (pad.ok && !text.empty())
        m_boxes->Inform(isVisible() ? this : nullptr, {"", text, MessageIcon::Warning});
    return pad.ok || m_boxes->AskYesNo(isVisible() ? this : nullptr, QLatin1String(kProgramTitle), TextFromBytes(text));
}

void frmWizard::TellUpdates(const std::map<int, std::string>& skipped) {
    std::map<int, std::string> updates;
    if (History() != nullptr) {
        updates = UpdateRows(History()->LastOutcomes(m_answers->PadUrl()), m_run->SelectedSites(), m_run->RowCount(),
                             m_pad.Program());
    }
    for (const auto& [row, reason] : skipped)
        updates.erase(row);
    m_answers->SetUpdateSites(SiteNames(updates, m_run->SelectedSites()));
    if (const std::string text = UpdateNoticeText(updates, m_run->SelectedSites()); !text.empty())
        m_boxes->Inform(isVisible() ? this : nullptr, {"", text, MessageIcon::Information});
}

bool frmWizard::PreselectSet1FromPad() {
    // Only where the author has not chosen yet, and never for an address that would not be fetched on Submit.
    const std::string url = TrimmedPadUrl(m_answers->PadUrl());
    if (m_categories->Chosen(1) >= 0 || !PadUrlProblem(url).empty() || !m_connectivity->IsConnected())
        return true;
    for (int index = 1; index <= 3; ++index)
        m_cmdNav[index]->setEnabled(false);
    ++m_runDepth;
    const int position = FetchSet1FromPad(url, m_events, kSiteTimeout);
    --m_runDepth;
    m_cmdNav[1]->setEnabled(true);
    UpdateNavButtons(m_currentStep);
    if (m_endRequested) {
        AfterRunReturns();
        return false;
    }
    if (position >= 0 && m_categories->Chosen(1) < 0)
        m_categories->Choose(1, position);
    return true;
}

RunAnswers frmWizard::CurrentAnswers() const {
    RunAnswers answers = AnswersOfRun(*m_answers, PathBytes(m_dataFilePath), m_run->SelectedSites(),
                                      m_submission->SitesAtOnce()->value());
    const ProgramVersion program = m_pad.Program();
    answers.programName = program.name;
    answers.programVersion = program.version;
    return answers;
}

void frmWizard::OnStop() {
    if (m_run)
        m_run->Stop();
}

void frmWizard::OnPauseOrResume() {
    if (m_run)
        RunEngine([this] { m_run->PauseOrResume(); });
}

void frmWizard::AfterRunReturns() {
    if (!m_endRequested || m_runDepth > 0)
        return;
    close();
    // The window was hidden when the close was asked for, so this close is not seen as the last window closing:
    // end the event loop here, as that would have.
    if (QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

void frmWizard::OnDisplayResult() {
    const QString report = ReportFile();
    if (m_options.openReport) {
        m_options.openReport(report);
        return;
    }
    if (!m_viewer.isNull()) {
        m_viewer->show();
        m_viewer->raise();
        m_viewer->activateWindow();
        return;
    }
#ifdef TARVELIN_HAS_VIEWER
    OpenViewer(report);
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(report));
#endif
}

bool frmWizard::OpenViewer(const QString& report) {
    using CreateViewer = QWidget* (*)(const QString*);
    static CreateViewer create = nullptr;
    if (create == nullptr) {
        // Beside the program in a build, in the private library folder when installed.
        const QStringList places = {m_appPath + QStringLiteral("tarvelin_viewer_plugin"),
                                    QDir::cleanPath(m_appPath + QLatin1String(kViewerPluginFolderFromProgram)) +
                                        QStringLiteral("/tarvelin_viewer_plugin")};
        QStringList reasons;
        for (const QString& place : places) {
            QLibrary plugin(place);
            create = reinterpret_cast<CreateViewer>(plugin.resolve("TarvelinCreateViewer"));
            if (create != nullptr)
                break;
            reasons << plugin.errorString();
        }
        if (create == nullptr) {
            // No other browser takes the answers instead: they come from strangers and are shown only where
            // scripts and remote content are kept off.
            ShowMessage({"Error",
                         "The report viewer could not be started (" +
                             BytesFromText(reasons.join(QStringLiteral("; "))) + ").\r\nThe report is " +
                             BytesFromText(QDir::toNativeSeparators(report)),
                         MessageIcon::Error});
            return false;
        }
    }
    m_viewer = create(&report);
    m_viewer->show();
    return true;
}

} // namespace tarvelin
