#pragma once

#include "catalogue/SiteList.h"
#include "catalogue/SiteRecord.h"
#include "submission/RunState.h"
#include "submission/SiteStatus.h"

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class Connectivity;
class RunObserver;
class EventPump;
class MessageSink;
class ReportWriter;
class SiteDataFile;
class SiteSubmitter;
class StatusListView;
class SubmissionProfile;
class VerdictRules;

// Everything a run works with. The front end owns all of it and keeps it alive as long as the engine.
struct RunEnvironment {
    SiteDataFile& dataFile;
    StatusListView& statusList;
    MessageSink& messages;
    Connectivity& connectivity;
    EventPump& events;
    const SubmissionProfile& profile;
    SiteSubmitter& submitter;
    ReportWriter& report;
    std::string appPath;         // where the answer files go; ends with "/"
    std::string dataFileVersion; // line 2 of the data file, read at start-up
    // What each done site's saved answer is judged by; null: answers are not judged.
    const VerdictRules* verdictRules = nullptr;
};

inline constexpr int kMaxSitesAtOnce = 64;

// One status row's site as the catalogue has it now, with its request built from the author's answers.
struct PreparedSite {
    int row = 0;
    bool found = false;  // false: the selected site is no longer in the catalogue; it is not sent
    std::string skip;    // not "": the site is not sent, for this reason ("done on 2026-12-01")
    SiteRecord record;   // as the request builder left it
    std::string request; // the submission link
};

// How many rows of the status list stand at each status.
struct RunSummary {
    std::array<int, kSiteStatusCount> counts{};
    int total = 0;
    // Done rows by what their answer says, indexed by Verdict; judged rows only.
    std::array<int, kJudgedVerdicts> verdicts{};
    // The done sites whose answer asks for a person, in list order: name and why ("captcha").
    std::vector<std::pair<std::string, std::string>> needPerson;
    [[nodiscard]] int Verdicts(Verdict verdict) const { return verdicts[static_cast<std::size_t>(verdict)]; }
    [[nodiscard]] int Judged() const {
        int judged = 0;
        for (const int count : verdicts)
            judged += count;
        return judged;
    }
    [[nodiscard]] int Count(SiteStatus status) const { return counts[static_cast<std::size_t>(status)]; }
    // Every row took the submission, in this run or lately (skipped for that).
    [[nodiscard]] bool AllDone() const { return Count(SiteStatus::Done) + Count(SiteStatus::Skipped) == total; }
};

// The submission engine: site list loading, the status list, and the run with Pause, Resume and Stop. It owns the
// run's state (every row's outcome, paused or stopped) and tells its observers; it knows no widget and no terminal,
// and asks nothing of its front ends. A front end loads the sites, hands over the selection and starts the run:
//   run.LoadSiteList();                  // Sites(): every enabled site of the catalogue, in file order
//   run.BuildSelectedSiteTable({0, 2});  // the first and third site; the status list is built from them
//   run.RunSubmission();                 // observers hear RunStateChanged, ProgressChanged, SiteFinished, ...
class SubmissionRun {
public:
    explicit SubmissionRun(RunEnvironment env);

    // Reads the catalogue's sites into Sites(); the number of sites loaded. The run is reset; the selection and the
    // status list stay until the next BuildSelectedSiteTable.
    int LoadSiteList();
    // Selects the sites at these positions of Sites() (out-of-range positions are ignored; the list order is kept
    // whatever the order given) and builds the status list from them, every row pending.
    void BuildSelectedSiteTable(const std::vector<int>& positions);
    // Ends a paused run (its report gets its closing lines) and forgets the run's state; the status list stays.
    void ResetSubmissionPage();

    // Reads the catalogue once and builds the request of each site that the next run will post: the rows from the
    // first pending one on (all rows when none is pending). A selected site is found by its name (the n-th site of
    // that name in the list is the n-th of that name in the catalogue); one that is no longer there is not found.
    // The run uses what this prepared when nothing changed since; the dry run prints it.
    const std::vector<PreparedSite>& PrepareSites();

