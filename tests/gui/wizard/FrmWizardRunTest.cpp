#include "gui/WidgetTestMain.h"
#include "LocalSites.h"
#include "WizardFixture.h"

#include "catalogue/DataFileEncoder.h"
#include "history/RunHistory.h"
#include "submission/OutputFolderLock.h"
#include "submission/SubmissionRun.h"
#include "wizard/pages/SubmissionPage.h"
#include "support/DemoFarmProcess.h"
#include "support/ForwardingProxy.h"
#include "Twips.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

namespace tarvelin::test {
namespace {

using namespace std::chrono_literals;

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

class RunTest : public WizardTest {
protected:
    QListWidget* List() { return Find<QListWidget>("lstLinks"); }
    QTreeWidget* StatusList() { return Find<QTreeWidget>("lstReport"); }

    std::vector<std::string> Statuses() {
        std::vector<std::string> statuses;
        for (int row = 0; row < StatusList()->topLevelItemCount(); ++row)
            statuses.push_back(StatusList()->topLevelItem(row)->text(2).toStdString());
        return statuses;
    }

    // The tooltip of each column of status row `row`, as pointing at it shows.
    std::vector<std::string> ToolTips(int row) {
        std::vector<std::string> tips;
        const QTreeWidgetItem* item = StatusList()->topLevelItem(row);
        for (int column = 0; column < StatusList()->columnCount(); ++column)
            tips.push_back(item->toolTip(column).toStdString());
        return tips;
    }

    QSpinBox* SitesAtOnceBox() { return Find<QSpinBox>("spnSitesAtOnce"); }
    QLineEdit* PadUrlBox() { return Find<QLineEdit>("PadUrlVal"); }

    std::vector<int> SelectedRows() {
        std::vector<int> rows;
        for (int row = 0; row < List()->count(); ++row) {
            if (List()->item(row)->isSelected())
                rows.push_back(row);
        }
        return rows;
    }

    // The counts beside the progress bar; "" while they are not shown.
    std::string ProgressText() {
        auto* counts = Find<QLabel>("lblProgress");
        const bool shown = counts->isVisibleTo(wizard.get());
        EXPECT_EQ(Find("barProgress")->isVisibleTo(wizard.get()), shown);
        return shown ? counts->text().toStdString() : std::string();
    }

    // Status row `row` lies whole inside the list's visible part.
    bool RowInView(int row) {
        QTreeWidget* list = StatusList();
        return list->viewport()->rect().contains(list->visualItemRect(list->topLevelItem(row)));
    }

    // From the introduction to the submission page with the local server's good PAD file, the given sites (rows of
    // the list) selected and the run set to keep `sitesAtOnce` sites in flight.
    void WalkToSubmission(const std::vector<int>& rows, int sitesAtOnce = 1) {
        Click("cmdNav3");
        PadUrlBox()->setText(QString::fromStdString(sites.PadUrl()));
        for (const int row : rows)
            List()->item(row)->setSelected(true);
        Click("cmdNav3");
        for (int set = 1; set <= 4; ++set)
            Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(0);
        Click("cmdNav3");
        Click("cmdNav3");
        ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
        SitesAtOnceBox()->setValue(sitesAtOnce);
    }

    // Key presses reach the window's access keys only while it is the active window.
    void Activate() {
        wizard->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    }

    // Starts on a catalogue of `count` sites of the local server.
    void StartOnLocalSites(int count, const std::string& method = "get") {
        WriteCatalogue(CatalogueLines(count, sites.Root(), "1.2", method));
        ASSERT_TRUE(Start());
    }

    [[nodiscard]] std::string Report() const { return ReadFile(wizard->ReportFile().toStdString()); }

    LocalSites sites;
};

TEST_F(RunTest, AWholeRunOnTheDemoFarmEndsWithEveryRowDoneAndTheReportReady) {
    const DemoFarmProcess farm({"--sites", "3"});
    ASSERT_TRUE(farm.Ready()) << "the demo farm did not start";
    const auto encoded =
        DataFileEncoder{farm.PlainCatalogue().string(), (folder.Path() / "projenc.ini").string(), DataFileKey}
            .EncodeDataFile();
    ASSERT_TRUE(encoded.ok) << encoded.error;
    ASSERT_TRUE(Start());
    Click("cmdNav3");
    const int count = List()->count();
    ASSERT_GT(count, 3);
    Click("btnSelect0");
    // The sites page is left only with a complete PAD URL.
    Find<QLineEdit>("PadUrlVal")->setText(QString::fromStdString(farm.Root() + "/pad/sample.xml"));
    Click("cmdNav3");
    for (int set = 1; set <= 4; ++set)
        Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(set);
    Click("cmdNav3");
    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
    EXPECT_FALSE(Button("cmdNav3")->isEnabled());

    Click("btnCollect");

    const auto statuses = Statuses();
    ASSERT_EQ(statuses.size(), static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        const std::string name = StatusList()->topLevelItem(row)->text(0).toStdString();
        SCOPED_TRACE(name);
        EXPECT_NE(statuses[row], kPending);
        EXPECT_NE(statuses[row], "Submitting");
        if (name.starts_with("Generated Site")) {
            EXPECT_EQ(statuses[row], "Done: accepted");
        }
    }
    EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
    EXPECT_TRUE(Button("cmdNav1")->isEnabled());
    EXPECT_TRUE(Button("cmdNav2")->isEnabled());
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    EXPECT_FALSE(Button("btnStop0")->isVisible());
    EXPECT_FALSE(Button("btnStop1")->isEnabled());
    EXPECT_FALSE(WaitWindowOnScreen());
    const std::string report = Report();
    EXPECT_NE(report.find("Generated Site 3"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "out" / "rs_Generated Site 1.html"));

    Click("btnDisplayResult");
    ASSERT_EQ(openedReports.size(), 1u);
    EXPECT_EQ(openedReports[0], wizard->ReportFile());

    Click("cmdNav3");
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Finished);
    EXPECT_TRUE(Button("cmdNav4")->isEnabled());
    EXPECT_TRUE(Find<QLabel>("lblClosing")->text().contains(QString::fromLatin1(kDefaultWebAddress)));
    Click("cmdNav4");
    EXPECT_FALSE(wizard->isVisible());
}

// A site that answers with an error page and one that refuses the connection are told apart in the Status column,
// and the reason of a failure is on the row for whoever points at it; a new run takes the old reasons away.
TEST_F(RunTest, FailedSitesShowTheirStatusAndTheReasonOnTheRow) {
    const HeldClosedPort closed;
    ASSERT_NE(closed.Port(), 0);
    std::vector<std::string> lines = CatalogueLines(3, sites.Root());
    for (std::string& line : lines) {
        if (const auto at = line.find(sites.Root() + "/s3/"); at != std::string::npos)
            line.replace(at, sites.Root().size(), closed.Root());
    }
    WriteCatalogue(lines);
    ASSERT_TRUE(Start());
    WalkToSubmission({0, 1, 2});
    sites.notFoundSite = 2;

    Click("btnCollect");

    const std::string refused = "No response (connection refused)";
    const std::string url1 = sites.Root() + "/s1/";
    const std::string url2 = sites.Root() + "/s2/";
    const std::string url3 = closed.Root() + "/s3/";
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, "Site error (HTTP 404)", "No response"}));
    // The name and the whole address, with the reason when there is one.
    EXPECT_EQ(ToolTips(0), (std::vector<std::string>{"Site 1", url1, ""}));
    EXPECT_EQ(ToolTips(1), (std::vector<std::string>{"Site 2", url2, ""})); // the code in the status says it all
    EXPECT_EQ(ToolTips(2), (std::vector<std::string>{"Site 3\n" + refused, url3 + "\n" + refused, refused}));
    EXPECT_EQ(ProgressText(), "3 of 3 finished: 1 done, 2 not done");
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2}));
    // The error page is kept as the site's answer.
    EXPECT_NE(ReadFile((folder.Path() / "out" / "rs_Site 2.html").string()).find("No form here, site 2"),
              std::string::npos);
    EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());

    // Once a new run has set the rows back, none keeps the reason of the run before.
    std::vector<std::string> statusesAtStart;
    std::vector<std::string> tipsAtStart;
    sites.onRequest = [&](int site) {
        if (site == 1) {
            RunOnWindowThread([&] {
                statusesAtStart = Statuses();
                tipsAtStart = ToolTips(2);
            });
        }
    };
    boxes.choices = {0}; // site 1 took the PAD file just now: send it again
    Click("btnCollect");
    EXPECT_EQ(statusesAtStart, (std::vector<std::string>{"Submitting", kPending, kPending}));
    EXPECT_EQ(tipsAtStart, (std::vector<std::string>{"Site 3", url3, ""}));
    EXPECT_EQ(ToolTips(2), (std::vector<std::string>{"Site 3\n" + refused, url3 + "\n" + refused, refused}));
}

