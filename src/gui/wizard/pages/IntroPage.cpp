/*
 * Lays out the welcome page: a logo, two fixed texts, a credit line with a web address below it,
 * and a check box that stays hidden. The constructor leaves the address empty; SetWebAddress fills
 * it in later and relies on the font and width given to the label here.
 */
#include "IntroPage.h"

#include "PageParts.h"
#include "Twips.h"
#include "wizard/StringTable.h"
#include "wizard/WizardLook.h"

#include <QCheckBox>
#include <QLabel>

namespace tarvelin {

IntroPage::IntroPage(QWidget* parent) : WizardPage(parent, "fraStep0", "1000") {
    MakePicture(this, "picIntroLogo", TwipsRect(480, 300, 1536, 1452));
    auto* welcome =
        MakeLabel(this, "lblWelcome",
                  QStringLiteral("Welcome to Tarvelin.  Using this application you can submit your software "
                                 "to 100+ of websites in no time.  It could hardly be easier."),
                  TwipsRect(2640, 300, 3972, 1152));
    welcome->setFont(WizardFont(WizardFontRole::Display));
    auto* directions =
        MakeLabel(this, "lblDirections",
                  QStringLiteral("Just follow the directions on each of the steps and then sit and watch "
                                 "as your software is submitted to 100+ of websites automatically."),
                  TwipsRect(2640, 1800, 3972, 1152));
    directions->setFont(WizardFont(WizardFontRole::Display));
    QFont maker = WizardFont(WizardFontRole::Window);
    maker.setBold(true);
    auto* createdBy = MakeLabel(this, "lblCreatedBy", QStringLiteral("Created by"), TwipsRect(4860, 3660, 1812, 312),
                                Qt::AlignRight | Qt::AlignTop);
    createdBy->setFont(maker);
    m_webAddress =
        MakeLabel(this, "lblWebAddress", QString(), TwipsRect(4140, 3900, 2532, 372), Qt::AlignRight | Qt::AlignTop);
    m_webAddress->setFont(maker);
    // MakeLabel turns wrapping on; the address is kept to a single line, which SetWebAddress
    // shortens to fit.
    m_webAddress->setWordWrap(false);
    // The box exists although it is hidden, because SkipBox() hands it out to callers.
    m_chkShowIntro = new QCheckBox(this);
    m_chkShowIntro->setObjectName(QStringLiteral("chkShowIntro"));
    m_chkShowIntro->setProperty(kTagProperty, QStringLiteral("1002"));
    m_chkShowIntro->setGeometry(TwipsRect(120, 4140, 636, 315));
    // Never shown: the choice is kept in the per-user settings and made outside the window.
    m_chkShowIntro->setVisible(false);
}

void IntroPage::SetWebAddress(const QString& address) {
    // The text is measured with the label's own bold font and current width, so both must be set
    // before this call; a later change of either does not shorten it afresh. An address that is
    // too long loses its middle, keeping its start and end readable, and the tooltip holds it in
    // full.
    m_webAddress->setText(m_webAddress->fontMetrics().elidedText(address, Qt::ElideMiddle, m_webAddress->width()));
    m_webAddress->setToolTip(address);
}

} // namespace tarvelin
