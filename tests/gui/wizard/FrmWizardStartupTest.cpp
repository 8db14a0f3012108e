#include "gui/WidgetTestMain.h"
#include "WizardFixture.h"

#include "wizard/HelpWindow.h"
#include "wizard/StringTable.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>

namespace tarvelin::test {
namespace {

class StartupTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        WriteCatalogue(CatalogueLines(3, "http://127.0.0.1:9"));
    }
    int ListCount() { return Find<QListWidget>("lstLinks")->count(); }
};

TEST_F(StartupTest, OpensOnTheIntroductionWithTheStringTableCaptions) {
    ASSERT_TRUE(Start());
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Introduction"));
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Intro);
    const struct {
        const char* name;
        const char* caption;
    } buttons[] = {{"cmdNav1", "Cancel"}, {"cmdNav2", "< &Back"}, {"cmdNav3", "&Next >"}, {"cmdNav4", "&Finish"}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(Button(b.name)->text().toStdString(), b.caption);
    }
    const char* titles[] = {"Introduction", "Step 1", "Step 2", "Step 3", "Step 4", "Finished!"};
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        const QByteArray name = "fraStep" + QByteArray::number(step);
        EXPECT_EQ(Find<QGroupBox>(name.constData())->title().toStdString(), titles[step]);
        EXPECT_EQ(Find(name.constData())->isVisible(), step == 0);
    }
    EXPECT_EQ(Find<QCheckBox>("chkShowIntro")->text(), QStringLiteral("&Skip this screen in the future."));
    EXPECT_FALSE(Find<QCheckBox>("chkShowIntro")->isVisible());
    EXPECT_FALSE(Find<QCheckBox>("chkShowIntro")->isChecked());
    EXPECT_EQ(Find<QLabel>("lblVersion")->text(), QStringLiteral("1.2"));
    EXPECT_EQ(Find<QLabel>("lblWebAddress")->text(), QString::fromLatin1(kDefaultWebAddress));
    EXPECT_FALSE(Button("cmdNav2")->isEnabled());
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    EXPECT_FALSE(Button("cmdNav4")->isEnabled());
    // The site list waits for the sites page.
    EXPECT_EQ(ListCount(), 0);
    EXPECT_TRUE(wizard->SitesPending());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(WaitWindowOnScreen());
    // The submission page starts in the state of no run.
    EXPECT_FALSE(Button("btnStop0")->isVisibleTo(wizard.get()));
    EXPECT_FALSE(Button("btnStop1")->isEnabled());
    EXPECT_EQ(Button("btnStop1")->text(), QStringLiteral("&Pause"));
    EXPECT_FALSE(Button("btnDisplayResult")->isEnabled());
}

