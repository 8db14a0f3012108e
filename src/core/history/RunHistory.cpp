#include "history/RunHistory.h"

#include "MessageSink.h"
#include "history/ByHand.h"
#include "history/SqlStatement.h"
#include "submission/SubmissionRun.h"

#include <pwd.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <map>
#include <system_error>
#include <utility>

namespace tarvelin {

namespace {

// Which outcomes count as an attempt at the site (a row that was none never hides the outcome before it), and which
// show that the site took the PAD file. Written once here: migration 6 indexes exactly these conditions, and SQLite
// uses a partial index only for a query whose condition is the index's own.
#define TARVELIN_AN_ATTEMPT "status NOT IN ('skipped', 'pending', 'submitting', 'not_submitted')"
#define TARVELIN_TAKEN "(status = 'done' OR hand_verdict IN ('accepted', 'already listed'))"

// Each step takes the schema from the version before it to its own version. A new version is a new step at the end;
// a step that has shipped never changes, since databases out there were made by it. Times are unix seconds (UTC);
// texts are stored byte for byte as the engine has them; a status is stored under its StatusKey.
// An outcome keeps its run's PAD URL: "the last outcome of each site for a PAD URL" is then a walk over one index
// (since version 6 the partial index of its condition, a few seeks a site; before, all of site_outcomes_by_pad_url).
struct Migration {
    int version;
    const char* sql;
};

constexpr Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE runs (
    id INTEGER PRIMARY KEY,
    started INTEGER NOT NULL,
    ended INTEGER,
    pad_url TEXT NOT NULL,
    catalogue TEXT NOT NULL,
    first_time INTEGER NOT NULL,
    cat1 INTEGER NOT NULL,
    cat2 INTEGER NOT NULL,
    cat3 INTEGER NOT NULL,
    cat4 INTEGER NOT NULL,
    id_regnow TEXT NOT NULL,
    id_shareit TEXT NOT NULL,
    id_sellshareware TEXT NOT NULL,
    id_esellerate TEXT NOT NULL,
    id_bmtmicro TEXT NOT NULL,
    id_plimus TEXT NOT NULL,
    sites_at_once INTEGER NOT NULL,
    row_count INTEGER NOT NULL
);
CREATE INDEX runs_by_pad_url ON runs (pad_url, id);

CREATE TABLE run_sites (
    run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    name TEXT NOT NULL,
    PRIMARY KEY (run_id, position)
) WITHOUT ROWID;

CREATE TABLE site_outcomes (
    id INTEGER PRIMARY KEY,
    run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
    pad_url TEXT NOT NULL,
    row_index INTEGER NOT NULL,
    site TEXT NOT NULL,
    site_url TEXT NOT NULL,
    status TEXT NOT NULL,
    detail TEXT NOT NULL,
    http_status INTEGER NOT NULL,
    answer_file TEXT NOT NULL,
    started INTEGER NOT NULL,
    duration_seconds REAL NOT NULL,
    UNIQUE (run_id, row_index)
);
CREATE INDEX site_outcomes_by_pad_url ON site_outcomes (pad_url, site, status);
)sql"},
    // The program and version each run sent, as its PAD file named them: the resubmission guard tells a new version
    // from the one a site already took. Runs recorded before are "" (not known).
    {2, R"sql(
ALTER TABLE runs ADD COLUMN program_name TEXT NOT NULL DEFAULT '';
ALTER TABLE runs ADD COLUMN program_version TEXT NOT NULL DEFAULT '';
)sql"},
    // What a done site's answer said (VerdictName, NeedKindName for "needs a person", the deciding sentence); ""
    // where the answer was not judged, as in every outcome recorded before.
    {3, R"sql(
ALTER TABLE site_outcomes ADD COLUMN verdict TEXT NOT NULL DEFAULT '';
ALTER TABLE site_outcomes ADD COLUMN verdict_kind TEXT NOT NULL DEFAULT '';
ALTER TABLE site_outcomes ADD COLUMN evidence TEXT NOT NULL DEFAULT '';
)sql"},
    // How far a run got (the rows whose request was started, in list order) and where its answers went: a run cut
    // short can be continued into the same folder, the sites it had in flight known as such. NULL: not recorded.
    {4, R"sql(
ALTER TABLE runs ADD COLUMN reached_rows INTEGER;
ALTER TABLE runs ADD COLUMN output_folder TEXT NOT NULL DEFAULT '';
)sql"},
    // A verdict the author gave by hand for a site's latest attempt (VerdictName; "needs a person" for a failure the
    // author chose to finish by hand), and when (unix seconds). The verdict read from the answer stays beside it.
    {5, R"sql(
ALTER TABLE site_outcomes ADD COLUMN hand_verdict TEXT NOT NULL DEFAULT '';
ALTER TABLE site_outcomes ADD COLUMN hand_given INTEGER NOT NULL DEFAULT 0;
)sql"},
    // Each site's latest attempt and latest acceptance for a PAD URL, found with a few index seeks per site: read
    // before every run's first request, they were a scan of every outcome the PAD URL ever had (tens of milliseconds
    // after a year of runs).
    // The condition's columns are in the index too, so that a seek never reads the outcome's row to check them. The
    // index these two replace served only those questions.
    {6, "CREATE INDEX site_outcomes_attempts ON site_outcomes (pad_url, site, id, status) WHERE " TARVELIN_AN_ATTEMPT
        ";\nCREATE INDEX site_outcomes_taken ON site_outcomes (pad_url, site, id, status, hand_verdict) "
        "WHERE " TARVELIN_TAKEN ";\nDROP INDEX site_outcomes_by_pad_url;\n"},
};

constexpr int kSchemaVersion = std::size(kMigrations);
// Read without writing, a file of this version or later is read as it is: version 6 only added indexes.
constexpr int kOldestReadableSchema = 5;

// One snapshot of the file for the questions asked while it lives (declared before their statements, so that they
// are done first): a run that another program records meanwhile shows in all of the answers or in none, and the
// file's read lock is taken once rather than per question. Inside a transaction already, it adds nothing.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db)
        : m_db(db), m_began(sqlite3_get_autocommit(db) != 0 &&
                            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}
    ~ReadTransaction() {
        if (m_began)
            (void)sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    sqlite3* m_db;
    bool m_began;
};

// The latest outcome of each site for the PAD URL ?1 among those that meet `condition` (one of the two above), as
// `columns` of site_outcomes o and runs r: a walk over the sites in that condition's index, each site's latest
// outcome its highest id there. Rows come in site order.
std::string LatestOfEachSite(const char* condition, const char* columns) {
    const std::string where = std::string("pad_url = ?1 AND ") + condition;
    return "WITH RECURSIVE sites(site) AS (SELECT MIN(site) FROM site_outcomes WHERE " + where +
           " UNION ALL SELECT (SELECT MIN(site) FROM site_outcomes WHERE " + where +
           " AND site > sites.site) FROM sites WHERE sites.site IS NOT NULL) SELECT " + columns +
           " FROM sites JOIN site_outcomes o ON o.id = (SELECT MAX(id) FROM site_outcomes WHERE " + where +
           " AND site = sites.site) JOIN runs r ON r.id = o.run_id ORDER BY o.site";
}

