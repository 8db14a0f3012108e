#include "CategoriesPage.h"

#include "PageParts.h"
#include "Twips.h"
#include "MessageSink.h"
#include "catalogue/CategorySets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QProxyStyle>

namespace tarvelin {

namespace {

// A drop-down list whose open list is as wide as its longest entry. The list is made and measured only when it is
// first opened, not while the window starts.
class WideComboBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    void showPopup() override {
        if (!m_measured) {
            view()->setMinimumWidth(view()->sizeHintForColumn(0) + 24);
            m_measured = true;
        }
        QComboBox::showPopup();
    }

private:
    bool m_measured = false;
};

// Opens a drop-down as a list under its box, which honours the most entries it may show. Styles that open it as a
// menu over the box instead (Fusion among them) ignore that limit and make a long list as high as the screen.
class ListPopupStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

constexpr int kCategoryListEntries = 20; // the most entries an open category list shows at once

} // namespace

CategoriesPage::CategoriesPage(QWidget* parent) : WizardPage(parent, "fraStep2", "2002") {
    MakeLabel(this, "lblCategoriesInstructions",
              QStringLiteral("Now choose the best category from each of the following category sets.  Different "
                             "Software Websites use different category sets.  It is very important that you choose the "
                             "best category from each one of the following category sets.  When submitting to a site, "
                             "this software will use the respective category that is supported by that site."),
              BelowPageTitle(*this, TwipsRect(480, 120, 6192, 852), Twips(1260) - 2));
    QGroupBox* frame = MakeFrame(this, "fraCategories", QStringLiteral("Categories"), TwipsRect(480, 1260, 6012, 2892));
    // A child of the page made after the frame, so that it outlives the lists that use it.
    auto* popupStyle = new ListPopupStyle;
    popupStyle->setParent(this);
    const int labelTops[] = {765, 1200, 1635, 2070};
    const int listTops[] = {720, 1140, 1590, 2010};
    for (int set = 1; set <= kCategorySetCount; ++set) {
        const QByteArray labelName = "lblCategory" + QByteArray::number(set);
        QLabel* label = MakeLabel(frame, labelName.constData(), QStringLiteral("Category %1").arg(set),
                                  TwipsRect(555, labelTops[set - 1], 1065, 300));
        auto* list = new WideComboBox(frame);
        label->setBuddy(list);
        list->setObjectName(QStringLiteral("Cat%1").arg(set));
        list->setGeometry(TwipsRect(1560, listTops[set - 1], 3996, 315));
        list->setEditable(false);
        list->setStyle(popupStyle);
        list->setMaxVisibleItems(kCategoryListEntries);
        for (const CategoryEntry& entry : CategorySet(set))
            list->addItem(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
        list->setCurrentIndex(-1);
        m_sets[set - 1] = list;
    }
}

bool CategoriesPage::MayLeave(MessageSink& messages) const {
    if (AllChosen())
        return true;
    messages.ShowMessage({"", "Please select all the categories.", MessageIcon::None});
    return false;
}

int CategoriesPage::Chosen(int setNumber) const {
    return setNumber >= 1 && setNumber <= kCategorySetCount ? m_sets[setNumber - 1]->currentIndex() : -1;
}

void CategoriesPage::Choose(int setNumber, int position) {
    if (setNumber < 1 || setNumber > kCategorySetCount)
        return;
    QComboBox* set = m_sets[setNumber - 1];
    if (position >= 0 && position < set->count())
        set->setCurrentIndex(position);
}

bool CategoriesPage::AllChosen() const {
    for (int set = 1; set <= kCategorySetCount; ++set) {
        if (Chosen(set) < 0)
            return false;
    }
    return true;
}

} // namespace tarvelin
