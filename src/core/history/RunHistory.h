#pragma once

#include "catalogue/SiteList.h"
#include "pad/PadFile.h"
#include "submission/RunObserver.h"
#include "submission/SiteStatus.h"
#include "submission/SubmissionProfile.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;

namespace tarvelin {

class MessageSink;

// The author's answers of one run, as the history keeps them.
struct RunAnswers {
    std::string padUrl;
    std::string catalogue; // the catalogue file's path
    bool firstTime = false;
    std::array<int, 4> categories{-1, -1, -1, -1}; // chosen position in sets 1..4, -1 for none
    std::array<std::string, 6> ids;                // RegNow, ShareIt, SellShareware, eSellerate, BMT Micro, Plimus
    std::vector<std::string> selectedSites;        // names, in list order
    int sitesAtOnce = 1;
    std::string programName;    // as the PAD file named the program when the run started; "" when not read
    std::string programVersion; // its version; "" when not read
    std::string outputFolder;   // where its report and answer files went; "" when not recorded
};

// The answers a run is sent with, for the history: the author's as `profile` gives them, and the names of the
// selected sites in list order.
[[nodiscard]] RunAnswers AnswersOfRun(const SubmissionProfile& profile, std::string catalogue,
                                      const std::vector<SiteRow>& selectedSites, int sitesAtOnce);

// One run as `tarvelin-cli history` lists it.
struct RunListing {
    std::int64_t id = 0;
    std::string started; // local time, "2026-12-16 20:55:01"
    std::string ended;   // "" while the run has not ended (or was killed)
    RunAnswers answers;
    int sites = 0;                              // status rows of the run
    std::array<int, kSiteStatusCount> counts{}; // outcomes recorded, by status
    std::int64_t startedAt = 0;                 // unix seconds
    std::int64_t endedAt = 0;                   // unix seconds; 0 while the run has not ended
    // Rows before this one had their request started (sites start in list order); -1 for runs recorded before this
    // was kept. A row below it without an outcome was in flight when the run was cut short.
    int reachedRows = -1;
    // Status rows with no outcome recorded: the run was stopped or killed before them.
    [[nodiscard]] int NotRun() const;
};

// One run with the outcome of each row that has one: what a continued run starts from.
struct RecordedRun {
    RunListing run;
    std::map<int, SiteOutcome> outcomes; // by row, from 0
    // Whether `row` (without an outcome) may have been sent: its request was started, or was cut off by a stop.
    [[nodiscard]] bool MayHaveBeenSent(int row) const;
    // Rows that a continued run sends: no outcome, or cut off by a stop (Stopped).
    [[nodiscard]] std::vector<int> RowsToSend() const;
};

// A site's last recorded outcome for one PAD URL.
struct LastOutcome {
    std::string site;
    std::string url;
    SiteOutcome outcome;
    std::int64_t ageSeconds = 0; // how long ago, from now
    std::int64_t startedAt = 0;  // unix seconds
    std::string program;         // the program and version its run sent; "" when that run did not know them
    std::string version;
    // The site's last "Done" for this PAD URL (which may be this outcome): when, and which program and version.
    bool taken = false;
    std::string takenProgram;
    std::string takenVersion;
    std::int64_t takenAt = 0; // unix seconds
    // A verdict given by hand (outcome.byHand) of accepted, already listed or refused makes the outcome Done, and
    // `ageSeconds` and `startedAt` (with When and Day) the moment it was given: the site took (or refused) the PAD
    // file then.

