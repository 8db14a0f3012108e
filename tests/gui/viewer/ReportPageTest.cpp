#include "viewer/ReportPage.h"
#include "viewer/ReportRequestInterceptor.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using Page = QWebEnginePage;
using D = NavigationDecision;

TEST(DecideNavigation, KeepsSavedAnswersFromSendingTheViewerAnywhereByThemselves) {
    const QUrl report("tarvelin-report://report/r/Report.html");
    const QUrl fileReport("file:///r/Report.html");
    const QUrl remote("http://site.test/answer");
    struct Case {
        const char* name;
        const char* target;
        Page::NavigationType type;
        bool mainFrame;
        QUrl current;
        const char* folder;
        bool remoteUserNavigation;
        D expected;
    };
    const Case cases[] = {
        // The report's folder: links from the report to the answers, the viewer's own loads and history.
        {"link to an answer", "tarvelin-report://report/r/rs_a.html", Page::NavigationTypeLinkClicked, true, report,
         "/r", false, D::Allow},
        {"link into a subfolder", "tarvelin-report://report/r/old/rs_a.html", Page::NavigationTypeLinkClicked, true,
         report, "/r", false, D::Allow},
        {"link with a fragment", "tarvelin-report://report/r/rs_a.html#end", Page::NavigationTypeLinkClicked, true,
         report, "/r", false, D::Allow},
        {"link outside the folder", "tarvelin-report://report/etc/passwd", Page::NavigationTypeLinkClicked, true,
         report, "/r", false, D::Refuse},
        {"link stepping out with an escaped ..", "tarvelin-report://report/r/..%2Fetc/passwd",
         Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Refuse},
        {"link to a folder sharing the prefix", "tarvelin-report://report/rx/a.html", Page::NavigationTypeLinkClicked,
         true, report, "/r", false, D::Refuse},
        {"link to another host of the scheme", "tarvelin-report://other/r/rs_a.html", Page::NavigationTypeLinkClicked,
         true, report, "/r", false, D::Refuse},
        {"link from a remote page", "tarvelin-report://report/r/rs_a.html", Page::NavigationTypeLinkClicked, true,
         remote, "/r", false, D::Refuse},
        {"link from a local file page", "tarvelin-report://report/r/rs_a.html", Page::NavigationTypeLinkClicked, true,
         fileReport, "/r", false, D::Refuse},
        {"link when the report is no local file", "tarvelin-report://report/r/rs_a.html",
         Page::NavigationTypeLinkClicked, true, report, "", false, D::Refuse},
        {"page's own refresh to an answer", "tarvelin-report://report/r/rs_a.html", Page::NavigationTypeRedirect, true,
         report, "/r", false, D::Refuse},
        {"other navigation to an answer", "tarvelin-report://report/r/rs_a.html", Page::NavigationTypeOther, true,
         report, "/r", false, D::Refuse},
        {"form sent to an answer", "tarvelin-report://report/r/rs_a.html", Page::NavigationTypeFormSubmitted, true,
         report, "/r", false, D::Refuse},
        {"viewer's own load of the report", "tarvelin-report://report/r/Report.html", Page::NavigationTypeTyped, true,
         QUrl(), "/r", false, D::Allow},
        {"history step back from a site", "tarvelin-report://report/r/Report.html", Page::NavigationTypeBackForward,
         true, remote, "/r", false, D::Allow},
        {"reload of the report", "tarvelin-report://report/r/Report.html", Page::NavigationTypeReload, true, report,
         "/r", false, D::Allow},
        // Local files: the viewer's own loads and history only; no link leads to one.
        {"link to a local file in the folder", "file:///r/rs_a.html", Page::NavigationTypeLinkClicked, true, report,
         "/r", false, D::Refuse},
        {"link between local files", "file:///r/rs_a.html", Page::NavigationTypeLinkClicked, true, fileReport, "/r",
         false, D::Refuse},
        {"page's own refresh to a local file", "file:///r/rs_a.html", Page::NavigationTypeRedirect, true, report, "/r",
         false, D::Refuse},
        {"viewer's own load anywhere", "file:///elsewhere/x.html", Page::NavigationTypeTyped, true, QUrl(), "/r", false,
         D::Allow},
        {"history step to a file", "file:///elsewhere/x.html", Page::NavigationTypeBackForward, true, remote, "/r",
         false, D::Allow},
        {"reload of a file", "file:///elsewhere/x.html", Page::NavigationTypeReload, true, fileReport, "/r", false,
         D::Allow},
        // Web addresses: what the user starts goes; a local page cannot go there by itself.
        {"link to a site", "http://site.test/", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Allow},
        {"link to a secure site", "https://site.test/", Page::NavigationTypeLinkClicked, true, report, "/r", false,
         D::Allow},
        {"form sent to a site", "http://site.test/f", Page::NavigationTypeFormSubmitted, true, report, "/r", false,
         D::Allow},
        {"viewer's own load of a site", "https://site.test/", Page::NavigationTypeTyped, true, QUrl(), "/r", false,
         D::Allow},
        {"history step to a site", "http://site.test/", Page::NavigationTypeBackForward, true, report, "/r", false,
         D::Allow},
        {"reload of a site", "http://site.test/", Page::NavigationTypeReload, true, remote, "/r", false, D::Allow},
        {"refresh of the report to a site", "http://site.test/", Page::NavigationTypeRedirect, true, report, "/r",
         false, D::Refuse},
        {"refresh of a local file to a site", "http://site.test/", Page::NavigationTypeRedirect, true, fileReport, "/r",
         false, D::Refuse},
        {"other navigation of a local page", "http://site.test/", Page::NavigationTypeOther, true, report, "/r", false,
         D::Refuse},
        {"redirect while the user's click is under way", "https://site.test/", Page::NavigationTypeRedirect, true,
         report, "/r", true, D::Allow},
        {"redirect of a remote page", "http://other.test/", Page::NavigationTypeRedirect, true, remote, "/r", false,
         D::Allow},
        // Other schemes never open in the viewer.
        {"mail link", "mailto:a@b.test", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Refuse},
        {"script link", "javascript:alert(1)", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Refuse},
        {"data link", "data:text/html,hi", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Refuse},
        {"ftp link", "ftp://site.test/f", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Refuse},
        {"custom scheme link", "someapp://run", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Refuse},
        // Frames are left to the engine's settings and to the request interceptor (BlocksRequest).
        {"frame", "file:///etc/passwd", Page::NavigationTypeOther, false, report, "/r", false, D::Allow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NavigationContext context{c.current, QString::fromUtf8(c.folder), c.remoteUserNavigation};
        EXPECT_EQ(DecideNavigation(QUrl(QString::fromUtf8(c.target)), c.type, c.mainFrame, context), c.expected);
    }
}

// What the status area says when the viewer did not follow a link or could not show a page.
TEST(RefusalReason, SaysWhyALinkWasNotFollowed) {
    const struct {
        const char* target;
        const char* expected;
    } cases[] = {
        {"javascript:alert(1)", "Links to scripts are not followed"},
        {"tarvelin-report://report/etc/passwd", "Not followed: only the report's own files open here"},
        {"file:///etc/passwd", "Not followed: only the report's own files open here"},
        {"mailto:a@b.test", "Not followed: mailto:a@b.test"},
        {"http://site.test/", "Not followed: the page itself tried to open http://site.test/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(RefusalReason(QUrl(QString::fromLatin1(c.target))), QLatin1String(c.expected));
    }
    EXPECT_EQ(NotFoundReason(QUrl(QStringLiteral("tarvelin-report://report/r/rs_X.html"))),
              QStringLiteral("Not found: rs_X.html"));
}

TEST(BlocksRequest, PagesOfTheReportSchemeLoadNothingButThemselves) {
    using Info = QWebEngineUrlRequestInfo;
    const QUrl report("tarvelin-report://report/r/Report.html");
    const QUrl reportOrigin("tarvelin-report://report");
    const QUrl site("http://site.test/");
    struct Case {
        const char* name;
        const char* request;
        Info::ResourceType type;
        QUrl firstParty;
        QUrl initiator;
        bool blocked;
    };
    const Case cases[] = {
        {"remote image", "http://site.test/a.png", Info::ResourceTypeImage, report, reportOrigin, true},
        {"remote style sheet", "https://site.test/a.css", Info::ResourceTypeStylesheet, report, reportOrigin, true},
        {"remote frame", "http://site.test/", Info::ResourceTypeSubFrame, report, reportOrigin, true},
        {"local file image", "file:///etc/logo.png", Info::ResourceTypeImage, report, reportOrigin, true},
        {"frame of another page of the folder", "tarvelin-report://report/r/rs_a.html", Info::ResourceTypeSubFrame,
         report, reportOrigin, true},
        {"favicon", "tarvelin-report://report/favicon.ico", Info::ResourceTypeFavicon, report, reportOrigin, true},
        {"report page embedded by a site", "tarvelin-report://report/r/Report.html", Info::ResourceTypeSubFrame, site,
         QUrl("http://site.test"), true},
        {"report image in a site's page", "tarvelin-report://report/r/a.png", Info::ResourceTypeImage, site,
         QUrl("http://site.test"), true},
        {"page the user opened from the report", "http://site.test/", Info::ResourceTypeMainFrame, report, reportOrigin,
         false},
        {"answer the user opened from the report", "tarvelin-report://report/r/rs_a.html", Info::ResourceTypeMainFrame,
         report, reportOrigin, false},
        {"a site's own image", "http://site.test/a.png", Info::ResourceTypeImage, site, QUrl("http://site.test"),
         false},
        {"a site's frame of another site", "https://other.test/", Info::ResourceTypeSubFrame, site,
         QUrl("http://site.test"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BlocksRequest(QUrl(QString::fromUtf8(c.request)), c.type, c.firstParty, c.initiator), c.blocked);
    }
}

} // namespace
} // namespace tarvelin
