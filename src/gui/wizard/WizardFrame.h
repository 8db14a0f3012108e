#pragma once

#include "MessageSink.h"
#include "WizardStep.h"

class QWidget;

namespace tarvelin {

class MessageBoxSeam;
class SitesPage;
class SubmissionPage;
class WaitMessage;
class WizardPage;

// What the wizard's parts (the run controller, the history assistance, the viewer launcher) need of the window
// around them. The window implements it; the parts know only this, so that they never depend on the window's class
// and the window may hold them without a circle.
class WizardFrame : public MessageSink {
public:
    // Every message box of the wizard, and the window a box belongs to: none while the window is hidden (closing,
    // or not yet shown), so that a box never waits on a window that cannot be seen.
    [[nodiscard]] virtual MessageBoxSeam& Boxes() = 0;
    [[nodiscard]] virtual QWidget* BoxOwner() = 0;

    [[nodiscard]] virtual WizardPage* Page(WizardStep step) const = 0;
    [[nodiscard]] virtual SitesPage& Sites() const = 0;
    [[nodiscard]] virtual SubmissionPage& Submission() const = 0;
    [[nodiscard]] virtual WizardStep CurrentStep() const = 0;

    // The navigation strip as the step and the run allow it now.
    virtual void UpdateNavButtons(WizardStep step) = 0;
    // Cancel, "< &Back" and "&Next >" off while a run is being prepared; unlocked, the strip follows the step again.
    virtual void LockNavigation(bool locked) = 0;
    // The window that says "Please wait..." while the wizard cannot take input.
    [[nodiscard]] virtual WaitMessage& Wait() = 0;
    // Closes the window as its close button would.
    virtual void CloseWindow() = 0;
};

} // namespace tarvelin
