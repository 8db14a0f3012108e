/*
 * Lays out a logo, a closing text and a run summary; both texts start empty and are filled in
 * later through the two setters.
 */
#include "FinishedPage.h"

#include "PageParts.h"
#include "Twips.h"
#include "wizard/WizardLook.h"

#include <QLabel>

namespace tarvelin {

FinishedPage::FinishedPage(QWidget* parent) : WizardPage(parent, "fraStep5", "3000") {
    MakePicture(this, "picFinishedLogo", TwipsRect(480, 420, 1536, 1452));
    m_closing = MakeLabel(this, "lblClosing", QString(), TwipsRect(2616, 540, 3972, 1152));
    m_closing->setFont(WizardFont(WizardFontRole::Display));
    // Below the picture and the closing words, the width of the page.
    m_summary = MakeLabel(this, "lblRunSummary", QString(), TwipsRect(480, 2100, 6108, 2160));
    m_summary->setVisible(false);
}

void FinishedPage::SetRunSummary(const QString& summary) {
    m_summary->setText(summary);
    // An empty label would still take its place on the page, so its visibility follows the text at
    // each call.
    m_summary->setVisible(!summary.isEmpty());
}

// Writes the whole sentence anew, so a second call replaces the address instead of adding to it.
void FinishedPage::SetWebAddress(const QString& address) {
    m_closing->setText(
        QStringLiteral("Thanks for using Tarvelin.  We hope that you enjoyed the software.  Please visit "
                       "us at ") +
        address);
}

} // namespace tarvelin
