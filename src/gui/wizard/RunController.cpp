#include "RunController.h"

#include "AuthorAnswers.h"
#include "ByteText.h"
#include "HistoryAssist.h"
#include "MessageBoxSeam.h"
#include "PadAssist.h"
#include "WaitForm.h"
#include "WizardFrame.h"
#include "pages/CategoriesPage.h"
#include "pages/SitesPage.h"
#include "pages/SubmissionPage.h"

#include "Connectivity.h"
#include "history/ContinuedRun.h"
#include "history/RunHistory.h"
#include "pad/PadUrl.h"
#include "WizardSettings.h"
#include "submission/AnswerFile.h"
#include "submission/PadCheck.h"
#include "submission/RunAssembly.h"
#include "submission/SubmissionRun.h"

#include <chrono>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace tarvelin {

const Message kNoConnectionMessage{"",
                                   "This application requires you to be connected to the internet.\r\n"
                                   "You are not connected to internet. Please check.",
                                   MessageIcon::Information};

namespace {

// The longest one site may take, and the PAD file's check before a run.
constexpr std::chrono::milliseconds kSiteTimeout{30000};

// The answers of the question about sites that took the PAD file lately, by the index the seam returns.
enum RecentSitesAnswer { kSendAgain = 0, kSkipThem = 1, kCancelRun = 2 };
// The answers of the start-up question about a run cut short.
enum ContinueAnswer { kContinueIt = 0, kForgetIt = 1, kAskLater = 2 };

// Two folders as path bytes, each with or without its closing slash.
bool SameFolder(std::string a, std::string b) {
    while (a.size() > 1 && a.back() == '/')
        a.pop_back();
    while (b.size() > 1 && b.back() == '/')
        b.pop_back();
    return a == b;
}

} // namespace

RunController::RunController(WizardFrame& frame, Connectivity& connectivity, AuthorAnswers& answers,
                             HistoryAssist& assist)
    : m_frame(frame), m_connectivity(connectivity), m_assist(assist), m_answers(&answers), m_boxes(&frame.Boxes()),
      m_sites(&frame.Sites()), m_submission(&frame.Submission()) {
    m_sites->SetArrivalWork([this] { LoadSiteListOnArrival(); });
    m_sites->SetLeaveWork([this] {
        TakeSelectionOver();
        PreselectSet1FromPad();
    });
}

RunController::~RunController() {
    // The pages outlive the controller (they go with the window's children).
    m_sites->SetArrivalWork({});
    m_sites->SetLeaveWork({});
}

void RunController::Assemble(const std::string& catalogue, const std::string& outputFolder,
                             const std::string& programFolder) {
    m_catalogue = catalogue;
    m_outputFolder = outputFolder;
    m_sitesPending = true;
    RunSettings settings{catalogue, outputFolder, kSiteTimeout, 1, ""};
    // The rules that read each site's answer: the shipped ones, and the author's own on top where there are some.
    UseShippedVerdictRules(settings, programFolder);
    m_assembly =
        std::make_unique<RunAssembly>(settings, RunPorts{m_frame, m_connectivity, m_events, *m_submission, *m_answers});
}

bool RunController::Open(const QString& historyPath) {
    // Nothing works without the catalogue: after its message the program ends rather than open an empty wizard.
    if (!m_assembly->Open())
        return false;
    m_run = &m_assembly->Run();
    m_submission->FollowRun(m_run);
    m_run->AddObserver(*m_submission);
    m_run->AddObserver(*this);

    // The run history: one that cannot be used has said so once, and the wizard goes on without it.
    m_history = std::make_unique<RunHistory>(m_frame);
    if (m_history->Open(historyPath.isEmpty() ? DefaultHistoryPath() : QFile::encodeName(historyPath).toStdString()))
        m_run->AddObserver(*m_history);
    return true;
}

bool RunController::VersionSupported() {
    return m_assembly->VersionSupported();
}

RunHistory* RunController::History() const {
    return m_history && m_history->IsOpen() ? m_history.get() : nullptr;
}

