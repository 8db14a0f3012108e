#include "viewer/frmBrowser.h"

#include "viewer/BrowserAddress.h"
#include "viewer/ReportPage.h"
#include "viewer/ReportRequestInterceptor.h"
#include "viewer/ReportScheme.h"
#include "viewer/ReportSchemeHandler.h"
#include "viewer/ToolbarPictures.h"
#include "Twips.h"
#include "WindowPlace.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QMouseEvent>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tarvelin {

namespace {

// Client area; left and top are the screen position. 900 x 560 pixels: the report's three columns (a site's name, its
// submission address, the answer's name and status) of the shipped catalogue already need about 700 pixels of page
// before the Response column is cut off, real sites have longer addresses, and the sites' own pages are made for
// screens at least 800 pixels wide. Shrinking the page to fit the form's first 634 pixels would set the report's text
// below a comfortable size (to about 11 pixels). The window still fits a 1024 x 768 screen.
constexpr TwipsPlace kWindow{1152, 2220, 13500, 8400};
constexpr TwipsPlace kToolbar{0, 0, 9516, 384};
constexpr TwipsPlace kCloseButton{8340, 60, 1032, 252};
constexpr TwipsPlace kBrowser{48, 480, 9444, 5268};
constexpr TwipsPlace kAddressStrip{0, 384, 9516, 675};
constexpr TwipsPlace kAddressLabel{3360, 0, 3075, 255};
constexpr TwipsPlace kAddressBox{45, 300, 3795, 315};
constexpr int kAddressBoxLeftOnLoad = 50;
constexpr int kAddressBoxGapBelowLabel = 15;
constexpr int kMargin = 100;

constexpr int kTimerIntervalMs = 5;
const char* const kWorkingTitle = "Working...";

// The toolbar's buttons, left to right; a button's key is also its tooltip and its object name.
const char* const kButtonKeys[] = {"Back", "Forward", "Stop", "Refresh", "Home", "Search"};

} // namespace

frmBrowser::frmBrowser(QWidget* parent) : QWidget(parent, Qt::Window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QString());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("timTimer"));
    m_timer->setInterval(kTimerIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimerTick(); });

    // Before the profile: the engine takes no new scheme once its first profile exists.
    if (!RegisterReportScheme()) {
        std::cerr << "tarvelin: the report viewer's scheme could not be registered; its pages may not open\n";
    }
    // A profile without a storage name keeps everything in memory and shares nothing with other profiles.
    m_profile = new QWebEngineProfile(this);
    // Every history step and reload of a site's page asks the site again, as a reload does, rather than showing a
    // copy kept from before.
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_schemeHandler = new ReportSchemeHandler(m_profile);
    m_profile->installUrlSchemeHandler(QByteArray(kReportScheme), m_schemeHandler);
    m_profile->setUrlRequestInterceptor(new ReportRequestInterceptor(m_profile));
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // A link to an unknown scheme would otherwise be handed to whatever program the desktop registered for it.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    // The address strip first, so that the browser area, which starts inside it, is drawn over it.
    m_addressStrip = new QWidget(this);
    m_addressStrip->setObjectName(QStringLiteral("picAddress"));
    m_addressStrip->setGeometry(TwipsRect(kAddressStrip));

    m_addressLabel = new QLabel(QStringLiteral("&Address:"), m_addressStrip);
    m_addressLabel->setObjectName(QStringLiteral("lblAddress"));
    m_addressLabel->setGeometry(TwipsRect(kAddressLabel));
    m_addressLabel->hide();

    m_address = new QComboBox(m_addressStrip);
    m_address->setObjectName(QStringLiteral("cboAddress"));
    m_address->setEditable(true);
    // Only the viewer adds to the list; pressing Enter opens the text without keeping it.
    m_address->setInsertPolicy(QComboBox::NoInsert);
    m_address->setGeometry(TwipsRect(kAddressBox));
    m_address->hide();
    m_addressLabel->setBuddy(m_address);
    connect(m_address, &QComboBox::activated, this, [this] { OnAddressChosen(); });
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnAddressChosen(); });

    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("brwWebBrowser"));
    m_page = new ReportPage(m_profile, m_browser);
    m_browser->setPage(m_page);
    m_browser->setGeometry(TwipsRect(kBrowser));
    m_browser->setAccessibleName(QStringLiteral("Report"));
    m_browser->setAccessibleDescription(
        QStringLiteral("The submission report and the sites' saved answers; Tab walks the page's links"));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAccessibleName(QStringLiteral("Status"));
    connect(m_page, &ReportPage::NavigationRefused, this, [this](const QUrl& url) { ShowStatus(RefusalReason(url)); });
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString& url) { m_hoveredLink = url; });
    // Every load is watched, also one that a click in the page started.
    connect(m_browser, &QWebEngineView::loadStarted, this, [this] {
        m_failedTitle.clear();
        ShowStatus(QString());
        m_navigationRequested = false;
        m_loading = true;
        if (!m_timer->isActive()) {
            m_timer->start();
        }
    });
    connect(m_browser, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_navigationRequested = false;
        m_loading = false;
        // A script link does nothing with scripts off, and the engine does not ask about it: the click itself is
        // heard, on the surface the engine makes for its pages (once only, however often this is asked).
        if (QWidget* input = m_browser->focusProxy())
            input->installEventFilter(this);
        OnLoadFinished(ok);
        OnDownloadComplete();
    });

    BuildToolbar();

    // Where it was last, fitted to the screens present now (at 1.5 times the size its design place runs off a
    // 1280 x 900 screen).
    RestoreWindowPlace(*this, QStringLiteral("Viewer"), TwipsRect(kWindow));
}