constexpr const char* kRunColumns = "r.id, r.started, r.ended, r.pad_url, r.catalogue, r.first_time, r.cat1, r.cat2, "
                                    "r.cat3, r.cat4, r.id_regnow, r.id_shareit, r.id_sellshareware, r.id_esellerate, "
                                    "r.id_bmtmicro, r.id_plimus, r.sites_at_once, r.row_count, r.program_name, "
                                    "r.program_version, r.reached_rows, r.output_folder";

std::int64_t UnixSeconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

std::int64_t Now() {
    return UnixSeconds(std::chrono::system_clock::now());
}

std::string LocalTime(std::int64_t unixSeconds, const char* format) {
    const auto time = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return {};
    char text[64];
    const std::size_t size = std::strftime(text, sizeof text, format, &local);
    return std::string(text, size);
}

std::string ReasonOf(sqlite3* db, int code) {
    // The connection's message is the more precise ("no such table: runs"); a failed bind may leave none.
    const std::string message = db != nullptr ? sqlite3_errmsg(db) : "";
    return message.empty() || message == "not an error" ? sqlite3_errstr(code) : message;
}

// PRAGMA quick_check: "" when the file is whole, else what is wrong with it.
std::string DamageIn(sqlite3* db) {
    SqlStatement check(db, "PRAGMA quick_check(1)");
    if (!check.Ok())
        return ReasonOf(db, SQLITE_ERROR);
    if (const int code = check.Step(); code != SQLITE_ROW)
        return ReasonOf(db, code);
    if (const std::string verdict = check.Text(0); verdict != "ok")
        return "the file is damaged: " + verdict;
    return {};
}

// The result code of the last statement that failed on this thread: a busy database is told apart from a broken one.
thread_local int t_lastFailure = SQLITE_OK;

bool IsBusy(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// Runs a statement to its end, row or no row; "" when it worked, else why not. The statement is ready again after.
std::string RunOnce(sqlite3* db, SqlStatement& statement) {
    const int code = statement.Step();
    if (code != SQLITE_DONE && code != SQLITE_ROW)
        t_lastFailure = code;
    std::string reason = code == SQLITE_DONE || code == SQLITE_ROW ? "" : ReasonOf(db, code);
    statement.Reset();
    return reason;
}

// The run's answers from the columns of kRunColumns.
RunAnswers ReadAnswers(const SqlStatement& row) {
    RunAnswers answers;
    answers.padUrl = row.Text(3);
    answers.catalogue = row.Text(4);
    answers.firstTime = row.Int(5) != 0;
    for (int set = 0; set < 4; ++set)
        answers.categories[static_cast<std::size_t>(set)] = static_cast<int>(row.Int(6 + set));
    for (int id = 0; id < 6; ++id)
        answers.ids[static_cast<std::size_t>(id)] = row.Text(10 + id);
    answers.sitesAtOnce = static_cast<int>(row.Int(16));
    answers.programName = row.Text(18);
    answers.programVersion = row.Text(19);
    answers.outputFolder = row.Text(21);
    return answers;
}

// The outcome as the author's verdict given by hand at `given` (unix seconds) left it: a site the author finished
// counts as done from that moment, with the verdict given; one the author chose to finish later keeps its status.
void GiveByHand(LastOutcome& last, Verdict verdict, std::int64_t given, std::int64_t now) {
    last.outcome = GivenByHand(std::move(last.outcome), verdict);
    if (verdict == Verdict::NeedsPerson)
        return;
    last.startedAt = given;
    last.ageSeconds = now - given;
}

} // namespace

std::string LastOutcome::When() const {
    return LocalTime(startedAt, "%Y-%m-%d %H:%M:%S");
}

std::string LastOutcome::Day() const {
    return LocalTime(startedAt, "%Y-%m-%d");
}

std::string LastOutcome::TakenDay() const {
    return LocalTime(takenAt, "%Y-%m-%d");
}

RunAnswers AnswersOfRun(const SubmissionProfile& profile, std::string catalogue,
                        const std::vector<SiteRow>& selectedSites, int sitesAtOnce) {
    RunAnswers answers;
    answers.padUrl = profile.PadUrl();
    answers.catalogue = std::move(catalogue);
    answers.firstTime = profile.FirstTime();
    for (std::size_t set = 0; set < answers.categories.size(); ++set)
        answers.categories[set] = profile.ChosenCategory(static_cast<int>(set) + 1);
    answers.ids = {profile.RegNowId(),     profile.ShareItId(),  profile.SellSharewareId(),
                   profile.ESellerateId(), profile.BmtMicroId(), profile.PlimusId()};
    for (const SiteRow& site : selectedSites)
        answers.selectedSites.push_back(site.name);
    answers.sitesAtOnce = sitesAtOnce;
    return answers;
}

// The statements of the write path, prepared once: a batch of sites costs one short transaction.
struct RunHistory::Writes {
    SqlStatement begin, commit, rollback, insertRun, insertSite, insertOutcome, endRun, continueRun, reached;
};

// What the engine's thread tells the writer, in order: a run's start (with its answers), a site's outcome, its end.
struct RunHistory::Job {
    enum class Kind { Create, Start, Reached, Outcome, End };
    Kind kind = Kind::Outcome;
    std::string path;           // Create
    int rowCount = 0;           // Start; Reached: the rows started so far
    std::int64_t continued = 0; // Start: the run it continues, 0 for a new one
    RunAnswers answers;         // Start
    FinishedSite site;          // Outcome
    std::int64_t endedAt = 0;   // End, unix seconds
};

namespace {

// A transaction per batch: up to this many jobs, or what came within this slice after the first of them. A crash
// loses at most one batch; a commit costs one append to the log, so a few dozen sites a second are one or two.
constexpr std::size_t kBatchJobs = 32;
constexpr auto kBatchSlice = std::chrono::milliseconds(50);
// A batch that holds a run's or a site's start is written sooner: until a start is in the file, a crash leaves that
// site looking never sent, and a continued run would send it again without saying so. Not at once, though: at many
// sites at once a site starts every millisecond or two, and a transaction for each would cost the run more than the
// sites' answers do.
constexpr auto kStartSlice = std::chrono::milliseconds(10);

// While another program holds the database, SQLite asks the busy handler again every few milliseconds. The writer
// gives up after about a second and tries again with whatever came meanwhile; a read waits up to ten minutes and
// says that it waits after a second.
constexpr int kBusyStepMilliseconds = 10;
constexpr int kBusyTellAfter = 100;    // steps
constexpr int kWriterBusyGiveUp = 100; // steps
constexpr int kReadBusyGiveUp = 60000; // steps

// The history whose writer runs on this thread, if any: its failures are told later, on the engine's thread. Set by
// the writer thread itself, so that it holds before the writer's first write can fail.
thread_local const void* t_writerOf = nullptr;

} // namespace

