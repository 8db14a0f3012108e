#include "viewer/frmBrowser.h"

#include "viewer/WebEngineSetup.h"

#include "support/TestSupport.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

constexpr int kWaitMs = 20000;

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kWaitMs);
}

// A web server on 127.0.0.1 that remembers every path asked for. "/slow" answers only once released.
class LocalServer {
public:
    LocalServer() {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                m_paths.push_back(request.path);
            }
            if (request.path == "/slow") {
                std::unique_lock lock(m_mutex);
                m_released.wait_for(lock, std::chrono::seconds(60), [this] { return m_release; });
                response.set_content("<html><head><title>Slow page</title></head><body>slow</body></html>",
                                     "text/html");
            } else if (request.path == "/redirect") {
                response.set_redirect("/page");
            } else if (request.path == "/page") {
                response.set_content("<html><head><title>Remote page</title></head><body>remote</body></html>",
                                     "text/html");
            } else {
                response.set_content("<html><head><title>Other</title></head><body>other</body></html>", "text/html");
            }
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LocalServer() {
        Release();
        m_server.stop();
        m_thread.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    [[nodiscard]] QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    [[nodiscard]] std::vector<std::string> Paths() const {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    [[nodiscard]] bool Got(const std::string& path) const {
        const auto paths = Paths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
    void Forget() {
        std::lock_guard lock(m_mutex);
        m_paths.clear();
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_release = true;
        }
        m_released.notify_all();
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::vector<std::string> m_paths;
};

QString Page(const QString& title, const QString& body, const QString& head = QString()) {
    return QStringLiteral("<html><head><title>%1</title>%2</head><body>%3</body></html>").arg(title, head, body);
}

class ViewerTest : public ::testing::Test {
protected:
    void TearDown() override { delete m_viewer; }

    QString Write(const QString& name, const QString& html) const {
        return QString::fromStdString(m_dir.Write(name.toStdString(), html.toStdString()).string());
    }
    QString Folder() const { return QString::fromStdString(m_dir.Path().string()); }

    // Opens a viewer as the wizard does: create, set the starting address, show.
    frmBrowser* Open(const QString& address) {
        m_viewer = new frmBrowser;
        m_viewer->SetStartingAddress(address);
        m_startedSpy = std::make_unique<QSignalSpy>(Browser(), &QWebEngineView::loadStarted);
        m_finishedSpy = std::make_unique<QSignalSpy>(Browser(), &QWebEngineView::loadFinished);
        m_viewer->show();
        return m_viewer;
    }

    QWebEngineView* Browser() const { return m_viewer->findChild<QWebEngineView*>("brwWebBrowser"); }
    QTimer* Timer() const { return m_viewer->findChild<QTimer*>("timTimer"); }
    QToolButton* Button(const char* key) const { return m_viewer->findChild<QToolButton*>(key); }
    void Press(const char* key) const {
        QToolButton* button = Button(key);
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString Title() const { return m_viewer->windowTitle(); }
    bool ShowsTitle(const QString& title) const {
        return WaitFor([&] { return Title() == title && !Timer()->isActive(); });
    }

    // Runs a script beside the page's own (the page's scripts are off, the viewer's helpers are not).
    QVariant Evaluate(const QString& script) const {
        auto state = std::make_shared<std::pair<bool, QVariant>>();
        Browser()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& value) {
            state->first = true;
            state->second = value;
        });
        EXPECT_TRUE(WaitFor([&] { return state->first; })) << script.toStdString();
        return state->second;
    }

    // Clicks the element with the given id as the user would, with the mouse.
    void ClickElement(const QString& id) const {
        const QVariantList centre =
            Evaluate(QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(id))
                .toList();
        ASSERT_EQ(centre.size(), 2) << id.toStdString();
        const QPoint point(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
        QWidget* surface = Browser()->focusProxy();
        ASSERT_NE(surface, nullptr);
        QTest::mouseMove(surface, point);
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, point);
    }

    int Matches(const QString& word) const {
        auto state = std::make_shared<std::pair<bool, int>>(false, -1);
        Browser()->page()->findText(word, {}, [state](const QWebEngineFindTextResult& result) {
            state->first = true;
            state->second = result.numberOfMatches();
        });
        EXPECT_TRUE(WaitFor([&] { return state->first; })) << word.toStdString();
        return state->second;
    }

    test::TempDir m_dir;
    QPointer<frmBrowser> m_viewer;
    std::unique_ptr<QSignalSpy> m_startedSpy;
    std::unique_ptr<QSignalSpy> m_finishedSpy;
};

TEST_F(ViewerTest, OpensWithItsLayoutToolbarAndHiddenAddressBox) {
    m_viewer = new frmBrowser;
    EXPECT_TRUE(m_viewer->isWindow());
    EXPECT_TRUE(m_viewer->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(m_viewer->windowTitle(), QString());
    EXPECT_EQ(m_viewer->StartingAddress(), QString());
    EXPECT_EQ(m_viewer->size(), QSize(634, 406));
    EXPECT_EQ(m_viewer->pos(), QPoint(77, 148));
    EXPECT_EQ(Timer()->interval(), 5);
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_TRUE(Browser()->page()->profile()->isOffTheRecord());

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
    m_viewer->SetStartingAddress(QString());
    m_viewer->show();
    int previousRight = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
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
    ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == 1 && !Timer()->isActive(); }));
    EXPECT_FALSE(m_finishedSpy->at(0).at(0).toBool());
    EXPECT_EQ(Title(), Browser()->title());
    EXPECT_NE(Title(), QStringLiteral("Working..."));
}