TEST_F(RunTest, PauseWhileASiteIsSubmittedFinishesItAndResumeGoesOnWithTheNext) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    std::string statusWhilePausing;
    bool sitesAtOnceOpenWhileRunning = true;
    bool responsive = true;
    sites.onRequest = [&](int site) {
        if (site != 2)
            return;
        responsive = RunOnWindowThread([&] {
            statusWhilePausing = Statuses()[1];
            sitesAtOnceOpenWhileRunning = SitesAtOnceBox()->isEnabled();
            Button("btnStop1")->click();
        });
    };
    Click("btnCollect");
    ASSERT_TRUE(responsive) << "the window did not take Pause while a site was fetched";
    EXPECT_EQ(statusWhilePausing, "Submitting");
    EXPECT_FALSE(sitesAtOnceOpenWhileRunning);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, kPending}));
    EXPECT_EQ(ProgressText(), "2 of 3 finished: 2 done, 0 not done");
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2}));
    EXPECT_EQ(Button("btnStop1")->text(), QStringLiteral("&Resume"));
    EXPECT_TRUE(Button("btnStop1")->isEnabled());
    EXPECT_FALSE(Button("btnDisplayResult")->isEnabled());
    EXPECT_FALSE(Button("cmdNav3")->isEnabled());
    EXPECT_TRUE(Button("cmdNav2")->isEnabled());

    // Paused, the run may be given another number of sites at once; Resume hands it over.
    ASSERT_TRUE(SitesAtOnceBox()->isEnabled());
    SitesAtOnceBox()->setValue(2);
    sites.onRequest = nullptr;
    Click("btnStop1");
    EXPECT_EQ(wizard->Run()->SitesAtOnce(), 2);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, kDone}));
    EXPECT_EQ(ProgressText(), "3 of 3 finished: 3 done, 0 not done");
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Button("btnStop1")->text(), QStringLiteral("&Pause"));
    EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    const std::string report = Report();
    for (const char* name : {"Site 1", "Site 2", "Site 3"})
        EXPECT_NE(report.find(name), std::string::npos) << name;
}

TEST_F(RunTest, StopWhileASiteIsSubmittedFinishesItAndClosesTheReport) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    bool responsive = true;
    sites.onRequest = [&](int site) {
        if (site == 2)
            responsive = RunOnWindowThread([&] { Button("btnStop0")->click(); });
    };
    Click("btnCollect");
    ASSERT_TRUE(responsive);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, "Not submitted"}));
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    EXPECT_FALSE(Button("btnStop0")->isVisible());
    EXPECT_FALSE(Button("btnStop1")->isEnabled());
    EXPECT_TRUE(Button("btnCollect")->isVisible());
    EXPECT_NE(Report().find("</HTML>"), std::string::npos);
    EXPECT_EQ(ProgressText(), "3 of 3 finished: 2 done, 1 not done");
}

TEST_F(RunTest, StopWhilePausedPostsNothingMoreAndOpensTheWayOn) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.onRequest = [&](int site) {
        if (site == 1)
            RunOnWindowThread([&] { Button("btnStop1")->click(); });
    };
    Click("btnCollect");
    ASSERT_EQ(Statuses(), (std::vector<std::string>{kDone, kPending, kPending}));
    sites.onRequest = nullptr;
    Click("btnStop0");
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, "Not submitted", "Not submitted"}));
    EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    EXPECT_EQ(Button("btnStop1")->text(), QStringLiteral("&Pause"));
}

TEST_F(RunTest, SubmitDuringARunStartsNoSecondRun) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.onRequest = [&](int site) {
        if (site == 1)
            RunOnWindowThread([&] { Button("btnCollect")->click(); });
    };
    Click("btnCollect");
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, kDone}));
}

TEST_F(RunTest, EachRunSendsTheAnswersAsTheyStandThen) {
    StartOnLocalSites(2, "post");
    WalkToSubmission({0, 1});
    PadUrlBox()->setText(QString::fromStdString(sites.PadUrl("first.xml")));
    Click("btnCollect");
    PadUrlBox()->setText(QString::fromStdString(sites.PadUrl("")) + QStringLiteral("\u00e4 second.xml"));
    Click("btnCollect");
    const auto received = sites.ReceivedSoFar();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[1].padUrl, sites.PadUrl("first.xml"));
    EXPECT_EQ(received[3].padUrl, sites.PadUrl("") + "\xC3\xA4 second.xml");
    // The check fetched each as a browser would: the space and the letter encoded, and read back by the server.
    // (The first was read for set 1 on leaving the sites page.)
    EXPECT_EQ(sites.PadRequests(),
              (std::vector<std::string>{"/pad/pad.xml", "/pad/first.xml", "/pad/\xC3\xA4 second.xml"}));
    EXPECT_TRUE(boxes.questions.empty());
}

