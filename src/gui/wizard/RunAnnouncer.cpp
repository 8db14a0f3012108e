#include "RunAnnouncer.h"

#include "pages/FinishedPage.h"

#include "MessageSink.h"
#include "submission/SubmissionRun.h"

#include <QApplication>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <utility>

namespace tarvelin {

namespace {

QString Lowered(const std::string& text) {
    QString lowered = QString::fromStdString(text);
    if (!lowered.isEmpty())
        lowered[0] = lowered[0].toLower();
    return lowered;
}

int DoneRows(const RunSummary& summary) {
    // A site skipped for having taken the PAD file lately has it: done, as the progress line counts it.
    return summary.Count(SiteStatus::Done) + summary.Count(SiteStatus::Skipped);
}

} // namespace

QString RunSummaryText(const RunSummary& summary) {
    QString text = QStringLiteral("%1 of %2 sites done").arg(DoneRows(summary)).arg(summary.total);
    if (const int skipped = summary.Count(SiteStatus::Skipped); skipped > 0)
        text += QStringLiteral(" (%1 skipped)").arg(skipped);
    text += u'.';
    const std::pair<Verdict, const char*> answers[] = {{Verdict::Accepted, "accepted"},
                                                       {Verdict::AlreadyListed, "already listed"},
                                                       {Verdict::Refused, "refused"},
                                                       {Verdict::NeedsPerson, "need a person"}};
    QStringList said;
    for (const auto& [verdict, words] : answers) {
        if (const int count = summary.Verdicts(verdict); count > 0)
            said << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(words));
    }
    if (!said.isEmpty())
        text += QStringLiteral("\nThe sites' answers: ") + said.join(QStringLiteral(", ")) + u'.';
    QStringList notDone;
    for (int index = 0; index < kSiteStatusCount; ++index) {
        const auto status = static_cast<SiteStatus>(index);
        if (status == SiteStatus::Done || status == SiteStatus::Skipped)
            continue;
        if (const int count = summary.Count(status); count > 0)
            notDone << QStringLiteral("%1 %2").arg(count).arg(Lowered(StatusText(status)).trimmed());
    }
    if (!notDone.isEmpty())
        text += QStringLiteral("\nNot done: ") + notDone.join(QStringLiteral(", ")) + u'.';
    return text;
}

QString RunProgressTitle(const RunProgress& progress) {
    return QStringLiteral("%1 of %2 finished").arg(progress.finished).arg(progress.total);
}

QString RunEndTitle(const RunSummary& summary) {
    const bool stopped = summary.Count(SiteStatus::NotSubmitted) > 0;
    return QStringLiteral("%1: %2 of %3 done")
        .arg(stopped ? QStringLiteral("Stopped") : QStringLiteral("Finished"))
        .arg(DoneRows(summary))
        .arg(summary.total);
}

RunAnnouncer::RunAnnouncer(QWidget& window, FinishedPage& finished, std::function<QString()> stepTitle,
                           std::function<void()> reportRewritten)
    : m_window(window), m_finished(finished), m_stepTitle(std::move(stepTitle)),
      m_reportRewritten(std::move(reportRewritten)) {}

RunAnnouncer::~RunAnnouncer() {
    delete m_tray.data();
}

void RunAnnouncer::ProgressChanged(const RunProgress& progress) {
    // Leading, so that a taskbar that cuts titles short still shows it.
    m_window.setWindowTitle(RunProgressTitle(progress) + QStringLiteral(" - ") + m_stepTitle());
}

void RunAnnouncer::RunEnded(const RunSummary& summary) {
    const QString title = RunEndTitle(summary);
    m_window.setWindowTitle(title + QStringLiteral(" - ") + m_stepTitle());
    const QString text = RunSummaryText(summary);
    m_finished.SetRunSummary(QStringLiteral("The last run: ") + text);
    if (m_reportRewritten)
        m_reportRewritten();
    m_lastAnnouncement = title + u'\n' + text;
    // An author who went elsewhere during a long run learns that it is over.
    if (!m_window.isActiveWindow())
        QApplication::alert(&m_window);
    Notify(QLatin1String(kProgramTitle) + QStringLiteral(": ") + title, text);
}

void RunAnnouncer::Notify(const QString& title, const QString& text) {
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    if (m_tray.isNull()) {
        m_tray = new QSystemTrayIcon(m_window.windowIcon());
        m_tray->setToolTip(QLatin1String(kProgramTitle));
        // A click on the icon or the message brings the wizard forward.
        QObject::connect(m_tray, &QSystemTrayIcon::activated, &m_window, [this] {
            m_window.showNormal();
            m_window.raise();
            m_window.activateWindow();
        });
        QObject::connect(m_tray, &QSystemTrayIcon::messageClicked, &m_window, [this] {
            m_window.raise();
            m_window.activateWindow();
        });
    }
    m_tray->show();
    m_tray->showMessage(title, text, QSystemTrayIcon::Information);
}

} // namespace tarvelin
