#pragma once

#include "submission/RunObserver.h"
#include "submission/SiteStatus.h"
#include "submission/SubmissionViews.h"
#include "support/FakeConnectivity.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tarvelin::test {

// The status list as the engine told it: its rows with the status text and detail shown, and every status change
// in order ("row:status text", rows from 0). Adding a row is not a change. `onShow`, when set, is called with the row
// after each change: the moment a site starts or ends, as the engine tells it.
class RecordingStatusList final : public StatusListView {
public:
    struct Row {
        std::string name, url, status, detail;
    };
    void Clear() override { rows.clear(); }
    void AddRow(const std::string& name, const std::string& url, const SiteOutcome& outcome) override {
        rows.push_back({name, url, StatusText(outcome), outcome.detail});
    }
    void ShowStatus(int row, const SiteOutcome& outcome) override {
        Row& shown = rows.at(static_cast<std::size_t>(row));
        shown.status = StatusText(outcome);
        shown.detail = outcome.detail;
        changes.push_back(std::to_string(row) + ":" + shown.status);
        if (onShow)
            onShow(row);
    }

    [[nodiscard]] int RowCount() const { return static_cast<int>(rows.size()); }
    [[nodiscard]] const std::string& Status(int row) const { return rows.at(static_cast<std::size_t>(row)).status; }
    [[nodiscard]] std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.status);
        return out;
    }
    [[nodiscard]] std::vector<std::string> Details() const {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.detail);
        return out;
    }

    std::vector<Row> rows;
    std::vector<std::string> changes;
    std::function<void(int row)> onShow;
};

// The run's state as the engine told it last, read the way the submission page shows it: Stop while a run is on or
// paused, Pause unless stopping, "&Resume" while paused, Display Result once a finished run's report is closed,
// Cancel and Back while the engine is not working, Next once the run has finished. Tests may set a field to see that
// the next state told sets it back.
class RecordingPage final : public RunObserver {
public:
    void RunStateChanged(const RunStateChange& change) override {
        last = change;
        ++changes;
        const bool on = change.state == RunState::Running || change.state == RunState::Paused;
        pauseCaption = change.state == RunState::Paused ? "&Resume" : "&Pause";
        pauseEnabled = on && !change.stopping;
        stopVisible = on;
        displayResultEnabled = change.reportClosed;
        nav[NavButton::Cancel] = !change.active;
        nav[NavButton::Back] = !change.active;
        nav[NavButton::Next] = change.state == RunState::Finished && !change.active;
    }
    void ProgressChanged(const RunProgress& shown) override { progress = shown; }
    // "row:status" of every final outcome told, in the order told.
    void SiteFinished(const FinishedSite& site) override {
        finished.push_back(std::to_string(site.row) + ":" + StatusText(site.outcome));
    }

    enum class NavButton { Cancel, Back, Next };
    RunStateChange last;
    int changes = 0;
    RunProgress progress;
    std::vector<std::string> finished;
    std::string pauseCaption = "&Pause";
    bool pauseEnabled = true;
    bool stopVisible = true;
    bool displayResultEnabled = true;
    std::map<NavButton, bool> nav{{NavButton::Cancel, true}, {NavButton::Back, true}, {NavButton::Next, true}};
};
using NavButton = RecordingPage::NavButton;

// Runs the test's script whenever the engine hands control to the "window system" between two sites.
class ScriptedEvents final : public EventPump {
public:
    void ProcessPendingEvents() override {
        ++turns;
        if (script)
            script();
    }
    // As the wizard does, user events are handled while a site is fetched: `duringFetch` is such an event. With
    // `whileWorking` set, the fetch runs on a worker thread, as in the wizard, while `whileWorking` runs here: the
    // user acting while sites are in flight.
    void RunWhileResponsive(const std::function<void()>& work) override {
        ++fetches;
        if (duringFetch)
            duringFetch();
        if (!whileWorking) {
            work();
            return;
        }
        std::thread worker(work);
        whileWorking();
        worker.join();
    }
    std::function<void()> script;
    std::function<void()> duringFetch;
    std::function<void()> whileWorking;
    int turns = 0;
    int fetches = 0;
};

// A report file that stops taking writes when the test says so, as a full or vanished disk would: the path is a
// pipe whose read end the test holds. Once the read end is closed every write fails (EPIPE; SIGPIPE is ignored
// meanwhile so that it does not end the test program).
class BreakableReport {
public:
    explicit BreakableReport(const std::filesystem::path& path) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &m_oldAction);
        // Non-blocking, so that neither this open nor the writer's open waits for the other.
        if (::mkfifo(path.c_str(), 0600) == 0)
            m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    ~BreakableReport() {
        (void)Break();
        ::sigaction(SIGPIPE, &m_oldAction, nullptr);
    }
    BreakableReport(const BreakableReport&) = delete;
    BreakableReport& operator=(const BreakableReport&) = delete;

    [[nodiscard]] bool Ready() const { return m_fd >= 0; }
    // Everything written so far; every later write fails.
    std::string Break() {
        std::string text;
        if (m_fd < 0)
            return text;
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(m_fd);
        m_fd = -1;
        return text;
    }

private:
    int m_fd = -1;
    struct sigaction m_oldAction {};
};

} // namespace tarvelin::test
