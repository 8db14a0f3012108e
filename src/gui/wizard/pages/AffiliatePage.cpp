/*
 * Builds six rows of label and edit box for optional affiliate ids and gives other code access to
 * their text. The constructor fills m_ids in row order, and Id and SetId then index it directly by
 * Network, so the rows and the enum must stay in step.
 */
#include "AffiliatePage.h"

#include "PageParts.h"
#include "Twips.h"

#include <QLabel>
#include <QLineEdit>

namespace tarvelin {

AffiliatePage::AffiliatePage(QWidget* parent) : WizardPage(parent, "fraStep3", "2004") {
    MakeLabel(this, "lblAffiliateInstructions",
              QStringLiteral("Now enter your affiliate network ids.  This step is optional.  If you have any of these "
                             "ids, please enter them here."),
              BelowPageTitle(*this, TwipsRect(480, 120, 6192, 852), Twips(120 + 852)));
    QGroupBox* frame =
        MakeFrame(this, "fraAffiliates", QStringLiteral("Affilite Ids"), TwipsRect(540, 1080, 6012, 2796));
    const char* labels[] = {"RegNow Id",      "ShareIt Id",   "SellShareware Id",
                            "ESellerrate Id", "BMT Micro Id", "Plimus Id"};
    const char* labelNames[] = {"lblRegNow",     "lblShareIt",  "lblSellShareware",
                                "lblESellerate", "lblBmtMicro", "lblPlimus"};
    // These names, like both arrays above, follow the order of the Network enum: BmtMicro is 4, so
    // it comes fifth in each.
    const char* boxes[] = {"RegNowVal", "ShareItVal", "SellSharewareVal", "ESellerateVal", "BmtMicroVal", "PlimusVal"};
    for (int row = 0; row < 6; ++row) {
        QLabel* label = MakeLabel(frame, labelNames[row], QLatin1String(labels[row]),
                                  TwipsRect(360, 420 + row * 360, 1452, 252), Qt::AlignRight | Qt::AlignTop);
        // Rows are 360 twips apart: the box of row 5 starts at 360 + 5 * 360 = 2160 and ends at
        // 2460, inside the 2796 twips of the frame.
        m_ids[row] = MakeEdit(frame, boxes[row], TwipsRect(1920, 360 + row * 360, 2412, 300));
        label->setBuddy(m_ids[row]);
    }
}

QString AffiliatePage::Id(Network network) const {
    return m_ids[network]->text();
}

void AffiliatePage::SetId(Network network, const QString& id) {
    m_ids[network]->setText(id);
}

} // namespace tarvelin
