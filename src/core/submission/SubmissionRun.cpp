#include "submission/SubmissionRun.h"

#include "Connectivity.h"
#include "MessageSink.h"
#include "catalogue/SiteDataFile.h"
#include "report/ReportWriter.h"
#include "submission/AnswerJudging.h"
#include "submission/RunObserver.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionViews.h"
#include "submission/SubmitRequest.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace tarvelin {

namespace {

constexpr const char* kNoConnection = "This application requires you to be connected to the internet.\r\nYou are not "
                                      "connected to internet. Please check.";
constexpr const char* kOutOfSync = "Out of Sync";
constexpr const char* kOutOfSyncAtEnd = "Out of sync at the end";

SiteOutcome Plain(SiteStatus status) {
    return {status, "", 0, ""};
}

bool Ended(SiteStatus status) {
    return status != SiteStatus::Pending && status != SiteStatus::Submitting;
}

} // namespace

SubmissionRun::SubmissionRun(RunEnvironment env) : m_env(std::move(env)) {}

int SubmissionRun::LoadSiteList() {
    // The list, its table and the data file belong to a run while it works.
    if (m_flags.RunActive)
        return LoadedSiteCount();
    ResetSubmissionPage();
    m_sites = tarvelin::LoadSiteList(m_env.dataFile);
    m_preparedFresh = false;
    return LoadedSiteCount();
}

void SubmissionRun::BuildSelectedSiteTable(const std::vector<int>& positions) {
    if (m_flags.RunActive)
        return;
    const std::set<int> chosen(positions.begin(), positions.end());
    m_selected.clear();
    m_selectedOccurrence.clear();
    m_selectedPosition.clear();
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i < m_sites.size(); ++i) {
        const SiteRow& site = m_sites[i];
        const int occurrence = seen[site.name]++;
        if (chosen.count(static_cast<int>(i)) > 0) {
            m_selected.push_back(site);
            m_selectedOccurrence.push_back(occurrence);
            m_selectedPosition.push_back(static_cast<int>(i));
        }
    }
    BuildStatusList();
}

void SubmissionRun::BuildStatusList() {
    m_env.statusList.Clear();
    ResetSubmissionPage();
    m_outcomes.assign(m_selected.size(), Plain(SiteStatus::Pending));
    m_counts.fill(0);
    m_counts[static_cast<std::size_t>(SiteStatus::Pending)] = RowCount();
    m_skippedRows.clear();
    m_earlierRows.clear();
    m_answerFiles.assign(m_selected.size(), std::string());
    for (std::size_t row = 0; row < m_selected.size(); ++row)
        m_env.statusList.AddRow(m_selected[row].name, m_selected[row].url, m_outcomes[row]);
    m_preparedFresh = false;
}

void SubmissionRun::ResetSubmissionPage() {
    // Clearing the flags under a working run would let a second run start on the one data file handle.
    if (m_flags.RunActive)
        return;
    // A paused run's report gets its closing lines here; whether that worked does not matter to a reset.
    (void)m_env.report.FinishReport();
    m_flags = RunFlags{};
    m_paused = false;
    m_reportClosed = false;
    SetState(RunState::Idle);
}

void SubmissionRun::SetSitesAtOnce(int sites) {
    m_sitesAtOnce = std::clamp(sites, 1, kMaxSitesAtOnce);
}

void SubmissionRun::SetOutcome(int row, SiteOutcome outcome) {
    SiteOutcome& kept = m_outcomes[static_cast<std::size_t>(row)];
    --m_counts[static_cast<std::size_t>(kept.status)];
    ++m_counts[static_cast<std::size_t>(outcome.status)];
    kept = std::move(outcome);
    m_env.statusList.ShowStatus(row, kept);
}

void SubmissionRun::SetPaused(bool paused) {
    m_paused = paused;
}

RunStateChange SubmissionRun::State() const {
    RunStateChange change;
    change.state = m_state;
    change.active = m_flags.RunActive;
    change.stopping = m_flags.RunActive && m_flags.StopRequested;
    change.reportClosed = m_state == RunState::Finished && m_reportClosed;
    change.reportComplete = change.reportClosed && !m_reportIncomplete;
    return change;
}

