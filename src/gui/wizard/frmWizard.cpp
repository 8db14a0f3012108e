#include "frmWizard.h"

#include "AuthorAnswers.h"
#include "HandFinisher.h"
#include "HelpWindow.h"
#include "HistoryAssist.h"
#include "MessageBoxSeam.h"
#include "RunAnnouncer.h"
#include "RunController.h"
#include "StringTable.h"
#include "Twips.h"
#include "ViewerLauncher.h"
#include "WizardLook.h"
#include "WindowPlace.h"
#include "WizardSettings.h"
#include "pages/AffiliatePage.h"
#include "pages/CategoriesPage.h"
#include "pages/FinishedPage.h"
#include "pages/IntroPage.h"
#include "pages/SitesPage.h"
#include "pages/SubmissionPage.h"

#include "Connectivity.h"
#include "catalogue/CatalogueLocation.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "submission/SubmissionRun.h"

#include <iterator>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QUrl>

namespace tarvelin {

namespace {

// Page panels by step; the page in view is at left 0.
constexpr TwipsPlace kPagePlaces[] = {{0, 1080, 7155, 4308}, {0, 960, 7155, 4548}, {0, 960, 7155, 4548},
                                      {0, 960, 7155, 4548},  {0, 960, 7155, 4668}, {0, 960, 6912, 4425}};
static_assert(std::size(kPagePlaces) == kWizardSteps.size());
constexpr int kOutOfView = -10000;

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
    m_pages[StepIndex(WizardStep::Intro)] = m_intro;
    m_intro->setGeometry(TwipsRect(kPagePlaces[StepIndex(WizardStep::Intro)]));
    BuildNavStrip();
    m_viewerLauncher = std::make_unique<ViewerLauncher>(*this, m_options.openReport);
    connect(m_intro->SkipBox(), &QCheckBox::clicked, this, &frmWizard::OnSkipBoxClicked);

