#pragma once

#include <QGroupBox>

#include <functional>

namespace tarvelin {

class MessageSink;

// One page of the wizard: a framed panel (its frame caption is the page title) that owns its controls and decides
// itself whether the author may go on from it. The main window steps between the pages and asks them.
class WizardPage : public QGroupBox {
    Q_OBJECT

public:
    // `name` is the panel's object name; `tag` the string-table entry of its caption and of the window title on it.
    WizardPage(QWidget* parent, const char* name, const char* tag);

    // Whether "&Next >" may be pressed, as the page stands now.
    [[nodiscard]] virtual bool CanGoOn() const { return true; }
    // Asked when "&Next >" is pressed: true when the page may be left for the next one. A page that keeps the author
    // has told why. By default, what CanGoOn() says.
    [[nodiscard]] virtual bool MayLeave(MessageSink& messages) const;

    // The page has come into view, its buttons set (as QWizardPage::initializePage): it gets ready for the author.
    // By default, the work attached by SetArrivalWork.
    virtual void Arrive();
    // "&Next >" leaves the page, MayLeave() having said yes: what was chosen here is taken over before the next page
    // comes (as QWizardPage::validatePage). By default, the work attached by SetLeaveWork.
    virtual void Leave();

    // Work that belongs to the page's arrival or leave but to a part the page does not know (the run's controller
    // loads the site list as the sites page comes, and takes its selection over as it goes).
    void SetArrivalWork(std::function<void()> work) { m_arrivalWork = std::move(work); }
    void SetLeaveWork(std::function<void()> work) { m_leaveWork = std::move(work); }

private:
    std::function<void()> m_arrivalWork;
    std::function<void()> m_leaveWork;
};

} // namespace tarvelin
