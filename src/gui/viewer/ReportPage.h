#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace tarvelin {

// What the viewer does with one navigation that the engine asks about.
enum class NavigationDecision {
    Allow,     // let the engine go on
    Refuse,    // stay on the current page
    LoadItself // refuse it, then open the same address as the viewer's own load
};

struct NavigationContext {
    QUrl current;                      // the page shown now
    QString reportFolder;              // folder of the report; "" when the report is not a local file
    bool remoteUserNavigation = false; // a navigation the user started to an http(s) address has not finished yet
};

// The viewer shows the sites' saved answers, which are pages written by strangers. It keeps them from sending the
// viewer anywhere on their own, and lets the user's clicks go where a report needs them to:
// - frames: left to the engine, whose settings keep local pages from loading local files or remote addresses;
// - http and https: opened when the user clicked, submitted a form or typed them, for history steps and reloads,
//   and for redirects while such a navigation is under way; a local page cannot redirect to them by itself;
// - file: the viewer's own loads and history steps; a clicked link on a local page only to a file inside the
//   report's folder, opened as the viewer's own load (the engine refuses links between local files when local pages
//   may not read other local files);
// - any other scheme: refused.
// Examples (report folder /r, current page file:///r/Report.html):
//   LinkClicked file:///r/rs_a.html      -> LoadItself
//   LinkClicked file:///etc/passwd       -> Refuse
//   LinkClicked http://site.test/        -> Allow
//   Redirect    http://site.test/        -> Refuse (a page's own refresh), Allow while the user's click is under way
//   Typed       file:///elsewhere/x.html -> Allow
//   LinkClicked mailto:a@b.test          -> Refuse
[[nodiscard]] NavigationDecision DecideNavigation(const QUrl& target, QWebEnginePage::NavigationType type,
                                                  bool isMainFrame, const NavigationContext& context);

// The page of the report viewer: applies DecideNavigation to every navigation.
class ReportPage final : public QWebEnginePage {
    Q_OBJECT
public:
    ReportPage(QWebEngineProfile* profile, QObject* parent);

    void SetReportFolder(const QString& folder) { m_reportFolder = folder; }
    [[nodiscard]] QString ReportFolder() const { return m_reportFolder; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void OnLoadingChanged(const QWebEngineLoadingInfo& info);

    QString m_reportFolder;
    bool m_remoteUserNavigation = false;
    QUrl m_ownLoad; // a clicked answer the page loads itself
    bool m_ownLoadRepeated = false;
};

} // namespace tarvelin