TEST_F(RunTest, ChangingTheSelectionWhilePausedEndsThePausedRun) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.onRequest = [&](int site) {
        if (site == 1)
            RunOnWindowThread([&] { Button("btnStop1")->click(); });
    };
    Click("btnCollect");
    sites.onRequest = nullptr;
    ASSERT_EQ(Button("btnStop1")->text(), QStringLiteral("&Resume"));
    Click("cmdNav2");
    Click("cmdNav2");
    Click("cmdNav2");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    Click("btnSelect1");
    EXPECT_EQ(Button("btnStop1")->text(), QStringLiteral("&Pause"));
    EXPECT_FALSE(Button("btnStop1")->isEnabled());
    EXPECT_FALSE(Button("btnStop0")->isVisibleTo(wizard.get()));
    EXPECT_FALSE(Button("btnDisplayResult")->isEnabled());
    EXPECT_NE(Report().find("</HTML>"), std::string::npos);
    // A fresh selection is taken over: the status list matches it.
    List()->item(2)->setSelected(true);
    Click("cmdNav3");
    ASSERT_EQ(StatusList()->topLevelItemCount(), 1);
    EXPECT_EQ(StatusList()->topLevelItem(0)->text(0), QStringLiteral("Site 3"));
}

#ifdef TARVELIN_HAS_VIEWER
TEST_F(RunTest, DisplayResultOpensOneViewerOnTheReport) {
    useViewer = true;
    StartOnLocalSites(1);
    WalkToSubmission({0});
    Click("btnCollect");
    Click("btnDisplayResult");
    const auto viewers = [] {
        std::vector<QWidget*> open;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("tarvelin::frmBrowser") && window->isVisible())
                open.push_back(window);
        }
        return open;
    };
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(viewers().size(), 1u);
    QWidget* viewer = viewers()[0];
    EXPECT_EQ(viewer, wizard->Viewer());
    EXPECT_EQ(viewer->property("startingAddress").toString(), wizard->ReportFile());
    // Pressed again while it is open: the same window comes forward.
    Click("btnDisplayResult");
    ASSERT_EQ(viewers().size(), 1u);
    EXPECT_EQ(viewers()[0], viewer);
    // Ending the wizard closes the viewer with it.
    wizard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(viewers().empty());
}
#endif

// The number in the box is how many sites the server sees in flight at once, and it is kept for the next session.
TEST_F(RunTest, TheSitesAtOnceBoxSetsHowManySitesAreInFlightAndIsKept) {
    StartOnLocalSites(4);
    WalkToSubmission({0, 1, 2, 3});
    QSpinBox* box = SitesAtOnceBox();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("3"));
    ASSERT_EQ(box->value(), 3);
    EXPECT_EQ(
        QSettings(QStringLiteral("Wizards"), QString()).value(QStringLiteral("WizardTemplate/SitesAtOnce")).toInt(), 3);

    // Each request is held until three are held together (a minute at most, when fewer ever come).
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    int mostHeld = 0;
    bool released = false;
    bool responsive = false;
    std::vector<std::string> statusesWithThreeHeld;
    std::string progressWithThreeHeld;
    bool boxOpenWithThreeHeld = true;
    sites.onRequest = [&](int) {
        std::unique_lock lock(mutex);
        if (released)
            return;
        mostHeld = std::max(mostHeld, ++held);
        if (held == 3) {
            lock.unlock();
            responsive = RunOnWindowThread([&] {
                statusesWithThreeHeld = Statuses();
                progressWithThreeHeld = ProgressText();
                boxOpenWithThreeHeld = SitesAtOnceBox()->isEnabled();
            });
            lock.lock();
            released = true;
            changed.notify_all();
            return;
        }
        changed.wait_for(lock, std::chrono::minutes(1), [&] { return released; });
    };
    Click("btnCollect");
    sites.onRequest = nullptr;

    EXPECT_EQ(mostHeld, 3);
    ASSERT_TRUE(responsive) << "the window did not respond while three sites were in flight";
    EXPECT_EQ(statusesWithThreeHeld, (std::vector<std::string>{"Submitting", "Submitting", "Submitting", kPending}));
    EXPECT_EQ(progressWithThreeHeld, "0 of 4 finished: 0 done, 0 not done");
    EXPECT_FALSE(boxOpenWithThreeHeld);
    EXPECT_EQ(Statuses(), (std::vector<std::string>(4, kDone)));
    EXPECT_EQ(ProgressText(), "4 of 4 finished: 4 done, 0 not done");
    EXPECT_TRUE(box->isEnabled());

    // The next session starts with the number last set.
    ASSERT_TRUE(Start());
    EXPECT_EQ(SitesAtOnceBox()->value(), 3);
}

