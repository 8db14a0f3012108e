#include "gui/WidgetTestMain.h"
#include "WizardFixture.h"

#include "Twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

namespace tarvelin::test {
namespace {

class NavigationTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        WriteCatalogue(CatalogueLines(5, "http://127.0.0.1:9"));
        ASSERT_TRUE(Start());
        // A complete address, so that the sites page may be left (nothing answers there).
        Find<QLineEdit>("PadUrlVal")->setText(QStringLiteral("http://127.0.0.1:9/pad.xml"));
    }

    QListWidget* List() { return Find<QListWidget>("lstLinks"); }
    QTreeWidget* StatusList() { return Find<QTreeWidget>("lstReport"); }

    // A click on entry `row` of the site list, as the author makes it.
    void ClickSite(int row) {
        QListWidget* list = List();
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }

    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        for (int row = 0; row < List()->count(); ++row) {
            if (List()->item(row)->isSelected())
                rows.push_back(row);
        }
        return rows;
    }

    std::vector<std::string> StatusNames() {
        std::vector<std::string> names;
        for (int row = 0; row < StatusList()->topLevelItemCount(); ++row)
            names.push_back(StatusList()->topLevelItem(row)->text(0).toStdString());
        return names;
    }

    void ChooseCategories(int count) {
        for (int set = 1; set <= count; ++set)
            Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(set);
    }

    void NavState(bool back, bool next, bool finish) {
        EXPECT_EQ(Button("cmdNav2")->isEnabled(), back);
        EXPECT_EQ(Button("cmdNav3")->isEnabled(), next);
        EXPECT_EQ(Button("cmdNav4")->isEnabled(), finish);
    }
};

TEST_F(NavigationTest, AWalkThroughThePagesStopsAtEachGuard) {
    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Step 1"));
    EXPECT_EQ(List()->count(), 5);
    EXPECT_EQ(Find<QLabel>("lblTotalSites")->text(), QStringLiteral("Total No. of Sites =  5"));
    EXPECT_FALSE(WaitWindowOnScreen());
    NavState(true, false, false); // no site selected yet

    ClickSite(1);
    ClickSite(3);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    NavState(true, true, false);
    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Categories);
    EXPECT_FALSE(WaitWindowOnScreen());
    EXPECT_EQ(StatusNames(), (std::vector<std::string>{"Site 2", "Site 4"}));
    EXPECT_EQ(StatusList()->topLevelItem(0)->text(2).toStdString(), kPending);
    EXPECT_EQ(StatusList()->headerItem()->text(1), QStringLiteral("Website URL"));
    // The address column has its 2500 twips, and pointing at an address shows it whole.
    EXPECT_EQ(StatusList()->columnWidth(1), Twips(2500));
    EXPECT_EQ(StatusList()->topLevelItem(1)->toolTip(1), QStringLiteral("http://127.0.0.1:9/s4/"));

    // Three of four category sets chosen: the page stays.
    ChooseCategories(3);
    Click("cmdNav3");
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Categories);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Please select all the categories.");
    EXPECT_EQ(boxes.shown[0].title, "");
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::None);
    ChooseCategories(4);
    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Affiliates);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Step 3"));
    NavState(true, true, false);

    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Step 4"));
    NavState(true, false, false); // the first status row is still pending
    EXPECT_TRUE(Button("btnCollect")->isVisible());

    // Back keeps every answer.
    Click("cmdNav2");
    Click("cmdNav2");
    Click("cmdNav2");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Find<QComboBox>("Cat4")->currentIndex(), 4);
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(NavigationTest, EachPageEnablesItsOwnButtons) {
    // Before any status list exists the submission page can be left.
    wizard->GoToStep(WizardStep::Submission);
    NavState(true, true, false);
    wizard->GoToStep(WizardStep::Intro);
    Click("cmdNav3");
    ClickSite(0);
    Click("cmdNav3"); // takes the selection over: one pending status row
    const struct {
        WizardStep step;
        bool back, next, finish;
    } cases[] = {
        {WizardStep::Intro, false, true, false},
        {WizardStep::Sites, true, true, false},
        {WizardStep::Categories, true, true, false},
        {WizardStep::Affiliates, true, true, false},
        {WizardStep::Finished, true, false, true},
        {WizardStep::Submission, true, false, false}, // the first status row is still pending
        {WizardStep::Affiliates, true, true, false},  // Finish stays off after going back from the submission page
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StepName(c.step));
        wizard->GoToStep(c.step);
        EXPECT_EQ(wizard->CurrentStep(), c.step);
        NavState(c.back, c.next, c.finish);
        for (int step = 0; step < 6; ++step)
            EXPECT_EQ(Find(("fraStep" + std::to_string(step)).c_str())->isVisible(), step == StepIndex(c.step)) << step;
    }
}