TEST_F(StartupTest, ThePassGivesButtonsAndPagesTheirTextsWhateverTheDesignSaid) {
    WizardOptions options;
    options.historyPath = HistoryPath();
    options.messageBoxes = &boxes;
    options.connectivity = &connectivity;
    wizard = std::make_unique<frmWizard>(options);
    (void)wizard->Page(WizardStep::Finished); // builds the pages after the first
    for (const char* name : {"cmdNav1", "cmdNav2", "cmdNav3", "cmdNav4"})
        Button(name)->setText(QStringLiteral("design"));
    for (int step = 0; step < 6; ++step)
        Find<QGroupBox>(("fraStep" + std::to_string(step)).c_str())->setTitle(QStringLiteral("design"));
    ApplyStringTableCaptions(*wizard);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Wizard Template"));
    EXPECT_EQ(Button("cmdNav1")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(Button("cmdNav4")->text(), QStringLiteral("&Finish"));
    EXPECT_EQ(Find<QGroupBox>("fraStep5")->title(), QStringLiteral("Finished!"));
    EXPECT_EQ(Find<QGroupBox>("fraStep3")->title(), QStringLiteral("Step 3"));
}

TEST_F(StartupTest, TheIntroductionSettingDecidesTheFirstPage) {
    const struct {
        const char* value;
        bool skips;
    } cases[] = {{"ShowIntro", true}, {"", false}, {"showintro", false}, {"ShowIntro ", false}, {"yes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        WriteIntroductionScreen(QString::fromLatin1(c.value));
        boxes.shown.clear();
        ASSERT_TRUE(Start());
        EXPECT_EQ(wizard->CurrentStep(), c.skips ? WizardStep::Sites : WizardStep::Intro);
        EXPECT_EQ(Find<QCheckBox>("chkShowIntro")->isChecked(), c.skips);
        EXPECT_EQ(ListCount(), c.skips ? 3 : 0);
        EXPECT_FALSE(WaitWindowOnScreen());
        EXPECT_TRUE(boxes.shown.empty());
        if (c.skips) {
            EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Step 1"));
            EXPECT_EQ(Find<QLabel>("lblTotalSites")->text(), QStringLiteral("Total No. of Sites =  3"));
            EXPECT_TRUE(Button("cmdNav2")->isEnabled());
            EXPECT_FALSE(Button("cmdNav3")->isEnabled());
            EXPECT_TRUE(Find("fraStep1")->isVisible());
            EXPECT_FALSE(Find("fraStep0")->isVisible());
        }
        wizard.reset();
    }
}

TEST_F(StartupTest, WithoutAConnectionTheProgramSaysSoAndStillOpens) {
    connectivity.connected = false;
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        WriteIntroductionScreen(skip ? QStringLiteral("ShowIntro") : QString());
        boxes.shown.clear();
        ASSERT_TRUE(Start());
        EXPECT_TRUE(wizard->isVisible());
        // Once at start-up, and again when the sites page is entered with its list still to load.
        ASSERT_EQ(boxes.shown.size(), skip ? 2u : 1u);
        for (const auto& shown : boxes.shown) {
            EXPECT_EQ(shown.title, "");
            EXPECT_EQ(shown.text, kNoConnectionText);
            EXPECT_EQ(shown.icon, MessageIcon::Information);
        }
        EXPECT_EQ(ListCount(), skip ? 3 : 0);
        wizard.reset();
    }
}

TEST_F(StartupTest, AMissingOrHeaderlessCatalogueEndsTheProgramAfterItsMessage) {
    const std::string missing = "Ini File Missing.  Please reinstall the software";
    const struct {
        const char* name;
        std::function<std::string()> make;
        std::string text; // "" = the path followed by " is not a regular file."
    } cases[] = {
        {"missing", [&] { return (folder.Path() / "nothing-here.ini").string(); }, missing},
        {"one header line", [&] { return folder.Write("short.ini", "1F\r\n").string(); }, missing},
        {"a folder", [&] { return folder.Path().string(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        const std::string path = c.make();
        EXPECT_FALSE(Start(path));
        EXPECT_FALSE(wizard->isVisible());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "Error");
        EXPECT_EQ(boxes.shown[0].text, c.text.empty() ? path + " is not a regular file." : c.text);
        EXPECT_FALSE(WaitWindowOnScreen());
        wizard.reset();
    }
}

TEST_F(StartupTest, AnUnsupportedVersionIsReportedAndLeavesTheListEmpty) {
    WriteCatalogue(CatalogueLines(3, "http://127.0.0.1:9", "1.3"));
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        WriteIntroductionScreen(skip ? QStringLiteral("ShowIntro") : QString());
        boxes.shown.clear();
        ASSERT_TRUE(Start());
        // On entering the sites page (when it is entered) and once more at the end of start-up.
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>(skip ? 2 : 1, kVersionText));
        EXPECT_EQ(ListCount(), 0);
        EXPECT_TRUE(Find<QLabel>("lblTotalSites")->text().isEmpty());
        if (skip) {
            EXPECT_FALSE(Button("cmdNav3")->isEnabled());
        }
        EXPECT_FALSE(WaitWindowOnScreen());
        wizard.reset();
    }
}

TEST_F(StartupTest, AnUnusableOutputFolderEndsTheProgram) {
    outputFolder = QString::fromStdString(folder.Write("a-file", "x").string());
    EXPECT_FALSE(Start());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Program end");
    EXPECT_EQ(boxes.shown[0].text, " Error accessing file system, please restart application !");
}

TEST_F(StartupTest, AnOutputFolderOtherThanTheProgramsIsNamedOnTheSubmissionPage) {
    ASSERT_TRUE(Start());
    auto* note = Find<QLabel>("lblOutputFolder");
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->toolTip().endsWith(QString::fromStdString(folder.Folder() + "out/")));
    EXPECT_EQ(wizard->ReportFile(), QString::fromStdString(folder.Folder() + "out/Report.html"));
}