void SubmissionRun::SetState(RunState state) {
    m_state = state;
    TellState();
}

void SubmissionRun::TellState() {
    const RunStateChange change = State();
    for (RunObserver* observer : m_observers)
        observer->RunStateChanged(change);
}

int SubmissionRun::StartRow() const {
    for (int row = 0; row < RowCount(); ++row) {
        if (m_outcomes[static_cast<std::size_t>(row)].status == SiteStatus::Pending)
            return row;
    }
    return 0;
}

RunSummary SubmissionRun::Summary() const {
    RunSummary summary;
    summary.total = RowCount();
    summary.counts = m_counts;
    for (std::size_t row = 0; row < m_outcomes.size(); ++row) {
        const SiteOutcome& outcome = m_outcomes[row];
        if (outcome.status != SiteStatus::Done || !outcome.judged)
            continue;
        ++summary.verdicts[static_cast<std::size_t>(outcome.verdict.verdict)];
        if (outcome.verdict.verdict == Verdict::NeedsPerson)
            summary.needPerson.emplace_back(m_selected[row].name, std::string(NeedKindName(outcome.verdict.kind)));
    }
    return summary;
}

RunProgress SubmissionRun::Progress() const {
    RunProgress progress;
    progress.total = RowCount();
    progress.finished = progress.total - m_counts[static_cast<std::size_t>(SiteStatus::Pending)] -
                        m_counts[static_cast<std::size_t>(SiteStatus::Submitting)];
    progress.done =
        m_counts[static_cast<std::size_t>(SiteStatus::Done)] + m_counts[static_cast<std::size_t>(SiteStatus::Skipped)];
    return progress;
}

const std::vector<PreparedSite>& SubmissionRun::PrepareSites() {
    m_prepared.clear();
    // Only rows that have a selected site can be submitted.
    const int lastRow = std::min(RowCount(), static_cast<int>(m_selected.size()));
    const int startRow = StartRow();
    // (name, occurrence) -> the rows that want that site.
    std::map<std::pair<std::string, int>, int> wanted;
    for (int row = startRow; row < lastRow; ++row) {
        PreparedSite site;
        site.row = row;
        if (const auto skip = m_skippedRows.find(row); skip != m_skippedRows.end())
            site.skip = skip->second;
        m_prepared.push_back(std::move(site));
        wanted[{m_selected[static_cast<std::size_t>(row)].name, m_selectedOccurrence[static_cast<std::size_t>(row)]}] =
            static_cast<int>(m_prepared.size()) - 1;
    }

    SiteDataFile& dataFile = m_env.dataFile;
    m_catalogueSites = 0;
    if (!wanted.empty() && dataFile.OpenDataFile(true)) {
        std::map<std::string, int> seen;
        std::size_t found = 0;
        for (dataFile.ReadNextSite(); !dataFile.Record().name.empty(); dataFile.ReadNextSite()) {
            ++m_catalogueSites;
            // Once every wanted site is found the rest of the catalogue only counts as "long enough".
            if (found == wanted.size()) {
                m_catalogueSites = std::numeric_limits<int>::max();
                break;
            }
            SiteRecord& record = dataFile.Record();
            const auto match = wanted.find({record.name, seen[record.name]++});
            if (match == wanted.end())
                continue;
            PreparedSite& site = m_prepared[static_cast<std::size_t>(match->second)];
            site.found = true;
            site.record = record;
            site.request = BuildSubmitRequest(site.record, m_env.profile);
            ++found;
        }
        dataFile.CloseDataFile();
    }
    m_preparedFresh = true;
    return m_prepared;
}

