#include "gui/viewer/ViewerTestSupport.h"

#include "report/ReportWriter.h"

#include <QApplication>
#include <QWebEngineLoadingInfo>

#include <gtest/gtest.h>

// Following links from the report, and what a saved answer page may and may not do.
namespace tarvelin::test {
namespace {

// The report links to the answers with absolute paths; relative links must work as well.
TEST_F(ViewerTest, BackAndForwardBetweenTheReportAndAnAnswer) {
    const QString answer = Write("rs_Alpha Downloads.html", Page("Answer", "answer"));
    const QString report = Write("Report.html", Page("Report", "report"));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    EXPECT_EQ(Browser()->url(), Served(report));
    struct Case {
        const char* name;
        QString href;
    };
    const Case cases[] = {
        {"absolute path", answer},
        {"relative link", QStringLiteral("rs_Alpha%20Downloads.html")},
        {"absolute path with a fragment", answer + "#end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Report.html", Page("Report", QStringLiteral("<a id=\"answer\" href=\"%1\">answer</a>").arg(c.href)));
        Press("Home");
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        EXPECT_EQ(Browser()->url(), Served(report));

        ClickElement(QStringLiteral("answer"));
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Answer"))) << Title().toStdString();
        EXPECT_EQ(Browser()->url().adjusted(QUrl::RemoveFragment), Served(answer));

        Press("Back");
        EXPECT_TRUE(Timer()->isActive());
        EXPECT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();

        Press("Forward");
        EXPECT_TRUE(ShowsTitle(QStringLiteral("Answer"))) << Title().toStdString();
    }
}

// One click on an answer's link is one load and one page in the history, every time, also right after a link that
// the viewer refuses: a refused link leaves no trace. Twenty clicks, each followed by Back.
TEST_F(ViewerTest, EachClickOnAnAnswerIsOneLoadAndOneHistoryEntry) {
    TempDir elsewhere;
    const QString outside =
        QString::fromStdString(elsewhere.Write("outside.html", Page("Outside", "outside").toStdString()).string());
    const QString answer = Write("rs_x.html", Page("Answer", "answer"));
    struct Refused {
        const char* name;
        QString href; // "" for none
    };
    const Refused refused[] = {
        {"no other link", QString()},
        {"script link", QStringLiteral("javascript:document.title='Script'")},
        {"file: address of the answer", QUrl::fromLocalFile(answer).toString()},
        {"file outside the report's folder", outside},
        {"stepping out of the folder",
         Folder() + "/../" + QString::fromStdString(elsewhere.Path().filename().string()) + "/outside.html"},
        {"mail address", QStringLiteral("mailto:someone@example.test")},
    };
    QString links = QStringLiteral("<p><a id=\"answer\" href=\"%1\">rs_x.html</a></p>").arg(answer.toHtmlEscaped());
    for (const Refused& r : refused) {
        links += QStringLiteral("<p><a id=\"r%1\" href=\"%2\">%3</a></p>")
                     .arg(&r - refused)
                     .arg(r.href.toHtmlEscaped(), QString::fromLatin1(r.name));
    }
    const QString report = Write("Report.html", Page("Report", links));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    ASSERT_EQ(Browser()->history()->count(), 1);

    int answerLoads = 0;
    QStringList titles;
    QObject watch; // ends the two connections with the test
    QObject::connect(
        Browser()->page(), &QWebEnginePage::loadingChanged, &watch, [&](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && info.url() == Served(answer)) {
                ++answerLoads;
            }
        });
    QObject::connect(Browser(), &QWebEngineView::titleChanged, &watch, [&](const QString& title) { titles << title; });

