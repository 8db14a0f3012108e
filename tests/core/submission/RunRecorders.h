#pragma once

#include "Connectivity.h"
#include "submission/SubmissionViews.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvelin::test {

// A site list whose selection the test sets directly.
class FakeSiteList final : public SiteListView {
public:
    void Clear() override {
        entries.clear();
        selected.clear();
    }
    void AddEntry(const std::string& name) override {
        entries.push_back(name);
        selected.push_back(false);
    }
    int Count() const override { return static_cast<int>(entries.size()); }
    bool IsSelected(int index) const override { return selected.at(static_cast<std::size_t>(index)); }
    std::string EntryText(int index) const override { return entries.at(static_cast<std::size_t>(index)); }

    void Select(std::initializer_list<int> indexes) {
        for (const int i : indexes)
            selected.at(static_cast<std::size_t>(i)) = true;
    }

    std::vector<std::string> entries;
    std::vector<bool> selected;
};

// The status list's rows, and every status change in order ("row:status", rows from 0).
class RecordingStatusList final : public StatusListView {
public:
    struct Row {
        std::string name, url, status;
    };
    void Clear() override { rows.clear(); }
    void AddRow(const std::string& name, const std::string& url, const std::string& status) override {
        rows.push_back({name, url, status});
    }
    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string Status(int row) const override { return rows.at(static_cast<std::size_t>(row)).status; }
    void SetStatus(int row, const std::string& status) override {
        rows.at(static_cast<std::size_t>(row)).status = status;
        changes.push_back(std::to_string(row) + ":" + status);
        if (onSetStatus)
            onSetStatus(row, status);
    }
    void EnsureVisible(int row) override { visible.push_back(row); }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row.status);
        return out;
    }

    std::vector<Row> rows;
    std::vector<std::string> changes;
    std::vector<int> visible;
    std::function<void(int, const std::string&)> onSetStatus;
};

// The submission page's buttons as the last call left them.
class RecordingPage final : public SubmissionPageView {
public:
    void SetPauseCaption(const std::string& caption) override { pauseCaption = caption; }
    std::string PauseCaption() const override { return pauseCaption; }
    void SetPauseEnabled(bool enabled) override { pauseEnabled = enabled; }
    void SetStopVisible(bool visible) override { stopVisible = visible; }
    void SetDisplayResultEnabled(bool enabled) override { displayResultEnabled = enabled; }
    void SetSubmitVisible(bool visible) override { submitVisible = visible; }
    void SetNavEnabled(NavButton button, bool enabled) override { nav[button] = enabled; }

    std::string pauseCaption = "&Pause";
    bool pauseEnabled = true;
    bool stopVisible = true;
    bool displayResultEnabled = true;
    bool submitVisible = true;
    std::map<NavButton, bool> nav{{NavButton::Cancel, true}, {NavButton::Back, true}, {NavButton::Next, true}};
};

// Runs the test's script whenever the engine hands control to the "window system" between two sites.
class ScriptedEvents final : public EventPump {
public:
    void ProcessPendingEvents() override {
        ++turns;
        if (script)
            script();
    }
    // As the wizard does, user events are handled while a site is fetched: `duringFetch` is such an event.
    void RunWhileResponsive(const std::function<void()>& work) override {
        ++fetches;
        if (duringFetch)
            duringFetch();
        work();
    }
    std::function<void()> script;
    std::function<void()> duringFetch;
    int turns = 0;
    int fetches = 0;
};

class FakeConnectivity final : public Connectivity {
public:
    bool IsConnected() override {
        ++asked;
        return connected;
    }
    bool connected = true;
    int asked = 0;
};

} // namespace tarvelin::test