// A run history that cannot be opened is said once, at start-up; the wizard opens and goes on without it.
TEST_F(StartupTest, AHistoryThatCannotBeOpenedIsSaidOnceAndTheWizardGoesOn) {
    historyPath = QString::fromStdString((folder.Write("a-file", "x") / "history.sqlite3").string());
    ASSERT_TRUE(Start());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->History(), nullptr);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(boxes.shown[0].text.starts_with("The run history " + historyPath.toStdString() + " cannot be used ("))
        << boxes.shown[0].text;
    Click("cmdNav3");
    EXPECT_EQ(ListCount(), 3);
    Click("btnSelect3");
    EXPECT_EQ(boxes.Texts().back(), "The run history cannot be read, so the sites that failed are not known.");
    EXPECT_EQ(boxes.shown.size(), 2u);
}

// The introduction is painted before anything else is built or opened: the other pages, the history and the run
// follow its first painting, in that order, without a message of their own.
class DeferredStartTest : public StartupTest {
protected:
    // Start() without its wait for the rest.
    bool StartOnly() {
        wizard = std::make_unique<frmWizard>(Options());
        return wizard->Startup();
    }
    [[nodiscard]] bool Built(const char* name) const { return wizard->findChild<QWidget*>(QLatin1String(name)); }
    [[nodiscard]] bool HistoryFileExists() const { return QFileInfo::exists(HistoryPath()); }
};

TEST_F(DeferredStartTest, TheRestFollowsTheFirstPaintOfTheIntroduction) {
    ASSERT_TRUE(StartOnly());
    std::vector<std::string> order;
    QObject::connect(wizard.get(), &frmWizard::FirstPageShown, [&] {
        order.push_back("shown");
        EXPECT_FALSE(wizard->IsComplete());
    });
    QObject::connect(wizard.get(), &frmWizard::Completed, [&] { order.push_back("complete"); });
    EXPECT_FALSE(wizard->IsComplete());
    EXPECT_TRUE(Built("fraStep0"));
    for (const char* page : {"fraStep1", "fraStep2", "fraStep3", "fraStep4", "fraStep5"})
        EXPECT_FALSE(Built(page)) << page;
    EXPECT_FALSE(HistoryFileExists());
    wizard->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizard->IsComplete(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"shown", "complete"}));
    EXPECT_NE(wizard->History(), nullptr);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Introduction"));
    EXPECT_EQ(Find<QGroupBox>("fraStep4")->title(), QStringLiteral("Step 4"));
    EXPECT_FALSE(Find("fraStep4")->isVisible());
    EXPECT_TRUE(Find<QLabel>("lblClosing")->text().endsWith(QString::fromLatin1(kDefaultWebAddress)));
    EXPECT_TRUE(boxes.shown.empty());
    // Built later, each page still takes its own place in the window.
    for (const WizardStep step : kWizardSteps) {
        SCOPED_TRACE(StepName(step));
        wizard->GoToStep(step);
        const QRect place = Find(("fraStep" + std::to_string(StepIndex(step))).c_str())->geometry();
        EXPECT_TRUE(wizard->rect().contains(place))
            << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
        EXPECT_GE(place.width(), wizard->width() * 9 / 10);
    }
}

// Next pressed before the first paint (a script, or a very fast hand) builds and opens what the next page needs.
TEST_F(DeferredStartTest, NextBeforeTheFirstPaintStillFindsTheSites) {
    ASSERT_TRUE(StartOnly());
    wizard->RunNavAction(3);
    EXPECT_TRUE(wizard->IsComplete());
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_EQ(ListCount(), 3);
    EXPECT_NE(wizard->History(), nullptr);
    EXPECT_TRUE(boxes.shown.empty());
}

