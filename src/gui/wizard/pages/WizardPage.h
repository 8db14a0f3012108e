#pragma once

#include <QGroupBox>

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
};

} // namespace tarvelin
