#pragma once

// What the report viewer's widget tests share: a local web server, page files in a temporary folder, and a fixture
// that opens a viewer and drives it as the user would.

#include "viewer/ReportScheme.h"
#include "WebEngineSetup.h"
#include "viewer/frmBrowser.h"

#include "gui/WidgetTestMain.h"
#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEventLoop>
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

namespace tarvelin::test {

inline constexpr int kWaitMs = 20000;

// Runs the event loop until `condition` holds or the time is up. The web engine talks to its helper processes in
// many small messages, each needing a turn of this thread's loop, so this waits for events rather than sleeping
// between checks as QTest::qWaitFor does (which makes every page load take a second or more).
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake; // so that waiting for events never outlasts a check
    wake.start(5);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // A closed viewer deletes itself later; from outside any event loop that happens only when asked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A web server on 127.0.0.1 that remembers every path asked for. "/slow" answers only once released;
// "/frame-report?src=X" is a page framing X.
class RecordingServer {
public:
    RecordingServer() {
        m_server.Server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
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
            } else if (request.path == "/frame-report") {
                response.set_content("<html><head><title>Framing page</title></head><body><iframe src=\"" +
                                         request.get_param_value("src") + "\"></iframe></body></html>",
                                     "text/html");
            } else if (request.path == "/page") {
                response.set_content("<html><head><title>Remote page</title></head><body>remote</body></html>",
                                     "text/html");
            } else {
                response.set_content("<html><head><title>Other</title></head><body>other</body></html>", "text/html");
            }
        });
        m_server.Start();
    }
    // A held "/slow" is let go first, so that stopping the server does not wait for it.
    ~RecordingServer() {
        Release();
        m_server.Stop();
    }
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    [[nodiscard]] QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.Port()).arg(path);
    }
    [[nodiscard]] std::vector<std::string> Paths() const {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }
    [[nodiscard]] bool Got(const std::string& path) const { return Count(path) > 0; }
    [[nodiscard]] long Count(const std::string& path) const {
        const auto paths = Paths();
        return std::count(paths.begin(), paths.end(), path);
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
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::vector<std::string> m_paths;
    LocalServer<> m_server;
};

inline QString Page(const QString& title, const QString& body, const QString& head = QString()) {
    return QStringLiteral("<html><head><title>%1</title>%2</head><body>%3</body></html>").arg(title, head, body);
}

class ViewerTest : public ::testing::Test {
protected:
    void TearDown() override { delete m_viewer; }

    QString Write(const QString& name, const QString& html) const {
        return QString::fromStdString(m_dir.Write(name.toStdString(), html.toStdString()).string());
    }
    QString Folder() const { return QString::fromStdString(m_dir.Path().string()); }
    // The address under which the viewer shows a file of the report's folder.
    static QUrl Served(const QString& path) { return ReportUrlOfFile(QUrl::fromLocalFile(path)); }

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
    // A key pressed where the focus is, as the user would: in the page after a click in it.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->window(), m_viewer.data());
        QTest::keyClick(focus, key, modifiers);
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

    // Clicks the link with the given id as the user would, with the mouse. A page takes input only a while after it
    // has loaded, and reports a link under the pointer only when that changes; so the pointer leaves the page and
    // comes back onto the link until the page reports the link, and only then clicks.
    void ClickElement(const QString& id) const { ClickFirst(QStringLiteral("#") + id); }

    // The same for the first element that a CSS selector finds.
    void ClickFirst(const QString& selector) const {
        const QVariantList centre =
            Evaluate(QStringLiteral("(function(){var r=document.querySelector(%1).getBoundingClientRect();"
                                    "return [r.left+r.width/2, r.top+r.height/2];})()")
                         .arg(JsString(selector)))
                .toList();
        ASSERT_EQ(centre.size(), 2) << selector.toStdString();
        const QPoint point(qRound(centre[0].toDouble()), qRound(centre[1].toDouble()));
        QWidget* surface = Browser()->focusProxy();
        ASSERT_NE(surface, nullptr);
        QSignalSpy hovered(Browser()->page(), &QWebEnginePage::linkHovered);
        const auto overLink = [&] { return !hovered.isEmpty() && !hovered.last().at(0).toString().isEmpty(); };
        const QDeadlineTimer deadline(kWaitMs);
        while (!overLink() && !deadline.hasExpired()) {
            QTest::mouseMove(surface, QPoint(surface->width() - 2, surface->height() - 2));
            QTest::qWait(50); // a separate move, not merged with the next one
            QTest::mouseMove(surface, point);
            WaitFor(overLink, 200);
        }
        ASSERT_TRUE(overLink()) << selector.toStdString();
        QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, point);
    }

    // `text` as a quoted JavaScript string.
    static QString JsString(const QString& text) {
        QString quoted = text;
        quoted.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
        return QLatin1Char('\'') + quoted + QLatin1Char('\'');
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

    TempDir m_dir;
    QPointer<frmBrowser> m_viewer;
    std::unique_ptr<QSignalSpy> m_startedSpy;
    std::unique_ptr<QSignalSpy> m_finishedSpy;
};

// main() of a viewer test: the widget tests' main with the web engine's environment prepared.
inline int RunViewerTests(int argc, char** argv) {
    return RunWidgetTests(argc, argv, [] { PrepareWebEngineEnvironment(); });
}

} // namespace tarvelin::test