// "&Submit" and "&Stop" share Alt+S: whichever is shown takes it, and only one of them is ever shown.
TEST_F(RunTest, AltSPressesSubmitWhenIdleAndStopWhileARunIsOnOrPaused) {
    enum class State { Idle, Running, Paused };
    const struct {
        const char* name;
        State state;
        std::string pressed;
        std::vector<std::string> statuses; // once the press has had its effect
    } cases[] = {
        {"idle", State::Idle, "Submit", {kDone, kDone, kDone}},
        {"running", State::Running, "Stop", {kDone, "Not submitted", "Not submitted"}},
        {"paused", State::Paused, "Stop", {kDone, "Not submitted", "Not submitted"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartOnLocalSites(3);
        WalkToSubmission({0, 1, 2});
        boxes.choices = {0}; // the sites took the PAD file in the case before: send it again
        Activate();
        // The clicks that Alt+S makes, heard by connections made at the press: the click that started the run,
        // still being delivered then, does not reach them.
        std::string pressed;
        auto clicked = std::make_shared<std::promise<void>>();
        const auto record = [&pressed, clicked](const char* name) {
            if (pressed.empty())
                clicked->set_value();
            pressed += name;
        };
        bool submitShown = true;
        bool stopShown = false;
        const auto pressAltS = [&] {
            QObject::connect(Button("btnCollect"), &QAbstractButton::clicked, wizard.get(), [=] { record("Submit"); });
            QObject::connect(Button("btnStop0"), &QAbstractButton::clicked, wizard.get(), [=] { record("Stop"); });
            submitShown = Button("btnCollect")->isVisible();
            stopShown = Button("btnStop0")->isVisible();
            QTest::keyClick(wizard.get(), Qt::Key_S, Qt::AltModifier);
        };

        if (c.state == State::Idle) {
            pressAltS();
        } else {
            // At site 1: Alt+S while it is fetched, or Pause.
            sites.onRequest = [&, state = c.state, done = clicked->get_future().share()](int site) {
                if (site != 1)
                    return;
                if (state == State::Paused) {
                    RunOnWindowThread([&] { Button("btnStop1")->click(); });
                    return;
                }
                RunOnWindowThread(pressAltS);
                // The press clicks once its button has been shown down for a moment: the site waits for it.
                done.wait_for(std::chrono::seconds(20));
            };
            Click("btnCollect");
            sites.onRequest = nullptr;
            if (c.state == State::Paused) {
                ASSERT_EQ(Button("btnStop1")->text(), QStringLiteral("&Resume"));
                pressAltS();
            }
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !pressed.empty() && !wizard->Run()->IsActive(); }));
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(submitShown, c.state == State::Idle);
        EXPECT_EQ(stopShown, c.state != State::Idle);
        EXPECT_EQ(Statuses(), c.statuses);
        // Afterwards the run is over: Submit is back in its place, alone.
        EXPECT_TRUE(Button("btnCollect")->isVisible());
        EXPECT_FALSE(Button("btnStop0")->isVisible());
        EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
    }
}

// Leaving the sites page with the selection the list was built from keeps the run; another selection builds the list
// anew.
TEST_F(RunTest, BackAndNextWithTheSameSelectionKeepTheRunAndAChangedOneBuildsTheListAnew) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 2});
    sites.notFoundSite = 3;
    Click("btnCollect");
    const std::vector<std::string> finished = {kDone, "Site error (HTTP 404)"};
    ASSERT_EQ(Statuses(), finished);
    const std::string report = Report();
    const auto backToSites = [&] {
        for (int step = 4; step > 1; --step)
            Click("cmdNav2");
        ASSERT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    };
    const auto onToSubmission = [&] {
        for (int step = 1; step < 4; ++step)
            Click("cmdNav3");
        ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
    };
    const struct {
        const char* name;
        std::function<void()> edit;
    } same[] = {
        {"untouched", [] {}},
        {"changed and changed back",
         [&] {
             List()->item(1)->setSelected(true);
             List()->item(1)->setSelected(false);
         }},
    };
    for (const auto& c : same) {
        SCOPED_TRACE(c.name);
        backToSites();
        c.edit();
        onToSubmission();
        EXPECT_EQ(Statuses(), finished);
        EXPECT_EQ(ProgressText(), "2 of 2 finished: 1 done, 1 not done");
        EXPECT_TRUE(Button("btnDisplayResult")->isEnabled());
        EXPECT_TRUE(Button("cmdNav3")->isEnabled());
        EXPECT_EQ(Report(), report);
    }
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 3}));

    backToSites();
    List()->item(1)->setSelected(true);
    onToSubmission();
    EXPECT_EQ(Statuses(), (std::vector<std::string>(3, kPending)));
    EXPECT_EQ(StatusList()->topLevelItem(1)->text(0), QStringLiteral("Site 2"));
    EXPECT_EQ(ProgressText(), "");
    EXPECT_FALSE(Button("btnDisplayResult")->isEnabled());
    EXPECT_FALSE(Button("cmdNav3")->isEnabled());
}

// With more rows than the list shows, the rows being submitted are scrolled into view, and the columns fit the list
// without sideways scrolling.
TEST_F(RunTest, TheStatusListKeepsTheRowsBeingSubmittedInView) {
    StartOnLocalSites(20);
    std::vector<int> all(20);
    std::iota(all.begin(), all.end(), 0);
    WalkToSubmission(all, 3);
    bool lateRowInView = false;
    bool firstRowInView = true;
    sites.onRequest = [&](int site) {
        if (site == 17)
            RunOnWindowThread([&] {
                lateRowInView = RowInView(16);
                firstRowInView = RowInView(0);
            });
    };
    Click("btnCollect");
    EXPECT_TRUE(lateRowInView);
    EXPECT_FALSE(firstRowInView);
    EXPECT_TRUE(RowInView(19));
    EXPECT_EQ(ProgressText(), "20 of 20 finished: 20 done, 0 not done");
    EXPECT_EQ(StatusList()->columnWidth(1), Twips(2500));
    EXPECT_EQ(StatusList()->horizontalScrollBar()->maximum(), 0);
}

// A row's verdict is read after the row has ended, later still on a busy machine: it changes the row's words without
// taking the list away from the rows in flight. A row that ends out of turn is shown.
TEST_F(RunTest, AVerdictReadLateLeavesTheListWithTheRowsInFlight) {
    StartOnLocalSites(20);
    std::vector<int> all(20);
    std::iota(all.begin(), all.end(), 0);
    WalkToSubmission(all, 3);
    SubmissionPage& page = wizard->Submission();
    page.ShowStatus(0, SiteOutcome{SiteStatus::Done, "", 200, ""});
    page.ShowStatus(19, SiteOutcome{SiteStatus::Submitting, "", 0, ""});
    ASSERT_TRUE(RowInView(19));
    ASSERT_FALSE(RowInView(0));

    SiteOutcome judged{SiteStatus::Done, "", 200, ""};
    judged.judged = true;
    judged.verdict = {Verdict::Accepted, NeedKind::None, "Thank you"};
    page.ShowStatus(0, judged);
    EXPECT_EQ(StatusList()->topLevelItem(0)->text(2), QStringLiteral("Done: accepted"));
    EXPECT_TRUE(RowInView(19));
    EXPECT_FALSE(RowInView(0));

    page.ShowStatus(1, SiteOutcome{SiteStatus::Done, "", 200, ""});
    EXPECT_TRUE(RowInView(1));
}

TEST_F(RunTest, NoConnectionAtSubmitIsSaidAndChangesNoStatus) {
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    const std::size_t padRequests = sites.PadRequests().size();
    connectivity.connected = false;
    Click("btnCollect");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kNoConnectionText});
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kPending, kPending}));
    EXPECT_TRUE(sites.SitesReceived().empty());
    // Offline, the PAD file is not fetched either.
    EXPECT_EQ(sites.PadRequests().size(), padRequests);
    EXPECT_TRUE(boxes.questions.empty());
}