int HistorySchemaVersion() {
    return kSchemaVersion;
}

const char* StatusKey(SiteStatus status) {
    switch (status) {
    case SiteStatus::Pending:
        return "pending";
    case SiteStatus::Submitting:
        return "submitting";
    case SiteStatus::Done:
        return "done";
    case SiteStatus::NoResponse:
        return "no_response";
    case SiteStatus::SiteError:
        return "site_error";
    case SiteStatus::IncompleteAnswer:
        return "incomplete_answer";
    case SiteStatus::SavingFailed:
        return "saving_failed";
    case SiteStatus::ReportFailed:
        return "report_failed";
    case SiteStatus::OutOfSync:
        return "out_of_sync";
    case SiteStatus::Stopped:
        return "stopped";
    case SiteStatus::Skipped:
        return "skipped";
    case SiteStatus::NotSubmitted:
        return "not_submitted";
    }
    return "";
}

std::optional<SiteStatus> StatusFromKey(std::string_view key) {
    for (int i = 0; i < kSiteStatusCount; ++i) {
        const auto status = static_cast<SiteStatus>(i);
        if (key == StatusKey(status))
            return status;
    }
    return std::nullopt;
}

int RunListing::NotRun() const {
    int recorded = 0;
    for (const int count : counts)
        recorded += count;
    return sites > recorded ? sites - recorded : 0;
}

RunHistory::RunHistory(MessageSink& messages) : m_messages(messages) {}

RunHistory::~RunHistory() {
    StopWriter();
    TellPending();
    std::lock_guard lock(m_dbMutex);
    Close();
}

void RunHistory::Enqueue(Job job) {
    bool wake = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (!m_writer.joinable())
            m_writer = std::thread([this] { WriterLoop(); });
        const bool start = job.kind == Job::Kind::Start || job.kind == Job::Kind::Reached;
        m_queue.push_back(std::move(job));
        // The writer is woken for the first job of a batch, for the first start in it (which shortens its wait) and
        // when the batch is full, not for each site between.
        wake = m_queue.size() == 1 || m_queue.size() == kBatchJobs || m_queue.back().kind == Job::Kind::End ||
               (start && !m_startQueued);
        m_startQueued = m_startQueued || start;
    }
    if (wake)
        m_queueChanged.notify_all();
}

void RunHistory::WriterLoop() {
    t_writerOf = this;
    std::vector<Job> batch;
    for (;;) {
        {
            std::unique_lock lock(m_queueMutex);
            m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            // A few more sites come within a moment when many run at once: they share the transaction. A new file
            // is made at once (a run's first requests are on their way meanwhile).
            const auto woken = std::chrono::steady_clock::now();
            while (!(m_stopping || m_flushWanted || m_queue.size() >= kBatchJobs ||
                     m_queue.front().kind == Job::Kind::Create || m_queue.back().kind == Job::Kind::End)) {
                const auto until = woken + (m_startQueued ? kStartSlice : kBatchSlice);
                if (std::chrono::steady_clock::now() >= until)
                    break;
                m_queueChanged.wait_until(lock, until);
            }
            batch.swap(m_queue);
            m_startQueued = false;
            m_writing = true;
        }
        {
            std::lock_guard db(m_dbMutex);
            WriteBatch(batch);
        }
        bool givenUp = false;
        {
            std::lock_guard lock(m_queueMutex);
            m_writing = false;
            m_busy = m_busyBatch;
            if (m_busyBatch && m_stopping) {
                // The program ends while another program still holds the file: what is left cannot be written.
                m_busy = false;
                m_queue.clear();
                givenUp = true;
            } else if (m_busyBatch) {
                // Kept, in order, ahead of what came meanwhile: the next attempt writes all of it in one transaction.
                m_queue.insert(m_queue.begin(), std::make_move_iterator(batch.begin()),
                               std::make_move_iterator(batch.end()));
            }
            if (m_queue.empty())
                m_flushWanted = false;
        }
        batch.clear();
        if (givenUp) {
            std::lock_guard db(m_dbMutex);
            Fail("another program held it until this program ended");
            Close();
        }
        m_queueChanged.notify_all();
    }
}

