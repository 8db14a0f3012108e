// Runs that do not end normally: a child `tarvelin-cli submit` killed or told to terminate half-way, then continued;
// a run whose history another program holds locked.

#include "MessageSink.h"
#include "catalogue/Scrambler.h"
#include "history/RunHistory.h"
#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::Count;
using test::Lines;
using test::PartFiles;
using test::ReadFile;
using test::TempDir;

constexpr const char* kPad = "http://127.0.0.1/pad/survive.xml";

// Download sites /site/<n>/add on 127.0.0.1 that count what they are sent. A site that is held does not answer
// until it is let go: the test decides, by events, when a run has sites in flight.
class GatedSites {
public:
    GatedSites() {
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            const int site = std::stoi(request.matches[1].str());
            std::unique_lock lock(m_mutex);
            ++m_requests[site];
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_held.count(site) == 0; });
            response.set_content("<html>answer of site " + std::to_string(site) + "</html>", "text/html");
        };
        m_server.Server().Get(R"(/site/(\d+)/add)", answer);
        m_server.Server().Post(R"(/site/(\d+)/add)", answer);
        m_server.Start();
    }
    ~GatedSites() {
        ReleaseAll();
        m_server.Stop();
    }
    GatedSites(const GatedSites&) = delete;
    GatedSites& operator=(const GatedSites&) = delete;

    void Hold(std::set<int> sites) {
        std::lock_guard lock(m_mutex);
        m_held = std::move(sites);
    }
    void ReleaseAll() {
        std::lock_guard lock(m_mutex);
        m_held.clear();
        m_changed.notify_all();
    }
    // Waits until each of `sites` has had a request; false when that has not happened within a minute (the run
    // went wrong).
    bool WaitForRequests(const std::set<int>& sites) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
            for (const int site : sites) {
                if (m_requests[site] == 0)
                    return false;
            }
            return true;
        });
    }
    [[nodiscard]] std::map<int, int> Requests() {
        std::lock_guard lock(m_mutex);
        std::map<int, int> requests;
        for (const auto& [site, count] : m_requests) {
            if (count > 0)
                requests[site] = count;
        }
        return requests;
    }
    [[nodiscard]] int Port() const { return m_server.Port(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, int> m_requests;
    std::set<int> m_held;
    test::LocalServer<> m_server; // last: stops before the members its handlers use are gone
};

// A catalogue of `count` sites "Site 1" .. "Site N", site n posting to /site/n/add on `port`.
std::string WriteCatalogue(const TempDir& dir, int port, int count) {
    std::vector<std::string> lines = {"Test catalogue", "1.2"};
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    for (int n = 1; n <= count; ++n) {
        lines.insert(lines.end(), {"enabled", "name=Site " + std::to_string(n), "url=" + base + "/",
                                   "submitpage=" + base + "/site/" + std::to_string(n) + "/form.php", "action=add",
                                   "padurl=pad", ""});
    }
    lines.push_back("");
    return test::WriteScrambledFile(dir.Path() / "projenc.ini", lines, DataFileKey).string();
}

// `tarvelin-cli` started as a child, its standard output in a file and its standard error through a pipe that the
// test reads line by line.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::filesystem::path& out) {
        const std::string program = BuiltProgram("tarvelin-cli");
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& arg : all)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const int file = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(file, 1);
            ::dup2(pipeEnds[1], 2);
            ::close(pipeEnds[0]);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        m_err = pipeEnds[0];
    }
    ~Child() {
        if (m_err >= 0)
            ::close(m_err);
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] pid_t Pid() const { return m_pid; }
    // Reads standard error until a line holds `part`; false when the child closed it first.
    bool WaitForErrorLine(const std::string& part) {
        for (;;) {
            const std::size_t end = m_errText.find('\n', m_scanned);
            if (end != std::string::npos) {
                const bool found = m_errText.substr(m_scanned, end - m_scanned).find(part) != std::string::npos;
                m_scanned = end + 1;
                if (found)
                    return true;
                continue;
            }
            if (!ReadSome())
                return false;
        }
    }
    // Waits for the child's end; its wait status.
    int Wait() {
        while (ReadSome()) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return status;
    }
    [[nodiscard]] const std::string& Err() const { return m_errText; }

