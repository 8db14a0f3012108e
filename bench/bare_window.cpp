// A bare Qt Widgets window of the wizard's size with a few controls, started the way the wizard is started: the
// yardstick that bench/startup.sh measures the wizard's start-up against. Built a second time as bare_window_curl,
// which also loads and initialises libcurl, to show what the network library costs a start (the wizard loads it
// only when it first fetches).
//
//   bare_window --exit-when-shown   quits as soon as the window has been painted once

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstring>

#ifdef BARE_WINDOW_WITH_CURL
#include <curl/curl.h>
#endif

namespace {

class BareWindow final : public QWidget {
public:
    explicit BareWindow(bool exitWhenShown) : m_exitWhenShown(exitWhenShown) {
        setWindowTitle(QStringLiteral("Bare window"));
        setFixedSize(486, 443);
        auto* label = new QLabel(QStringLiteral("A bare Qt Widgets window"), this);
        label->setGeometry(16, 16, 300, 24);
        auto* button = new QPushButton(QStringLiteral("&Next >"), this);
        button->setGeometry(304, 397, 73, 21);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (m_exitWhenShown && !m_reported) {
            m_reported = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }

private:
    bool m_exitWhenShown;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
#ifdef BARE_WINDOW_WITH_CURL
    curl_global_init(CURL_GLOBAL_DEFAULT);
#endif
    bool exitWhenShown = false;
    for (int i = 1; i < argc; ++i)
        exitWhenShown = exitWhenShown || std::strcmp(argv[i], "--exit-when-shown") == 0;
    BareWindow window(exitWhenShown);
    window.show();
    return app.exec();
}
