#include "gui/viewer/ViewerTestSupport.h"

#include <QApplication>

#include <gtest/gtest.h>

// Following links from the report, and what a saved answer page may and may not do.
namespace tarvelin::test {
namespace {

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

// A link that the viewer refuses leaves no trace: clicking a good link afterwards adds one page to the history.
TEST_F(ViewerTest, LinksOpenOnlyAnswersBesideTheReportOrWebAddresses) {
    LocalServer server;
    TempDir elsewhere;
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

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    tarvelin::test::PrepareViewerTestProgram();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
