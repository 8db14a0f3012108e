#pragma once

#include "submission/SubmissionViews.h"

namespace tarvelin {

// Keeps the window alive during a run: pending events are handled between two sites, and while one site is
// fetched the fetch runs on a worker thread and the window's event loop spins until it is over, so the window
// paints and hears Pause and Stop (which take effect at the next turn between sites).
class ResponsiveEventPump final : public EventPump {
public:
    void ProcessPendingEvents() override;
    void RunWhileResponsive(const std::function<void()>& work) override;
};

} // namespace tarvelin
