/*
 * Gives a page its name, tag and font, and lets leaving follow CanGoOn() unless the page overrides
 * MayLeave().
 */
#include "WizardPage.h"

#include "wizard/StringTable.h"
#include "wizard/WizardLook.h"

namespace tarvelin {

WizardPage::WizardPage(QWidget* parent, const char* name, const char* tag) : QGroupBox(parent) {
    setObjectName(QLatin1String(name));
    setProperty(kTagProperty, QLatin1String(tag));
    setFont(WizardFont(WizardFontRole::Panel));
}

bool WizardPage::MayLeave(MessageSink& /*messages*/) const {
    return CanGoOn();
}

void WizardPage::Arrive() {
    // Calling an empty std::function would throw std::bad_function_call.
    if (m_arrivalWork)
        m_arrivalWork();
}

void WizardPage::Leave() {
    if (m_leaveWork)
        m_leaveWork();
}

} // namespace tarvelin