ReportWriter* RunController::Report() const {
    return m_assembly ? &m_assembly->Report() : nullptr;
}

void RunController::RunStateChanged(const RunStateChange& change) {
    (void)change;
    m_frame.UpdateNavButtons(m_frame.CurrentStep());
}

void RunController::LoadSiteListOnArrival() {
    if (!m_sitesPending || !m_run)
        return;
    if (!m_connectivity.IsConnected())
        m_frame.ShowMessage(kNoConnectionMessage);
    if (m_assembly->VersionSupported())
        LoadSiteList();
    m_assist.RestoreSelection();
}

void RunController::LoadSiteList() {
    WaitMessageGuard wait(m_frame.Wait(), QStringLiteral("Loading Site Information.  Please wait..."));
    const int loaded = m_run->LoadSiteList();
    m_sites->ShowSites(m_run->Sites());
    m_sites->SetTotalSites(loaded);
    m_frame.UpdateNavButtons(m_frame.CurrentStep());
}

void RunController::TakeSelectionOver() {
    // The status list must always match the selection the run walks: a changed selection is taken over on Next
    // from the sites page. The same selection keeps the list with its statuses, its report and its paused run.
    if (!m_run || (!m_sitesPending && m_sites->Selection() == m_statusListSelection))
        return;
    // Another selection is another run: a continued run's finished rows do not belong to it.
    m_continued.reset();
    m_sitesPending = false;
    WaitMessageGuard wait(m_frame.Wait(), QStringLiteral("Processing. Please wait..."));
    m_run->BuildSelectedSiteTable(m_sites->SelectedPositions());
    m_statusListSelection = m_sites->Selection();
}

bool RunController::RunPaused() const {
    // A run that stopped for a pause waits with its list and its open report to go on on Resume.
    return m_run && m_run->IsPaused() && !m_run->IsActive();
}

void RunController::OnSiteSelectionEdited() {
    m_frame.UpdateNavButtons(m_frame.CurrentStep());
    // A paused run cannot go on with another selection: it ends here, its report is closed, and the list is built
    // anew on Next whatever the selection is by then. A finished run waits for Next, which keeps it when the
    // selection has come back to what it was.
    if (RunPaused() && m_sites->Selection() != m_statusListSelection) {
        m_run->ResetSubmissionPage();
        m_statusListSelection.clear();
    }
}

bool RunController::MayCloseNow() {
    if (m_runDepth > 0) {
        // Sites are being fetched on the worker: stop once they are done, and end when the run has returned.
        m_endRequested = true;
        m_abandonPadCheck = true;
        if (m_run)
            m_run->Stop();
        return false;
    }
    // A paused run's report gets its closing lines rather than being cut off.
    if (m_assembly)
        (void)m_assembly->Report().FinishReport();
    return true;
}

void RunController::RunEngine(const std::function<void()>& call) {
    QSpinBox* sitesAtOnce = m_submission->SitesAtOnce();
    // Pressed while a run is on (Pause, Submit), the call only leaves a word for the run, which keeps its number.
    if (!m_run->IsActive())
        m_run->SetSitesAtOnce(sitesAtOnce->value());
    sitesAtOnce->setEnabled(false);
    ++m_runDepth;
    call();
    --m_runDepth;
    sitesAtOnce->setEnabled(!m_run->IsActive());
    // A run that has ended (not one that is paused) lets go of its output folder.
    if (!m_run->IsActive() && !m_run->IsPaused())
        RunOver();
    AfterRunReturns();
}

bool RunController::TakeProxyAndOutputFolder() {
    std::string problem;
    m_proxy = ReadProxy(problem);
    if (!problem.empty()) {
        m_frame.ShowMessage({"", problem, MessageIcon::Warning});
        return false;
    }
    m_assembly->SetProxy(m_proxy);
    if (std::string refused = m_folderLock.Acquire(m_outputFolder); !refused.empty()) {
        refused.front() = static_cast<char>(refused.front() - 'a' + 'A');
        m_frame.ShowMessage({"", refused + ".", MessageIcon::Warning});
        return false;
    }
    // Part files of a run that was killed here are leftovers now that no other run writes in the folder.
    if (m_folderLock.Held())
        (void)RemoveLeftoverPartFiles(m_outputFolder);
    return true;
}