void RunHistory::WriteBatch(std::vector<Job>& batch) {
    m_busyBatch = false;
    // A new file is made first: Open queued it before anything else.
    if (!batch.empty() && batch.front().kind == Job::Kind::Create) {
        OpenDatabase(batch.front().path, true);
        m_foldLog = false; // no earlier program left a log in a new file
        batch.erase(batch.begin());
    }
    if (!IsOpen() || !ReadyToWrite())
        return;
    // A batch that meets a busy database is rolled back and tried again whole: what it changed here goes back too.
    const std::int64_t run = m_run;
    const int reached = m_reached;
    const int reachedWritten = m_reachedWritten;
    // The writes below call Write, which inside the batch only runs its body: the batch is one transaction, and its
    // first failure rolls all of it back and ends the use of the database.
    Write([&] {
        m_inBatch = true;
        m_batchFailure.clear();
        for (Job& job : batch) {
            switch (job.kind) {
            case Job::Kind::Create:
                break; // made above
            case Job::Kind::Start:
                m_answers = job.answers;
                BeginRun(job.rowCount, job.continued);
                m_runRows = job.rowCount;
                break;
            case Job::Kind::Reached:
                m_reached = std::max(m_reached, job.rowCount);
                break;
            case Job::Kind::Outcome:
                if (m_run != 0)
                    WriteOutcome(job.site, m_run);
                break;
            case Job::Kind::End:
                if (m_run != 0 && m_batchFailure.empty())
                    m_batchFailure = WriteReached();
                if (m_run != 0 && m_batchFailure.empty()) {
                    SqlStatement& update = m_writes->endRun;
                    update.BindInt(1, job.endedAt);
                    update.BindInt(2, m_run);
                    m_batchFailure = RunOnce(m_db, update);
                }
                m_run = 0;
                break;
            }
            if (!m_batchFailure.empty())
                break;
        }
        if (m_run != 0 && m_batchFailure.empty())
            m_batchFailure = WriteReached();
        m_inBatch = false;
        return m_batchFailure;
    });
    if (m_busyBatch) {
        m_run = run;
        m_reached = reached;
        m_reachedWritten = reachedWritten;
        return;
    }
    // The log is folded into the file while the network is busy rather than after the last site: what earlier
    // programs left, once this program's first batch is in; and this run's own, once its last site has started (its
    // answer is still to come), so that little is left in the log for the next program to read through when it opens
    // the file. A checkpoint that another program's reading holds up is left to a later writer.
    const bool lastStarted = m_run != 0 && m_runRows > 0 && m_reached >= m_runRows;
    if (IsOpen() && (m_foldLog || (lastStarted && m_foldedRun != m_run))) {
        m_foldLog = false;
        if (lastStarted)
            m_foldedRun = m_run;
        (void)sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

std::string RunHistory::WriteReached() {
    if (m_reached <= m_reachedWritten)
        return {};
    SqlStatement& update = m_writes->reached;
    update.BindInt(1, m_reached);
    update.BindInt(2, m_run);
    std::string reason = RunOnce(m_db, update);
    if (reason.empty())
        m_reachedWritten = m_reached;
    return reason;
}

void RunHistory::WaitUntilWritten() {
    bool told = false;
    for (;;) {
        std::size_t waiting = 0;
        {
            std::unique_lock lock(m_queueMutex);
            if (!m_queue.empty()) {
                m_flushWanted = true;
                m_queueChanged.notify_all();
            }
            m_queueChanged.wait(lock, [&] { return (m_queue.empty() && !m_writing) || (m_busy && !told); });
            if (m_queue.empty() && !m_writing)
                break;
            waiting = m_queue.size();
        }
        // Busy: another program holds the file. What this run was told stays in memory and is written once it is
        // free; the user is told why the program waits.
        told = true;
        m_messages.ShowMessage({"",
                                "The run history " + m_path +
                                    " is busy (another program is using it); waiting to "
                                    "record " +
                                    std::to_string(waiting) + " more " + (waiting == 1 ? "entry" : "entries") +
                                    ". Ending the program now leaves them unrecorded.",
                                MessageIcon::Information});
    }
    TellPending();
}

std::string RunHistory::Error() const {
    std::lock_guard lock(m_stateMutex);
    return m_error;
}

void RunHistory::StopWriter() {
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    m_writer.join();
}

void RunHistory::TellPending() {
    std::string text;
    {
        std::lock_guard lock(m_pendingMutex);
        text.swap(m_pending);
    }
    if (!text.empty())
        m_messages.ShowMessage({"", text, MessageIcon::Warning});
}

void RunHistory::Close() {
    // Statements first: a connection with statements left open would stay behind as a zombie.
    m_writes.reset();
    if (m_db != nullptr)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_run = 0;
    m_writingPending = false;
}

void RunHistory::Fail(const std::string& what) const {
    {
        std::lock_guard lock(m_stateMutex);
        m_failed = true;
        m_error = what;
        if (m_told)
            return;
        m_told = true;
    }
    const std::string text =
        "The run history " + m_path + " cannot be used (" + what + "); this run goes on without it.";
    // The sink may be a window: it is only ever told from the thread that drives the engine.
    if (t_writerOf == this) {
        std::lock_guard lock(m_pendingMutex);
        m_pending = text;
        return;
    }
    m_messages.ShowMessage({"", text, MessageIcon::Warning});
}

bool RunHistory::Open(const std::string& path) {
    // What an earlier database was told is written to it before another is opened.
    WaitUntilWritten();
    std::lock_guard db(m_dbMutex);
    m_opened = true;
    m_forWriting = true;
    m_newFile = false;
    std::error_code error;
    if (std::filesystem::exists(path, error) || error)
        return OpenDatabase(path, true);
    // A new file: its schema and the syncs that make it are the writer's, so that the run's first request need not
    // wait for them. Only its folder is made here, where a failure can still be told by the answer.
    ResetFor(path);
    if (!MakeFolder(path))
        return false;
    m_newFile = true;
    Job create;
    create.kind = Job::Kind::Create;
    create.path = path;
    Enqueue(std::move(create));
    return true;
}

bool RunHistory::OpenForReading(const std::string& path) {
    WaitUntilWritten();
    std::lock_guard db(m_dbMutex);
    m_opened = true;
    m_forWriting = false;
    m_newFile = false;
    return OpenDatabase(path, false);
}

bool RunHistory::MakeFolder(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return true;
    std::filesystem::create_directories(folder, error);
    if (!error)
        return true;
    Fail("its folder cannot be made: " + error.message());
    Close();
    return false;
}

bool RunHistory::Exec(const char* sql) {
    char* error = nullptr;
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (code == SQLITE_OK)
        return true;
    const std::string reason = error != nullptr ? error : ReasonOf(m_db, code);
    sqlite3_free(error);
    Fail(reason);
    return false;
}

void RunHistory::ResetFor(const std::string& path) {
    Close();
    m_path = path;
    m_version = 0;
    std::lock_guard lock(m_stateMutex);
    m_told = false;
    m_failed = false;
    m_error.clear();
}

bool RunHistory::OpenDatabase(const std::string& path, bool forWriting) {
    ResetFor(path);
    const auto failed = [this](const std::string& reason) {
        Fail(reason);
        Close();
        return false;
    };

    // SQLite would take a folder or a device for a database and fail later with a vaguer reason. A file that is
    // there has its folder; one that is not gets it made.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return failed("it is not a regular file");
    if (forWriting && !std::filesystem::exists(status) && !MakeFolder(path))
        return false;
    const int flags = forWriting ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (const int code = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr); code != SQLITE_OK)
        return failed(ReasonOf(m_db, code));
    // Another program writing the same history holds it for a while at most; wait for it rather than fail.
    sqlite3_busy_handler(m_db, &RunHistory::OnBusy, this);
    // Reading each site's latest outcomes walks the sites once and then finds each one's latest row: with SQLite's
    // own 2 MiB of pages, the second pass read again from the disk what the first had read, on a history of a few
    // hundred sites. The cache only grows as far as pages are read.
    sqlite3_exec(m_db, "PRAGMA cache_size = -8192", nullptr, nullptr, nullptr);
    // The file is read through a mapping of it (up to 256 MiB) rather than a system call per page: the walk over a
    // long history touches a thousand pages before the first request (100 runs of 500 sites: the first request left
    // after about 50 ms under a tracer instead of 110). Writes still go through the log; the mapping follows the
    // file's size at each read.
    sqlite3_exec(m_db, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    // The log is left as it is when the program ends: what was committed is safe in it. The writer folds it into the
    // file while the network is busy instead (see WriteBatch); folding it in at the close would cost every run two
    // syncs of the disk after its last site.
    if (forWriting)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_foldLog = forWriting;

    // One that is no run history is found now, before anything is written to it.
    SqlStatement check(m_db, "SELECT user_version, (SELECT COUNT(*) FROM sqlite_schema) FROM pragma_user_version");
    if (!check.Ok())
        return failed(ReasonOf(m_db, SQLITE_ERROR));
    if (const int code = check.Step(); code != SQLITE_ROW)
        return failed(ReasonOf(m_db, code));
    m_version = static_cast<int>(check.Int(0));
    const bool blank = check.Int(1) == 0;
    check = SqlStatement();
    if (m_version > kSchemaVersion)
        return failed("it was written by a newer version of Tarvelin (schema " + std::to_string(m_version) + ")");
    if (m_version == 0 && !blank)
        return failed("it is a database of another program");
    if (!forWriting && m_version != 0 && m_version < kOldestReadableSchema)
        return failed("its schema is version " + std::to_string(m_version) + "; the next run brings it to " +
                      std::to_string(kSchemaVersion));
    // A damaged file is found before anything is written to it. Reading every page takes a while on a long history
    // (30 ms for 17 MB), so a file that is to be written as it is is looked at just before its first write (the
    // writer's first batch, while the run's first requests go out), with the rest of what writing needs (the log, the
    // statements): a run reads the file before its first request and writes it only after. One whose schema is to be
    // changed first is looked at and set up now; one that is only read, looked at now.
    if (forWriting) {
        m_writingPending = true;
        return m_version == kSchemaVersion || ReadyToWrite();
    }
    // Read only, a blank file (version 0) reads as a history without runs.
    if (const std::string damage = DamageIn(m_db); !damage.empty())
        return failed(damage);
    return true;
}

bool RunHistory::SetUpWriting() {
    // WAL with synchronous=NORMAL: a commit is an append to the log without a sync; a crash of the program loses
    // nothing committed, a power cut at most the last commits, and readers never block the writer. NORMAL comes
    // first: turning a new file into WAL writes its first page, and it then costs one sync instead of several.
    if (!Exec("PRAGMA synchronous=NORMAL") || !SwitchToWal() || !Exec("PRAGMA foreign_keys=ON") || !Migrate())
        return false;

    auto writes = std::make_unique<Writes>();
    Writes& w = *writes;
    w.begin = SqlStatement(m_db, "BEGIN IMMEDIATE");
    w.commit = SqlStatement(m_db, "COMMIT");
    w.rollback = SqlStatement(m_db, "ROLLBACK");
    w.insertRun = SqlStatement(m_db, "INSERT INTO runs (started, pad_url, catalogue, first_time, cat1, cat2, cat3, "
                                     "cat4, id_regnow, id_shareit, id_sellshareware, id_esellerate, id_bmtmicro, "
                                     "id_plimus, sites_at_once, row_count, program_name, program_version, "
                                     "output_folder) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                                     "?14, ?15, ?16, ?17, ?18, ?19)");
    w.insertSite = SqlStatement(m_db, "INSERT INTO run_sites (run_id, position, name) VALUES (?1, ?2, ?3)");
    // A row recorded again in the same run (it cannot happen today) replaces the earlier one and counts as the
    // latest: it gets a new id.
    w.insertOutcome = SqlStatement(m_db, "INSERT OR REPLACE INTO site_outcomes (run_id, pad_url, row_index, site, "
                                         "site_url, status, detail, http_status, answer_file, started, "
                                         "duration_seconds, verdict, verdict_kind, evidence) SELECT id, pad_url, ?2, "
                                         "?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13 FROM runs WHERE id = ?1");
    w.endRun = SqlStatement(m_db, "UPDATE runs SET ended = ?1 WHERE id = ?2");
    w.continueRun = SqlStatement(m_db, "UPDATE runs SET ended = NULL WHERE id = ?1");
    w.reached = SqlStatement(m_db, "UPDATE runs SET reached_rows = MAX(COALESCE(reached_rows, 0), ?1) WHERE id = ?2");
    for (const SqlStatement* statement : {&w.begin, &w.commit, &w.rollback, &w.insertRun, &w.insertSite,
                                          &w.insertOutcome, &w.endRun, &w.continueRun, &w.reached}) {
        if (!statement->Ok()) {
            Fail(ReasonOf(m_db, SQLITE_ERROR));
            return false;
        }
    }
    m_writes = std::move(writes);
    return true;
}

bool RunHistory::ReadyToWrite() {
    if (!m_writingPending)
        return m_writes != nullptr;
    m_writingPending = false;
    if (const std::string damage = DamageIn(m_db); !damage.empty()) {
        Fail(damage);
        Close();
        return false;
    }
    if (!SetUpWriting()) {
        Close();
        return false;
    }
    return true;
}

bool RunHistory::SwitchToWal() {
    // Switching a file to WAL takes it whole. Two programs that make a new file at once each hold it for reading when
    // they switch it, and SQLite answers one of them SQLITE_BUSY at once instead of calling the busy handler (both
    // waiting would never end). That one has let go with the answer: it waits a moment and asks again, and finds the
    // file switched by the other.
    for (int attempt = 0;; ++attempt) {
        const int code = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            return true;
        if (code != SQLITE_BUSY || attempt >= kWriterBusyGiveUp) {
            Fail(ReasonOf(m_db, code));
            return false;
        }
        sqlite3_sleep(kBusyStepMilliseconds);
    }
}

bool RunHistory::Migrate() {
    // A file whose schema is current needs no write to open: another program may hold it for a while.
    if (m_version == kSchemaVersion)
        return true;
    // The version is read inside the write transaction: two programs opening a new file at once do not both create
    // the schema.
    if (!Exec("BEGIN IMMEDIATE"))
        return false;
    const auto failed = [this](const std::string& reason) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        Fail(reason);
        return false;
    };
    SqlStatement version(m_db, "PRAGMA user_version");
    if (const int code = version.Step(); code != SQLITE_ROW)
        return failed(ReasonOf(m_db, code));
    m_version = static_cast<int>(version.Int(0));
    version = SqlStatement();
    if (m_version > kSchemaVersion)
        return failed("it was written by a newer version of Tarvelin (schema " + std::to_string(m_version) + ")");
    for (const Migration& step : kMigrations) {
        if (step.version <= m_version)
            continue;
        char* error = nullptr;
        // The version is a number of this program's own; PRAGMA takes no parameters.
        const std::string sql = std::string(step.sql) + "PRAGMA user_version = " + std::to_string(step.version) + ";";
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string reason = error != nullptr ? error : ReasonOf(m_db, SQLITE_ERROR);
            sqlite3_free(error);
            return failed("its schema cannot be brought to version " + std::to_string(step.version) + ": " + reason);
        }
        m_version = step.version;
    }
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failed(ReasonOf(m_db, SQLITE_ERROR));
    return true;
}