TEST_F(ViewerTest, TitleReadsWorkingWhileLoadingThenThePageName) {
    LocalServer server;
    Open(server.Url("/slow"));
    EXPECT_TRUE(Timer()->isActive());
    ASSERT_TRUE(WaitFor([&] { return server.Got("/slow"); }));
    EXPECT_EQ(Title(), QStringLiteral("Working..."));
    EXPECT_TRUE(Timer()->isActive());
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    EXPECT_EQ(box->currentText(), server.Url("/slow"));
    EXPECT_EQ(box->count(), 1);

    server.Release();
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Slow page"))) << Title().toStdString();
}

TEST_F(ViewerTest, StopDuringALoadStopsTheTimerAndShowsThePageName) {
    LocalServer server;
    Open(server.Url("/slow"));
    ASSERT_TRUE(WaitFor([&] { return server.Got("/slow") && Title() == QStringLiteral("Working..."); }));

    Press("Stop");
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_NE(Title(), QStringLiteral("Working..."));
    EXPECT_EQ(Title(), Browser()->title());

    // The load ends, unfinished, while the server still holds its answer.
    ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == 1; }));
    EXPECT_FALSE(m_finishedSpy->at(0).at(0).toBool());
    EXPECT_NE(Browser()->title(), QStringLiteral("Slow page"));
    EXPECT_EQ(Title(), Browser()->title());
}

// The report links to the answers with absolute paths; relative links and file URLs must work as well.
TEST_F(ViewerTest, BackAndForwardBetweenTheReportAndAnAnswer) {
    const QString answer = Write("rs_x.html", Page("Answer", "answer"));
    const QString report = Write("Report.html", Page("Report", "report"));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    struct Case {
        const char* name;
        QString href;
    };
    const Case cases[] = {
        {"absolute path", answer},
        {"relative link", QStringLiteral("rs_x.html")},
        {"file URL", QUrl::fromLocalFile(answer).toString()},
        {"file URL with a fragment", QUrl::fromLocalFile(answer).toString() + "#end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Report.html", Page("Report", QStringLiteral("<a id=\"answer\" href=\"%1\">rs_x.html</a>").arg(c.href)));
        Press("Home");
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        EXPECT_EQ(Browser()->url(), QUrl::fromLocalFile(report));

        ClickElement(QStringLiteral("answer"));
        ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("Answer"); })) << Title().toStdString();
        EXPECT_EQ(Browser()->url().adjusted(QUrl::RemoveFragment), QUrl::fromLocalFile(answer));

        Press("Back");
        EXPECT_TRUE(Timer()->isActive());
        EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();

        Press("Forward");
        EXPECT_TRUE(ShowsTitle(QStringLiteral("Answer"))) << Title().toStdString();
    }
}