    for (int click = 0; click < 20; ++click) {
        const Refused& r = refused[click % std::size(refused)];
        SCOPED_TRACE(testing::Message() << "click " << click << " after " << r.name);
        if (!r.href.isEmpty()) {
            ClickElement(QStringLiteral("r%1").arg(&r - refused));
        }
        ClickElement(QStringLiteral("answer"));
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Answer"))) << Title().toStdString();
        EXPECT_EQ(Browser()->url(), Served(answer));
        EXPECT_EQ(Browser()->history()->count(), 2);
        EXPECT_EQ(Browser()->history()->currentItemIndex(), 1);

        Press("Back");
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        EXPECT_EQ(Browser()->url(), Served(report));
        EXPECT_EQ(Browser()->history()->currentItemIndex(), 0);
        EXPECT_EQ(answerLoads, click + 1);
    }
    EXPECT_FALSE(titles.contains(QStringLiteral("Outside")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Script")));
}

// A link the viewer does not follow, or a page it cannot show, is said in the status line under the page; a link
// meant for a new window opens in this one, as any other link.
TEST_F(ViewerTest, TheStatusLineSaysWhyALinkWasNotFollowedAndNewWindowLinksOpenHere) {
    const QString answer = Write("rs_x.html", Page("Answer", "answer"));
    const QString report = Write(
        "Report.html", Page("Report", QStringLiteral("<p><a id=\"js\" href=\"javascript:void(0)\">script</a></p>"
                                                     "<p><a id=\"blank\" href=\"%1\" target=\"_blank\">new</a></p>"
                                                     "<p><a id=\"gone\" href=\"rs_gone.html\">gone</a></p>")
                                          .arg(answer.toHtmlEscaped())));
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    const auto status = [this] { return m_viewer->StatusText(); };
    EXPECT_EQ(status(), QString());

    ClickElement(QStringLiteral("js"));
    EXPECT_TRUE(WaitFor([&] { return status() == QStringLiteral("Links to scripts are not followed"); }))
        << status().toStdString();

    const int windows = static_cast<int>(QApplication::topLevelWidgets().size());
    ClickElement(QStringLiteral("blank"));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Answer"))) << Title().toStdString();
    EXPECT_EQ(Browser()->url(), Served(answer));
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windows);
    EXPECT_EQ(status(), QString());

    Press("Back");
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    ClickElement(QStringLiteral("gone"));
    EXPECT_TRUE(WaitFor([&] { return status() == QStringLiteral("Not found: rs_gone.html"); }))
        << status().toStdString();
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Not found: rs_gone.html"))) << Title().toStdString();
}

// A site's page opened from the report: "Working..." while it comes, and asked for again on Refresh and on Back or
// Forward onto it, from the toolbar and from the keys. A site's redirect is followed while the click is under way.
TEST_F(ViewerTest, SitesOpenedFromTheReportAreAskedAgainOnRefreshBackAndForward) {
    RecordingServer server;
    const QString report = Folder() + "/Report.html";
    {
        ReportWriter writer(report.toStdString());
        ASSERT_EQ(writer.StartReport(), "");
        const std::string answer = Write("rs_Slow Site.html", Page("Answer", "answer")).toStdString();
        ASSERT_EQ(writer.AddReportRow({"Slow Site", server.Url("/slow").toStdString(),
                                       server.Url("/redirect").toStdString(), answer, "Done", "", true}),
                  "");
        ASSERT_EQ(writer.FinishReport(), "");
    }
    Open(report);
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();

    ClickFirst(QStringLiteral("a[href=\"%1\"]").arg(server.Url("/slow")));
    // The server holds its answer until released.
    ASSERT_TRUE(WaitFor([&] { return server.Got("/slow") && Title() == QStringLiteral("Working..."); }))
        << Title().toStdString();
    EXPECT_TRUE(Timer()->isActive());
    server.Release();
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Slow page"))) << Title().toStdString();

    struct Way {
        const char* name;
        std::function<void()> refresh;
        std::function<void()> back;
        std::function<void()> forward;
    };
    const Way ways[] = {
        {"toolbar", [&] { Press("Refresh"); }, [&] { Press("Back"); }, [&] { Press("Forward"); }},
        {"keys", [&] { Key(Qt::Key_F5); }, [&] { Key(Qt::Key_Left, Qt::AltModifier); },
         [&] { Key(Qt::Key_Right, Qt::AltModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const long asked = server.Count("/slow");
        way.refresh();
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Slow page"))) << Title().toStdString();
        EXPECT_EQ(server.Count("/slow"), asked + 1);

        way.back();
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
        EXPECT_EQ(Browser()->url(), Served(report));

        way.forward();
        ASSERT_TRUE(ShowsTitle(QStringLiteral("Slow page"))) << Title().toStdString();
        EXPECT_EQ(server.Count("/slow"), asked + 2);
        EXPECT_EQ(Browser()->url(), QUrl(server.Url("/slow")));
        EXPECT_EQ(Browser()->history()->count(), 2);
    }

    Press("Back");
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    ClickFirst(QStringLiteral("a[href=\"%1\"]").arg(server.Url("/redirect")));
    EXPECT_TRUE(ShowsTitle(QStringLiteral("Remote page"))) << Title().toStdString();
    EXPECT_TRUE(server.Got("/page"));
}

// The answers are pages written by strangers: their scripts do not run, and they load neither other local files
// (not even the report's) nor anything from the web. Frames, images and style sheets are settled by the end of the
// page's load; a refresh is tried after it, as a second load that the viewer refuses. A site's page cannot show
// the report's files either.
TEST_F(ViewerTest, ASavedAnswerCanNeitherRunScriptsNorReachFilesOrTheWeb) {
    RecordingServer server;
    const QString secret = Write("secret.html", Page("Secret", "SECRETWORD"));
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
        {"frame of another file of the folder", "<iframe src=\"secret.html\"></iframe>", "", 1},
        {"object of another file of the folder", "<object data=\"secret.html\" type=\"text/html\"></object>", "", 1},
        {"frame of a file: address",
         QStringLiteral("<iframe src=\"%1\"></iframe>").arg(QUrl::fromLocalFile(secret).toString()), "", 1},
        {"refresh to a web address", "",
         QStringLiteral("<meta http-equiv=\"refresh\" content=\"0;url=%1\">").arg(server.Url("/refresh")), 2},
        {"refresh to another file of the folder", "", "<meta http-equiv=\"refresh\" content=\"0;url=secret.html\">", 2},
    };
    Open(Write("Report.html", Page("Report", "report")));
    ASSERT_TRUE(ShowsTitle(QStringLiteral("Report"))) << Title().toStdString();
    auto* box = m_viewer->findChild<QComboBox*>("cboAddress");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Forget();
        const QString page =
            Write(QStringLiteral("rs_%1.html").arg(&c - cases), Page("Answer", "ANSWERWORD " + c.body, c.head));
        const int loadsBefore = m_finishedSpy->count();
        box->setEditText(page);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == loadsBefore + c.loads && !Timer()->isActive(); }))
            << m_finishedSpy->count() - loadsBefore;
        EXPECT_EQ(Title(), QStringLiteral("Answer"));
        EXPECT_EQ(Browser()->url(), Served(page));
        EXPECT_EQ(Matches(QStringLiteral("ANSWERWORD")), 1);
        EXPECT_EQ(Matches(QStringLiteral("SECRETWORD")), 0);
        EXPECT_EQ(server.Paths(), std::vector<std::string>{});
    }

    SCOPED_TRACE("a site's page framing a file of the report's folder");
    const int loadsBefore = m_finishedSpy->count();
    box->setEditText(
        server.Url("/frame-report?src=" + QString::fromLatin1(QUrl::toPercentEncoding(Served(secret).toString()))));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return m_finishedSpy->count() == loadsBefore + 1 && !Timer()->isActive(); }));
    EXPECT_EQ(Title(), QStringLiteral("Framing page"));
    EXPECT_EQ(Matches(QStringLiteral("SECRETWORD")), 0);
}

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunViewerTests(argc, argv);
}