TEST_F(NavigationTest, FinishIsOnlyForTheLastPage) {
    wizard->GoToStep(WizardStep::Finished);
    EXPECT_TRUE(wizard->FinishAllowed());
    Click("cmdNav2");
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Submission);
    EXPECT_FALSE(Button("cmdNav4")->isEnabled());
    wizard->GoToStep(WizardStep::Finished);
    Click("cmdNav4");
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(NavigationTest, CancelAsksAndEndsOnlyOnYes) {
    wizard->GoToStep(WizardStep::Sites);
    ClickSite(2);
    boxes.answers = {false};
    Click("cmdNav1");
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].title, "Tarvelin");
    EXPECT_EQ(boxes.questions[0].text, "Are you sure you want to end the session?");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{2}));
    boxes.answers = {true};
    Click("cmdNav1");
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(NavigationTest, SelectionButtonsAndClicksKeepNextInStepWithTheSelection) {
    wizard->GoToStep(WizardStep::Sites);
    ClickSite(1);
    ClickSite(3);
    Click("btnSelect2"); // Invert
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2, 4}));
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    Click("btnSelect1"); // Unselect All
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_FALSE(Button("cmdNav3")->isEnabled());
    Click("btnSelect2"); // Invert of nothing is everything
    EXPECT_EQ(SelectedRows().size(), 5u);
    Click("btnSelect1");
    Click("btnSelect0"); // Select All
    EXPECT_EQ(SelectedRows().size(), 5u);
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    // A click toggles its own entry only.
    ClickSite(2);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 3, 4}));
    ClickSite(2);
    EXPECT_EQ(SelectedRows().size(), 5u);
    Click("btnSelect1");
    ClickSite(4);
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    ClickSite(4);
    EXPECT_FALSE(Button("cmdNav3")->isEnabled());
}

TEST_F(NavigationTest, NextWithoutASelectionStaysAndHidesTheWaitWindow) {
    wizard->GoToStep(WizardStep::Sites);
    wizard->RunNavAction(3);
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_FALSE(WaitWindowOnScreen());
    EXPECT_EQ(StatusList()->topLevelItemCount(), 0);
}

TEST_F(NavigationTest, TheListIsReloadedUntilTheSitesPageIsFirstLeft) {
    Click("cmdNav3");
    ClickSite(0);
    Click("cmdNav2");
    Click("cmdNav3");
    // Entered again while still pending: loaded afresh, the selection is gone.
    EXPECT_EQ(List()->count(), 5);
    EXPECT_TRUE(SelectedRows().empty());
    ClickSite(4);
    Click("cmdNav3");
    EXPECT_FALSE(wizard->SitesPending());
    Click("cmdNav2");
    Click("cmdNav2");
    Click("cmdNav3");
    // Left once with Next: nothing is loaded any more and the selection stays.
    EXPECT_EQ(SelectedRows(), (std::vector<int>{4}));
}

TEST_F(NavigationTest, TheStatusListFollowsAChangedSelectionOnTheNextNext) {
    wizard->GoToStep(WizardStep::Sites);
    ClickSite(0);
    ClickSite(1);
    Click("cmdNav3");
    EXPECT_EQ(StatusNames(), (std::vector<std::string>{"Site 1", "Site 2"}));
    Click("cmdNav2");
    ClickSite(0);
    ClickSite(4);
    Click("cmdNav3");
    EXPECT_EQ(StatusNames(), (std::vector<std::string>{"Site 2", "Site 5"}));
    EXPECT_FALSE(WaitWindowOnScreen());
}

TEST_F(NavigationTest, TheAnswersAreReadFromTheControlsAsTheyStand) {
    Find<QLineEdit>("PadUrlVal")->setText(QStringLiteral(" http://h/\u00e4.xml "));
    Find<QLineEdit>("RegNowVal")->setText(QStringLiteral("  rn 1 "));
    Find<QLineEdit>("PlimusVal")->setText(QStringLiteral("p"));
    Find<QComboBox>("Cat2")->setCurrentIndex(39);
    EXPECT_EQ(wizard->Answers().PadUrl(), " http://h/\xC3\xA4.xml ");
    EXPECT_EQ(wizard->Answers().RegNowId(), "  rn 1 ");
    EXPECT_EQ(wizard->Answers().PlimusId(), "p");
    EXPECT_EQ(wizard->Answers().ShareItId(), "");
    EXPECT_EQ(wizard->Answers().ChosenCategory(2), 39);
    EXPECT_EQ(wizard->Answers().ChosenCategory(1), -1);
    EXPECT_EQ(wizard->Answers().ChosenCategory(5), -1);
    EXPECT_FALSE(wizard->Answers().FirstTime());
    Find<QAbstractButton>("chkFirstTime")->click();
    EXPECT_TRUE(wizard->Answers().FirstTime());
    Find<QLineEdit>("PadUrlVal")->setText(QStringLiteral("changed"));
    EXPECT_EQ(wizard->Answers().PadUrl(), "changed");
}

