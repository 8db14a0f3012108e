// The wizard as a long run's window on the desktop: what it lets through to the sites, how it counts and announces
// a run, what it tells a screen reader, where its windows go, and the viewer it leaves open between runs.
#include "gui/WidgetTestMain.h"
#include "LocalSites.h"
#include "WizardFixture.h"

#include "WindowPlace.h"
#include "history/RunHistory.h"
#include "pad/PadUrl.h"

#include <QAccessible>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <atomic>
#include <chrono>
#include <future>
#include <set>

namespace tarvelin::test {
namespace {

// Runs the event loop until `condition` holds or a minute is up; the viewer's engine needs many turns of it.
bool WaitFor(const std::function<bool()>& condition) {
    const QDeadlineTimer deadline(std::chrono::minutes(1));
    QTimer wake; // so that waiting for events never outlasts a check
    wake.start(5);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

class DesktopTest : public WizardTest {
protected:
    QListWidget* List() { return Find<QListWidget>("lstLinks"); }
    QTreeWidget* StatusList() { return Find<QTreeWidget>("lstReport"); }
    QLineEdit* PadUrlBox() { return Find<QLineEdit>("PadUrlVal"); }

    std::vector<std::string> Statuses() {
        std::vector<std::string> statuses;
        for (int row = 0; row < StatusList()->topLevelItemCount(); ++row)
            statuses.push_back(StatusList()->topLevelItem(row)->text(2).toStdString());
        return statuses;
    }

    std::string ProgressText() { return Find<QLabel>("lblProgress")->text().toStdString(); }

    void StartOnLocalSites(int count) {
        WriteCatalogue(CatalogueLines(count, sites.Root()));
        ASSERT_TRUE(Start());
    }

    // From the sites page (arrived at from the introduction) to the submission page with `padUrl` typed and the
    // given rows of the site list selected.
    void WalkToSubmission(const std::vector<int>& rows, const QString& padUrl) {
        if (wizard->CurrentStep() == WizardStep::Intro)
            Click("cmdNav3");
        PadUrlBox()->setText(padUrl);
        List()->clearSelection();
        for (const int row : rows)
            List()->item(row)->setSelected(true);
        Click("cmdNav3");
        for (int set = 1; set <= 4; ++set)
            Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(0);
        Click("cmdNav3");
        Click("cmdNav3");
        ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
        Find<QSpinBox>("spnSitesAtOnce")->setValue(1);
    }

    void WalkToSubmission(const std::vector<int>& rows) {
        WalkToSubmission(rows, QString::fromStdString(sites.PadUrl()));
    }

    LocalSites sites;
};

// Nothing reaches a site with a PAD URL that cannot work unless the author says so: an incomplete address is not let
// off the sites page, spaces around one are taken off, and a PAD file that is missing or no PAD file is sent only on
// a Yes, which is never the default.
TEST_F(DesktopTest, APadUrlThatCannotWorkIsSentNowhereUnlessTheAuthorConfirms) {
    StartOnLocalSites(2);
    Click("cmdNav3");
    const std::string incomplete = kPadUrlIncomplete;
    const struct {
        const char* name;
        std::string typed;
        std::string refusedOnSitesPage; // "" = the page is left
        int padStatus;
        std::string padBody;
        bool asked; // the PAD check asks whether to submit anyway
    } cases[] = {
        {"empty", "", incomplete, 200, kGoodPadFile, false},
        {"the box's http:// alone", "http://", incomplete, 200, kGoodPadFile, false},
        {"no scheme", sites.PadUrl().substr(std::string("http://").size()), incomplete, 200, kGoodPadFile, false},
        {"a trailing space", sites.PadUrl("space.xml") + " ", "", 200, kGoodPadFile, false},
        {"HTTP 404", sites.PadUrl("gone.xml"), "", 404, "<html><body>Not found</body></html>", true},
        {"not a PAD file", sites.PadUrl("page.xml"), "", 200, "<html><body>Welcome</body></html>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sites.padStatus = c.padStatus;
        sites.padBody = c.padBody;
        boxes.shown.clear();
        boxes.questions.clear();
        const std::size_t padChecksBefore = sites.PadRequests().size();
        if (!c.refusedOnSitesPage.empty()) {
            ASSERT_EQ(wizard->CurrentStep(), WizardStep::Sites);
            PadUrlBox()->setText(QString::fromStdString(c.typed));
            List()->item(0)->setSelected(true);
            Click("cmdNav3");
            EXPECT_EQ(wizard->CurrentStep(), WizardStep::Sites);
            EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{c.refusedOnSitesPage}));
            EXPECT_EQ(sites.PadRequests().size(), padChecksBefore) << "fetched before the address was checked";
            continue;
        }
        WalkToSubmission({0, 1}, QString::fromStdString(c.typed));
        EXPECT_EQ(PadUrlBox()->text().toStdString(), TrimmedPadUrl(c.typed));
        for (const bool yes : c.asked ? std::vector<bool>{false, true} : std::vector<bool>{true}) {
            SCOPED_TRACE(yes ? "yes" : "no (the default)");
            const std::size_t receivedBefore = sites.SitesReceived().size();
            boxes.questions.clear();
            boxes.answers = {yes};
            boxes.choices = {0}; // send again to sites that took it before
            Click("btnCollect");
            const auto yesNo = std::count_if(boxes.questions.begin(), boxes.questions.end(),
                                             [](const auto& question) { return question.answers.empty(); });
            EXPECT_EQ(yesNo, c.asked ? 1 : 0);
            EXPECT_EQ(sites.SitesReceived().size() - receivedBefore, yes ? 2u : 0u);
            const auto received = sites.ReceivedSoFar();
            if (yes && !received.empty()) {
                EXPECT_EQ(received.back().padUrl, TrimmedPadUrl(c.typed));
            }
        }
        Click("cmdNav2");
        Click("cmdNav2");
        Click("cmdNav2");
    }
}

// While the PAD file is fetched before a run, "&Stop" stands in Submit's place and gives the check up at once:
// nothing is asked, nothing is sent, and the page is as it was.
TEST_F(DesktopTest, ThePadCheckCanBeStopped) {
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    std::promise<void> checkEnded;
    auto ended = checkEnded.get_future();
    bool stopShown = false;
    bool responsive = false;
    std::atomic<bool> first{true};
    sites.onPadRequest = [&] {
        if (!first.exchange(false))
            return;
        responsive = RunOnWindowThread([&] {
            stopShown = Button("btnStop0")->isVisible() && Button("btnStop0")->isEnabled() &&
                        !Button("btnCollect")->isVisible();
            Button("btnStop0")->click();
        });
        // The answer goes out only once the wizard has given the check up, so that it cannot arrive first.
        ended.wait_for(std::chrono::minutes(1));
    };
    Click("btnCollect");
    checkEnded.set_value();
    sites.onPadRequest = nullptr;
    ASSERT_TRUE(responsive);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(sites.SitesReceived().empty());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kPending, kPending}));
    EXPECT_TRUE(Button("btnCollect")->isVisible());
    EXPECT_TRUE(Button("btnCollect")->isEnabled());
    EXPECT_FALSE(Button("btnStop0")->isVisible());
    EXPECT_TRUE(Button("cmdNav2")->isEnabled());

    // The next Submit checks and runs as ever.
    Click("btnCollect");
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
}

