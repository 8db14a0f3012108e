/*
 * Drives a real frmBrowser with mouse, keys and resizing, and checks its layout, title, toolbar
 * and address box. Loading is asynchronous: while a page comes, a timer runs and the title reads
 * "Working..."; when the load is over, the title becomes the page's name and the timer stops. So a
 * test waits for the title first and only then compares addresses or the spies' load counts. Each
 * Open starts the counts afresh, which lets a test open several viewers in turn. That nothing was
 * loaded is checked after letting the event loop run for a while.
 */
#include "gui/viewer/ViewerTestSupport.h"

#include "report/ReportWriter.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace tarvelin::test {
namespace {

// Works on a viewer made directly instead of through Open, so that its state can be checked before
// it is first shown. The second half then shows it with no address and checks what showing
// changes.
TEST_F(ViewerTest, OpensWithItsLayoutToolbarAndHiddenAddressBox) {
    m_viewer = new frmBrowser;
    EXPECT_TRUE(m_viewer->isWindow());
    EXPECT_TRUE(m_viewer->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(m_viewer->windowTitle(), QString());
    EXPECT_EQ(m_viewer->StartingAddress(), QString());
    // Its design place, 900 x 560 at 77,148, fitted to the screen: the offscreen screen is 800 pixels wide.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Each side is limited by itself: on a screen 800 pixels wide the width drops from 900 to 800,
    // while the height stays 560 as long as the screen has that much room.
    EXPECT_EQ(m_viewer->size(), QSize(900, 560).boundedTo(screen.size()));
    EXPECT_TRUE(screen.contains(QRect(m_viewer->pos(), m_viewer->size())));
    // QRect::bottom() is the last row inside the screen, hence the + 1. With 600 rows from 0,
    // bottom() is 599 and a window 560 high has to move up to 599 + 1 - 560 = 40; with 800 rows it
    // could go down to 240, so 148 stands.
    EXPECT_EQ(m_viewer->pos().y(), std::min(148, screen.bottom() + 1 - m_viewer->height()));
    EXPECT_EQ(Timer()->interval(), 5);
    EXPECT_FALSE(Timer()->isActive());
    // An off-the-record profile keeps cookies and cache in memory, so nothing of the pages viewed
    // is left on disk.
    EXPECT_TRUE(Browser()->page()->profile()->isOffTheRecord());

    // The order counts: the loop after show() expects the buttons from left to right in this
    // order.
    const char* const keys[] = {"Back", "Forward", "Stop", "Refresh", "Home", "Search"};
    auto* toolbar = m_viewer->findChild<QToolBar*>("tbToolBar");
    ASSERT_NE(toolbar, nullptr);
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        QToolButton* button = Button(key);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->parentWidget(), toolbar);
        EXPECT_EQ(button->toolTip(), QString::fromLatin1(key));
        EXPECT_EQ(button->iconSize(), QSize(24, 24));
        EXPECT_FALSE(button->icon().pixmap(24, 24).isNull());
    }
    auto* close = m_viewer->findChild<QPushButton*>("btnClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->parentWidget(), toolbar);
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    EXPECT_EQ(close->geometry(), QRect(556, 4, 69, 17));

    auto* label = m_viewer->findChild<QLabel*>("lblAddress");
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("&Address:"));
    EXPECT_TRUE(box->isEditable());

    m_viewer->SetStartingAddress(QStringLiteral("/no/such/folder/Report.html"));
    EXPECT_EQ(m_viewer->StartingAddress(), QStringLiteral("/no/such/folder/Report.html"));
    // Cleared before show(), so that the layout is checked with no page to load.
    m_viewer->SetStartingAddress(QString());
    m_viewer->show();
    int previousRight = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // QRect::right() is the last column inside a button: one at x 0 and 30 wide gives 29, and
        // a neighbour starting at 30 passes.
        EXPECT_GE(Button(key)->x(), previousRight);
        EXPECT_TRUE(Button(key)->isVisible());
        previousRight = Button(key)->geometry().right();
    }
    EXPECT_LT(previousRight, close->x());
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(box->isVisible());
    // On loading the address box moves below the label: left 50, top 255 + 15 twips.
    EXPECT_EQ(box->pos(), QPoint(3, 18));
}