frmBrowser::~frmBrowser() {
    // The page must go before its profile, which is deleted with the other children afterwards.
    m_timer->stop();
    delete m_browser;
    m_browser = nullptr;
    m_page = nullptr;
}

void frmBrowser::BuildToolbar() {
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("tbToolBar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(kToolbarPictureSize, kToolbarPictureSize));
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    if (QLayout* layout = m_toolbar->layout()) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    m_toolbar->setGeometry(TwipsRect(kToolbar));

    const QList<QPixmap> pictures = MakeToolbarPictures(); // imlIcons
    const int buttonSide = Twips(kToolbar.height);
    QWidget* previous = nullptr;
    for (int position = 0; position < static_cast<int>(std::size(kButtonKeys)); ++position) {
        const QString key = QString::fromLatin1(kButtonKeys[position]);
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(key);
        button->setToolTip(key);
        button->setIcon(QIcon(pictures.value(position)));
        button->setIconSize(QSize(kToolbarPictureSize, kToolbarPictureSize));
        button->setAutoRaise(true);
        button->setFixedSize(buttonSide, buttonSide);
        button->setAccessibleName(key);
        // Reached with Tab and pressed with Space; a click leaves the focus where it was (in the page).
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QToolButton::clicked, this, [this, key] { OnButtonClick(key); });
        m_toolbar->addWidget(button);
        if (previous != nullptr) {
            setTabOrder(previous, button);
        }
        previous = button;
    }

    // Placed at its own position inside the toolbar rather than in the row of buttons.
    m_close = new QPushButton(QStringLiteral("Close"), m_toolbar);
    m_close->setObjectName(QStringLiteral("btnClose"));
    m_close->setGeometry(TwipsRect(kCloseButton));
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    setTabOrder(previous, m_close);
    setTabOrder(m_close, m_browser);

    // The toolbar's keys, as browsers have them; they work wherever the focus is in the window, also in the page.
    const std::pair<QKeySequence, const char*> keys[] = {
        {QKeySequence(Qt::ALT | Qt::Key_Left), "Back"},
        {QKeySequence(Qt::ALT | Qt::Key_Right), "Forward"},
        {QKeySequence(Qt::Key_F5), "Refresh"},
        {QKeySequence(Qt::Key_Escape), "Stop"},
    };
    for (const auto& [sequence, key] : keys) {
        const QString name = QString::fromLatin1(key);
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setObjectName(QStringLiteral("Key") + name);
        connect(shortcut, &QShortcut::activated, this, [this, name] { OnButtonClick(name); });
    }
}

void frmBrowser::SetStartingAddress(const QString& address) {
    m_startingAddress = address;
    const QString folder = LocalFolderOf(address);
    m_page->SetReportFolder(folder);
    m_schemeHandler->SetFolder(folder);
}

void frmBrowser::ShowReport(const QString& address) {
    SetStartingAddress(address);
    setProperty("startingAddress", address);
    if (!m_loaded)
        return; // the first show loads it
    m_timer->start();
    // Loaded afresh from the file: the profile keeps no copy of a page.
    Navigate(m_startingAddress);
}

void frmBrowser::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads; showing an open viewer again only brings it forward.
    if (!m_loaded) {
        m_loaded = true;
        Load();
    }
}

void frmBrowser::closeEvent(QCloseEvent* event) {
    if (isVisible())
        SaveWindowPlace(*this, QStringLiteral("Viewer"));
    QWidget::closeEvent(event);
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        QUrl(m_hoveredLink).scheme() == QLatin1String("javascript")) {
        ShowStatus(RefusalReason(QUrl(m_hoveredLink)));
    }
    return QWidget::eventFilter(watched, event);
}

QString frmBrowser::StatusText() const {
    return m_status->text();
}

void frmBrowser::ShowStatus(const QString& text) {
    m_status->setText(text);
    m_status->setToolTip(text);
}