// The progress line counts every row that reached its end: skipped rows after a sent one, and rows that Stop left
// unsent, which read "Not submitted", count as not done and are no attempt in the history.
TEST_F(DesktopTest, ProgressCountsSkippedRowsAndRowsThatStopLeftUnsent) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.notFoundSite = 1;
    Click("btnCollect");
    ASSERT_EQ(Statuses(), (std::vector<std::string>{"Site error (HTTP 404)", kDone, kDone}));
    sites.notFoundSite = 0;

    // Sites 2 and 3 took the file: skipped, after Site 1 is sent.
    boxes.choices = {1};
    Click("btnCollect");
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, "Skipped", "Skipped"}));
    EXPECT_EQ(ProgressText(), "3 of 3 finished: 3 done, 0 not done");

    // Stop while the first site is sent: the others were never sent.
    boxes.choices = {0};
    sites.onRequest = [&](int site) {
        if (site == 1)
            RunOnWindowThread([&] { Button("btnStop0")->click(); });
    };
    Click("btnCollect");
    sites.onRequest = nullptr;
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, "Not submitted", "Not submitted"}));
    EXPECT_EQ(ProgressText(), "3 of 3 finished: 1 done, 2 not done");
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Stopped: 1 of 3 done - Tarvelin - Step 4"));
    // The history's last word on Sites 2 and 3 is still the run that sent them.
    ASSERT_NE(wizard->History(), nullptr);
    std::set<std::string> statuses;
    for (const LastOutcome& last : wizard->History()->LastOutcomes(sites.PadUrl()))
        statuses.insert(last.site + ": " + StatusText(last.outcome));
    EXPECT_EQ(statuses, (std::set<std::string>{"Site 1: Done", "Site 2: Done", "Site 3: Done"}));
}

