#include "viewer/ReportPage.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using Page = QWebEnginePage;
using D = NavigationDecision;

TEST(DecideNavigation, KeepsSavedAnswersFromSendingTheViewerAnywhereByThemselves) {
    const QUrl report("file:///r/Report.html");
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
        // Local files: links from the report to the answers, the viewer's own loads and history.
        {"link to an answer", "file:///r/rs_a.html", Page::NavigationTypeLinkClicked, true, report, "/r", false,
         D::LoadItself},
        {"link into a subfolder", "file:///r/old/rs_a.html", Page::NavigationTypeLinkClicked, true, report, "/r", false,
         D::LoadItself},
        {"link with a fragment", "file:///r/rs_a.html#end", Page::NavigationTypeLinkClicked, true, report, "/r", false,
         D::LoadItself},
        {"link outside the folder", "file:///etc/passwd", Page::NavigationTypeLinkClicked, true, report, "/r", false,
         D::Refuse},
        {"link stepping out with ..", "file:///r/../etc/passwd", Page::NavigationTypeLinkClicked, true, report, "/r",
         false, D::Refuse},
        {"link to a folder sharing the prefix", "file:///rx/a.html", Page::NavigationTypeLinkClicked, true, report,
         "/r", false, D::Refuse},
        {"link to a file on another host", "file://host/r/a.html", Page::NavigationTypeLinkClicked, true, report, "/r",
         false, D::Refuse},
        {"link from a remote page", "file:///r/rs_a.html", Page::NavigationTypeLinkClicked, true, remote, "/r", false,
         D::Refuse},
        {"link when the report is no local file", "file:///r/rs_a.html", Page::NavigationTypeLinkClicked, true, report,
         "", false, D::Refuse},
        {"page's own refresh to a local file", "file:///r/rs_a.html", Page::NavigationTypeRedirect, true, report, "/r",
         false, D::Refuse},
        {"other local navigation", "file:///r/rs_a.html", Page::NavigationTypeOther, true, report, "/r", false,
         D::Refuse},
        {"form sent to a local file", "file:///r/rs_a.html", Page::NavigationTypeFormSubmitted, true, report, "/r",
         false, D::Refuse},
        {"viewer's own load anywhere", "file:///elsewhere/x.html", Page::NavigationTypeTyped, true, QUrl(), "/r", false,
         D::Allow},
        {"history step to a file", "file:///r/rs_a.html", Page::NavigationTypeBackForward, true, remote, "/r", false,
         D::Allow},
        {"reload of a file", "file:///r/Report.html", Page::NavigationTypeReload, true, report, "/r", false, D::Allow},
        // Web addresses: what the user starts goes; a local page cannot go there by itself.
        {"link to a site", "http://site.test/", Page::NavigationTypeLinkClicked, true, report, "/r", false, D::Allow},
        {"link to a secure site", "https://site.test/", Page::NavigationTypeLinkClicked, true, report, "/r", false,
         D::Allow},
        {"form sent to a site", "http://site.test/f", Page::NavigationTypeFormSubmitted, true, report, "/r", false,
         D::Allow},
        {"viewer's own load of a site", "https://site.test/", Page::NavigationTypeTyped, true, QUrl(), "/r", false,
         D::Allow},
        {"refresh of a local page to a site", "http://site.test/", Page::NavigationTypeRedirect, true, report, "/r",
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
        // Frames are governed by the engine's settings, which bar local pages from local files and remote addresses.
        {"frame", "file:///etc/passwd", Page::NavigationTypeOther, false, report, "/r", false, D::Allow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NavigationContext context{c.current, QString::fromUtf8(c.folder), c.remoteUserNavigation};
        EXPECT_EQ(DecideNavigation(QUrl(QString::fromUtf8(c.target)), c.type, c.mainFrame, context), c.expected);
    }
}

} // namespace
} // namespace tarvelin