TEST_F(ViewerTest, BackAndForwardWithNowhereToGoChangeNothing) {
    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    const int loads = m_startedSpy->count();
    for (const char* key : {"Back", "Forward"}) {
        SCOPED_TRACE(key);
        Press(key);
        EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        EXPECT_EQ(m_startedSpy->count(), loads);
    }
}

TEST_F(ViewerTest, RefreshShowsTheChangedFile) {
    const QString report = Write("Report.html", Page("Report", "first"));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    Write("Report.html", Page("Report, later", "second"));
    Press("Refresh");
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report, later"))) << Title().toStdString();
}

TEST_F(ViewerTest, SearchOpensTheConfiguredSearchPage) {
    const QString search = Write("search.html", Page("Search page", "search"));
    QSettings settings(QStringLiteral("Wizards"), QString());
    settings.setValue(QStringLiteral("WizardTemplate/SearchPage"), QUrl::fromLocalFile(search).toString());
    settings.sync();

    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report")));
    Press("Search");
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Search page"))) << Title().toStdString();
    Press("Back");
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
}

// A link that the viewer refuses leaves no trace: clicking a good link afterwards adds one page to the history.
TEST_F(ViewerTest, LinksOpenOnlyAnswersBesideTheReportOrWebAddresses) {
    LocalServer server;
    test::TempDir elsewhere;
    const QString outside =
        QString::fromStdString(elsewhere.Write("outside.html", Page("Outside", "outside").toStdString()).string());
    const QString answer = Write("rs_x.html", Page("Answer", "answer"));
    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    struct Case {
        const char* name;
        QString href;
        QString expectedTitle; // "" when the link must not open
        std::string expectedPath;
    };
    const Case cases[] = {
        {"local file outside the report's folder", outside, QString(), ""},
        {"local file reached by stepping out of the folder",
         Folder() + "/../" + QString::fromStdString(elsewhere.Path().filename().string()) + "/outside.html", QString(),
         ""},
        {"mail address", QStringLiteral("mailto:someone@example.test"), QString(), ""},
        {"web page", server.Url("/page"), QStringLiteral("Remote page"), "/page"},
        {"web page that redirects", server.Url("/redirect"), QStringLiteral("Remote page"), "/page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Forget();
        Write("Report.html", Page("Report", QStringLiteral("<p><a id=\"link\" href=\"%1\">link</a></p>"
                                                           "<p><a id=\"answer\" href=\"rs_x.html\">rs_x.html</a></p>")
                                                .arg(c.href.toHtmlEscaped())));
        Press("Home");
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        const int pages = Browser()->history()->count();
        QSignalSpy titles(Browser(), &QWebEngineView::titleChanged);

        ClickElement(QStringLiteral("link"));
        if (!c.expectedTitle.isEmpty()) {
            EXPECT_TRUE(WaitFor([&] { return Title() == c.expectedTitle; })) << Title().toStdString();
            EXPECT_TRUE(server.Got(c.expectedPath));
            continue;
        }
        ClickElement(QStringLiteral("answer"));
        ASSERT_TRUE(WaitFor([&] { return Title() == QStringLiteral("Answer"); })) << Title().toStdString();
        EXPECT_EQ(Browser()->history()->count(), pages + 1);
        EXPECT_EQ(Browser()->url(), QUrl::fromLocalFile(answer));
        for (const QList<QVariant>& title : titles) {
            EXPECT_NE(title.at(0).toString(), QStringLiteral("Outside"));
        }
    }
}

// The answers are pages written by strangers: their scripts do not run, and they load neither other local files
// nor anything from the web. Frames, images and style sheets are settled by the end of the page's load; a refresh
// is tried after it, as a second load that the viewer refuses.
TEST_F(ViewerTest, ASavedAnswerCanNeitherRunScriptsNorReachFilesOrTheWeb) {
    LocalServer server;
    Write("secret.html", Page("Secret", "SECRETWORD"));
    struct Case {
        const char* name;
        QString body;
        QString head;
        int loads; // loads the viewer sees: the page's own, and a refused refresh
    };
    const Case cases[] = {
        {"script changing the title", "<script>document.title = 'Changed';</script>", "", 1},
        {"script reading a local file",
         "<script>var x = new XMLHttpRequest(); x.open('GET', 'file:///etc/hostname', false); x.send();"
         "document.title = 'Read ' + x.responseText;</script>",
         "", 1},
        {"script fetching a web address",
         QStringLiteral("<script>fetch('%1'); document.title = 'Fetched';</script>").arg(server.Url("/fetch")), "", 1},
        {"image from the web", QStringLiteral("<img src=\"%1\">").arg(server.Url("/image.png")), "", 1},
        {"style sheet from the web", "",
         QStringLiteral("<link rel=\"stylesheet\" href=\"%1\">").arg(server.Url("/style.css")), 1},
        {"frame from the web", QStringLiteral("<iframe src=\"%1\"></iframe>").arg(server.Url("/frame")), "", 1},
        {"frame of another local file", "<iframe src=\"secret.html\"></iframe>", "", 1},
        {"object of another local file", "<object data=\"secret.html\" type=\"text/html\"></object>", "", 1},
        {"refresh to a web address", "",
         QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">").arg(server.Url("/refresh")), 2},
        {"refresh to another local file", "", "<meta http-equiv=\"refresh\" content=\"0;url=secret.html\">", 2},
    };
    Open(QString());
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString page =
            Write(QStringLiteral("rs_%1.html").arg(&c - cases), Page("Answer", "ANSWERWORD " + c.body, c.head));
        const int loadsBefore = m_finishedSpy->count();
        box->setEditText(page);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == loadsBefore + c.loads && !Timer()->isActive(); }))
            << m_finishedSpy->count() - loadsBefore;
        EXPECT_EQ(Title(), QStringLiteral("Answer"));
        EXPECT_EQ(Browser()->url(), QUrl::fromLocalFile(page));
        EXPECT_EQ(Matches(QStringLiteral("ANSWERWORD")), 1);
        EXPECT_EQ(Matches(QStringLiteral("SECRETWORD")), 0);
        EXPECT_EQ(server.Paths(), std::vector<std::string>{});
    }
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
    EXPECT_EQ(box->count(), 1);

    box->setCurrentIndex(0);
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
        EXPECT_TRUE(WaitFor([&] { return m_viewer.isNull(); }));
    }
    Open(report);
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Report")));
    EXPECT_EQ(m_startedSpy->count(), 1);
}