// Every page hands the keyboard a place to start: its first control, or the button that Enter presses.
TEST_F(NavigationTest, EnteringAPageGivesItsFirstFieldTheFocus) {
    const struct {
        const char* name;
        std::function<void()> go;
        WizardStep step;
        const char* focus;
    } cases[] = {
        {"start", [] {}, WizardStep::Intro, "cmdNav3"},
        {"Next from the introduction", [&] { Click("cmdNav3"); }, WizardStep::Sites, "PadUrlVal"},
        {"Next from the sites",
         [&] {
             ClickSite(0);
             Click("cmdNav3");
         },
         WizardStep::Categories, "Cat1"},
        {"Next from the categories",
         [&] {
             ChooseCategories(4);
             Click("cmdNav3");
         },
         WizardStep::Affiliates, "RegNowVal"},
        {"Next from the affiliate ids", [&] { Click("cmdNav3"); }, WizardStep::Submission, "btnCollect"},
        {"the last page", [&] { wizard->GoToStep(WizardStep::Finished); }, WizardStep::Finished, "cmdNav4"},
        {"Back from the last page", [&] { Click("cmdNav2"); }, WizardStep::Submission, "btnCollect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.go();
        ASSERT_EQ(wizard->CurrentStep(), c.step);
        ASSERT_NE(wizard->focusWidget(), nullptr);
        EXPECT_EQ(wizard->focusWidget()->objectName().toStdString(), c.focus);
    }
}

// Enter presses the focused button; where the focus is on anything else, it presses the default button, Next.
TEST_F(NavigationTest, EnterPressesTheFocusedButtonAndOtherwiseNext) {
    EXPECT_TRUE(Find<QPushButton>("cmdNav3")->isDefault());
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Return);
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    ClickSite(1);
    ClickSite(3);
    // Unselect All has the focus: Enter presses it, not Next.
    QTest::keyClick(Button("btnSelect1"), Qt::Key_Return);
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_TRUE(SelectedRows().empty());
    ClickSite(2);
    // From the site list and from a text box, Enter goes on.
    QTest::keyClick(List(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Categories);
    ChooseCategories(4);
    QTest::keyClick(Find("Cat4"), Qt::Key_Return);
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Affiliates);
    QTest::keyClick(Find("PlimusVal"), Qt::Key_Return);
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
    // Next is off until a run has started: Enter stays on the page.
    QTest::keyClick(Find("lstReport"), Qt::Key_Return);
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Submission);
    QTest::keyClick(Button("cmdNav2"), Qt::Key_Return);
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Affiliates);
    // On the last page, where there is no Next, Enter finishes.
    wizard->GoToStep(WizardStep::Finished);
    QTest::keyClick(wizard->focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(wizard->isVisible());
}

// An open category list shows 20 entries at a time, however long the set and whatever the style would do.
TEST_F(NavigationTest, AnOpenCategoryListShowsTwentyEntries) {
    wizard->GoToStep(WizardStep::Categories);
    for (const char* name : {"Cat1", "Cat2"}) {
        SCOPED_TRACE(name);
        auto* set = Find<QComboBox>(name);
        ASSERT_GT(set->count(), 20);
        set->showPopup();
        QAbstractItemView* view = set->view();
        ASSERT_TRUE(view->isVisible());
        int shown = 0;
        for (int row = 0; row < set->count(); ++row) {
            if (view->viewport()->rect().intersects(view->visualRect(set->model()->index(row, 0))))
                ++shown;
        }
        EXPECT_EQ(shown, 20);
        set->hidePopup();
    }
}

TEST(NavigationTotalTest, TheTotalLabelLeavesAPlaceForTheSign) {
    WriteIntroductionScreen(QStringLiteral("ShowIntro"));
    for (const int count : {1, 7, 12}) {
        SCOPED_TRACE(count);
        TempDir folder;
        WriteScrambledFile(folder.Path() / "projenc.ini", CatalogueLines(count, "http://127.0.0.1:9"), DataFileKey);
        RecordingBoxes boxes;
        FakeConnectivity connectivity;
        WizardOptions options;
        options.cataloguePath = QString::fromStdString((folder.Path() / "projenc.ini").string());
        options.outputFolder = QString::fromStdString(folder.Folder());
        options.historyPath = QString::fromStdString((folder.Path() / "history.sqlite3").string());
        options.messageBoxes = &boxes;
        options.connectivity = &connectivity;
        frmWizard wizard(options);
        ASSERT_TRUE(wizard.Startup());
        EXPECT_EQ(wizard.findChild<QLabel*>(QStringLiteral("lblTotalSites"))->text(),
                  QStringLiteral("Total No. of Sites =  %1").arg(count));
    }
    WriteIntroductionScreen(QString());
}

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