// A site that took this PAD file in the last 30 days is not sent it again without asking. Cancel starts nothing;
// "skip them" leaves those rows out, with the day they took it; "send again" sends to every row.
TEST_F(RunTest, ASecondSubmitOfTheSamePadFileAsksBeforeSendingToTheSitesThatTookIt) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.notFoundSite = 2;
    Click("btnCollect");
    const std::vector<std::string> firstRun = {kDone, "Site error (HTTP 404)", kDone};
    ASSERT_EQ(Statuses(), firstRun);
    EXPECT_TRUE(boxes.questions.empty());
    // The day each site took the file, as the history has it.
    ASSERT_NE(wizard->History(), nullptr);
    std::map<std::string, std::string> skipped;
    for (const LastOutcome& site : wizard->History()->LastOutcomes(sites.PadUrl()))
        skipped[site.site] = "Skipped (done on " + site.Day() + ")";
    ASSERT_EQ(skipped.size(), 3u);

    const struct {
        const char* name;
        int choice;
        std::vector<int> received; // the sites that the press reaches
        std::vector<std::string> statuses;
        bool skips;
    } cases[] = {
        {"cancel", 2, {}, firstRun, false},
        {"skip them", 1, {2}, {"Skipped", "Site error (HTTP 404)", "Skipped"}, true},
        {"send again", 0, {1, 2, 3}, firstRun, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t receivedBefore = sites.SitesReceived().size();
        const std::size_t padChecksBefore = sites.PadRequests().size();
        boxes.questions.clear();
        boxes.choices = {c.choice};
        Click("btnCollect");
        ASSERT_EQ(boxes.questions.size(), 1u);
        // Site 2 failed, so only two took the file.
        EXPECT_EQ(boxes.questions[0].text,
                  "2 of the selected sites took this PAD file in the last 30 days. Send it to them again?");
        EXPECT_EQ(boxes.questions[0].answers, (std::vector<std::string>{"Send &again", "&Skip them", "Cancel"}));
        EXPECT_EQ(boxes.questions[0].defaultAnswer, 1); // Enter skips them
        const auto received = sites.SitesReceived();
        EXPECT_EQ(std::vector<int>(received.begin() + static_cast<std::ptrdiff_t>(receivedBefore), received.end()),
                  c.received);
        EXPECT_EQ(Statuses(), c.statuses);
        // The reason is on the row for whoever points at it, and in the report.
        const std::string report = Report();
        for (const auto& [row, name] : {std::pair{0, "Site 1"}, std::pair{2, "Site 3"}}) {
            EXPECT_EQ(ToolTips(row)[2], c.skips ? skipped[name] : "") << name;
            EXPECT_EQ(report.find(skipped[name]) != std::string::npos, c.skips) << name;
        }
        // The PAD file is fetched once for each Submit, before the question: the guard goes by its version.
        EXPECT_EQ(sites.PadRequests().size() - padChecksBefore, 1u);
    }
}

// "Select &Failed" (Alt+F) selects exactly the sites whose last outcome for the typed PAD URL was not "Done". Where
// there is none, or no run for that PAD URL, it says so and leaves the selection alone.
TEST_F(RunTest, SelectFailedSelectsExactlyTheSitesThatFailedLastTime) {
    StartOnLocalSites(4);
    WalkToSubmission({0, 1, 2});
    sites.notFoundSite = 2;
    Click("btnCollect");
    ASSERT_EQ(Statuses(), (std::vector<std::string>{kDone, "Site error (HTTP 404)", kDone}));
    const auto backToSites = [&] {
        while (wizard->CurrentStep() > WizardStep::Sites)
            Click("cmdNav2");
    };
    backToSites();
    List()->item(3)->setSelected(true);
    Activate();
    QTest::keyClick(wizard.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_COMPARE(SelectedRows(), std::vector<int>{1});
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());

    const std::string other = sites.PadUrl("other.xml");
    PadUrlBox()->setText(QString::fromStdString(other));
    Click("btnSelect3");
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No run has been recorded for this PAD file URL:\r\n" + other});

    // Sent again, site 2 takes it: nothing has failed any more.
    PadUrlBox()->setText(QString::fromStdString(sites.PadUrl()));
    sites.notFoundSite = 0;
    for (int step = 1; step < 4; ++step)
        Click("cmdNav3");
    Click("btnCollect");
    EXPECT_TRUE(boxes.questions.empty()); // site 2 had not taken the file
    ASSERT_EQ(Statuses(), std::vector<std::string>{kDone});
    backToSites();
    boxes.shown.clear();
    Click("btnSelect3");
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"No site of the list failed the last time it was sent this PAD "
                                                      "file URL:\r\n" +
                                                      sites.PadUrl() + "\r\nThe selection stays as it is."});
}

// The PAD URL box offers the PAD URLs of earlier runs, the latest first. Choosing one in a new session brings back
// its last answers (first-time box, categories, ids and sites) and sends nothing.
TEST_F(RunTest, ChoosingARememberedPadUrlRestoresItsLastAnswers) {
    StartOnLocalSites(4);
    const auto answerAndRun = [&](const std::string& pad, const std::vector<int>& rows, int category, const QString& id,
                                  bool firstTime) {
        while (wizard->CurrentStep() > WizardStep::Sites)
            Click("cmdNav2");
        if (wizard->CurrentStep() == WizardStep::Intro)
            Click("cmdNav3");
        PadUrlBox()->setText(QString::fromStdString(pad));
        Find<QAbstractButton>("chkFirstTime")->setChecked(firstTime);
        for (int row = 0; row < List()->count(); ++row)
            List()->item(row)->setSelected(std::find(rows.begin(), rows.end(), row) != rows.end());
        Click("cmdNav3");
        for (int set = 1; set <= 4; ++set)
            Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(category + set);
        Click("cmdNav3");
        Find<QLineEdit>("RegNowVal")->setText(id);
        Find<QLineEdit>("PlimusVal")->setText(id + QStringLiteral("-p"));
        Click("cmdNav3");
        Click("btnCollect");
        ASSERT_EQ(Statuses(), std::vector<std::string>(rows.size(), kDone));
    };
    answerAndRun(sites.PadUrl("a.xml"), {0, 2}, 10, QStringLiteral("rn-a"), true);
    answerAndRun(sites.PadUrl("b.xml"), {1}, 20, QStringLiteral("rn-b"), false);
    ASSERT_FALSE(HasFailure());
    const std::size_t sent = sites.SitesReceived().size();

    ASSERT_TRUE(Start());
    Click("cmdNav3");
    Activate();
    QLineEdit* box = PadUrlBox();
    box->setFocus();
    box->clear();
    QTest::keyClicks(box, QStringLiteral("/pad/"));
    QCompleter* completer = box->completer();
    ASSERT_NE(completer, nullptr);
    QTRY_VERIFY(completer->popup()->isVisible());
    std::vector<std::string> offered;
    for (int row = 0; completer->setCurrentRow(row); ++row)
        offered.push_back(completer->currentCompletion().toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{sites.PadUrl("b.xml"), sites.PadUrl("a.xml")}));
    completer->popup()->setCurrentIndex(completer->completionModel()->index(1, 0));
    QTest::keyClick(completer->popup(), Qt::Key_Return);

    EXPECT_EQ(box->text().toStdString(), sites.PadUrl("a.xml"));
    EXPECT_EQ(wizard->CurrentStep(), WizardStep::Sites);
    EXPECT_TRUE(wizard->Answers().FirstTime());
    for (int set = 1; set <= 4; ++set)
        EXPECT_EQ(wizard->Answers().ChosenCategory(set), 10 + set) << set;
    EXPECT_EQ(wizard->Answers().RegNowId(), "rn-a");
    EXPECT_EQ(wizard->Answers().PlimusId(), "rn-a-p");
    EXPECT_EQ(wizard->Answers().ShareItId(), "");
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 2}));
    EXPECT_TRUE(Button("cmdNav3")->isEnabled());
    EXPECT_EQ(sites.SitesReceived().size(), sent);
    EXPECT_TRUE(boxes.shown.empty());
}