// The end of a run is announced: the title leads with it, the closing page sums it up.
TEST_F(DesktopTest, TheEndOfARunIsAnnouncedAndSummedUpOnTheClosingPage) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.notFoundSite = 3;
    QStringList titles;
    sites.onRequest = [&](int) { RunOnWindowThread([&] { titles << wizard->windowTitle(); }); };
    Click("btnCollect");
    sites.onRequest = nullptr;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("0 of 3 finished - Tarvelin - Step 4"),
                                   QStringLiteral("1 of 3 finished - Tarvelin - Step 4"),
                                   QStringLiteral("2 of 3 finished - Tarvelin - Step 4")}));
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Finished: 2 of 3 done - Tarvelin - Step 4"));
    const QString summary = QStringLiteral("2 of 3 sites done.\nNot done: 1 site error.");
    EXPECT_EQ(wizard->LastAnnouncement(), QStringLiteral("Finished: 2 of 3 done\n") + summary);
    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Finished);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Tarvelin - Finished!"));
    auto* shown = Find<QLabel>("lblRunSummary");
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), QStringLiteral("The last run: ") + summary);
}

// A screen reader names every control the keyboard reaches, on every page, and describes the two lists.
TEST_F(DesktopTest, EveryFocusableWidgetOfEveryPageHasAnAccessibleName) {
    StartOnLocalSites(3);
    for (const WizardStep step : kWizardSteps) {
        SCOPED_TRACE(StepName(step));
        wizard->GoToStep(step);
        int focusable = 0;
        for (QWidget* widget : wizard->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(wizard.get()) || (widget->focusPolicy() & Qt::TabFocus) == 0 ||
                widget->focusProxy() != nullptr)
                continue;
            ++focusable;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr) << widget->objectName().toStdString();
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << widget->objectName().toStdString() << " (" << widget->metaObject()->className() << ")";
        }
        EXPECT_GT(focusable, 0);
    }
    const std::pair<const char*, const char*> named[] = {
        {"PadUrlVal", "PAD File URL"}, {"lstLinks", "Choose links you want to access"},
        {"Cat1", "Category 1"},        {"RegNowVal", "RegNow Id"},
        {"PlimusVal", "Plimus Id"},    {"lstReport", "Submission Status"}};
    for (const auto& [name, label] : named) {
        SCOPED_TRACE(name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(Find(name));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), QLatin1String(label));
    }
    for (const char* list : {"lstLinks", "lstReport"}) {
        SCOPED_TRACE(list);
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(Find(list))->text(QAccessible::Description).isEmpty());
    }
}