    // Local times, made when asked: a run that only compares ages never reads the time zone before its first request.
    [[nodiscard]] std::string When() const;     // when the site was started, "2026-12-16 20:55:01"
    [[nodiscard]] std::string Day() const;      // its date, "2026-12-16"
    [[nodiscard]] std::string TakenDay() const; // the date of the last "Done"
};

// What recording a verdict given by hand came to.
enum class HandVerdictResult {
    Recorded,
    UnknownSite, // no attempt of that site is recorded for that PAD URL
    NotRecorded, // the history cannot be written; it has said why
};

// The run history in an SQLite database: one row per run, one per site outcome. The engine's thread only queues what
// happened; a writer thread of the history's own writes it, a few sites or a short time slice per transaction, so
// that the run never waits on the disk nor on the database's lock (a crash loses at most the batch in flight: those
// sites have no outcome and read as not run). WAL and a busy time-out let two programs use one database at once. A
// database that cannot be opened or is damaged never stops a run: the user is told once and nothing more is
// recorded.
class RunHistory final : public RunObserver {
public:
    explicit RunHistory(MessageSink& messages);
    ~RunHistory() override;
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    // Opens the database, creating its folder, the file and the schema, or migrating an older schema
    // (PRAGMA user_version). False, after one message, when it cannot be used. A file that does not exist yet is
    // made on the writer thread, off the path to the run's first request: until this history has recorded a run it
    // reads as one without runs, and a failure to make it is told at the engine's next call.
    bool Open(const std::string& path);
    // Opens an existing database only to read it: nothing is created, migrated or written. A file with no schema
    // yet reads as a history without runs. False, after one message, when it cannot be read.
    bool OpenForReading(const std::string& path);
    // Both may be asked on any thread: the writer thread may fail the history at any moment.
    [[nodiscard]] bool IsOpen() const { return m_opened.load() && !m_failed.load(); }
    // Why the database could not be used; "" while it can.
    [[nodiscard]] std::string Error() const;

    // The answers the next run is made with; recorded when it starts.
    void SetRunAnswers(RunAnswers answers) { m_nextAnswers = std::move(answers); }
    // The next run goes on recording into run `run` (a run continued after it was cut short) instead of a new one:
    // its new outcomes join those recorded, and it is marked ended again when it ends.
    void ContinueRun(std::int64_t run) { m_nextContinued = run; }
    // True when this history was opened to record a run and some of what it was told could not be written (the
    // file could not be used, or stopped being writable): the run's outcomes are not all recorded.
    [[nodiscard]] bool RecordingFailed() const { return m_forWriting && m_failed.load(); }

    // Returns once every outcome told so far is in the file (outcomes are written on a thread of their own), and
    // tells of a failure that the writing met. Call it on the thread that drives the engine. While another program
    // holds the file, says once that it waits and for how many entries.
    void WaitUntilWritten();

    // RunObserver
    void RunStarted(int rowCount) override;
    void SiteStarted(int row) override;
    void SiteFinished(const FinishedSite& site) override;
    void RunEnded(const RunSummary& summary) override;

    // The runs, newest first; only those for `padUrl` when it is not "".
    [[nodiscard]] std::vector<RunListing> Runs(const std::string& padUrl = {}) const;
    // Each site's last outcome for `padUrl`, by site name. A site left out on purpose (Skipped) was not tried: its
    // last outcome stays the one of the last run that did try it (or found it out of sync).
    [[nodiscard]] std::vector<LastOutcome> LastOutcomes(const std::string& padUrl) const;
    // The answers of the last run for `padUrl`.
    [[nodiscard]] std::optional<RunAnswers> LastAnswers(const std::string& padUrl) const;
    // The last run for `padUrl` (the last run of all when it is ""), with the outcome of each row that has one.
    [[nodiscard]] std::optional<RecordedRun> LastRun(const std::string& padUrl = {}) const;
    // Every PAD URL that has a run, the most recent first.
    [[nodiscard]] std::vector<std::string> PadUrls() const;

    // Records a verdict the author gave by hand for the site's latest attempt for `padUrl`: Accepted, AlreadyListed
    // or Refused once the author has finished the site in a browser, NeedsPerson for a failure the author chose to
    // finish by hand. From then on LastOutcomes tells it (outcome.byHand) and the guard counts it like a verdict read
    // from an answer. Waits until the outcomes told so far are written.
    [[nodiscard]] HandVerdictResult GiveVerdictByHand(const std::string& padUrl, const std::string& site,
                                                      Verdict verdict);

private:
    struct Writes;
    struct Job;