bool RunHistory::Write(const std::function<std::string()>& body) {
    if (m_inBatch) {
        // Part of the writer's batch: its transaction commits or rolls back the whole.
        std::string reason = body();
        if (m_batchFailure.empty())
            m_batchFailure = reason;
        return reason.empty();
    }
    if (!ReadyToWrite())
        return false;
    Writes& w = *m_writes;
    t_lastFailure = SQLITE_OK;
    // A transaction that finds the file held can be tried again later with all it holds: the writer does not wait
    // long for it.
    m_retryable = t_writerOf == this;
    std::string reason = RunOnce(m_db, w.begin);
    if (reason.empty()) {
        reason = body();
        if (reason.empty())
            reason = RunOnce(m_db, w.commit);
        if (reason.empty()) {
            m_retryable = false;
            return true;
        }
        if (sqlite3_get_autocommit(m_db) == 0)
            (void)RunOnce(m_db, w.rollback);
    }
    m_retryable = false;
    if (IsBusy(t_lastFailure) && t_writerOf == this) {
        // Another program holds the file: nothing is lost, the writer tries again.
        m_busyBatch = true;
        return false;
    }
    Fail(reason);
    Close();
    return false;
}

bool RunHistory::BeginRun(int rowCount, std::int64_t continued) {
    std::int64_t run = 0;
    m_reached = 0;
    m_reachedWritten = 0;
    if (continued != 0) {
        const bool written = Write([&] {
            SqlStatement& update = m_writes->continueRun;
            update.BindInt(1, continued);
            std::string reason = RunOnce(m_db, update);
            if (reason.empty() && sqlite3_changes(m_db) != 1)
                reason = "its run " + std::to_string(continued) + " is gone";
            return reason;
        });
        m_run = written ? continued : 0;
        return written;
    }
    const bool written = Write([&] {
        SqlStatement& insert = m_writes->insertRun;
        insert.BindInt(1, Now());
        insert.BindText(2, m_answers.padUrl);
        insert.BindText(3, m_answers.catalogue);
        insert.BindInt(4, m_answers.firstTime ? 1 : 0);
        for (int set = 0; set < 4; ++set)
            insert.BindInt(5 + set, m_answers.categories[static_cast<std::size_t>(set)]);
        for (int id = 0; id < 6; ++id)
            insert.BindText(9 + id, m_answers.ids[static_cast<std::size_t>(id)]);
        insert.BindInt(15, m_answers.sitesAtOnce);
        insert.BindInt(16, rowCount);
        insert.BindText(17, m_answers.programName);
        insert.BindText(18, m_answers.programVersion);
        insert.BindText(19, m_answers.outputFolder);
        if (std::string reason = RunOnce(m_db, insert); !reason.empty())
            return reason;
        run = sqlite3_last_insert_rowid(m_db);
        SqlStatement& site = m_writes->insertSite;
        for (std::size_t position = 0; position < m_answers.selectedSites.size(); ++position) {
            site.BindInt(1, run);
            site.BindInt(2, static_cast<std::int64_t>(position));
            site.BindText(3, m_answers.selectedSites[position]);
            if (std::string reason = RunOnce(m_db, site); !reason.empty())
                return reason;
        }
        return std::string();
    });
    m_run = written ? run : 0;
    return written;
}