TEST(WindowPlaceTest, ARememberedPlaceCountsOnlyOnAScreenPresentNowAndEveryWindowFitsItsScreen) {
    const QRect screen(0, 0, 1280, 900);
    const QRect right(1280, 0, 1920, 1080);
    const QRect viewer(77, 148, 900, 560);
    const struct {
        const char* name;
        QRect saved;
        QRect fallback;
        bool resizable;
        QList<QRect> screens;
        QRect expected;
    } cases[] = {
        {"nothing remembered", QRect(), viewer, true, {screen}, viewer},
        {"remembered on the screen", QRect(100, 100, 1000, 700), viewer, true, {screen}, QRect(100, 100, 1000, 700)},
        {"remembered on a second screen that is gone", QRect(2000, 100, 900, 560), viewer, true, {screen}, viewer},
        {"remembered on a second screen still there",
         QRect(2000, 100, 900, 560),
         viewer,
         true,
         {screen, right},
         QRect(2000, 100, 900, 560)},
        {"the design place at 1.5 times runs off the screen",
         QRect(),
         QRect(115, 222, 1350, 840),
         true,
         {screen},
         QRect(0, 60, 1280, 840)},
        {"a fixed-size window keeps its size and is moved on",
         QRect(900, 700, 300, 200),
         QRect(0, 0, 485, 443),
         false,
         {screen},
         QRect(795, 457, 485, 443)},
        {"a title bar above the screen is not on it", QRect(100, -40, 900, 560), viewer, true, {screen}, viewer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FittedPlace(c.saved, c.fallback, c.resizable, c.screens, screen), c.expected);
    }
}

// The wizard opens where it was closed; a place on a screen that is gone is not used.
TEST_F(DesktopTest, TheWizardReturnsToItsPlaceUnlessThatScreenIsGone) {
    StartOnLocalSites(1);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    wizard->move(available.topLeft() + QPoint(40, 30));
    const QPoint kept = wizard->pos();
    wizard->close();
    wizard.reset();
    ASSERT_TRUE(Start());
    EXPECT_EQ(wizard->pos(), kept);
    wizard->close();
    wizard.reset();

    QSettings(QStringLiteral("Wizards"), QString())
        .setValue(QStringLiteral("WindowPlaces/Wizard"), QRect(available.right() + 2000, 100, 485, 443));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(available.contains(QRect(wizard->pos(), wizard->size())))
        << wizard->pos().x() << "," << wizard->pos().y();
}

#ifdef TARVELIN_HAS_VIEWER
// A viewer left open from the first run shows the second run's report once that run has written it.
TEST_F(DesktopTest, AViewerLeftOpenShowsTheNextRunsReport) {
    useViewer = true;
    StartOnLocalSites(2);
    WalkToSubmission({0});
    Click("btnCollect");
    Click("btnDisplayResult");
    QWidget* viewer = wizard->Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* page = viewer->findChild<QWebEnginePage*>();
    ASSERT_NE(page, nullptr);
    const auto pageText = [page] {
        QString text;
        bool got = false;
        page->toPlainText([&](const QString& plain) {
            text = plain;
            got = true;
        });
        WaitFor([&] { return got; });
        return text;
    };
    ASSERT_TRUE(WaitFor([&] { return pageText().contains(QStringLiteral("Site 1")); }));
    EXPECT_FALSE(pageText().contains(QStringLiteral("Site 2")));

    Click("cmdNav2");
    Click("cmdNav2");
    Click("cmdNav2");
    WalkToSubmission({0, 1});
    boxes.choices = {0};
    Click("btnCollect");
    ASSERT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
    EXPECT_EQ(wizard->Viewer(), viewer) << "the open viewer is used";
    EXPECT_TRUE(WaitFor([&] { return pageText().contains(QStringLiteral("Site 2")); }));
    wizard->close();
}
#endif

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