void RunController::OnSubmit() {
    if (!m_run || m_run->IsActive() || m_preparingRun)
        return;
    // A new run (not the resume of a paused one) first asks and checks; offline, the engine says so and starts
    // nothing.
    if (!m_run->IsPaused() && m_connectivity.IsConnected() && (!TakeProxyAndOutputFolder() || !PrepareNewRun())) {
        if (!m_run->IsActive() && !m_run->IsPaused())
            m_folderLock.Release();
        return;
    }
    RunEngine([this] { m_run->RunSubmission(); });
    // The run's PAD URL is now the most recent one.
    m_assist.OfferRememberedPadUrls();
}

bool RunController::PrepareNewRun() {
    // While the PAD file is fetched the window is live: nothing may start a second run or change the status list
    // under the one being prepared.
    m_preparingRun = true;
    m_frame.LockNavigation(true);
    // A continued run was made for its PAD URL: one typed since is a run of its own, on rows built anew.
    if (m_continued && (m_answers->PadUrl() != m_continued->padUrl || History() == nullptr))
        ForgetContinuation();
    // The PAD file first: the guard goes by the program's version that it names. A continued run goes on with the
    // version it was started with, as the sites it reached were sent that one.
    std::optional<std::map<int, std::string>> skipped;
    ProgramVersion program;
    if (m_continued) {
        program = m_continued->program;
        skipped = AskAboutRecentSites(program);
    } else if (CheckPadBeforeRun()) {
        program = m_pad.Program();
        skipped = AskAboutRecentSites(program);
    }
    if (skipped)
        TellUpdates(*skipped, program);
    m_frame.LockNavigation(false);
    m_preparingRun = false;
    if (!skipped)
        return false;
    m_run->SetSkippedRows(std::move(*skipped));
    if (History() != nullptr) {
        RunAnswers answers = m_assist.CurrentAnswers(*m_run, m_catalogue);
        answers.programName = program.name;
        answers.programVersion = program.version;
        answers.outputFolder = m_outputFolder;
        History()->SetRunAnswers(std::move(answers));
        if (m_continued)
            History()->ContinueRun(m_continued->id);
    }
    return true;
}

void RunController::LeaveOutEarlierRows(std::map<int, std::string>& rows) const {
    if (!m_continued)
        return;
    for (const int row : m_continued->earlierRows)
        rows.erase(row);
}

void RunController::ForgetContinuation() {
    m_continued.reset();
    WaitMessageGuard wait(m_frame.Wait(), QStringLiteral("Processing. Please wait..."));
    m_run->BuildSelectedSiteTable(m_sites->SelectedPositions());
    m_statusListSelection = m_sites->Selection();
}