// Browser area: 100 twips narrower than the window, and 100 twips shorter than the room below the address strip
// (384 + 675 twips from the top). Sizes that would come out negative are not applied.
TEST_F(ViewerTest, ResizingKeepsTheMargins) {
    Open(QString());
    struct Case {
        QSize client;
        QSize browser;
    };
    const Case cases[] = {
        {{634, 406}, {627, 329}}, {{800, 600}, {793, 523}}, {{1024, 300}, {1017, 223}},
        {{7, 78}, {0, 1}},        {{800, 600}, {793, 523}}, {{5, 50}, {793, 523}},
        {{300, 50}, {293, 523}},  {{50, 300}, {43, 223}},   {{634, 406}, {627, 329}},
    };
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    auto* strip = m_viewer->findChild<QWidget*>("picAddress");
    auto* toolbar = m_viewer->findChild<QToolBar*>("tbToolBar");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client.width() << "x" << c.client.height());
        m_viewer->resize(c.client);
        ASSERT_TRUE(WaitFor([&] { return m_viewer->size() == c.client; }));
        EXPECT_EQ(Browser()->size(), c.browser);
        EXPECT_EQ(Browser()->pos(), QPoint(3, 32));
        EXPECT_EQ(box->width(), c.browser.width());
        EXPECT_EQ(toolbar->pos(), QPoint(0, 0));
        EXPECT_EQ(strip->pos(), QPoint(0, 26));
    }
}

} // namespace
} // namespace tarvelin

int main(int argc, char** argv) {
    // Settings and everything else kept under the home folder go to a folder of this run's own.
    static tarvelin::test::TempDir home;
    qputenv("HOME", QByteArray::fromStdString(home.Path().string()));
    QStandardPaths::setTestModeEnabled(true);
    tarvelin::PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
