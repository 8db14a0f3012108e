#pragma once

#include "submission/SiteStatus.h"

#include <functional>
#include <string>

namespace tarvelin {

// The status list: name, url and status per selected site, rows counted from 0. The engine keeps the statuses and
// tells every change as it happens ("Submitting" when a site starts, its outcome when it ends); the front end shows
// what it is told. Final outcomes, after their report rows, come through RunObserver::SiteFinished.
class StatusListView {
public:
    virtual ~StatusListView() = default;
    virtual void Clear() = 0;
    virtual void AddRow(const std::string& name, const std::string& url, const SiteOutcome& outcome) = 0;
    virtual void ShowStatus(int row, const SiteOutcome& outcome) = 0;
};

// "Hand control to the window system." Between two sites the run lets pending user events (Pause, Stop) be
// handled. While one site is fetched the front end may keep itself responsive: the wizard runs `work` on a worker
// thread and spins its event loop until it ends; the command line simply calls it.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void ProcessPendingEvents() = 0;
    virtual void RunWhileResponsive(const std::function<void()>& work) { work(); }
};

} // namespace tarvelin
