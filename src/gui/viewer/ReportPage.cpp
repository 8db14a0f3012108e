#include "viewer/ReportPage.h"

#include "viewer/BrowserAddress.h"

#include <QTimer>

namespace tarvelin {

namespace {

bool IsWeb(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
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

} // namespace

NavigationDecision DecideNavigation(const QUrl& target, QWebEnginePage::NavigationType type, bool isMainFrame,
                                    const NavigationContext& context) {
    if (!isMainFrame) {
        return NavigationDecision::Allow;
    }
    if (IsWeb(target)) {
        if (IsUserAct(type) || !context.current.isLocalFile() || context.remoteUserNavigation) {
            return NavigationDecision::Allow;
        }
        return NavigationDecision::Refuse;
    }
    if (target.isLocalFile()) {
        switch (type) {
        case QWebEnginePage::NavigationTypeTyped:
        case QWebEnginePage::NavigationTypeBackForward:
        case QWebEnginePage::NavigationTypeReload:
            return NavigationDecision::Allow;
        case QWebEnginePage::NavigationTypeLinkClicked:
            if (context.current.isLocalFile() && IsLocalFileInside(target, context.reportFolder)) {
                return NavigationDecision::LoadItself;
            }
            return NavigationDecision::Refuse;
        case QWebEnginePage::NavigationTypeFormSubmitted:
        case QWebEnginePage::NavigationTypeOther:
        case QWebEnginePage::NavigationTypeRedirect:
            return NavigationDecision::Refuse;
        }
    }
    return NavigationDecision::Refuse;
}

ReportPage::ReportPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_remoteUserNavigation = false; });
    connect(this, &QWebEnginePage::loadingChanged, this, &ReportPage::OnLoadingChanged);
}

void ReportPage::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
    if (m_ownLoad.isEmpty() || info.url() != m_ownLoad || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    // The engine may report the refused click as stopped only after it has taken the page's own load of the same
    // address, and that load then ends with it, unseen: the click would open nothing. So when that stop leaves
    // nothing loading and the address not shown, the address is loaded once more.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && !m_ownLoadRepeated) {
        m_ownLoadRepeated = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_ownLoad.isEmpty() && !isLoading() && url() != m_ownLoad)
                load(m_ownLoad);
        });
        return;
    }
    m_ownLoad.clear();
}

bool ReportPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    const NavigationDecision decision = DecideNavigation(
        url, type, isMainFrame, NavigationContext{this->url(), m_reportFolder, m_remoteUserNavigation});
    switch (decision) {
    case NavigationDecision::Allow:
        if (isMainFrame && IsWeb(url) && IsUserAct(type)) {
            m_remoteUserNavigation = true;
        }
        return true;
    case NavigationDecision::LoadItself:
        // Not from inside the engine's own call: the refused navigation must end first.
        m_ownLoad = url;
        m_ownLoadRepeated = false;
        QTimer::singleShot(0, this, [this, url] { load(url); });
        return false;
    case NavigationDecision::Refuse:
        return false;
    }
    return false;
}

} // namespace tarvelin
