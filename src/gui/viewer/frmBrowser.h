#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolBar;
class QWebEngineProfile;
class QWebEngineView;

namespace tarvelin {

class ReportPage;
class ReportSchemeHandler;

// The report viewer: a top-level window with a small browser that shows the submission report and, through its
// links, the saved answers of the sites. Created by its opener, shown without modality, and deleted when closed;
// the next one loads afresh. It keeps no state of the run: all it knows is the address it opens first.
//
// The pages it shows come from strangers, so its browser runs in a profile of its own that keeps nothing on disk,
// with scripts, plugins and script-opened windows off. The report's folder is served under a scheme of its own (see
// ReportScheme.h), whose pages load nothing besides themselves (ReportRequestInterceptor); see ReportPage for where
// links may lead.
//
// Keys: Alt+Left Back, Alt+Right Forward, F5 Refresh, Escape Stop; Tab reaches the toolbar's buttons.
//
// It opens where it was last closed, when that place is on a screen present now, and always fits the screen's
// available area; a line under the page says why a link was not followed or a page could not be shown.
class frmBrowser : public QWidget {
    Q_OBJECT
public:
    explicit frmBrowser(QWidget* parent = nullptr);
    ~frmBrowser() override;
    frmBrowser(const frmBrowser&) = delete;
    frmBrowser& operator=(const frmBrowser&) = delete;

    // The address opened when the window is first shown: a local file path or a URL. Also the "Home" page.
    void SetStartingAddress(const QString& address);
    [[nodiscard]] QString StartingAddress() const { return m_startingAddress; }
    // Shows `address` as it stands now and makes it the starting address: the wizard calls this (by name, as it does
    // not know this class) when a new run has written the report, so that an open viewer never shows the last one.
    Q_INVOKABLE void ShowReport(const QString& address);

    // What the status area under the page says now: why a link was not followed or a page not shown; "" when all
    // went as asked.
    [[nodiscard]] QString StatusText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void Load();
    void ApplyLayout();

    // The browser operations the toolbar and the address box use. Each does nothing when it cannot be done.
    void Navigate(const QString& address);
    void GoBack();
    void GoForward();
    void Refresh();
    void GoHome();
    void GoSearch();
    void StopLoading();
    [[nodiscard]] bool Busy() const;
    [[nodiscard]] QString LocationName() const;

    void OnTimerTick();
    void OnDownloadComplete();
    void OnButtonClick(const QString& key);
    void OnAddressChosen();
    void OnLoadFinished(bool ok);
    void ShowStatus(const QString& text);

    QString m_startingAddress;
    bool m_loaded = false;

    // Busy runs from the moment the viewer asks for a page (the engine starts it a little later) until the engine
    // reports the load finished.
    bool m_navigationRequested = false;
    bool m_loading = false;

    QWebEngineProfile* m_profile = nullptr;
    ReportSchemeHandler* m_schemeHandler = nullptr;
    ReportPage* m_page = nullptr;
    QWebEngineView* m_browser = nullptr; // brwWebBrowser
    QToolBar* m_toolbar = nullptr;       // tbToolBar
    QPushButton* m_close = nullptr;      // btnClose
    QWidget* m_addressStrip = nullptr;   // picAddress
    QLabel* m_addressLabel = nullptr;    // lblAddress
    QComboBox* m_address = nullptr;      // cboAddress
    QTimer* m_timer = nullptr;           // timTimer
    QLabel* m_status = nullptr;          // lblStatus, under the page
    QString m_hoveredLink;               // the link under the mouse, as the page says it
    QString m_failedTitle;               // the title of a page that could not be shown, in place of the engine's
};

} // namespace tarvelin