    // Closes what was open and clears the failure state before `path` is opened.
    void ResetFor(const std::string& path);
    bool OpenDatabase(const std::string& path, bool forWriting);
    // WAL, the write statements and the schema's migration. False, after one message, when one of them fails.
    bool SetUpWriting();
    // Before each write: whether the open file can be written. The first call after an opening for writing (the
    // file's first write, or the opening itself for a file whose schema is to change) checks the file and sets up
    // writing: false, after one message, when the file is damaged or cannot be set up.
    bool ReadyToWrite();
    bool MakeFolder(const std::string& path); // false, after one message, when the file's folder cannot be made
    bool Migrate();
    bool Exec(const char* sql);
    // PRAGMA journal_mode=WAL, asked again while another program holds the file to switch it itself.
    bool SwitchToWal();
    bool BeginRun(int rowCount, std::int64_t continued);
    // Runs `body` in a transaction of its own (BEGIN IMMEDIATE ... COMMIT). `body` returns "" when it worked, or why
    // not; a failure rolls back and ends the use of the database.
    bool Write(const std::function<std::string()>& body);
    void Close();
    [[nodiscard]] bool Readable() const;
    void Fail(const std::string& what) const; // tells the user once; the database is not used from then on
    // A run's start, its outcomes and its end are written on a thread of their own, a batch per transaction, so that
    // the run never waits on the disk between two sites; the run's end waits until everything is written.
    void Enqueue(Job job);
    void WriterLoop();
    void WriteBatch(std::vector<Job>& batch);
    void StopWriter();
    void WriteOutcome(const FinishedSite& site, std::int64_t run);
    [[nodiscard]] std::string WriteReached(); // the rows started so far, when more than recorded
    // SQLite's busy handler: waits while another program holds the database. The writer gives up after a moment, so
    // that it can keep what it was told in memory and try again with more; a read waits, and says so once.
    static int OnBusy(void* history, int count);
    // A failure met on the writer thread is told on the engine's thread, at its next call.
    void TellPending();

    MessageSink& m_messages;
    sqlite3* m_db = nullptr;
    std::string m_path;
    RunAnswers m_nextAnswers; // the engine's thread's: set for the next run, handed to the writer when it starts
    RunAnswers m_answers;     // the writer's: those of the run it records
    std::int64_t m_nextContinued = 0; // the engine's thread's: the run the next start continues, 0 for a new one
    std::int64_t m_run = 0;           // the run being recorded, 0 when none (the writer's)
    int m_reached = 0;                // the writer's: rows started in the run it records
    int m_reachedWritten = 0;         // the writer's: of those, how many are in the file
    int m_runRows = 0;                // the writer's: the rows of the run it records
    std::int64_t m_foldedRun = 0;     // the writer's: the run whose log was folded in once its last site started
    bool m_forWriting = false;
    bool m_foldLog = false; // the log that earlier programs left is to be folded into the file after the first batch
    int m_version = 0;      // the schema version of the open database
    std::unique_ptr<Writes> m_writes;
    bool m_runQueued = false; // the engine's thread has queued a run's start and not yet its end
    // Opened on a file that did not exist, and nothing asked to be written yet: there is nothing to read (the engine's
    // thread's; reads then need not wait for the writer to make the file).
    bool m_newFile = false;
    bool m_writingPending = false; // the file is checked and set up for writing before its first write
    // Inside the writer's batch, one transaction holds every write; the first failure ends the batch.
    bool m_inBatch = false;
    std::string m_batchFailure;
    std::atomic<bool> m_opened{false}; // Open or OpenForReading was called (whether it worked is m_failed)
    mutable std::atomic<bool> m_failed{false};
    mutable std::mutex m_stateMutex; // m_told and m_error, which either thread may set
    mutable bool m_told = false;
    mutable std::string m_error;