void SubmissionRun::RunSubmission() {
    if (m_flags.RunActive)
        return;
    if (!m_env.dataFile.CheckDataFileVersion(m_env.dataFileVersion))
        return;
    if (!m_env.connectivity.IsConnected()) {
        m_env.messages.ShowMessage({"", kNoConnection, MessageIcon::Information});
        return;
    }

    const bool fresh = !m_flags.ResumeRun;
    if (fresh) {
        for (int row = 0; row < RowCount(); ++row) {
            if (m_outcomes[static_cast<std::size_t>(row)].status != SiteStatus::Pending)
                SetOutcome(row, Plain(SiteStatus::Pending));
        }
    }
    m_flags.StopRequested = false;
    m_flags.ResumeRun = false;

    // A resumed run goes on writing the report it started. When that report was closed by a write that failed, it
    // stays as it is: opening it anew would wipe the rows it holds.
    const bool reportBroken = !fresh && m_reportIncomplete && !m_env.report.IsOpen();
    if (!reportBroken) {
        if (const std::string error = m_env.report.StartReport(); !error.empty()) {
            m_env.messages.ShowMessage({"Error", error, MessageIcon::None});
            return;
        }
    }
    if (fresh || m_answerFiles.size() != m_selected.size()) {
        // Every row of a run has an answer file of its own, decided once in list order.
        AnswerFileNames names(m_env.appPath);
        m_answerFiles.clear();
        for (const SiteRow& site : m_selected)
            m_answerFiles.push_back(names.Next(site.name));
        m_reportIncomplete = false;
        m_outOfSyncAtEnd = false;
    }

    m_flags.RunActive = true;
    m_reportClosed = false;
    SetPaused(false);
    SetState(RunState::Running);

    if (!m_preparedFresh)
        PrepareSites();
    m_preparedFresh = false;
    const std::vector<PreparedSite> sites = std::move(m_prepared);
    m_prepared.clear();

    // Up to m_sitesAtOnce sites are in flight. Sites start in list order and none starts once Pause or Stop has
    // been pressed; those in flight always finish. Statuses show as sites finish, report rows go out in list order,
    // and each site's final outcome is told once its report row is written.
    const int sitesAtOnce = m_sitesAtOnce;
    std::vector<std::optional<SiteOutcome>> finished(sites.size());
    m_started.assign(sites.size(), std::chrono::system_clock::time_point{});
    m_ended.assign(sites.size(), std::chrono::system_clock::time_point{});
    if (fresh) {
        for (RunObserver* observer : m_observers)
            observer->RunStarted(RowCount());
    }
    // A verdict that comes while other sites are in flight wakes the wait, so that its report row (and the history's
    // record of it) need not wait for the next site to end.
    SiteSubmitter& submitter = m_env.submitter;
    AnswerJudging judging(m_env.verdictRules, [&submitter] { submitter.Wake(); });
    std::size_t next = 0;     // the next site to start
    std::size_t reported = 0; // the next site whose report row is due
    int inFlight = 0;
    bool outOfSyncShown = false;
    ShowProgress();
    for (;;) {
        m_env.events.ProcessPendingEvents();
        const bool holding = m_flags.StopRequested || m_flags.PauseRequested;
        bool rowsEnded = false;
        while (!holding && inFlight < sitesAtOnce && next < sites.size()) {
            const PreparedSite& site = sites[next];
            m_started[next] = std::chrono::system_clock::now();
            if (const auto earlier = m_earlierRows.find(site.row); earlier != m_earlierRows.end()) {
                finished[next] = earlier->second;
                m_ended[next] = m_started[next];
                rowsEnded = true;
            } else if (!site.skip.empty()) {
                finished[next] = SiteOutcome{SiteStatus::Skipped, site.skip, 0, ""};
                m_ended[next] = m_started[next];
                rowsEnded = true;
            } else if (site.found) {
                StartSite(site, static_cast<int>(next));
                ++inFlight;
            } else {
                // A row beyond the catalogue's last site found nothing because the catalogue ended before it: that
                // is told once when the run ends. A site missing from the middle is told here, once a run.
                const int position = m_selectedPosition[static_cast<std::size_t>(site.row)];
                if (position >= m_catalogueSites) {
                    m_outOfSyncAtEnd = true;
                } else if (!outOfSyncShown) {
                    m_env.messages.ShowMessage({"", kOutOfSync, MessageIcon::None});
                    outOfSyncShown = true;
                }
                finished[next] = SiteOutcome{SiteStatus::OutOfSync, "no longer in the catalogue; not sent", 0, ""};
                m_ended[next] = m_started[next];
                rowsEnded = true;
            }
            ++next;
        }
        if (inFlight == 0 && judging.Pending() > 0) {
            // Nothing is on the network: what is left is reading the answers that arrived.
            m_env.events.RunWhileResponsive([&] { judging.WaitForAll(); });
        }
        if (judging.Collect(finished) > 0 || rowsEnded || reported < next)
            ReportFinishedRows(sites, finished, reported);
        if (inFlight == 0) {
            if (holding || next >= sites.size())
                break;
            continue;
        }
        std::vector<SiteSubmitter::Finished> ended;
        m_env.events.RunWhileResponsive([&] { ended = m_env.submitter.WaitForFinished(); });
        const auto now = std::chrono::system_clock::now();
        for (SiteSubmitter::Finished& site : ended) {
            --inFlight;
            const auto index = static_cast<std::size_t>(site.tag);
            SetOutcome(sites[index].row, site.outcome);
            m_ended[index] = now;
            // A done site's answer is read on a judging thread while the network goes on; its report row waits for
            // the verdict.
            if (!judging.Start(index, std::move(site.outcome)))
                finished[index] = std::move(site.outcome);
        }
        ShowProgress();
        judging.Collect(finished);
        ReportFinishedRows(sites, finished, reported);
    }
    m_flags.PauseRequested = false;

    if (reported >= sites.size() || m_flags.StopRequested) {
        FinishRun();
    } else {
        m_flags.RunActive = false;
        SetState(RunState::Paused);
    }
}