bool RunController::OfferToContinueLastRun() {
    if (History() == nullptr || !m_run)
        return false;
    std::optional<RecordedRun> last = History()->LastRun();
    if (!last || last->RowsToSend().empty() || DeclinedToContinue(last->run.id, last->run.started))
        return false;
    // Its report and answer files are in its own folder: a run made for another folder is continued from the
    // command line (`tarvelin-cli submit --continue`), which writes there. One that a program is still running
    // holds its folder.
    const RunAnswers& answers = last->run.answers;
    if (!answers.outputFolder.empty() && !SameFolder(answers.outputFolder, m_outputFolder))
        return false;
    {
        OutputFolderLock probe;
        if (!probe.Acquire(m_outputFolder).empty())
            return false;
    }
    const QString text = QStringLiteral("The last run for PAD URL %1 %2. Continue it?")
                             .arg(TextFromBytes(answers.padUrl), QString::fromStdString(StoppedAfter(*last)));
    const int answer = m_boxes->AskThreeWay(
        m_frame.BoxOwner(), QLatin1String(kProgramTitle), text,
        {QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("Ask &Later")}, kContinueIt);
    if (answer == kForgetIt)
        RememberDeclinedToContinue(last->run.id, last->run.started);
    if (answer != kContinueIt)
        return false;

    LoadSiteList();
    // Read before Submit removes the part files that the run left.
    const ContinuePlan plan =
        PlanContinuation(*last, m_run->Sites(), AnswersTouchedSince(m_outputFolder, last->run.startedAt));
    if (!plan.missingSite.empty()) {
        m_frame.ShowMessage(
            {"", "The last run cannot be continued: the site list no longer has its site \"" + plan.missingSite + "\".",
             MessageIcon::Information});
        return false;
    }
    // The answers as the run had them; nothing is sent before Submit.
    m_sites->PadUrl()->setText(TextFromBytes(answers.padUrl));
    m_answers->Restore(answers);
    m_submission->SitesAtOnce()->setValue(answers.sitesAtOnce);
    std::vector<bool> flags(static_cast<std::size_t>(m_sites->Count()), false);
    for (const int position : plan.positions)
        flags[static_cast<std::size_t>(position)] = true;
    m_sites->SetSelection(flags);
    TakeSelectionOver();

    // The rows it finished show their outcome and keep it; those it may have sent already say that they go again.
    m_run->SetEarlierRows(plan.earlier);
    ContinuedRun continued{last->run.id, answers.padUrl, {answers.programName, answers.programVersion}, {}};
    int done = 0;
    for (const auto& [row, outcome] : plan.earlier) {
        continued.earlierRows.insert(row);
        m_submission->ShowStatus(row, outcome);
        done += CountsAsDone(outcome.status) ? 1 : 0;
    }
    for (const int row : plan.resent)
        m_submission->ShowStatus(row, SiteOutcome{SiteStatus::Pending, kResentNote, 0, ""});
    m_submission->ShowProgress(static_cast<int>(plan.earlier.size()), m_run->RowCount(), done);
    m_continued = std::move(continued);
    return true;
}

std::optional<std::map<int, std::string>> RunController::AskAboutRecentSites(const ProgramVersion& program) {
    if (History() == nullptr)
        return std::map<int, std::string>{};
    std::map<int, std::string> recent = RecentlyDoneRows(History()->LastOutcomes(m_answers->PadUrl()),
                                                         m_run->SelectedSites(), m_run->RowCount(), program);
    LeaveOutEarlierRows(recent);
    if (recent.empty())
        return recent;
    const QString text =
        QStringLiteral("%1 of the selected sites took this PAD file in the last 30 days. Send it to them again?")
            .arg(recent.size());
    const int answer = m_boxes->AskThreeWay(
        m_frame.BoxOwner(), QLatin1String(kProgramTitle), text,
        {QStringLiteral("Send &again"), QStringLiteral("&Skip them"), QStringLiteral("Cancel")}, kSkipThem);
    if (answer == kSendAgain)
        return std::map<int, std::string>();
    if (answer == kSkipThem)
        return recent;
    return std::nullopt;
}

