#include "viewer/ReportPage.h"

#include "viewer/BrowserAddress.h"
#include "viewer/ReportScheme.h"

#include <QFileInfo>

#include <functional>

namespace tarvelin {

namespace {

bool IsWeb(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsLocalPage(const QUrl& url) {
    return url.isLocalFile() || IsReportUrl(url);
}

bool IsUserAct(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeFormSubmitted:
    case QWebEnginePage::NavigationTypeBackForward:
    case QWebEnginePage::NavigationTypeReload:
        return true;
    case QWebEnginePage::NavigationTypeOther:
    case QWebEnginePage::NavigationTypeRedirect:
        return false;
    }
    return false;
}

// The viewer's own loads (the starting address, Home, Search) and the steps through its history.
bool IsViewerAct(QWebEnginePage::NavigationType type) {
    return type == QWebEnginePage::NavigationTypeTyped || type == QWebEnginePage::NavigationTypeBackForward ||
           type == QWebEnginePage::NavigationTypeReload;
}

// Stands in for the new window a link asks for: it hears the address the window would open, hands it on and opens
// nothing itself.
class NewWindowRequest final : public QWebEnginePage {
public:
    NewWindowRequest(QWebEngineProfile* profile, QObject* parent, std::function<void(const QUrl&)> follow)
        : QWebEnginePage(profile, parent), m_follow(std::move(follow)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && m_follow) {
            auto follow = std::move(m_follow);
            m_follow = nullptr;
            follow(url);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void(const QUrl&)> m_follow;
};

} // namespace

QString RefusalReason(const QUrl& target) {
    const QString scheme = target.scheme();
    if (scheme == QLatin1String("javascript"))
        return QStringLiteral("Links to scripts are not followed");
    if (IsReportUrl(target) || target.isLocalFile())
        return QStringLiteral("Not followed: only the report's own files open here");
    if (IsWeb(target))
        return QStringLiteral("Not followed: the page itself tried to open ") + target.toDisplayString();
    return QStringLiteral("Not followed: ") + target.toDisplayString();
}

QString NotFoundReason(const QUrl& target) {
    const QString path = IsReportUrl(target) ? LocalPathOfReportUrl(target) : target.toLocalFile();
    return QStringLiteral("Not found: ") + QFileInfo(path).fileName();
}

NavigationDecision DecideNavigation(const QUrl& target, QWebEnginePage::NavigationType type, bool isMainFrame,
                                    const NavigationContext& context) {
    if (!isMainFrame) {
        return NavigationDecision::Allow;
    }
    if (IsWeb(target)) {
        if (IsUserAct(type) || !IsLocalPage(context.current) || context.remoteUserNavigation) {
            return NavigationDecision::Allow;
        }
        return NavigationDecision::Refuse;
    }
    if (IsReportUrl(target)) {
        if (IsViewerAct(type)) {
            return NavigationDecision::Allow;
        }
        if (type == QWebEnginePage::NavigationTypeLinkClicked && IsReportUrl(context.current) &&
            IsPathInside(LocalPathOfReportUrl(target), context.reportFolder)) {
            return NavigationDecision::Allow;
        }
        return NavigationDecision::Refuse;
    }
    if (target.isLocalFile() && IsViewerAct(type)) {
        return NavigationDecision::Allow;
    }
    return NavigationDecision::Refuse;
}

ReportPage::ReportPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_remoteUserNavigation = false; });
}

bool ReportPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const NavigationDecision decision = DecideNavigation(
        url, type, isMainFrame, NavigationContext{this->url(), m_reportFolder, m_remoteUserNavigation});
    if (decision == NavigationDecision::Refuse) {
        if (isMainFrame)
            emit NavigationRefused(url);
        return false;
    }
    if (isMainFrame && IsWeb(url) && IsUserAct(type)) {
        m_remoteUserNavigation = true;
    }
    return true;
}

QWebEnginePage* ReportPage::createWindow(WebWindowType type) {
    (void)type;
    return new NewWindowRequest(profile(), this, [this](const QUrl& url) { FollowInThisWindow(url); });
}

void ReportPage::FollowInThisWindow(const QUrl& url) {
    // Judged as the click it was; the load that follows is the viewer's own.
    if (DecideNavigation(url, NavigationTypeLinkClicked, true,
                         NavigationContext{this->url(), m_reportFolder, m_remoteUserNavigation}) ==
        NavigationDecision::Refuse) {
        emit NavigationRefused(url);
        return;
    }
    if (IsWeb(url))
        m_remoteUserNavigation = true;
    load(url);
}

} // namespace tarvelin