void SubmissionRun::StartSite(const PreparedSite& site, int tag) {
    SetOutcome(site.row, Plain(SiteStatus::Submitting));
    for (RunObserver* observer : m_observers)
        observer->SiteStarted(site.row);
    m_env.submitter.StartSite(tag, site.request, m_answerFiles[static_cast<std::size_t>(site.row)], site.record.method);
}

void SubmissionRun::ReportFinishedRows(const std::vector<PreparedSite>& sites,
                                       std::vector<std::optional<SiteOutcome>>& finished, std::size_t& reported) {
    const std::size_t first = reported;
    bool recounted = false;
    for (; reported < sites.size() && finished[reported].has_value(); ++reported) {
        const PreparedSite& site = sites[reported];
        SiteOutcome& outcome = *finished[reported];
        const SiteRow& selected = m_selected[static_cast<std::size_t>(site.row)];
        const ReportRow row{selected.name,
                            site.found ? site.record.url : selected.url,
                            site.record.submitpage,
                            outcome.answerFile,
                            StatusText(outcome),
                            outcome.detail,
                            outcome.status == SiteStatus::Done,
                            VerdictText(outcome),
                            outcome.judged ? outcome.verdict.evidence : std::string{}};
        const bool reportWasOpen = m_env.report.IsOpen();
        if (!reportWasOpen || !m_env.report.AddReportRow(row).empty()) {
            // The row is missing from the report. The outcome of the site itself is kept in the detail.
            m_reportIncomplete = true;
            if (reportWasOpen) {
                outcome.detail = outcome.detail.empty() ? StatusText(outcome) : StatusLine(outcome);
                outcome.status = SiteStatus::ReportFailed;
            }
        }
        const SiteOutcome& shown = m_outcomes[static_cast<std::size_t>(site.row)];
        if (shown.status != outcome.status || shown.detail != outcome.detail || shown.judged != outcome.judged) {
            recounted = recounted || !Ended(shown.status) || CountsAsDone(shown.status) != CountsAsDone(outcome.status);
            SetOutcome(site.row, outcome);
        }
        TellFinished(site, outcome, reported, m_earlierRows.count(site.row) > 0);
    }
    if (reported != first && recounted)
        ShowProgress();
}