// Before a run the PAD file is fetched once. One that cannot be used is named with its reason and the author asked:
// No sends nothing, Yes submits. While it is fetched the window is live and says so under the list, and Submit or Back
// cannot be pressed.
TEST_F(RunTest, APadFileThatCannotBeUsedIsSubmittedOnlyWhenTheAuthorSaysSo) {
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    const struct {
        const char* name;
        int status;
        std::string body;
        std::string reason;
    } cases[] = {
        {"not found", 404, "<html><body>Not found</body></html>", "error: HTTP 404\n"},
        {"a web page", 200, "<html><body>Welcome</body></html>",
         "error: line 1: the root element is html, not XML_DIZ_INFO\n"},
        // Every error and warning in the one dialog, errors first, then the program and its version.
        {"an error and a warning", 200,
         Replaced(Replaced(kGoodPadFile, "Test Company", ""), ">Freeware<", ">Sharware<"),
         "error: Company_Info/Company_Name (line 4): empty\n"
         "warning: Program_Info/Program_Type (line 6): \"Sharware\" is not one of Shareware, Freeware, Adware, "
         "Demo, Commercial, Data Only, Free to try, Open Source\n"
         "Test Program 1.0 (PAD 4.0): 1 error, 1 warning\n"},
    };
    bool responsive = false;
    bool buttonsOffMeanwhile = false;
    std::string progressMeanwhile;
    std::atomic<bool> first{true};
    sites.onPadRequest = [&] {
        if (!first.exchange(false))
            return;
        responsive = RunOnWindowThread([&] {
            // "&Stop" stands in Submit's place; nothing else may start or leave the run being prepared.
            buttonsOffMeanwhile = !Button("btnCollect")->isVisible() && Button("btnStop0")->isVisible() &&
                                  !Button("cmdNav2")->isEnabled() && !Button("cmdNav1")->isEnabled();
            progressMeanwhile = ProgressText();
            Button("btnCollect")->click(); // hidden: starts nothing
        });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A PAD URL of its own, so that no site has taken it before.
        const std::string pad = sites.PadUrl(std::string(c.name) + ".xml");
        PadUrlBox()->setText(QString::fromStdString(pad));
        sites.padStatus = c.status;
        sites.padBody = c.body;
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "yes" : "no");
            const std::size_t receivedBefore = sites.SitesReceived().size();
            const std::size_t padChecksBefore = sites.PadRequests().size();
            const auto statusesBefore = Statuses();
            boxes.questions.clear();
            boxes.answers = {yes};
            Click("btnCollect");
            EXPECT_EQ(sites.PadRequests().size() - padChecksBefore, 1u);
            ASSERT_EQ(boxes.questions.size(), 1u);
            EXPECT_EQ(boxes.questions[0].text, "The PAD file has errors; download sites refuse such files:\n" + pad +
                                                   "\n\n" + c.reason + "\nSubmit it anyway?");
            EXPECT_EQ(sites.SitesReceived().size() - receivedBefore, yes ? 2u : 0u);
            EXPECT_EQ(Statuses(), yes ? std::vector<std::string>(2, kDone) : statusesBefore);
            EXPECT_EQ(ProgressText(),
                      yes || statusesBefore[0] != kPending ? "2 of 2 finished: 2 done, 0 not done" : "");
            EXPECT_TRUE(Button("btnCollect")->isEnabled());
            EXPECT_TRUE(Button("cmdNav2")->isEnabled());
            EXPECT_EQ(Button("cmdNav3")->isEnabled(), yes || statusesBefore[0] != kPending);
        }
    }
    sites.onPadRequest = nullptr;
    EXPECT_TRUE(responsive) << "the window did not respond while the PAD file was fetched";
    EXPECT_TRUE(buttonsOffMeanwhile);
    EXPECT_EQ(progressMeanwhile, "Checking the PAD file...");
}

// Closing the window while sites are in flight lets them finish, starts no other, closes the report and ends the
// program: the application's event loop returns. (Last in this file: it runs the application's own event loop.)
TEST_F(RunTest, ClosingTheWindowDuringARunEndsTheProgramOnceTheSitesInFlightAreDone) {
    StartOnLocalSites(4);
    WalkToSubmission({0, 1, 2, 3}, 2);
    // Sites 1 and 2 are held until both are in flight, and the window is closed while they are.
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool closed = false;
    bool responsive = false;
    sites.onRequest = [&](int site) {
        if (site > 2)
            return;
        std::unique_lock lock(mutex);
        if (++held == 2) {
            lock.unlock();
            responsive = RunOnWindowThread([&] { wizard->close(); });
            lock.lock();
            closed = true;
            changed.notify_all();
            return;
        }
        changed.wait_for(lock, std::chrono::minutes(1), [&] { return closed; });
    };

    // As the program runs: the application's event loop, which ends with the last window.
    QApplication::setQuitOnLastWindowClosed(true);
    bool gaveUp = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        gaveUp = true;
        QApplication::exit(1);
    });
    guard.start(std::chrono::minutes(1));
    QTimer::singleShot(0, Button("btnCollect"), &QAbstractButton::click);
    const int code = QApplication::exec();
    guard.stop();
    QApplication::setQuitOnLastWindowClosed(false);
    sites.onRequest = nullptr;

    ASSERT_TRUE(responsive);
    EXPECT_FALSE(gaveUp) << "the event loop went on after the run had ended";
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(wizard->isVisible());
    auto received = sites.SitesReceived();
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
    const std::string report = Report();
    EXPECT_TRUE(report.ends_with("</HTML>\r\n")) << report;
    EXPECT_NE(report.find("Site 2"), std::string::npos);
    EXPECT_EQ(report.find("Site 3"), std::string::npos);
}