bool RunController::CheckPadBeforeRun() {
    m_pad = PadFile();
    // The address as typed less the spaces around it; an incomplete one is neither fetched nor sent.
    if (const QString typed = m_sites->PadUrl()->text(); typed.trimmed() != typed)
        m_sites->PadUrl()->setText(typed.trimmed());
    if (const std::string problem = PadUrlProblem(m_answers->PadUrl()); !problem.empty()) {
        m_frame.ShowMessage({"", problem, MessageIcon::Information});
        return false;
    }
    // Said on the page rather than in the wait window, which would take the keyboard from this one; "&Stop" stands
    // in Submit's place and gives the check up, as closing the window does.
    m_abandonPadCheck = false;
    m_checkingPad = true;
    m_submission->ShowPadCheck(true);
    Transfer transfer;
    transfer.SetRequestTimeout(kSiteTimeout);
    transfer.SetAbandonFlag(&m_abandonPadCheck);
    transfer.SetProxy(m_proxy);
    // CheckPadFile sends the typed link as a run sends one: spaces and other unsafe bytes percent-encoded.
    const std::string link = m_answers->PadUrl();
    PadCheckResult pad;
    ++m_runDepth;
    m_events.RunWhileResponsive([&] { pad = CheckPadFile(transfer, link); });
    --m_runDepth;
    m_checkingPad = false;
    m_submission->ShowPadCheck(false);
    if (m_endRequested) {
        AfterRunReturns();
        return false;
    }
    // Given up by the author: nothing is asked and nothing is sent.
    if (m_abandonPadCheck)
        return false;
    m_pad = pad.pad;
    // Errors and warnings in one dialog; only errors ask, and No (the default) sends nothing.
    const std::string text = PadCheckDialogText(pad, link);
    if (pad.ok && !text.empty())
        m_boxes->Inform(m_frame.BoxOwner(), {"", text, MessageIcon::Warning});
    return pad.ok || m_boxes->AskYesNo(m_frame.BoxOwner(), QLatin1String(kProgramTitle), TextFromBytes(text));
}

void RunController::TellUpdates(const std::map<int, std::string>& skipped, const ProgramVersion& program) {
    std::map<int, std::string> updates;
    if (History() != nullptr) {
        updates = UpdateRows(History()->LastOutcomes(m_answers->PadUrl()), m_run->SelectedSites(), m_run->RowCount(),
                             program);
    }
    for (const auto& [row, reason] : skipped)
        updates.erase(row);
    LeaveOutEarlierRows(updates);
    m_answers->SetUpdateSites(SiteNames(updates, m_run->SelectedSites()));
    if (const std::string text = UpdateNoticeText(updates, m_run->SelectedSites()); !text.empty())
        m_boxes->Inform(m_frame.BoxOwner(), {"", text, MessageIcon::Information});
}

void RunController::PreselectSet1FromPad() {
    // Only where the author has not chosen yet, and never for an address that would not be fetched on Submit.
    auto* categories = static_cast<CategoriesPage*>(m_frame.Page(WizardStep::Categories));
    const std::string url = TrimmedPadUrl(m_answers->PadUrl());
    if (categories->Chosen(1) >= 0 || !PadUrlProblem(url).empty() || !m_connectivity.IsConnected())
        return;
    m_frame.LockNavigation(true);
    ++m_runDepth;
    std::string proxyProblem; // told when a run is to start; a setting that cannot be used fetches nothing here
    const ProxySetting proxy = ReadProxy(proxyProblem);
    const int position = proxyProblem.empty() ? FetchSet1FromPad(url, m_events, kSiteTimeout, proxy) : -1;
    --m_runDepth;
    m_frame.LockNavigation(false);
    if (m_endRequested) {
        AfterRunReturns();
        return;
    }
    if (position >= 0 && categories->Chosen(1) < 0)
        categories->Choose(1, position);
}

void RunController::OnStop() {
    if (m_checkingPad) {
        m_abandonPadCheck = true;
        return;
    }
    if (!m_run)
        return;
    m_run->Stop();
    // A paused run ends here at once; one that is working lets go of the folder when it has returned.
    if (!m_run->IsActive() && !m_run->IsPaused())
        RunOver();
}

void RunController::RunOver() {
    m_folderLock.Release();
    // A continued run is over: Submit on the same list starts a new one, which sends to every row.
    if (m_continued) {
        m_continued.reset();
        m_run->SetEarlierRows({});
    }
}

void RunController::OnPauseOrResume() {
    if (m_run)
        RunEngine([this] { m_run->PauseOrResume(); });
}

void RunController::AfterRunReturns() {
    if (!m_endRequested || m_runDepth > 0)
        return;
    m_frame.CloseWindow();
    // The window was hidden when the close was asked for, so this close is not seen as the last window closing:
    // end the event loop here, as that would have.
    if (QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

} // namespace tarvelin