void RunHistory::RunStarted(int rowCount) {
    TellPending();
    if (!IsOpen())
        return;
    m_newFile = false; // from now on the file has something to read, once written
    Job start;
    start.kind = Job::Kind::Start;
    start.rowCount = rowCount;
    start.answers = m_nextAnswers;
    start.continued = m_nextContinued;
    m_nextContinued = 0;
    // Not waited for: the writer commits the run's start within a few milliseconds, with the first sites' starts
    // (and makes a new file first), while their requests go out. A crash before that commit loses only what the first
    // batch held: the run and the sites then in flight, which is what any batch in flight risks.
    Enqueue(std::move(start));
    m_runQueued = true;
}

void RunHistory::SiteStarted(int row) {
    if (!IsOpen() || !m_runQueued)
        return;
    Job reached;
    reached.kind = Job::Kind::Reached;
    reached.rowCount = row + 1;
    Enqueue(std::move(reached));
}

void RunHistory::SiteFinished(const FinishedSite& site) {
    TellPending();
    // An outcome an earlier attempt of this run recorded is in the file already.
    if (!IsOpen() || site.earlier)
        return;
    // Told of a site without the start of its run (the history was opened during one): the run starts here.
    if (!m_runQueued)
        RunStarted(site.rowCount);
    Job outcome;
    outcome.kind = Job::Kind::Outcome;
    outcome.site = site;
    Enqueue(std::move(outcome));
}

void RunHistory::WriteOutcome(const FinishedSite& site, std::int64_t run) {
    Write([&] {
        SqlStatement& insert = m_writes->insertOutcome;
        insert.BindInt(1, run);
        insert.BindInt(2, site.row);
        insert.BindText(3, site.name);
        insert.BindText(4, site.url);
        insert.BindText(5, StatusKey(site.outcome.status));
        insert.BindText(6, site.outcome.detail);
        insert.BindInt(7, site.outcome.httpStatus);
        insert.BindText(8, site.outcome.answerFile);
        insert.BindInt(9, UnixSeconds(site.started));
        insert.BindReal(10, site.seconds);
        const bool judged = site.outcome.judged;
        const AnswerVerdict& verdict = site.outcome.verdict;
        insert.BindText(11, judged ? std::string(VerdictName(verdict.verdict)) : std::string{});
        insert.BindText(12, judged && verdict.kind != NeedKind::None ? std::string(NeedKindName(verdict.kind))
                                                                     : std::string{});
        insert.BindText(13, judged ? verdict.evidence : std::string{});
        std::string reason = RunOnce(m_db, insert);
        if (reason.empty() && sqlite3_changes(m_db) != 1)
            reason = "its run " + std::to_string(run) + " is gone";
        return reason;
    });
}

void RunHistory::RunEnded(const RunSummary&) {
    if (IsOpen() && m_runQueued) {
        Job end;
        end.kind = Job::Kind::End;
        end.endedAt = Now();
        Enqueue(std::move(end));
    }
    m_runQueued = false;
    WaitUntilWritten();
}

bool RunHistory::Readable() const {
    // A database without a schema yet (opened for reading only) holds no runs.
    return IsOpen() && m_version >= kOldestReadableSchema;
}

std::vector<RunListing> RunHistory::Runs(const std::string& padUrl) const {
    // A new file, not made yet or still without a run of this history's: nothing to read, and no wait.
    if (m_newFile)
        return {};
    std::lock_guard db(m_dbMutex);
    std::vector<RunListing> runs;
    if (!Readable())
        return runs;
    const bool onePad = !padUrl.empty();
    const std::string where = onePad ? " WHERE r.pad_url = ?1" : "";
    const auto failed = [&](int code) {
        Fail(ReasonOf(m_db, code));
        return std::vector<RunListing>();
    };

    SqlStatement select(m_db, std::string("SELECT ") + kRunColumns + " FROM runs r" + where + " ORDER BY r.id DESC");
    if (!select.Ok())
        return failed(SQLITE_ERROR);
    if (onePad)
        select.BindText(1, padUrl);
    std::map<std::int64_t, std::size_t> byId;
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW) {
        RunListing run;
        run.id = select.Int(0);
        run.startedAt = select.Int(1);
        run.endedAt = select.IsNull(2) ? 0 : select.Int(2);
        run.started = LocalTime(run.startedAt, "%Y-%m-%d %H:%M:%S");
        run.ended = select.IsNull(2) ? "" : LocalTime(run.endedAt, "%Y-%m-%d %H:%M:%S");
        run.answers = ReadAnswers(select);
        run.sites = static_cast<int>(select.Int(17));
        run.reachedRows = select.IsNull(20) ? -1 : static_cast<int>(select.Int(20));
        byId[run.id] = runs.size();
        runs.push_back(std::move(run));
    }
    if (code != SQLITE_DONE)
        return failed(code);

    SqlStatement counts(m_db,
                        "SELECT o.run_id, o.status, COUNT(*) FROM site_outcomes o JOIN runs r ON r.id = o.run_id" +
                            where + " GROUP BY o.run_id, o.status");
    if (!counts.Ok())
        return failed(SQLITE_ERROR);
    if (onePad)
        counts.BindText(1, padUrl);
    while ((code = counts.Step()) == SQLITE_ROW) {
        const auto run = byId.find(counts.Int(0));
        const auto status = StatusFromKey(counts.Text(1));
        if (run != byId.end() && status)
            runs[run->second].counts[static_cast<std::size_t>(*status)] += static_cast<int>(counts.Int(2));
    }
    if (code != SQLITE_DONE)
        return failed(code);

    SqlStatement sites(m_db, "SELECT s.run_id, s.name FROM run_sites s JOIN runs r ON r.id = s.run_id" + where +
                                 " ORDER BY s.run_id, s.position");
    if (!sites.Ok())
        return failed(SQLITE_ERROR);
    if (onePad)
        sites.BindText(1, padUrl);
    while ((code = sites.Step()) == SQLITE_ROW) {
        if (const auto run = byId.find(sites.Int(0)); run != byId.end())
            runs[run->second].answers.selectedSites.push_back(sites.Text(1));
    }
    if (code != SQLITE_DONE)
        return failed(code);
    return runs;
}

