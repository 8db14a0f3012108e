#pragma once

#include "MessageSink.h"
#include "ResponsiveEventPump.h"
#include "pad/PadFile.h"
#include "submission/OutputFolderLock.h"
#include "submission/ProxySetting.h"
#include "submission/RunObserver.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {

class AuthorAnswers;
class Connectivity;
class HistoryAssist;
class MessageBoxSeam;
class RunAssembly;
class ReportWriter;
class RunHistory;
class SitesPage;
class SubmissionPage;
class SubmissionRun;
class WizardFrame;

// Said when the system reports no connection: at start-up and on coming to the site list.
extern const Message kNoConnectionMessage;

// The wizard's run: where it is assembled (catalogue, engine, report, run history), and what Submit, "&Pause" /
// "&Resume" and "&Stop" do with it, the PAD file's check before a run included. It loads the site list as the sites
// page comes and takes a changed selection over into the status list as that page is left. It follows the run's
// state to keep the navigation strip right, and keeps a close asked for while the engine works until the run is back.
class RunController final : public RunObserver {
public:
    RunController(WizardFrame& frame, Connectivity& connectivity, AuthorAnswers& answers, HistoryAssist& assist);
    ~RunController() override;
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // Makes the run's parts for this catalogue and output folder (both as path bytes), with the verdict rules found
    // from the program's folder; nothing is read yet.
    void Assemble(const std::string& catalogue, const std::string& outputFolder, const std::string& programFolder);
    // Reads the catalogue and makes the engine, then opens the run history at `historyPath` ("" = the default
    // place); a history that cannot be used has said so once, and the wizard goes on without it. False when the
    // catalogue cannot be read: the message has been shown.
    [[nodiscard]] bool Open(const QString& historyPath);
    // Whether this program reads the catalogue's version; when not, the message has been shown.
    [[nodiscard]] bool VersionSupported();

    // The engine, once Open() has said yes.
    [[nodiscard]] SubmissionRun* Run() const { return m_run; }
    // The run history while it can be used; null when it could not be opened or has failed since.
    [[nodiscard]] RunHistory* History() const;
    // The run's report, once Assemble() has made it.
    [[nodiscard]] ReportWriter* Report() const;
    // Whether the site list is still to be loaded and taken over.
    [[nodiscard]] bool SitesPending() const { return m_sitesPending; }

    // At start-up: when the last recorded run was cut short (a crash, a signal, Stop) and may be continued here, asks
    // "The last run for PAD URL ... stopped after 37 of 120 sites. Continue it?". Yes puts that run's answers and
    // selection back, shows the rows it finished with their outcome, and returns true: the wizard then goes to the
    // submission page, where Submit sends the rest into the same run and report. No forgets that run (it is not
    // offered again); "Ask &Later", Escape or closing the box leave it for the next start.
    [[nodiscard]] bool OfferToContinueLastRun();
    // Whether the status list is a continued run's, waiting for Submit (or under way).
    [[nodiscard]] bool Continuing() const { return m_continued.has_value(); }

    // The author changed the site selection (by hand, a select button, or restored answers).
    void OnSiteSelectionEdited();
    void OnSubmit();
    void OnStop();
    void OnPauseOrResume();
    // Asked by the window's close: true when it may close now (a paused run's report has got its closing lines).
    // False while the engine works: the run is told to stop, and the window closes once the run has returned.
    [[nodiscard]] bool MayCloseNow();
    // The window was asked to close while the engine or a fetch worked: it closes once they are back.
    [[nodiscard]] bool EndRequested() const { return m_endRequested; }

    // RunObserver: the navigation strip follows the run (nothing to leave by while the engine works).
    void RunStateChanged(const RunStateChange& change) override;

private:
    // The sites page's arrival and leave.
    void LoadSiteListOnArrival();
    // Reads the catalogue into the site list (its version has been found one this program reads).
    void LoadSiteList();
    // A run has ended (not paused): the output folder is let go, and a continued run is over.
    void RunOver();
    void TakeSelectionOver();
    [[nodiscard]] bool RunPaused() const;

    // What Submit does before a new run: asks about sites that took this PAD file lately, checks the PAD file, and
    // hands the engine the rows to skip and the history the answers. False when no run is to start.
    [[nodiscard]] bool PrepareNewRun();
    // The rows whose site took this PAD file lately that the author chose to skip (each with its reason, "done on
    // 2026-12-01"); nullopt when the author cancelled.
    [[nodiscard]] std::optional<std::map<int, std::string>> AskAboutRecentSites(const ProgramVersion& program);
    // Fetches the PAD file once, the window responsive meanwhile; false when it failed and the author chose not to
    // submit anyway, or when the window was closed meanwhile.
    [[nodiscard]] bool CheckPadBeforeRun();
    // Sites that took an earlier version get this one as an update (not those in `skipped`); the author is told.
    void TellUpdates(const std::map<int, std::string>& skipped, const ProgramVersion& program);
    // A continued run's rows that it finished before: neither asked about nor told as updates, as nothing is sent
    // to them.
    void LeaveOutEarlierRows(std::map<int, std::string>& rows) const;
    // The continued run is given up (another PAD URL was typed, or the selection changed): its rows are built anew.
    void ForgetContinuation();
    // On leaving the sites page with nothing chosen in set 1: the PAD file's category, when set 1 holds it.
    void PreselectSet1FromPad();
    // Before a new run: the proxy setting read anew, and the output folder taken for this run (one run at a time
    // in a folder, whichever program runs it). False, after the message, when the run cannot start.
    [[nodiscard]] bool TakeProxyAndOutputFolder();
    // Runs one engine call that may start or go on with a run, with the sites-at-once box handed over and locked.
    void RunEngine(const std::function<void()>& call);
    void AfterRunReturns();

    WizardFrame& m_frame;
    Connectivity& m_connectivity;
    HistoryAssist& m_assist;
    AuthorAnswers* m_answers;
    MessageBoxSeam* m_boxes;
    SitesPage* m_sites;
    SubmissionPage* m_submission;

    std::string m_catalogue;       // the site data file's path bytes, as the run's answers record it
    std::string m_outputFolder;    // Report.html and the answer files, as path bytes
    ProxySetting m_proxy;          // as the settings said when the last run was prepared
    OutputFolderLock m_folderLock; // held from a new run's start until it has finished
    bool m_sitesPending = true;
    bool m_endRequested = false;
    bool m_preparingRun = false; // Submit was pressed: its questions and the PAD check are under way
    bool m_checkingPad = false;  // the PAD file is being fetched; "&Stop" gives it up
    std::atomic<bool> m_abandonPadCheck{false};
    int m_runDepth = 0;
    // The site selection the status list was built from; empty when the list must be built anew on leaving the
    // sites page.
    std::vector<bool> m_statusListSelection;

    PadFile m_pad; // as the last PAD check read it
    // The run that Submit goes on with instead of starting a new one, from the answer to the start-up question
    // until that run has ended.
    struct ContinuedRun {
        std::int64_t id = 0;
        std::string padUrl;
        ProgramVersion program; // as the run was started with; a continued run does not fetch the PAD file again
        std::set<int> earlierRows;
    };
    std::optional<ContinuedRun> m_continued;
    ResponsiveEventPump m_events;
    std::unique_ptr<RunHistory> m_history; // an observer of the engine: made before it, gone after it
    std::unique_ptr<RunAssembly> m_assembly;
    SubmissionRun* m_run = nullptr; // the assembly's engine, once the catalogue could be read
};

} // namespace tarvelin