// A window closed as soon as its first page is painted (as `--exit-when-shown` does) builds nothing more, and goes
// without a fault.
TEST_F(DeferredStartTest, AWindowClosedOnItsFirstPaintBuildsNothingMore) {
    ASSERT_TRUE(StartOnly());
    bool shown = false;
    QObject::connect(wizard.get(), &frmWizard::FirstPageShown, [&] {
        shown = true;
        wizard->close();
    });
    wizard->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown; }));
    QApplication::processEvents();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(wizard->IsComplete());
    EXPECT_FALSE(Built("fraStep1"));
    EXPECT_FALSE(HistoryFileExists());
    wizard.reset();
}

// An unsupported catalogue version is told once the run is open, after the first paint.
TEST_F(DeferredStartTest, TheVersionMessageComesAfterTheFirstPaint) {
    WriteCatalogue(CatalogueLines(3, "http://127.0.0.1:9", "1.3"));
    ASSERT_TRUE(StartOnly());
    EXPECT_TRUE(boxes.shown.empty());
    wizard->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return wizard->IsComplete(); }));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kVersionText});
}

TEST_F(StartupTest, TheSkipBoxStoresTheChoice) {
    ASSERT_TRUE(Start());
    auto* box = Find<QCheckBox>("chkShowIntro");
    box->click();
    EXPECT_EQ(ReadIntroductionScreen(), QStringLiteral("ShowIntro"));
    box->click();
    EXPECT_EQ(ReadIntroductionScreen(), QString());
}

// The sites-at-once box shows the stored number brought into 1..64, or 8; starting writes nothing back.
TEST_F(StartupTest, TheSitesAtOnceBoxShowsTheStoredNumber) {
    const QString key = QStringLiteral("WizardTemplate/SitesAtOnce");
    const struct {
        const char* stored; // null: no value stored
        int shown;
    } cases[] = {{nullptr, 8}, {"3", 3}, {"64", 64}, {"0", 1}, {"100", 64}, {"many", 8}, {"", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "unset" : c.stored);
        {
            QSettings settings(QStringLiteral("Wizards"), QString());
            if (c.stored == nullptr)
                settings.remove(key);
            else
                settings.setValue(key, QString::fromLatin1(c.stored));
        }
        ASSERT_TRUE(Start());
        EXPECT_EQ(Find<QSpinBox>("spnSitesAtOnce")->value(), c.shown);
        EXPECT_TRUE(Find<QSpinBox>("spnSitesAtOnce")->isEnabled());
        const QVariant after = QSettings(QStringLiteral("Wizards"), QString()).value(key);
        EXPECT_EQ(after.isValid(), c.stored != nullptr);
        if (c.stored != nullptr) {
            EXPECT_EQ(after.toString(), QString::fromLatin1(c.stored));
        }
        wizard.reset();
    }
}

TEST_F(StartupTest, F1OpensTheHelpTopicOfThePageWhateverTheModifiers) {
    ASSERT_TRUE(Start());
    const struct {
        WizardStep step;
        Qt::KeyboardModifiers modifiers;
        int topic;
        const char* words; // something the topic talks about
    } cases[] = {
        {WizardStep::Intro, Qt::NoModifier, 1010, "PAD file"},
        {WizardStep::Sites, Qt::ShiftModifier, 1020, "Select All"},
        {WizardStep::Categories, Qt::ControlModifier, 1030, "category"},
        {WizardStep::Affiliates, Qt::AltModifier, 1040, "RegNow"},
        {WizardStep::Submission, Qt::ShiftModifier | Qt::ControlModifier, 1050, "Sites at once"},
        {WizardStep::Finished, Qt::NoModifier, 1060, "Finish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(StepName(c.step));
        wizard->GoToStep(c.step);
        const WizardStep pageBefore = wizard->CurrentStep();
        QWidget* target = wizard->focusWidget() != nullptr ? wizard->focusWidget() : wizard.get();
        QTest::keyClick(target, Qt::Key_F1, c.modifiers);
        ASSERT_NE(wizard->Help(), nullptr);
        EXPECT_TRUE(wizard->Help()->isVisible());
        EXPECT_EQ(wizard->Help()->Topic(), c.topic);
        EXPECT_TRUE(wizard->Help()->TopicText().contains(QLatin1String(c.words))) << c.words;
        EXPECT_EQ(wizard->CurrentStep(), pageBefore);
    }
}

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
