#include "LocalSites.h"
#include "gui/WidgetTestMain.h"
#include "WizardFixture.h"

#include "wizard/WrappedCheckBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <cstdlib>

namespace tarvelin::test {
namespace {

// Texts on `root` that do not fit their controls: "name: text".
std::vector<std::string> ClippedTexts(QWidget& root) {
    std::vector<std::string> clipped;
    const auto report = [&](const QWidget& w, const QString& text) {
        clipped.push_back(w.objectName().toStdString() + ": " + text.toStdString());
    };
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || w->objectName().isEmpty())
            continue;
        const QFontMetrics metrics = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            // A label with a buddy shows its access key underlined, not as "&".
            const QString shown = label->buddy() != nullptr ? QString(label->text()).remove(u'&') : label->text();
            const bool fits = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                                : metrics.horizontalAdvance(shown) <= label->contentsRect().width() &&
                                                      metrics.height() <= label->height();
            if (!fits)
                report(*label, label->text());
        } else if (auto* check = qobject_cast<WrappedCheckBox*>(w)) {
            const int indicator = check->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                  check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
            const QRect need = metrics.boundingRect(QRect(0, 0, check->width() - indicator, 10000),
                                                    Qt::TextWordWrap | Qt::TextShowMnemonic, check->text());
            if (need.height() > check->height())
                report(*check, check->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            QString text = button->text();
            text.remove(u'&');
            const int margin = qobject_cast<QPushButton*>(button) != nullptr ? 8 : 24;
            if (metrics.horizontalAdvance(text) + margin > button->width() || metrics.height() + 2 > button->height())
                report(*button, button->text());
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            if (metrics.horizontalAdvance(frame->title()) + 16 > frame->width())
                report(*frame, frame->title());
        }
    }
    return clipped;
}

class LookTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        WriteCatalogue(CatalogueLines(24, sites.Root()));
        ASSERT_TRUE(Start());
        const char* shots = std::getenv("TARVELIN_SCREENSHOT_DIR");
        m_shots = shots != nullptr ? QString::fromLocal8Bit(shots) : QString();
    }

    // Keeps a picture of the window when the run asks for pictures (TARVELIN_SCREENSHOT_DIR).
    void Picture(const char* name) {
        if (m_shots.isEmpty())
            return;
        QDir().mkpath(m_shots);
        QApplication::processEvents();
        EXPECT_TRUE(wizard->grab().save(m_shots + u'/' + QLatin1String(name) + QStringLiteral(".png")));
    }

    LocalSites sites;
    QString m_shots;
};

TEST_F(LookTest, EveryPageShowsItsTextsWhole) {
    const char* pictures[] = {"wizard-1-intro",      "wizard-2-sites",      "wizard-3-categories",
                              "wizard-4-affiliates", "wizard-5-submission", "wizard-6-finished"};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        wizard->GoToStep(kWizardSteps[step]);
        if (step == 1) {
            auto* list = Find<QListWidget>("lstLinks");
            for (const int row : {1, 2, 4, 7})
                list->item(row)->setSelected(true);
        }
        if (step == 2)
            Find<QComboBox>("Cat2")->setCurrentIndex(11);
        EXPECT_EQ(ClippedTexts(*wizard), std::vector<std::string>{});
        Picture(pictures[step]);
    }
    EXPECT_EQ(wizard->size(), QSize(486, 443));
    EXPECT_EQ(wizard->minimumSize(), wizard->maximumSize());
}

// Status cells whose text the Status column cuts off: "row: text".
std::vector<std::string> ClippedStatuses(const QTreeWidget& list) {
    // As item views draw a cell's text: inside a margin of the focus frame's width and one pixel on each side.
    const int margin = 2 * (list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
    std::vector<std::string> clipped;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QString text = list.topLevelItem(row)->text(2);
        if (list.fontMetrics().horizontalAdvance(text) + margin > list.columnWidth(2))
            clipped.push_back(std::to_string(row) + ": " + text.toStdString());
    }
    return clipped;
}

TEST_F(LookTest, AFinishedRunShowsItsStatusesWhole) {
    sites.notFoundSite = 2; // the longest status a run shows: "Site error (HTTP 404)"
    Click("cmdNav3");
    Find<QLineEdit>("PadUrlVal")->setText(QString::fromStdString(sites.PadUrl()));
    Click("btnSelect0");
    Click("cmdNav3");
    for (int set = 1; set <= 4; ++set)
        Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(set);
    Click("cmdNav3");
    Click("cmdNav3");
    Click("btnCollect");
    ASSERT_TRUE(Button("btnDisplayResult")->isEnabled());
    EXPECT_EQ(ClippedTexts(*wizard), std::vector<std::string>{});
    auto* list = Find<QTreeWidget>("lstReport");
    ASSERT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("Site error (HTTP 404)"));
    EXPECT_EQ(ClippedStatuses(*list), std::vector<std::string>{});
    Picture("wizard-7-finished-run");
}

TEST_F(LookTest, TheWaitWindowShowsItsMessageWhole) {
    wizard->ShowWaitMessage(QStringLiteral("Loading Site Information.  Please wait..."));
    ASSERT_NE(wizard->WaitWindow(), nullptr);
    EXPECT_EQ(ClippedTexts(*wizard->WaitWindow()), std::vector<std::string>{});
    if (!m_shots.isEmpty())
        wizard->WaitWindow()->grab().save(m_shots + QStringLiteral("/wizard-8-wait.png"));
    wizard->HideWaitMessage();
}

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