    mutable std::recursive_mutex m_dbMutex; // the connection and its statements; never taken on the run's path
    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::vector<Job> m_queue;
    bool m_writing = false;
    bool m_flushWanted = false; // someone waits for the file: the writer writes what it has without waiting for more
    bool m_startQueued = false; // the queue holds a run's or a site's start: the writer waits less for more
    bool m_busy = false;        // the writer's last batch found the database held by another program; kept to retry
    bool m_busyBatch = false;   // the writer's: the batch under way met a busy database
    bool m_retryable = false;   // the writer's: inside a transaction that is kept and tried again when busy
    bool m_stopping = false;
    std::thread m_writer;
    mutable std::mutex m_pendingMutex;
    mutable std::string m_pending; // a message from the writer thread, not told yet
};

// The schema version of the history files this program writes (PRAGMA user_version).
[[nodiscard]] int HistorySchemaVersion();

// The stable key under which the history stores a status: "done", "no_response", "site_error", ...
//   StatusKey(SiteStatus::OutOfSync) -> "out_of_sync";  StatusFromKey("site_error") -> SiteStatus::SiteError
[[nodiscard]] const char* StatusKey(SiteStatus status);
[[nodiscard]] std::optional<SiteStatus> StatusFromKey(std::string_view key);

// A site that took the same PAD file this recently is not sent it again unless the author asks.
inline constexpr std::int64_t kResubmitAfterSeconds = 30LL * 24 * 3600;

// Whether a site's last outcome was a failure to send again: neither "Done" nor skipped for having been done, or
// "Done" with an answer that refused the submission (read or given by hand). A site whose answer asks for a person is
// not sent again by itself, nor one the author chose to finish by hand: a person finishes it.
[[nodiscard]] bool FailedLastTime(const LastOutcome& last);
// Whether an outcome means the site has the PAD file: "Done", unless its answer refused it or waits for a person.
// An answer that was not judged or said nothing recognisable counts as taken, as before answers were read.
[[nodiscard]] bool TookThePadFile(const SiteOutcome& outcome);

// The rows of the first `rowCount` of `selected` whose site took this same version of this same program within
// kResubmitAfterSeconds, each with its reason, as SubmissionRun::SetSkippedRows takes them. When the program sent
// now is not known (an unreadable PAD file), or the run that the site took was recorded without one, the PAD URL
// alone decides, as before versions were kept:
//   last {Alpha: Done 3 days ago on 2026-12-13 (Editor 2.1), Beta: No response}, selected {Beta, Alpha}
//     program Editor 2.1 -> {1: "done on 2026-12-13"}
//     program Editor 2.2 -> {} (Alpha gets 2.2 as an update)
//     program unknown    -> {1: "done on 2026-12-13"}
//   Alpha accepted by hand on 2026-12-13 -> {1: "done by hand on 2026-12-13"}
[[nodiscard]] std::map<int, std::string> RecentlyDoneRows(const std::vector<LastOutcome>& last,
                                                          const SiteTable& selected, int rowCount,
                                                          const ProgramVersion& program = {});

// The rows whose site's last "Done" for this PAD URL was another version of the same program: they are sent this
// one as an update (the listing type for an update, whatever the first-time answer), each with the line that
// says so:
//   last {Alpha: Done on 2026-12-02 (Editor 2.1)}, selected {Alpha}, program Editor 2.2
//     -> {0: "version 2.1 was sent on 2026-12-02; sending 2.2 as an update"}
//   program unknown, or the same version, or another program -> {}
[[nodiscard]] std::map<int, std::string> UpdateRows(const std::vector<LastOutcome>& last, const SiteTable& selected,
                                                    int rowCount, const ProgramVersion& program);

// Where the history lives unless told otherwise: $XDG_DATA_HOME/tarvelin/history.sqlite3, or
// ~/.local/share/tarvelin/history.sqlite3.
[[nodiscard]] std::string DefaultHistoryPath();

} // namespace tarvelin