TEST_F(ViewerTest, EmptyStartingAddressLoadsNothing) {
    Open(QString());
    EXPECT_EQ(Title(), QString());
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_TRUE(Browser()->url().isEmpty());
    // A load would start only from the event loop, so the zero count below means something only
    // after the loop has run.
    QTest::qWait(200);
    EXPECT_EQ(m_startedSpy->count(), 0);
    EXPECT_EQ(Title(), QString());
    EXPECT_EQ(m_viewer->findChild<QComboBox*>("cboAddress")->count(), 0);

    // With nothing shown and no home page, the buttons find nothing to do; the timer stops at its next tick.
    for (const char* key : {"Back", "Forward", "Refresh", "Home", "Stop"}) {
        SCOPED_TRACE(key);
        Press(key);
        EXPECT_TRUE(ShowsTitle(QString())) << Title().toStdString();
    }
    QTest::qWait(200);
    EXPECT_EQ(m_startedSpy->count(), 0);
}

TEST_F(ViewerTest, AnAddressThatCannotBeLoadedShowsTheEnginesOwnPage) {
    Open(Folder() + "/no-such-report.html");
    // Both conditions are needed: the load may have finished while the timer has yet to tick, and
    // the title is final only once the timer has stopped.
    ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == 1 && !Timer()->isActive(); }));
    // First signal, first argument: the success flag of the load.
    EXPECT_FALSE(m_finishedSpy->at(0).at(0).toBool());
    // The engine's page is shown; the title and the status line name the missing file, not an internal address.
    EXPECT_EQ(Title(), QStringLiteral("Not found: no-such-report.html"));
    EXPECT_EQ(m_viewer->StatusText(), QStringLiteral("Not found: no-such-report.html"));
}

// The server holds its answer to /slow until Release(), so the loading state lasts as long as the
// checks need and does not depend on timing.
TEST_F(ViewerTest, TitleReadsWorkingWhileLoadingThenThePageName) {
    RecordingServer server;
    Open(server.Url("/slow"));
    EXPECT_TRUE(Timer()->isActive());
    ASSERT_TRUE(WaitFor([&] { return server.Got("/slow"); }));
    EXPECT_EQ(Title(), QStringLiteral("Working..."));
    EXPECT_TRUE(Timer()->isActive());
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    EXPECT_EQ(box->currentText(), server.Url("/slow"));
    // The address opened first becomes an entry of the list, not just the text of the box.
    EXPECT_EQ(box->count(), 1);

    server.Release();
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Slow page"))) << Title().toStdString();
}

TEST_F(ViewerTest, StopDuringALoadStopsTheTimerAndShowsThePageName) {
    for (const char* how : {"Stop button", "Escape key"}) {
        SCOPED_TRACE(how);
        // A new server for each pass: Got("/slow") must not be answered by the request of the pass
        // before, and its answer must be held again.
        RecordingServer server;
        Open(server.Url("/slow"));
        ASSERT_TRUE(WaitFor([&] { return server.Got("/slow") && Title() == QStringLiteral("Working..."); }));

        if (std::string(how) == "Stop button") {
            Press("Stop");
        } else {
            Key(Qt::Key_Escape);
        }
        EXPECT_FALSE(Timer()->isActive());
        EXPECT_NE(Title(), QStringLiteral("Working..."));
        // Checked without waiting: stopping sets the title itself and does not leave it to a later
        // tick.
        EXPECT_EQ(Title(), Browser()->title());

        // The load ends, unfinished, while the server still holds its answer.
        ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == 1; }));
        EXPECT_FALSE(m_finishedSpy->at(0).at(0).toBool());
        EXPECT_NE(Browser()->title(), QStringLiteral("Slow page"));
        EXPECT_EQ(Title(), Browser()->title());
        // The next pass opens its own viewer, and this one has to go before the server declared in
        // this pass does.
        delete m_viewer;
    }
}

// The window opens with the focus in the page; Tab goes on from the page through the toolbar's buttons, left to
// right, and the Close button back to the page, and Space presses the button that has the focus.
TEST_F(ViewerTest, TheToolbarIsReachedWithTabAndPressedWithSpace) {
    // A page without links has no stop of its own for Tab, so the first Tab already leaves it for
    // the toolbar.
    Open(Write("Report.html", Page("Report", "no links")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    // The engine draws the page in a child widget of the view, which may hold the focus in its
    // place.
    ASSERT_TRUE(WaitFor([&] { return Browser()->hasFocus() || Browser()->isAncestorOf(QApplication::focusWidget()); }));

    QWidget* const close = m_viewer->findChild<QPushButton*>("btnClose");
    const std::vector<QWidget*> order = {Button("Back"), Button("Forward"), Button("Stop"), Button("Refresh"),
                                         Button("Home"), Button("Search"),  close};
    for (QWidget* next : order) {
        SCOPED_TRACE(next->objectName().toStdString());
        Key(Qt::Key_Tab);
        EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == next; }))
            << QApplication::focusWidget()->objectName().toStdString();
    }
    Key(Qt::Key_Tab);
    EXPECT_TRUE(WaitFor([&] { return Browser()->isAncestorOf(QApplication::focusWidget()); }));

    Button("Refresh")->setFocus(Qt::TabFocusReason);
    // Counted after the first load, so that Space must account for exactly one more.
    const int loads = m_startedSpy->count();
    Key(Qt::Key_Space);
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    EXPECT_EQ(m_startedSpy->count(), loads + 1);
}