void SubmissionRun::TellFinished(const PreparedSite& site, const SiteOutcome& outcome, std::size_t index,
                                 bool earlier) {
    if (m_observers.empty())
        return;
    const SiteRow& selected = m_selected[static_cast<std::size_t>(site.row)];
    FinishedSite finished;
    finished.row = site.row;
    finished.rowCount = RowCount();
    finished.name = selected.name;
    finished.url = site.found ? site.record.url : selected.url;
    finished.outcome = outcome;
    finished.started = m_started[index];
    finished.seconds = std::chrono::duration<double>(m_ended[index] - m_started[index]).count();
    finished.earlier = earlier;
    for (RunObserver* observer : m_observers)
        observer->SiteFinished(finished);
}

void SubmissionRun::ShowProgress() {
    const RunProgress progress = Progress();
    for (RunObserver* observer : m_observers)
        observer->ProgressChanged(progress);
}

void SubmissionRun::MarkUnsentRows() {
    // Rows a stopped run never came to were not sent: they end as "Not submitted" and count as not done. They are no
    // attempt, so no observer hears of them as a finished site (the history records none).
    bool marked = false;
    for (int row = 0; row < RowCount(); ++row) {
        if (m_outcomes[static_cast<std::size_t>(row)].status == SiteStatus::Pending) {
            SetOutcome(row, Plain(SiteStatus::NotSubmitted));
            marked = true;
        }
    }
    if (marked)
        ShowProgress();
}

void SubmissionRun::FinishRun() {
    if (m_flags.StopRequested)
        MarkUnsentRows();
    if (m_outOfSyncAtEnd) {
        m_env.messages.ShowMessage({"", kOutOfSyncAtEnd, MessageIcon::None});
        m_outOfSyncAtEnd = false;
    }
    if (const std::string error = m_env.report.FinishReport(); !error.empty()) {
        m_reportIncomplete = true;
        m_env.messages.ShowMessage({"Error", error, MessageIcon::None});
        m_reportClosed = false;
    } else {
        // The report was closed by a row that could not be written: what it holds ends there.
        if (m_reportIncomplete) {
            const std::string& cause = m_env.report.LastError();
            m_env.messages.ShowMessage(
                {"Error",
                 "Report incomplete: " + m_env.report.Path() + (cause.empty() ? std::string{} : " (" + cause + ")"),
                 MessageIcon::Warning});
        }
        m_reportClosed = true;
    }
    m_flags.RunActive = false;
    SetPaused(false);
    SetState(RunState::Finished);
    TellRunEnded();
}

void SubmissionRun::TellRunEnded() {
    const RunSummary summary = Summary();
    for (RunObserver* observer : m_observers)
        observer->RunEnded(summary);
}

void SubmissionRun::Stop() {
    if (m_flags.RunActive) {
        m_flags.StopRequested = true;
        SetPaused(false);
        SetState(RunState::Running);
        return;
    }
    // A paused run ends here; with no run under way the page is simply shown as ended.
    const bool ending = m_env.report.IsOpen();
    if (ending)
        MarkUnsentRows();
    m_reportClosed = m_env.report.FinishReport().empty();
    m_flags.StopRequested = false;
    SetPaused(false);
    SetState(RunState::Finished);
    if (ending)
        TellRunEnded();
}

void SubmissionRun::PauseOrResume() {
    if (!m_paused) {
        m_flags.PauseRequested = true;
        SetPaused(true);
        SetState(RunState::Paused);
        return;
    }
    m_flags.PauseRequested = false;
    SetPaused(false);
    // Pressed twice while the run is still on one site: the pause is taken back and the run simply goes on.
    if (m_flags.RunActive) {
        SetState(RunState::Running);
        return;
    }
    m_flags.ResumeRun = true;
    RunSubmission();
    // A resume that could not start (no connection, say) leaves the run paused as it was.
    if (m_flags.ResumeRun) {
        SetPaused(true);
        SetState(RunState::Paused);
    }
}

} // namespace tarvelin
