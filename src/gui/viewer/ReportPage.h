#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace tarvelin {

// What the viewer does with one navigation that the engine asks about.
enum class NavigationDecision {
    Allow,  // let the engine go on
    Refuse, // stay on the current page
};

struct NavigationContext {
    QUrl current;                      // the page shown now
    QString reportFolder;              // folder of the report; "" when the report is not a local file
    bool remoteUserNavigation = false; // a navigation the user started to an http(s) address has not finished yet
};

// The viewer shows the sites' saved answers, which are pages written by strangers. It keeps them from sending the
// viewer anywhere on their own, and lets the user's clicks go where a report needs them to:
// - frames: left to the engine, whose settings and the viewer's ReportRequestInterceptor keep local pages from
//   loading anything;
// - http and https: opened when the user clicked, submitted a form or typed them, for history steps and reloads,
//   and for redirects while such a navigation is under way; a local page cannot redirect to them by itself;
// - the report scheme (the report's folder, see ReportScheme.h): the viewer's own loads and history steps; a clicked
//   link on a page of the scheme only to a file inside the report's folder;
// - file: the viewer's own loads and history steps only;
// - any other scheme: refused.
// Examples (report folder /r, current page R = tarvelin-report://report/r/Report.html):
//   LinkClicked tarvelin-report://report/r/rs_a.html -> Allow
//   LinkClicked tarvelin-report://report/etc/passwd  -> Refuse
//   LinkClicked file:///r/rs_a.html                  -> Refuse
//   LinkClicked http://site.test/                    -> Allow
//   Redirect    http://site.test/                    -> Refuse (a page's own refresh), Allow while the user's click
//                                                       is under way
//   Typed       file:///elsewhere/x.html             -> Allow
//   LinkClicked mailto:a@b.test                      -> Refuse
[[nodiscard]] NavigationDecision DecideNavigation(const QUrl& target, QWebEnginePage::NavigationType type,
                                                  bool isMainFrame, const NavigationContext& context);

// Why a link was not followed, in the words the viewer's status area shows; `target` is a refused navigation.
//   javascript:alert(1)                                       -> "Links to scripts are not followed"
//   tarvelin-report://report/etc/passwd, file:///etc/passwd   -> "Not followed: only the report's own files open here"
//   mailto:a@b.test                                           -> "Not followed: mailto:a@b.test"
//   http://site.test/ (a page's own move, not a click)        -> "Not followed: the page itself tried to open
//                                                                http://site.test/"
[[nodiscard]] QString RefusalReason(const QUrl& target);

// The status area's words for a report page that could not be shown because its file is not there.
//   tarvelin-report://report/r/rs_X.html -> "Not found: rs_X.html"
[[nodiscard]] QString NotFoundReason(const QUrl& target);

// The page of the report viewer: applies DecideNavigation to every navigation. A link that opens a new window
// (target=_blank) is followed in this one, under the same rules as a click; a refused navigation is told.
class ReportPage final : public QWebEnginePage {
    Q_OBJECT
public:
    ReportPage(QWebEngineProfile* profile, QObject* parent);

    void SetReportFolder(const QString& folder) { m_reportFolder = folder; }
    [[nodiscard]] QString ReportFolder() const { return m_reportFolder; }

signals:
    // A navigation was refused; RefusalReason says why.
    void NavigationRefused(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    // A link meant for a new window: followed here as a click would be.
    void FollowInThisWindow(const QUrl& url);

    QString m_reportFolder;
    bool m_remoteUserNavigation = false;
};

} // namespace tarvelin