    // F1 is the window's, whichever control has the focus and whatever Shift, Ctrl and Alt say.
    qApp->installEventFilter(this);
}

frmWizard::~frmWizard() {
    // The pages outlive the run (they go with the window's children): the status page stops asking it.
    if (m_submission != nullptr)
        m_submission->FollowRun(nullptr);
    CloseOtherWindows();
}

void frmWizard::BuildPages() {
    // The parts made below ask for the sites page: it comes first, and marks the pages as built.
    if (m_sites != nullptr)
        return;
    m_sites = new SitesPage(this);
    m_categories = new CategoriesPage(this);
    m_affiliates = new AffiliatePage(this);
    m_submission = new SubmissionPage(this);
    m_finished = new FinishedPage(this);
    m_pages = {m_intro, m_sites, m_categories, m_affiliates, m_submission, m_finished};
    for (const WizardStep step : kWizardSteps) {
        if (step != WizardStep::Intro) {
            Page(step)->setGeometry(TwipsRect(kPagePlaces[StepIndex(step)]));
            PlacePage(step, false);
        }
    }
    m_finished->SetWebAddress(m_webAddress);
    m_answers = std::make_unique<AuthorAnswers>(*m_sites, *m_categories, *m_affiliates);

    m_historyAssist = std::make_unique<HistoryAssist>(
        *this, *m_answers, [this] { return History(); }, [this] { m_controller->OnSiteSelectionEdited(); });
    m_controller = std::make_unique<RunController>(*this, *m_connectivity, *m_answers, *m_historyAssist);
    m_announcer = std::make_unique<RunAnnouncer>(
        *this, *m_finished, [this] { return StepTitle(m_currentStep); },
        [this] { m_viewerLauncher->ReportRewritten(ReportFile()); });

    connect(m_sites, &SitesPage::SelectionEdited, this, [this] { m_controller->OnSiteSelectionEdited(); });
    connect(m_sites, &SitesPage::SelectButtonClicked, this, &frmWizard::OnSelectButton);
    connect(m_sites, &SitesPage::RememberedPadUrlChosen, this,
            [this](const QString& url) { m_historyAssist->OnRememberedPadUrlChosen(url); });
    connect(m_submission->Submit(), &QPushButton::clicked, this, [this] { m_controller->OnSubmit(); });
    connect(m_submission->StopButton(), &QPushButton::clicked, this, [this] { m_controller->OnStop(); });
    connect(m_submission->PauseButton(), &QPushButton::clicked, this, [this] { m_controller->OnPauseOrResume(); });
    connect(m_submission->DisplayResult(), &QPushButton::clicked, this,
            [this] { m_viewerLauncher->OnDisplayResult(ReportFile()); });
    connect(m_submission->SitesAtOnce(), &QSpinBox::valueChanged, this, [](int sites) { WriteSitesAtOnce(sites); });

    // Pages made after start-up's caption pass take their captions now; the pass also names the window, which
    // then takes its step's name back.
    if (m_captionsApplied) {
        ApplyStringTableCaptions(*this);
        UpdateCaption(m_currentStep);
    }
}

bool frmWizard::OpenRun() {
    BuildPages();
    if (m_runOpened || !m_startupPassed)
        return true;
    m_runOpened = true;
    m_controller->Assemble(PathBytes(m_dataFilePath), PathBytes(m_outputFolder), PathBytes(m_appPath));
    if (!m_controller->Open(m_options.historyPath)) {
        // Start-up read the catalogue a moment ago; gone since, it has had its message and the program ends.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return false;
    }
    Run()->AddObserver(*m_announcer);
    m_historyAssist->OfferRememberedPadUrls();
    MakeHandFinisher();
    m_submission->SetOutputNote(m_outputDiverted ? QDir::toNativeSeparators(m_outputFolder) : QString());
    {
        // Shown as stored, not stored again.
        const QSignalBlocker quiet(m_submission->SitesAtOnce());
        m_submission->SitesAtOnce()->setValue(ReadSitesAtOnce());
    }
    m_offerToContinue = m_controller->VersionSupported();
    Run()->ResetSubmissionPage();
    return true;
}

// Building what the author has not seen yet changes nothing a caller could have seen: the accessors may do it.
void frmWizard::BuiltPages() const {
    const_cast<frmWizard&>(*this).BuildPages();
}

void frmWizard::Complete() const {
    (void)const_cast<frmWizard&>(*this).OpenRun();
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
    // Only a program run from its build tree writes beside itself. An installed one never writes into its own folder
    // (run as root it could, and /usr/bin would fill with answers that the viewer then serves): the author's own data
    // folder takes the files, the same one the command line uses.
    if (IsBuildTree(PathBytes(m_appPath)) && CanWriteInto(m_appPath)) {
        m_outputFolder = m_appPath;
        return true;
    }
    const QString own = QFile::decodeName(QByteArray::fromStdString(UserDataFolder(ProcessDataFolderEnvironment())));
    if (own.isEmpty())
        return false;
    m_outputFolder = WithSlash(own);
    m_outputDiverted = true;
    return true;
}

void frmWizard::MakeHandFinisher() {
    DesktopOpener opener = m_options.openUrl;
    if (!opener)
        opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    m_handFinisher = std::make_unique<HandFinisher>(
        *this, *m_answers,
        HandFinisher::Parts{[this] { return Run(); }, [this] { return History(); },
                            [this] { return m_controller->Report(); }, QFile::encodeName(m_dataFilePath).toStdString()},
        std::move(opener));
    Run()->AddObserver(*m_handFinisher);
    connect(m_submission->FinishByHand(), &QPushButton::clicked, this, [this] { m_handFinisher->OnFinishByHand(); });
    connect(m_submission, &SubmissionPage::SelectedRowChanged, this, [this] { m_handFinisher->UpdateButton(); });
}

bool frmWizard::Startup() {
    m_webAddress = ReadWebAddress();
    m_intro->SetWebAddress(m_webAddress);
    if (m_finished != nullptr)
        m_finished->SetWebAddress(m_webAddress);

    m_finishAllowed = false;
    m_lblVersion->setText(QStringLiteral("1.2"));

    if (!m_connectivity->IsConnected())
        ShowMessage(kNoConnectionMessage);

    m_appPath = WithSlash(QCoreApplication::applicationDirPath());
    m_viewerLauncher->SetAppPath(m_appPath);

    m_dataFilePath = m_options.cataloguePath.isEmpty()
                         ? QFile::decodeName(QByteArray::fromStdString(DefaultCatalogue(PathBytes(m_appPath))))
                         : QFileInfo(m_options.cataloguePath).absoluteFilePath();
    const bool haveFolder = DecideOutputFolder();

    // The first page is painted before the others are built, the history opened and the verdict rules read: the
    // introduction needs none of them, and they follow as soon as it is on screen. A wizard that opens on the sites
    // page needs them all first.
    const bool skipIntro = ReadIntroductionScreen() == QLatin1String(kShowIntroValue);
    if (skipIntro)
        BuildPages();
    for (const WizardStep step : kWizardSteps) {
        if (m_pages[StepIndex(step)] != nullptr)
            PlacePage(step, false);
    }
    ApplyStringTableCaptions(*this);
    m_captionsApplied = true;

    // Nothing works without the catalogue: after its message the program ends rather than open an empty wizard. Found
    // in none of its places, the message names them all and the option that names one.
    if (m_options.cataloguePath.isEmpty() && !QFileInfo(m_dataFilePath).isFile()) {
        ShowMessage(
            {"Error", CatalogueNotFoundText(DefaultCatalogueCandidates(PathBytes(m_appPath))), MessageIcon::None});
        return false;
    }
    // One that cannot be read (missing, no regular file, no header) has had the reader's message.
    SiteDataFile catalogue(PathBytes(m_dataFilePath), *this, DataFileKey);
    (void)catalogue.ReadDataFileVersion();
    if (catalogue.LastReadFailed())
        return false;
    if (!haveFolder || !QDir().mkpath(m_outputFolder) || !CanWriteInto(m_outputFolder)) {
        ShowMessage({"Program end", " Error accessing file system, please restart application !", MessageIcon::Error});
        return false;
    }
    m_startupPassed = true;

    if (skipIntro) {
        if (!OpenRun())
            return false;
        m_intro->SkipBox()->setChecked(true);
        GoToStep(WizardStep::Sites);
    } else {
        GoToStep(WizardStep::Intro);
    }

    // Where the author left it, when that place is on a screen present now; else in the middle of the main screen.
    QRect centred(QPoint(), size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        centred.moveCenter(screen->availableGeometry().center());
    RestoreWindowPlace(*this, QStringLiteral("Wizard"), centred);
    m_started = true;
    return true;
}

void frmWizard::PlacePage(WizardStep step, bool inView) {
    QWidget* page = m_pages[StepIndex(step)];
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
    Page(step)->Arrive();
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

QString frmWizard::StepTitle(WizardStep step) const {
    const auto id = ReadNumericId(Page(step)->property(kTagProperty).toString());
    if (!id)
        return windowTitle();
    if (const auto title = StringTableEntry(*id))
        return QLatin1String(kProgramTitle) + QStringLiteral(" - ") + *title;
    return windowTitle();
}

void frmWizard::UpdateCaption(WizardStep step) {
    setWindowTitle(StepTitle(step));
}

void frmWizard::UpdateNavButtons(WizardStep step) {
    m_currentStep = step;
    // While the engine works the author can neither leave the run nor end the program by Cancel.
    const bool idle = m_submission == nullptr || m_submission->RunIdle();
    m_cmdNav[1]->setEnabled(idle);
    m_cmdNav[2]->setEnabled(idle && StepBefore(step).has_value());
    m_cmdNav[3]->setEnabled(Page(step)->CanGoOn());
    m_cmdNav[4]->setEnabled(m_finishAllowed);
}

void frmWizard::LockNavigation(bool locked) {
    if (locked) {
        for (int index = 1; index <= 3; ++index)
            m_cmdNav[index]->setEnabled(false);
        return;
    }
    m_cmdNav[1]->setEnabled(true);
    UpdateNavButtons(m_currentStep);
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
        Complete();
        if (!Page(m_currentStep)->MayLeave(*this))
            return;
        Page(m_currentStep)->Leave();
        // Leaving may fetch (the PAD file's category); a close asked for meanwhile ends the wizard instead.
        if (m_controller->EndRequested())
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
    m_viewerLauncher->CloseViewer();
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
    if (m_started && isVisible())
        SaveWindowPlace(*this, QStringLiteral("Wizard"));
    if (m_controller != nullptr && !m_controller->MayCloseNow()) {
        // Sites are being fetched on the worker: the run stops once they are done, out of sight, and the window
        // closes when the run has returned.
        CloseOtherWindows();
        hide();
        event->ignore();
        return;
    }
    CloseOtherWindows();
    event->accept();
}

void frmWizard::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_started && !m_firstPaintReported) {
        m_firstPaintReported = true;
        QMetaObject::invokeMethod(this, &frmWizard::FirstPageShown, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this,
            [this] {
                // A window closed before it got here needs nothing more.
                if (!isVisible())
                    return;
                Complete();
                emit Completed();
                // A run cut short is offered once the window is there to be seen behind the question: Yes takes the
                // wizard to that run's submission page, ready to go on.
                if (m_offerToContinue) {
                    m_offerToContinue = false;
                    if (m_controller->OfferToContinueLastRun())
                        GoToStep(WizardStep::Submission);
                }
            },
            Qt::QueuedConnection);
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

void frmWizard::OnSkipBoxClicked(bool checked) {
    WriteIntroductionScreen(checked ? QLatin1String(kShowIntroValue) : QString());
}

void frmWizard::OnSelectButton(int index) {
    if (index == 0)
        m_sites->SelectAll();
    else if (index == 1)
        m_sites->UnselectAll();
    else if (index == 2)
        m_sites->InvertSelection();
    else
        m_historyAssist->SelectFailedSites();
    m_controller->OnSiteSelectionEdited();
}

SubmissionRun* frmWizard::Run() const {
    Complete();
    return m_controller->Run();
}

RunHistory* frmWizard::History() const {
    Complete();
    return m_controller->History();
}

bool frmWizard::SitesPending() const {
    Complete();
    return m_controller->SitesPending();
}

QWidget* frmWizard::Viewer() const {
    return m_viewerLauncher->Viewer();
}

QString frmWizard::LastAnnouncement() const {
    Complete();
    return m_announcer->LastAnnouncement();
}

} // namespace tarvelin