// A report as a run writes it, one row per site of the shipped catalogue with the status texts a run gives: at the
// window's first size the whole table is in view, its Response column included.
TEST_F(ViewerTest, TheWholeReportIsInViewAtTheFirstSize) {
    const QString report = Folder() + "/Report.html";
    ReportWriter writer(report.toStdString());
    // The writer's calls return an empty string on success and must come in this order: start,
    // rows, finish.
    ASSERT_EQ(writer.StartReport(), "");
    const std::string folder = m_dir.Folder();
    // The rows differ in the length of their names, addresses and status texts, as these set the
    // column widths. One site gave no answer and has no file.
    const ReportRow rows[] = {
        {"Alpha Downloads", "http://127.0.0.1:8777/alpha/", "http://127.0.0.1:8777/alpha/submit/form.html?lang=en",
         folder + "rs_Alpha Downloads.html", "Done", "", true},
        {"Bravo Soft Archive", "http://127.0.0.1:8777/bravo/", "http://127.0.0.1:8777/bravo/submit.html",
         folder + "rs_Bravo Soft Archive.html", "Site error", "HTTP 404", false},
        {"www.charlie-shareware.test", "http://127.0.0.1:8777/charlie/", "http://127.0.0.1:8777/charlie/submit.html",
         folder + "rs_www_charlie-shareware_test.html", "Done", "", true},
        {"Delta Freeware Hub", "http://127.0.0.1:8777/delta/", "http://127.0.0.1:8777/delta/add-software/form.html",
         folder + "rs_Delta Freeware Hub.html", "Incomplete answer", "connection closed early", false},
        {"Golf Program Library", "http://127.0.0.1:8777/golf/", "http://127.0.0.1:8777/golf/submit.html", "",
         "No response", "timed out after 30 s", false},
        {"Juliett Download Center", "http://127.0.0.1:8777/juliett/", "http://127.0.0.1:8777/juliett/submit.html",
         folder + "rs_Juliett Download Center.html", "Done", "", true},
    };
    for (const ReportRow& row : rows) {
        ASSERT_EQ(writer.AddReportRow(row), "");
    }
    ASSERT_EQ(writer.FinishReport(), "");

    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    // The rectangles are measured from the left edge of the view, and clientWidth leaves out a
    // vertical scroll bar. A right edge within clientWidth therefore means that nothing has to be
    // scrolled sideways. Index 2 is the third cell of the table's body.
    const QVariantList measures =
        Evaluate(QStringLiteral("(function(){var t=document.querySelector('table').getBoundingClientRect();"
                                "var h=document.querySelectorAll('td')[2].getBoundingClientRect();"
                                "return [t.right, h.left, document.documentElement.clientWidth];})()"))
            .toList();
    // A script that fails gives an empty list, and this stops the test before the list is indexed.
    ASSERT_EQ(measures.size(), 3);
    const double tableRight = measures[0].toDouble();
    const double responseLeft = measures[1].toDouble();
    const double viewWidth = measures[2].toDouble();
    EXPECT_LT(responseLeft, viewWidth);
    EXPECT_LE(tableRight, viewWidth) << "the table needs " << tableRight << " of " << viewWidth << " pixels";
}

TEST_F(ViewerTest, BackAndForwardWithNowhereToGoChangeNothing) {
    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    const int loads = m_startedSpy->count();
    for (const char* key : {"Back", "Forward"}) {
        SCOPED_TRACE(key);
        Press(key);
        EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        // The title alone would not tell: it would read "Report" after a needless reload as well.
        EXPECT_EQ(m_startedSpy->count(), loads);
    }
}

TEST_F(ViewerTest, RefreshShowsTheChangedFile) {
    const QString report = Write("Report.html", Page("Report", "first"));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    // The new title shows that Refresh reads the file again and does not repeat a stored copy.
    Write("Report.html", Page("Report, later", "second"));
    Press("Refresh");
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report, later"))) << Title().toStdString();
}

TEST_F(ViewerTest, SearchOpensTheConfiguredSearchPage) {
    const QString search = Write("search.html", Page("Search page", "search"));
    QSettings settings(QStringLiteral("Wizards"), QString());
    // The setting is a file: address, which the viewer opens here although it refuses such an
    // address as a link in a report.
    settings.setValue(QStringLiteral("WizardTemplate/SearchPage"), QUrl::fromLocalFile(search).toString());
    settings.sync();

    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    Press("Search");
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Search page"))) << Title().toStdString();
    Press("Back");
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
}