std::vector<LastOutcome> RunHistory::LastOutcomes(const std::string& padUrl) const {
    if (m_newFile)
        return {};
    std::lock_guard db(m_dbMutex);
    std::vector<LastOutcome> outcomes;
    if (!Readable())
        return outcomes;
    const ReadTransaction snapshot(m_db);
    // The latest attempt of each site is the one recorded last (the highest id). Rows that were no attempt (Skipped)
    // are left out before the latest is chosen, so a skip never hides the outcome that caused it.
    SqlStatement select(m_db, LatestOfEachSite(TARVELIN_AN_ATTEMPT,
                                               "o.site, o.site_url, o.status, o.detail, o.http_status, o.answer_file, "
                                               "o.started, r.program_name, r.program_version, o.verdict, "
                                               "o.verdict_kind, o.evidence, o.hand_verdict, o.hand_given"));
    if (!select.Ok()) {
        Fail(ReasonOf(m_db, SQLITE_ERROR));
        return {};
    }
    select.BindText(1, padUrl);
    const std::int64_t now = Now();
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW) {
        const auto status = StatusFromKey(select.Text(2));
        if (!status)
            continue;
        LastOutcome last;
        last.site = select.Text(0);
        last.url = select.Text(1);
        last.outcome = SiteOutcome{*status, select.Text(3), static_cast<long>(select.Int(4)), select.Text(5)};
        last.startedAt = select.Int(6);
        last.ageSeconds = now - last.startedAt;
        last.program = select.Text(7);
        last.version = select.Text(8);
        if (const auto verdict = VerdictFromName(select.Text(9))) {
            last.outcome.judged = true;
            last.outcome.verdict.verdict = *verdict;
            last.outcome.verdict.kind = NeedKindFromName(select.Text(10)).value_or(NeedKind::None);
            last.outcome.verdict.evidence = select.Text(11);
        }
        if (const auto byHand = VerdictFromName(select.Text(12)))
            GiveByHand(last, *byHand, select.Int(13), now);
        outcomes.push_back(std::move(last));
    }
    if (code != SQLITE_DONE) {
        Fail(ReasonOf(m_db, code));
        return {};
    }

    // Each site's last "Done": the version it took, which a later failure does not change.
    SqlStatement taken(m_db, LatestOfEachSite(TARVELIN_TAKEN, "o.site, o.started, r.program_name, r.program_version"));
    if (!taken.Ok()) {
        Fail(ReasonOf(m_db, SQLITE_ERROR));
        return {};
    }
    taken.BindText(1, padUrl);
    std::map<std::string, std::size_t> bySite;
    for (std::size_t index = 0; index < outcomes.size(); ++index)
        bySite[outcomes[index].site] = index;
    while ((code = taken.Step()) == SQLITE_ROW) {
        const auto site = bySite.find(taken.Text(0));
        if (site == bySite.end())
            continue;
        LastOutcome& last = outcomes[site->second];
        last.taken = true;
        last.takenAt = taken.Int(1);
        last.takenProgram = taken.Text(2);
        last.takenVersion = taken.Text(3);
    }
    if (code != SQLITE_DONE) {
        Fail(ReasonOf(m_db, code));
        return {};
    }
    return outcomes;
}

std::optional<RunAnswers> RunHistory::LastAnswers(const std::string& padUrl) const {
    if (m_newFile)
        return std::nullopt;
    std::lock_guard db(m_dbMutex);
    if (!Readable())
        return std::nullopt;
    SqlStatement select(m_db, std::string("SELECT ") + kRunColumns +
                                  " FROM runs r WHERE r.pad_url = ?1 ORDER BY r.id DESC LIMIT 1");
    if (!select.Ok()) {
        Fail(ReasonOf(m_db, SQLITE_ERROR));
        return std::nullopt;
    }
    select.BindText(1, padUrl);
    const int code = select.Step();
    if (code == SQLITE_DONE)
        return std::nullopt;
    if (code != SQLITE_ROW) {
        Fail(ReasonOf(m_db, code));
        return std::nullopt;
    }
    RunAnswers answers = ReadAnswers(select);
    SqlStatement sites(m_db, "SELECT name FROM run_sites WHERE run_id = ?1 ORDER BY position");
    if (!sites.Ok()) {
        Fail(ReasonOf(m_db, SQLITE_ERROR));
        return std::nullopt;
    }
    sites.BindInt(1, select.Int(0));
    int siteCode = SQLITE_ROW;
    while ((siteCode = sites.Step()) == SQLITE_ROW)
        answers.selectedSites.push_back(sites.Text(0));
    if (siteCode != SQLITE_DONE) {
        Fail(ReasonOf(m_db, siteCode));
        return std::nullopt;
    }
    return answers;
}

std::optional<RecordedRun> RunHistory::LastRun(const std::string& padUrl) const {
    std::vector<RunListing> runs = Runs(padUrl);
    if (runs.empty())
        return std::nullopt;
    std::lock_guard db(m_dbMutex);
    if (!Readable())
        return std::nullopt;
    RecordedRun recorded;
    recorded.run = std::move(runs.front());
    SqlStatement select(m_db, "SELECT row_index, status, detail, http_status, answer_file, verdict, verdict_kind, "
                              "evidence FROM site_outcomes WHERE run_id = ?1 ORDER BY row_index");
    if (!select.Ok()) {
        Fail(ReasonOf(m_db, SQLITE_ERROR));
        return std::nullopt;
    }
    select.BindInt(1, recorded.run.id);
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW) {
        const auto status = StatusFromKey(select.Text(1));
        if (!status)
            continue;
        SiteOutcome outcome{*status, select.Text(2), static_cast<long>(select.Int(3)), select.Text(4)};
        if (const auto verdict = VerdictFromName(select.Text(5))) {
            outcome.judged = true;
            outcome.verdict.verdict = *verdict;
            outcome.verdict.kind = NeedKindFromName(select.Text(6)).value_or(NeedKind::None);
            outcome.verdict.evidence = select.Text(7);
        }
        recorded.outcomes[static_cast<int>(select.Int(0))] = std::move(outcome);
    }
    if (code != SQLITE_DONE) {
        Fail(ReasonOf(m_db, code));
        return std::nullopt;
    }
    return recorded;
}