private:
    bool ReadSome() {
        char buffer[4096];
        const ssize_t got = ::read(m_err, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        m_errText.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    pid_t m_pid = -1;
    int m_err = -1;
    bool m_reaped = false;
    std::string m_errText;
    std::size_t m_scanned = 0;
};

// Waits, commit by commit, until `ready` holds: a check follows each write to the history's write-ahead log (inotify;
// only a writer changes it), and a short quiet spell after one, since a commit becomes visible to readers through
// shared memory, which inotify does not see. False when `ready` has not held within ten seconds.
bool WaitForCommits(const std::string& history, const std::function<bool()>& ready) {
    const std::filesystem::path log = history + "-wal";
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0)
        return false;
    ::inotify_add_watch(watch, log.parent_path().c_str(), IN_MODIFY | IN_CREATE);
    // Read only once the file is in WAL mode: a reader of a file still being made could hold up its making.
    const auto check = [&] { return std::filesystem::exists(log) && ready(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool held = check();
    while (!held && std::chrono::steady_clock::now() < deadline) {
        pollfd event{watch, POLLIN, 0};
        if (::poll(&event, 1, 20) > 0) {
            alignas(inotify_event) char buffer[4096];
            (void)::read(watch, buffer, sizeof buffer);
        }
        held = check();
    }
    ::close(watch);
    return held;
}

// The last run as the history file holds it now.
std::optional<RecordedRun> LastRunIn(const std::string& history) {
    test::RecordingMessageSink messages;
    RunHistory reader(messages);
    if (!reader.OpenForReading(history))
        return std::nullopt;
    return reader.LastRun(kPad);
}

class SubmitSurvive : public ::testing::Test {
protected:
    std::vector<std::string> Args(std::vector<std::string> extra, const std::string& historyFile = {}) const {
        std::vector<std::string> args = {"submit",      "--history", historyFile.empty() ? history : historyFile,
                                         "--catalogue", catalogue,   "--output",
                                         out.Folder()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::vector<std::string> FirstRun() const {
        return Args({"--pad", kPad, "--all", "--no-pad-check", "--jobs", "2", "--regnow", "4711", "--first-time"});
    }

    static constexpr int kSites = 8;
    GatedSites sites;
    TempDir dir;
    TempDir out;
    std::string catalogue = WriteCatalogue(dir, sites.Port(), kSites);
    std::string history = (dir.Path() / "history.sqlite3").string();
};

// The run is cut short while sites 3 and 4 are in flight, then continued: sites 1 and 2 (finished) are not sent
// again, 3 and 4 are sent once more and their lines say so, the rest once; the report covers all eight rows and no
// temporary answer file is left.
struct CutShort {
    const char* name;
    int signal;
    bool exitsNormally; // SIGTERM ends the run as Stop does; SIGKILL ends the program at once
};

class SubmitCutShort : public SubmitSurvive, public ::testing::WithParamInterface<CutShort> {};

TEST_P(SubmitCutShort, TheContinuedRunSendsEachSiteOnceAndSaysWhichOnesAgain) {
    const CutShort c = GetParam();
    sites.Hold({3, 4});
    {
        Child first(FirstRun(), dir.Path() / "first.txt");
        ASSERT_GT(first.Pid(), 0);
        ASSERT_TRUE(sites.WaitForRequests({3, 4})) << first.Wait() << first.Err();
        // Sites 1 and 2 are in the history, and so is that 3 and 4 were started (the history writes a few sites at
        // a time: the test waits until it has).
        std::string seen;
        ASSERT_TRUE(WaitForCommits(history, [&] {
            const auto run = LastRunIn(history);
            seen = run ? std::to_string(run->outcomes.size()) + " outcomes, reached " +
                             std::to_string(run->run.reachedRows)
                       : "no run";
            return run && run->outcomes.size() == 2 && run->run.reachedRows >= 4;
        })) << seen;
        ASSERT_EQ(::kill(first.Pid(), c.signal), 0);
        const int status = first.Wait();
        if (c.exitsNormally) {
            ASSERT_TRUE(WIFEXITED(status)) << first.Err();
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_NE(first.Err().find("Interrupted: stopping"), std::string::npos) << first.Err();
            // The run ended: its report is closed, sites 3 and 4 were cut off after the grace and read Stopped.
            const auto lines = Lines(ReadFile(dir.Path() / "first.txt"));
            ASSERT_GE(lines.size(), 4u);
            EXPECT_TRUE(lines[2].starts_with("[3/8] Site 3: Stopped (cut off")) << lines[2];
            EXPECT_TRUE(ReadFile(out.Path() / "Report.html").ends_with("</HTML>\r\n"));
            const auto run = LastRunIn(history);
            ASSERT_TRUE(run);
            EXPECT_NE(run->run.endedAt, 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
        }
    }
    sites.ReleaseAll();

    Child again(Args({"--continue"}), dir.Path() / "again.txt");
    const int status = again.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << again.Err();
    EXPECT_EQ(WEXITSTATUS(status), 0) << again.Err() << ReadFile(dir.Path() / "again.txt");

    EXPECT_EQ(sites.Requests(), (std::map<int, int>{{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}));
    const auto lines = Lines(ReadFile(dir.Path() / "again.txt"));
    ASSERT_GE(lines.size(), 9u) << again.Err();
    EXPECT_EQ(lines[0], "[1/8] Site 1: Done, unknown");
    EXPECT_EQ(lines[2], "[3/8] Site 3: Done, unknown; sent once more: it was in flight when the run stopped");
    EXPECT_EQ(lines[3], "[4/8] Site 4: Done, unknown; sent once more: it was in flight when the run stopped");
    EXPECT_EQ(lines[4], "[5/8] Site 5: Done, unknown");
    EXPECT_EQ(lines[8], "8 done (8 sites)");
    EXPECT_NE(again.Err().find("Continuing the run of"), std::string::npos) << again.Err();
    EXPECT_NE(again.Err().find("stopped after 2 of 8 sites"), std::string::npos) << again.Err();

    const std::string report = ReadFile(out.Path() / "Report.html");
    EXPECT_EQ(Count(report, "<tr>"), 9u); // the header and one row a site
    EXPECT_TRUE(report.ends_with("</HTML>\r\n"));
    EXPECT_TRUE(PartFiles(out.Path()).empty());

    // The history holds one run with every site, ended: nothing is left to continue or to retry.
    const auto run = LastRunIn(history);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->outcomes.size(), static_cast<std::size_t>(kSites));
    EXPECT_TRUE(run->RowsToSend().empty());
    EXPECT_EQ(run->run.answers.ids[0], "4711");
    Child retry(Args({"--pad", kPad, "--retry-failed", "--like-last", "--no-pad-check"}), dir.Path() / "retry.txt");
    EXPECT_EQ(WEXITSTATUS(retry.Wait()), 0);
    EXPECT_TRUE(ReadFile(dir.Path() / "retry.txt").starts_with("No site failed or was left unsent")) << retry.Err();
    EXPECT_EQ(sites.Requests().size(), static_cast<std::size_t>(kSites));
}

INSTANTIATE_TEST_SUITE_P(Signals, SubmitCutShort,
                         ::testing::Values(CutShort{"SIGKILL", SIGKILL, false}, CutShort{"SIGTERM", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed before the history had caught up: it lacks the start of sites 3 and 4 (in flight) and the outcome of site 2
// (finished), as it would when the program dies between a request leaving and the writer's next batch. The output
// folder still tells: the part files of 3 and 4, and site 2's answer written since the run started. All three are sent
// once more and said; no site is sent a second time unsaid.
TEST_F(SubmitSurvive, SitesTheHistoryHadNotCaughtUpWithAreSentOnceMoreAndSaid) {
    sites.Hold({3, 4});
    {
        Child first(FirstRun(), dir.Path() / "first.txt");
        ASSERT_GT(first.Pid(), 0);
        ASSERT_TRUE(sites.WaitForRequests({3, 4})) << first.Wait() << first.Err();
        ASSERT_TRUE(WaitForCommits(history, [&] {
            const auto run = LastRunIn(history);
            return run && run->outcomes.size() == 2;
        }));
        ASSERT_EQ(::kill(first.Pid(), SIGKILL), 0);
        first.Wait();
    }
    sites.ReleaseAll();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(history.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE runs SET reached_rows = 1; DELETE FROM site_outcomes WHERE row_index = 1",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    Child again(Args({"--continue"}), dir.Path() / "again.txt");
    EXPECT_EQ(WEXITSTATUS(again.Wait()), 0) << again.Err();
    EXPECT_EQ(sites.Requests(), (std::map<int, int>{{1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 1}, {8, 1}}));
    const auto lines = Lines(ReadFile(dir.Path() / "again.txt"));
    ASSERT_GE(lines.size(), 5u) << again.Err();
    EXPECT_EQ(lines[0], "[1/8] Site 1: Done, unknown");
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(lines[static_cast<std::size_t>(row)],
                  "[" + std::to_string(row + 1) + "/8] Site " + std::to_string(row + 1) +
                      ": Done, unknown; sent once more: it was in flight when the run stopped");
    }
    EXPECT_EQ(lines[4], "[5/8] Site 5: Done, unknown");
    EXPECT_TRUE(PartFiles(out.Path()).empty());
}

// A run stopped early leaves sites never sent: --retry-failed takes them as well as the failed ones.
TEST_F(SubmitSurvive, RetryFailedTakesTheSitesTheLastRunNeverSent) {
    sites.Hold({3});
    {
        // One site at a time: while site 3 is held nothing after it starts.
        Child first(Args({"--pad", kPad, "--all", "--no-pad-check", "--jobs", "1"}), dir.Path() / "first.txt");
        ASSERT_TRUE(sites.WaitForRequests({3})) << first.Wait() << first.Err();
        ::kill(first.Pid(), SIGINT);
        sites.ReleaseAll();
        EXPECT_EQ(WEXITSTATUS(first.Wait()), 1);
    }
    const auto before = sites.Requests();
    Child retry(Args({"--pad", kPad, "--retry-failed", "--like-last", "--jobs", "1", "--no-pad-check"}),
                dir.Path() / "retry.txt");
    EXPECT_EQ(WEXITSTATUS(retry.Wait()), 0) << retry.Err();
    const auto after = sites.Requests();
    for (int site = 1; site <= kSites; ++site)
        EXPECT_EQ(after.at(site), 1) << "site " << site;
    EXPECT_LT(before.size(), after.size());
}

// Another program holds the history (BEGIN EXCLUSIVE) while a run goes on: the run sends every site, says that it
// waits, and records every outcome once the history is free; a second run then sends nothing again.
TEST_F(SubmitSurvive, ALockedHistoryIsWaitedForAndNothingIsSentTwice) {
    {
        // A history with a run in it already, so that the file and its schema exist.
        Child first(Args({"--pad", kPad, "--site", "Site 1", "--no-pad-check"}), dir.Path() / "first.txt");
        ASSERT_EQ(WEXITSTATUS(first.Wait()), 0) << first.Err();
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(history.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Child run(FirstRun(), dir.Path() / "run.txt");
    ASSERT_TRUE(sites.WaitForRequests({2, 3, 4, 5, 6, 7, 8})) << run.Wait() << run.Err();
    EXPECT_TRUE(run.WaitForErrorLine("is busy (another program is using it); waiting to record")) << run.Err();
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << run.Err();
    const auto lines = Lines(ReadFile(dir.Path() / "run.txt"));
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Report: ")) << lines.back();

    const auto last = LastRunIn(history);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->outcomes.size(), static_cast<std::size_t>(kSites));
    EXPECT_NE(last->run.endedAt, 0);

    Child again(FirstRun(), dir.Path() / "again.txt");
    EXPECT_EQ(WEXITSTATUS(again.Wait()), 0) << again.Err();
    EXPECT_EQ(Count(ReadFile(dir.Path() / "again.txt"), "Skipped (done on"), static_cast<std::size_t>(kSites));
    for (const auto& [site, count] : sites.Requests())
        EXPECT_EQ(count, 1) << "site " << site;
}

// A history that cannot be written (here a folder stands where the file should be): the run goes on, its last line
// says that its outcomes were not recorded, and it fails.
TEST_F(SubmitSurvive, AHistoryThatCannotBeWrittenIsSaidLastAndFailsTheRun) {
    const std::string unusable = (dir.Path() / "a-folder").string();
    std::filesystem::create_directory(unusable);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "plain");
        std::vector<std::string> extra = {"--pad", kPad, "--site", "Site 2", "--no-pad-check", "--resubmit"};
        if (json)
            extra.push_back("--json");
        Child run(Args(extra, unusable), dir.Path() / "run.txt");
        const int status = run.Wait();
        EXPECT_EQ(WEXITSTATUS(status), 1) << run.Err();
        const auto lines = Lines(ReadFile(dir.Path() / "run.txt"));
        ASSERT_FALSE(lines.empty());
        if (json)
            EXPECT_NE(lines.back().find("\"history_recorded\":false"), std::string::npos) << lines.back();
        else
            EXPECT_EQ(lines.back(), "Outcomes not recorded: the run history " + unusable +
                                        " cannot be written (it is not a regular file); the next run does not know "
                                        "which sites took the PAD file.");
    }
    EXPECT_EQ(sites.Requests(), (std::map<int, int>{{2, 2}}));
}

} // namespace
} // namespace tarvelin