// Set 1 is preselected from the PAD file's Program_Category_Class on leaving the sites page; what the author chose
// stays chosen.
TEST_F(RunTest, SetOneIsPreselectedFromThePadFileUnlessTheAuthorChoseAlready) {
    StartOnLocalSites(2);
    Click("cmdNav3");
    PadUrlBox()->setText(QString::fromStdString(sites.PadUrl()));
    List()->item(0)->setSelected(true);
    Click("cmdNav3");
    ASSERT_EQ(wizard->CurrentStep(), WizardStep::Categories);
    auto* set1 = Find<QComboBox>("Cat1");
    EXPECT_EQ(set1->currentText().toStdString(), "Business::Accounting & Finance");
    EXPECT_EQ(sites.PadRequests().size(), 1u);
    for (int set = 2; set <= 4; ++set)
        EXPECT_EQ(Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->currentIndex(), -1) << set;

    set1->setCurrentIndex(0);
    Click("cmdNav2");
    Click("cmdNav3");
    EXPECT_EQ(set1->currentIndex(), 0);
    EXPECT_EQ(sites.PadRequests().size(), 1u) << "nothing to preselect, nothing fetched";
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(boxes.questions.empty());
}

// An address without its scheme, or the box's "http://" alone, is neither fetched nor sent.
TEST_F(RunTest, AnIncompletePadUrlIsNeitherFetchedNorSent) {
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    const std::size_t padRequests = sites.PadRequests().size();
    for (const char* typed : {"http://", "127.0.0.1/pad/pad.xml"}) {
        SCOPED_TRACE(typed);
        boxes.shown.clear();
        PadUrlBox()->setText(QString::fromLatin1(typed));
        Click("btnCollect");
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{
                                     "Enter the full address of your PAD file, starting with http:// or https://"}));
    }
    EXPECT_EQ(sites.PadRequests().size(), padRequests);
    EXPECT_TRUE(sites.SitesReceived().empty());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kPending, kPending}));

    // Spaces around a full address are taken off, in the box too, and the run goes.
    PadUrlBox()->setText(QString::fromStdString("  " + sites.PadUrl() + " "));
    Click("btnCollect");
    EXPECT_EQ(PadUrlBox()->text().toStdString(), sites.PadUrl());
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
    EXPECT_EQ(sites.ReceivedSoFar().at(0).padUrl, sites.PadUrl());
}

// A new version of the same program under the same PAD URL is no resubmission: no question, the sites that took the
// old one are told to get it as an update.
TEST_F(RunTest, ANewVersionGoesOutAsAnUpdateWithoutAsking) {
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    Click("btnCollect");
    ASSERT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
    ASSERT_NE(wizard->History(), nullptr);
    const std::string day = wizard->History()->LastOutcomes(sites.PadUrl()).at(0).Day();

    sites.padBody = Replaced(kGoodPadFile, "<Program_Version>1.0<", "<Program_Version>1.1<");
    boxes.shown.clear();
    Click("btnCollect");
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"These sites took an earlier version and are sent this one as an update:\n"
                                        "Site 1: version 1.0 was sent on " +
                                        day +
                                        "; sending 1.1 as an update\n"
                                        "Site 2: version 1.0 was sent on " +
                                        day + "; sending 1.1 as an update"}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
    EXPECT_EQ(sites.SitesReceived().size(), 4u);
    const std::optional<RunAnswers> last = wizard->History()->LastAnswers(sites.PadUrl());
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->programVersion, "1.1");

    // The same version again is a resubmission, asked about as before.
    boxes.shown.clear();
    Click("btnCollect");
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].text,
              "2 of the selected sites took this PAD file in the last 30 days. Send it to them again?");
}

// A run of another program (or another window) that holds the output folder: Submit says so and sends nothing; once
// the folder is free, Submit runs.
TEST_F(RunTest, AnOutputFolderHeldByAnotherRunIsSaidAndNothingIsSent) {
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    const std::string folder = QFileInfo(wizard->ReportFile()).absolutePath().toStdString() + "/";
    auto held = std::make_unique<OutputFolderLock>();
    ASSERT_EQ(held->Acquire(folder), "");
    const std::size_t padRequests = sites.PadRequests().size();
    Click("btnCollect");
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"The output folder " + folder + " is in use by another run (process " +
                                       std::to_string(::getpid()) + "); wait for it to end or choose another folder."});
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kPending, kPending}));
    EXPECT_TRUE(sites.SitesReceived().empty());
    EXPECT_EQ(sites.PadRequests().size(), padRequests);

    held.reset();
    boxes.shown.clear();
    Click("btnCollect");
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
    // The run has ended: the folder is free for the next one.
    EXPECT_EQ(OutputFolderLock().Acquire(folder), "");
}

// The settings' Proxy takes every request of a run through that proxy, the PAD check's too; one that cannot be used
// is said (without its credentials) and nothing is sent.
TEST_F(RunTest, TheProxySettingTakesTheRunsRequestsThroughTheProxy) {
    ForwardingProxy proxy;
    StartOnLocalSites(2);
    WalkToSubmission({0, 1});
    const QString key = QStringLiteral("WizardTemplate/Proxy");
    QSettings(QStringLiteral("Wizards"), QString()).setValue(key, QStringLiteral("ftp://ann:s3cret@127.0.0.1:21"));
    Click("btnCollect");
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "The proxy setting (Proxy in the [WizardTemplate] group of ~/.config/Wizards.conf) "
                                "cannot be used: ftp://***@127.0.0.1:21: a proxy is reached over http, https, socks4, "
                                "socks4a, socks5 or socks5h.");
    EXPECT_TRUE(sites.SitesReceived().empty());

    QSettings(QStringLiteral("Wizards"), QString()).setValue(key, QString::fromStdString(proxy.Url("ann:s3cret")));
    boxes.shown.clear();
    Click("btnCollect");
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone}));
    // The PAD file and the two sites.
    ASSERT_EQ(proxy.Requests().size(), 3u);
    EXPECT_EQ(proxy.Requests()[0].requestLine, "GET " + sites.PadUrl() + " HTTP/1.1");
    for (const auto& seen : proxy.Requests())
        EXPECT_EQ(seen.proxyAuthorization, "Basic YW5uOnMzY3JldA==");
    QSettings(QStringLiteral("Wizards"), QString()).remove(key);
}