void frmBrowser::OnLoadFinished(bool ok) {
    if (ok)
        return;
    // A report page whose file is not there (an answer that was never saved, or deleted since): said plainly, and
    // the engine's error page is not titled with the internal address.
    const QUrl url = m_browser->url();
    const QString path = IsReportUrl(url)    ? LocalPathOfReportUrl(url)
                         : url.isLocalFile() ? url.toLocalFile()
                                             : QString();
    if (!path.isEmpty() && !QFileInfo::exists(path)) {
        m_failedTitle = NotFoundReason(url);
        ShowStatus(m_failedTitle);
    }
}

void frmBrowser::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyLayout();
}

void frmBrowser::Load() {
    m_toolbar->update();
    ApplyLayout();

    const QRect label = m_addressLabel->geometry();
    m_address->move(Twips(kAddressBoxLeftOnLoad), label.top() + label.height() + Twips(kAddressBoxGapBelowLabel));

    if (m_startingAddress.isEmpty()) {
        return;
    }
    m_address->addItem(m_startingAddress);
    m_address->setEditText(m_startingAddress);
    // The keys scroll the page and Tab walks its links, then the toolbar.
    m_browser->setFocus();
    m_timer->start();
    Navigate(m_startingAddress);
}

void frmBrowser::ApplyLayout() {
    // A minimized window, or one smaller than the margins, would give negative sizes: the last sizes stay.
    if (isMinimized()) {
        return;
    }
    const int clientWidth = PixelsToTwips(width());
    const int clientHeight = PixelsToTwips(height());
    const int areaWidth = clientWidth - kMargin;
    const int areaHeight = clientHeight - (kAddressStrip.top + kAddressStrip.height) - kMargin;

    // The toolbar and the address strip run along the top edge and so take the window's width.
    m_toolbar->resize(width(), m_toolbar->height());
    m_addressStrip->resize(width(), m_addressStrip->height());
    // Close keeps its place in a window up to the form's first width and its distance from the right edge beyond.
    const int closeLeft = std::max(kCloseButton.left, clientWidth - (kToolbar.width - kCloseButton.left));
    m_close->move(Twips(closeLeft), m_close->y());
    if (areaWidth >= 0) {
        m_address->resize(Twips(areaWidth), m_address->height());
        m_browser->resize(Twips(areaWidth), m_browser->height());
    }
    if (areaHeight >= 0) {
        m_browser->resize(m_browser->width(), Twips(areaHeight));
    }
    // The status line sits in the margin under the page.
    const int statusHeight = m_status->fontMetrics().height() + 4;
    m_status->setGeometry(m_browser->x(), std::min(m_browser->geometry().bottom() + 2, height() - statusHeight),
                          m_browser->width(), statusHeight);
}

void frmBrowser::Navigate(const QString& address) {
    const QUrl url = AddressToUrl(address);
    if (!url.isValid() || url.isEmpty()) {
        return;
    }
    m_navigationRequested = true;
    m_browser->load(ServedUrl(url, m_page->ReportFolder()));
}

void frmBrowser::GoBack() {
    if (!m_browser->history()->canGoBack()) {
        return;
    }
    m_navigationRequested = true;
    m_browser->back();
}

void frmBrowser::GoForward() {
    if (!m_browser->history()->canGoForward()) {
        return;
    }
    m_navigationRequested = true;
    m_browser->forward();
}

void frmBrowser::Refresh() {
    if (m_browser->url().isEmpty()) {
        return;
    }
    m_navigationRequested = true;
    m_browser->reload();
}

void frmBrowser::GoHome() {
    Navigate(m_startingAddress);
}

void frmBrowser::GoSearch() {
    Navigate(SearchPageAddress());
}

void frmBrowser::StopLoading() {
    m_navigationRequested = false;
    m_browser->stop();
}

bool frmBrowser::Busy() const {
    return m_navigationRequested || m_loading;
}

QString frmBrowser::LocationName() const {
    return m_failedTitle.isEmpty() ? m_browser->title() : m_failedTitle;
}

void frmBrowser::OnTimerTick() {
    if (Busy()) {
        setWindowTitle(QString::fromLatin1(kWorkingTitle));
        return;
    }
    m_timer->stop();
    setWindowTitle(LocationName());
}

void frmBrowser::OnDownloadComplete() {
    setWindowTitle(LocationName());
}

void frmBrowser::OnButtonClick(const QString& key) {
    m_timer->start();
    // Looked up in this order; "Stop" comes last.
    if (key == QLatin1String("Back")) {
        GoBack();
    } else if (key == QLatin1String("Forward")) {
        GoForward();
    } else if (key == QLatin1String("Refresh")) {
        Refresh();
    } else if (key == QLatin1String("Home")) {
        GoHome();
    } else if (key == QLatin1String("Search")) {
        GoSearch();
    } else if (key == QLatin1String("Stop")) {
        m_timer->stop();
        StopLoading();
        setWindowTitle(LocationName());
    }
}

void frmBrowser::OnAddressChosen() {
    m_timer->start();
    Navigate(m_address->currentText());
}

} // namespace tarvelin
