#pragma once

#include "Connectivity.h"
#include "MessageSink.h"
#include "submission/RunObserver.h"
#include "submission/SubmissionViews.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {
class SubmissionRun;
}

namespace tarvelin::cli {

// Names and links from the catalogue go to the terminal: control characters would let a catalogue move the cursor
// or break the one-line-per-site output, so they are shown as "?".
//   "Alpha\x1b[2J" -> "Alpha?[2J"
[[nodiscard]] std::string Printable(const std::string& text);
// The same, appended to `out`: for long listings, without a string per field.
void AppendPrintable(std::string& out, std::string_view text);

// The status list on the terminal: "[k/n] name: status" on standard output once a site's outcome is final (after
// its report row), and, when standard error is a terminal, a progress line there while a site is submitted.
//   [3/7] Gamma: No response (timed out after 30 s)
class SubmitStatusList final : public StatusListView, public RunObserver {
public:
    SubmitStatusList(std::FILE* out, std::FILE* progress, bool showProgress);
    // StatusListView
    void Clear() override;
    void AddRow(const std::string& name, const std::string& url, const SiteOutcome& outcome) override;
    void ShowStatus(int row, const SiteOutcome& outcome) override;
    // RunObserver
    void SiteFinished(const FinishedSite& site) override;
    // Off for `--json`, whose lines are written by an observer of the run.
    void SetPrintLines(bool print) { m_printLines = print; }
    // A few words a row's line ends with, by row: "sent once more: it was in flight when the run stopped".
    void SetNotes(std::map<int, std::string> notes) { m_notes = std::move(notes); }

private:
    void ClearProgress();
    bool m_printLines = true;
    std::map<int, std::string> m_notes;

    std::vector<std::string> m_names;
    std::FILE* m_out;
    std::FILE* m_progress;
    bool m_showProgress;
    bool m_progressShown = false;
};

// Between two sites the engine asks for pending events: an interrupt (Ctrl-C) seen since then is the Stop button.
class SubmitEvents final : public EventPump {
public:
    SubmitEvents(const std::atomic<bool>& interrupted, std::FILE* notes);
    void SetRun(SubmissionRun& run) { m_run = &run; }
    void ProcessPendingEvents() override;
    [[nodiscard]] bool Stopped() const { return m_stopped; }

private:
    const std::atomic<bool>& m_interrupted;
    std::FILE* m_notes;
    SubmissionRun* m_run = nullptr;
    bool m_stopped = false;
};

// Passes messages on and remembers that one was shown: any message of a run means it did not go through cleanly.
class CountingMessages final : public MessageSink {
public:
    explicit CountingMessages(MessageSink& next) : m_next(next) {}
    // Safe from any thread: the history's writer tells on its own thread of a busy file or a write that failed,
    // while the run tells of its own.
    void ShowMessage(const Message& message) override {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_next.ShowMessage(message);
    }
    [[nodiscard]] int Count() const {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    MessageSink& m_next;
    mutable std::mutex m_mutex;
    int m_count = 0;
};

} // namespace tarvelin::cli