// A run cut short (here by Stop after two of four sites) is offered when the wizard next starts. Yes puts back its
// PAD URL, answers and selection, opens on the submission page with the finished rows showing their outcome, and
// Submit sends only the rest, without fetching the PAD file again, into the same run of the history and a report
// of all four rows. A run that reached every site is not offered.
TEST_F(RunTest, ARunCutShortIsOfferedAtStartAndYesSendsOnlyTheRest) {
    StartOnLocalSites(4);
    Click("cmdNav3");
    PadUrlBox()->setText(QString::fromStdString(sites.PadUrl()));
    for (int row = 0; row < 4; ++row)
        List()->item(row)->setSelected(true);
    Click("cmdNav3");
    for (int set = 1; set <= 4; ++set)
        Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(set);
    Click("cmdNav3");
    Find<QLineEdit>("RegNowVal")->setText(QStringLiteral("rn-7"));
    Click("cmdNav3");
    SitesAtOnceBox()->setValue(1);
    sites.onRequest = [&](int site) {
        if (site == 2)
            RunOnWindowThread([&] { Button("btnStop0")->click(); });
    };
    Click("btnCollect");
    ASSERT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, "Not submitted", "Not submitted"}));
    sites.onRequest = nullptr;
    SitesAtOnceBox()->setValue(5);
    ASSERT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2}));
    const std::size_t padRequests = sites.PadRequests().size();

    boxes.choices = {0};
    ASSERT_TRUE(Start());
    QTRY_COMPARE(wizard->CurrentStep(), WizardStep::Submission);
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0].text,
              "The last run for PAD URL " + sites.PadUrl() + " stopped after 2 of 4 sites. Continue it?");
    EXPECT_EQ(boxes.questions[0].answers, (std::vector<std::string>{"&Yes", "&No", "Ask &Later"}));
    EXPECT_EQ(boxes.questions[0].defaultAnswer, 0);
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, kPending, kPending}));
    EXPECT_EQ(ProgressText(), "2 of 4 finished: 2 done, 0 not done");
    EXPECT_EQ(PadUrlBox()->text().toStdString(), sites.PadUrl());
    EXPECT_EQ(wizard->Answers().RegNowId(), "rn-7");
    for (int set = 1; set <= 4; ++set)
        EXPECT_EQ(wizard->Answers().ChosenCategory(set), set) << set;
    EXPECT_EQ(SitesAtOnceBox()->value(), 1);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(Button("btnCollect")->isEnabled());

    Click("btnCollect");
    EXPECT_EQ(Statuses(), (std::vector<std::string>{kDone, kDone, kDone, kDone}));
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(sites.PadRequests().size(), padRequests);
    const std::string report = Report();
    for (const char* name : {"Site 1", "Site 2", "Site 3", "Site 4"})
        EXPECT_NE(report.find(name), std::string::npos) << name;
    ASSERT_NE(wizard->History(), nullptr);
    EXPECT_EQ(wizard->History()->Runs().size(), 1u);
    const std::optional<RecordedRun> run = wizard->History()->LastRun();
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->outcomes.size(), 4u);
    EXPECT_TRUE(run->RowsToSend().empty());

    // Submit on the same list now is a new run: it sends to every row.
    boxes.choices = {0};
    Click("btnCollect");
    EXPECT_EQ(sites.SitesReceived().size(), 8u);

    boxes.questions.clear();
    ASSERT_TRUE(Start());
    QTRY_VERIFY_WITH_TIMEOUT(wizard->FirstPaintDone(), 5000);
    QApplication::processEvents();
    EXPECT_TRUE(boxes.questions.empty());
    EXPECT_NE(wizard->CurrentStep(), WizardStep::Submission);
}

// The answers to the start-up question, and the runs it is not asked about: No forgets the run, "Ask &Later" asks
// again at the next start, a run whose folder another program holds is running there, and one whose site the
// catalogue has lost is said and not continued.
TEST_F(RunTest, TheStartUpQuestionAboutARunCutShortIsAskedOnlyWhereItCanBeAnswered) {
    StartOnLocalSites(3);
    WalkToSubmission({0, 1, 2});
    sites.onRequest = [&](int site) {
        if (site == 1)
            RunOnWindowThread([&] { Button("btnStop0")->click(); });
    };
    Click("btnCollect");
    sites.onRequest = nullptr;
    ASSERT_EQ(Statuses(), (std::vector<std::string>{kDone, "Not submitted", "Not submitted"}));
    const std::string folder = QFileInfo(wizard->ReportFile()).absolutePath().toStdString() + "/";
    const std::string question =
        "The last run for PAD URL " + sites.PadUrl() + " stopped after 1 of 3 sites. Continue it?";
    // Starts anew, answering the question (if asked) with `choice`, and returns the questions asked.
    const auto restart = [&](int choice) -> std::vector<std::string> {
        boxes.questions.clear();
        boxes.choices = {choice};
        EXPECT_TRUE(Start());
        // The question comes once the first page has been painted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return wizard->FirstPaintDone(); }, 5000));
        QApplication::processEvents();
        std::vector<std::string> asked;
        for (const auto& shown : boxes.questions)
            asked.push_back(shown.text);
        return asked;
    };
    {
        OutputFolderLock held;
        ASSERT_EQ(held.Acquire(folder), "");
        EXPECT_EQ(restart(0), std::vector<std::string>{}) << "held by another run";
    }
    EXPECT_EQ(restart(2), std::vector<std::string>{question}) << "ask later";
    EXPECT_NE(wizard->CurrentStep(), WizardStep::Submission);
    EXPECT_EQ(restart(1), std::vector<std::string>{question}) << "no";
    EXPECT_EQ(restart(0), std::vector<std::string>{}) << "after no";

    // A later run cut short is asked about again; one whose site has left the catalogue cannot go on.
    QSettings(QStringLiteral("Wizards"), QString()).remove(QStringLiteral("WizardTemplate/NotContinued"));
    WriteCatalogue(CatalogueLines(2, sites.Root()));
    boxes.shown.clear();
    EXPECT_EQ(restart(0), std::vector<std::string>{question}) << "site gone";
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"The last run cannot be continued: the site list no longer has its site "
                                       "\"Site 3\"."});
    EXPECT_NE(wizard->CurrentStep(), WizardStep::Submission);
    EXPECT_EQ(sites.SitesReceived(), (std::vector<int>{1}));
}

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