    // Tells `observer` of every run from now on; it must outlive the engine's runs.
    void AddObserver(RunObserver& observer) { m_observers.push_back(&observer); }
    // Rows that the next runs leave out on purpose, each with its reason ("done on 2026-12-01"); they read
    // "Skipped (done on 2026-12-01)". Cleared when the status list is built anew.
    void SetSkippedRows(std::map<int, std::string> rows) { m_skippedRows = std::move(rows); }
    // Rows that an earlier attempt of this same run finished (a run continued after it was cut short): the next run
    // sends them nothing, reports each with the outcome it had, and tells observers that it is an earlier one.
    // Cleared when the status list is built anew.
    void SetEarlierRows(std::map<int, SiteOutcome> rows) { m_earlierRows = std::move(rows); }

    // How many sites a run keeps in flight at once, 1 to 64 (1 unless set: one site after another).
    void SetSitesAtOnce(int sites);
    [[nodiscard]] int SitesAtOnce() const { return m_sitesAtOnce; }

    // "&Submit" (and Resume). Does nothing while a run is active.
    void RunSubmission();
    void Stop();
    // The Pause/Resume button: pauses a run, or resumes a paused one.
    void PauseOrResume();

    [[nodiscard]] bool IsActive() const { return m_flags.RunActive; }
    // True from Pause until Resume, Stop or a reset.
    [[nodiscard]] bool IsPaused() const { return m_paused; }
    // The state the observers were told last.
    [[nodiscard]] RunStateChange State() const;
    [[nodiscard]] RunProgress Progress() const;
    // True when a report row or the report's end could not be written in the last run.
    [[nodiscard]] bool ReportIncomplete() const { return m_reportIncomplete; }
    [[nodiscard]] int RowCount() const { return static_cast<int>(m_outcomes.size()); }
    [[nodiscard]] const SiteOutcome& Outcome(int row) const { return m_outcomes.at(static_cast<std::size_t>(row)); }
    [[nodiscard]] RunSummary Summary() const;

    [[nodiscard]] const RunFlags& Flags() const { return m_flags; }
    [[nodiscard]] const SiteTable& Sites() const { return m_sites; }
    [[nodiscard]] const SiteTable& SelectedSites() const { return m_selected; }
    [[nodiscard]] int LoadedSiteCount() const { return static_cast<int>(m_sites.size()); }

private:
    void BuildStatusList();
    void SetOutcome(int row, SiteOutcome outcome);
    void SetPaused(bool paused);
    void SetState(RunState state);
    void TellState();
    [[nodiscard]] int StartRow() const;
    void StartSite(const PreparedSite& site, int tag);
    void ReportFinishedRows(const std::vector<PreparedSite>& sites, std::vector<std::optional<SiteOutcome>>& finished,
                            std::size_t& reported);
    void ShowProgress();
    void TellFinished(const PreparedSite& site, const SiteOutcome& outcome, std::size_t index, bool earlier);
    void MarkUnsentRows();
    void FinishRun();
    void TellRunEnded();

    RunEnvironment m_env;
    RunFlags m_flags;
    RunState m_state = RunState::Idle;
    bool m_reportClosed = false;
    bool m_paused = false;
    // Rows at each status, kept as outcomes change: progress and the summary never rescan the rows.
    std::array<int, kSiteStatusCount> m_counts{};
    int m_sitesAtOnce = 1;
    bool m_reportIncomplete = false;
    SiteTable m_sites;
    SiteTable m_selected;
    std::vector<int> m_selectedOccurrence;  // which site of its name each selected row is (0 = the first)
    std::vector<int> m_selectedPosition;    // each selected row's place in m_sites
    std::vector<SiteOutcome> m_outcomes;    // one per status row
    std::vector<std::string> m_answerFiles; // the answer file of each row in this run; "" until decided
    std::vector<PreparedSite> m_prepared;
    bool m_preparedFresh = false;
    std::vector<RunObserver*> m_observers;
    std::map<int, std::string> m_skippedRows;
    std::map<int, SiteOutcome> m_earlierRows;
    std::vector<std::chrono::system_clock::time_point> m_started; // per prepared site of the run under way
    std::vector<std::chrono::system_clock::time_point> m_ended;   // when each prepared site reached its outcome
    int m_catalogueSites = 0;      // sites the catalogue held when the run's sites were prepared
    bool m_outOfSyncAtEnd = false; // a row found no record because the catalogue ended before its place
};

} // namespace tarvelin