bool RecordedRun::MayHaveBeenSent(int row) const {
    if (const auto outcome = outcomes.find(row); outcome != outcomes.end())
        return outcome->second.status == SiteStatus::Stopped;
    return row < run.reachedRows;
}

std::vector<int> RecordedRun::RowsToSend() const {
    std::vector<int> rows;
    const int count = static_cast<int>(run.answers.selectedSites.size());
    for (int row = 0; row < count; ++row) {
        const auto outcome = outcomes.find(row);
        if (outcome == outcomes.end() || outcome->second.status == SiteStatus::Stopped)
            rows.push_back(row);
    }
    return rows;
}

int RunHistory::OnBusy(void* history, int count) {
    const auto* self = static_cast<const RunHistory*>(history);
    const bool writer = t_writerOf == self;
    if (count >= (writer && self->m_retryable ? kWriterBusyGiveUp : kReadBusyGiveUp))
        return 0;
    if (!writer && count == kBusyTellAfter)
        self->m_messages.ShowMessage(
            {"", "The run history " + self->m_path + " is busy (another program is using it); waiting for it.",
             MessageIcon::Information});
    sqlite3_sleep(kBusyStepMilliseconds);
    return 1;
}

std::vector<std::string> RunHistory::PadUrls() const {
    if (m_newFile)
        return {};
    std::lock_guard db(m_dbMutex);
    std::vector<std::string> urls;
    if (!Readable())
        return urls;
    SqlStatement select(m_db, "SELECT pad_url FROM runs GROUP BY pad_url ORDER BY MAX(id) DESC");
    if (!select.Ok()) {
        Fail(ReasonOf(m_db, SQLITE_ERROR));
        return {};
    }
    int code = SQLITE_ROW;
    while ((code = select.Step()) == SQLITE_ROW)
        urls.push_back(select.Text(0));
    if (code != SQLITE_DONE) {
        Fail(ReasonOf(m_db, code));
        return {};
    }
    return urls;
}

HandVerdictResult RunHistory::GiveVerdictByHand(const std::string& padUrl, const std::string& site, Verdict verdict) {
    // The run's own outcomes come first: the site's latest attempt may still be on its way to the file.
    WaitUntilWritten();
    std::lock_guard db(m_dbMutex);
    if (!IsOpen() || !m_forWriting)
        return HandVerdictResult::NotRecorded;
    if (m_newFile || m_version != kSchemaVersion)
        return HandVerdictResult::UnknownSite;
    int changed = 0;
    const bool written = Write([&] {
        // The latest attempt, as LastOutcomes picks it; a row that was no attempt is never given a verdict.
        SqlStatement update(
            m_db, "UPDATE site_outcomes SET hand_verdict = ?3, hand_given = ?4 WHERE id = "
                  "(SELECT MAX(id) FROM site_outcomes WHERE pad_url = ?1 AND site = ?2 AND " TARVELIN_AN_ATTEMPT ")");
        if (!update.Ok())
            return ReasonOf(m_db, SQLITE_ERROR);
        update.BindText(1, padUrl);
        update.BindText(2, site);
        update.BindText(3, std::string(VerdictName(verdict)));
        update.BindInt(4, Now());
        std::string reason = RunOnce(m_db, update);
        changed = sqlite3_changes(m_db);
        return reason;
    });
    TellPending();
    if (!written)
        return HandVerdictResult::NotRecorded;
    return changed == 1 ? HandVerdictResult::Recorded : HandVerdictResult::UnknownSite;
}

bool FailedLastTime(const LastOutcome& last) {
    // A failure the author chose to finish by hand waits for the author, as a page that asks for a person does.
    if (last.outcome.byHand && last.outcome.verdict.verdict == Verdict::NeedsPerson)
        return false;
    if (last.outcome.status == SiteStatus::Done)
        return last.outcome.judged && last.outcome.verdict.verdict == Verdict::Refused;
    return last.outcome.status != SiteStatus::Skipped;
}

bool TookThePadFile(const SiteOutcome& outcome) {
    if (outcome.status != SiteStatus::Done)
        return false;
    // An answer that was not judged, or whose words were not recognised, keeps today's rule: the site answered.
    return !outcome.judged ||
           (outcome.verdict.verdict != Verdict::Refused && outcome.verdict.verdict != Verdict::NeedsPerson);
}

namespace {

// The rows of `selected` (the first `rowCount`) whose site has a line in `bySite`, with that line.
std::map<int, std::string> RowsOf(const std::map<std::string, std::string>& bySite, const SiteTable& selected,
                                  int rowCount) {
    std::map<int, std::string> rows;
    const int count = std::min(rowCount, static_cast<int>(selected.size()));
    for (int row = 0; row < count; ++row) {
        if (const auto line = bySite.find(selected[static_cast<std::size_t>(row)].name); line != bySite.end())
            rows[row] = line->second;
    }
    return rows;
}

} // namespace

std::map<int, std::string> RecentlyDoneRows(const std::vector<LastOutcome>& last, const SiteTable& selected,
                                            int rowCount, const ProgramVersion& program) {
    std::map<std::string, std::string> doneLately;
    for (const LastOutcome& site : last) {
        if (!TookThePadFile(site.outcome) || site.ageSeconds > kResubmitAfterSeconds)
            continue;
        // Without both versions known, the URL alone decides: the site took this PAD file lately.
        const bool sameProgram = !program.Known() || site.program.empty() || site.version.empty() ||
                                 (site.program == program.name && site.version == program.version);
        if (sameProgram)
            doneLately[site.site] = (site.outcome.byHand ? "done by hand on " : "done on ") + site.Day();
    }
    return RowsOf(doneLately, selected, rowCount);
}

std::map<int, std::string> UpdateRows(const std::vector<LastOutcome>& last, const SiteTable& selected, int rowCount,
                                      const ProgramVersion& program) {
    std::map<std::string, std::string> updates;
    if (!program.Known())
        return {};
    for (const LastOutcome& site : last) {
        if (site.taken && site.takenProgram == program.name && !site.takenVersion.empty() &&
            site.takenVersion != program.version)
            updates[site.site] = "version " + site.takenVersion + " was sent on " + site.TakenDay() + "; sending " +
                                 program.version + " as an update";
    }
    return RowsOf(updates, selected, rowCount);
}

std::string DefaultHistoryPath() {
    const auto under = [](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder + "/tarvelin/history.sqlite3";
    };
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return under(data);
    std::string home;
    if (const char* fromEnvironment = std::getenv("HOME"); fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        home = fromEnvironment;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr && entry.pw_dir)
            home = entry.pw_dir;
    }
    return under((home.empty() ? std::string(".") : home) + "/.local/share");
}

} // namespace tarvelin