TEST_F(ViewerTest, AddressBoxOpensItsTextOnEnterAndOnChoosingAnEntry) {
    const QString report = Write("Report.html", Page("Report", "report"));
    const QString other = Write("other.html", Page("Other page", "other"));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    ASSERT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), report);

    box->setEditText(other);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Other page"))) << Title().toStdString();
    // A typed address is opened but not added to the list, so entry 0 is still the report.
    EXPECT_EQ(box->count(), 1);

    box->setCurrentIndex(0);
    // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so the
    // test has to emit it.
    emit box->activated(0);
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
}

TEST_F(ViewerTest, ShowingAnOpenViewerAgainOnlyBringsItForward) {
    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    ASSERT_EQ(m_startedSpy->count(), 1);

    m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
    EXPECT_FALSE(Timer()->isActive());
    // Leaves time for a second load to show up in the count.
    QTest::qWait(200);
    EXPECT_EQ(m_startedSpy->count(), 1);
    EXPECT_EQ(Title(), QStringLiteral("Report"));
}

TEST_F(ViewerTest, ClosingUnloadsAndTheNextShowLoadsAfresh) {
    const QString report = Write("Report.html", Page("Report", "report"));
    for (const char* how : {"Close button", "close box"}) {
        SCOPED_TRACE(how);
        Open(report);
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
        if (std::string(how) == "Close button") {
            QTest::mouseClick(m_viewer->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
        } else {
            m_viewer->close();
        }
        // Closing deletes the window from the event loop, not within close(), so the pointer
        // becomes null only after a wait.
        EXPECT_TRUE(WaitFor([&] { return m_viewer.isNull(); }));
    }
    Open(report);
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report")));
    EXPECT_EQ(m_startedSpy->count(), 1);
}

// Browser area: 100 twips narrower than the window, and 100 twips shorter than the room below the address strip
// (384 + 675 twips from the top). Sizes that would come out negative are not applied. Close stays at 8340 twips
// up to the form's first width (9516 twips) and keeps its 1176 twips from the right edge beyond it.
TEST_F(ViewerTest, ResizingKeepsTheMargins) {
    Open(QString());
    struct Case {
        QSize client;
        QSize browser;
        int closeLeft;
    };
    // At 15 twips to the pixel the browser loses 7 pixels of width and 77 of height: 900 x 560
    // gives 893 x 483. Close sits 78 pixels from the right edge, 900 - 78 = 822, but never left of
    // 556. The rows depend on their order: 5 x 50 would give -2 x -27, so the 793 x 523 of the row
    // before stays. Width and height are judged apart: 300 x 50 takes the new width, 293, and
    // keeps 523. Zero still counts as a size, as 7 x 78 shows.
    const Case cases[] = {
        {{900, 560}, {893, 483}, 822}, {{800, 600}, {793, 523}, 722}, {{1024, 300}, {1017, 223}, 946},
        {{7, 78}, {0, 1}, 556},        {{800, 600}, {793, 523}, 722}, {{5, 50}, {793, 523}, 556},
        {{300, 50}, {293, 523}, 556},  {{50, 300}, {43, 223}, 556},   {{634, 406}, {627, 329}, 556},
        {{900, 560}, {893, 483}, 822},
    };
    auto* close = m_viewer->findChild<QPushButton*>("btnClose");
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    auto* strip = m_viewer->findChild<QWidget*>("picAddress");
    auto* toolbar = m_viewer->findChild<QToolBar*>("tbToolBar");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client.width() << "x" << c.client.height());
        m_viewer->resize(c.client);
        // The window system may apply a new size later, and the positions below are right only
        // after that.
        ASSERT_TRUE(WaitFor([&] { return m_viewer->size() == c.client; }));
        EXPECT_EQ(Browser()->size(), c.browser);
        EXPECT_EQ(Browser()->pos(), QPoint(3, 32));
        EXPECT_EQ(box->width(), c.browser.width());
        EXPECT_EQ(toolbar->pos(), QPoint(0, 0));
        EXPECT_EQ(strip->pos(), QPoint(0, 26));
        EXPECT_EQ(close->pos(), QPoint(c.closeLeft, 4));
    }
}

} // namespace
} // namespace tarvelin::test

// Hands over to the runner shared by the viewer tests; its result is the exit code.
int main(int argc, char** argv) {
    return tarvelin::test::RunViewerTests(argc, argv);
}
