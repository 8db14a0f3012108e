#pragma once

#include "submission/RunObserver.h"

#include <QPointer>
#include <QString>

#include <functional>

class QSystemTrayIcon;
class QWidget;

namespace tarvelin {

class FinishedPage;

// What a run came to, in the author's words: the closing page shows it and the desktop's notification says it.
//   12 rows, 10 done (2 of them skipped), 1 no response, 1 not submitted, 8 accepted ->
//   "10 of 12 sites done (2 skipped).\nThe sites' answers: 8 accepted.\nNot done: 1 no response, 1 not submitted."
//   3 rows, all done, none judged -> "3 of 3 sites done."
[[nodiscard]] QString RunSummaryText(const RunSummary& summary);

// The window title's words for a run: "12 of 40 finished" while it goes; at its end "Finished: 10 of 12 done", or
// "Stopped: 10 of 12 done" when Stop left rows unsent.
[[nodiscard]] QString RunProgressTitle(const RunProgress& progress);
[[nodiscard]] QString RunEndTitle(const RunSummary& summary);

// Makes a long run's progress and its end seen from elsewhere on the desktop: the window title (as a taskbar shows
// it) leads with how far the run is, and with its result at the end; at the end, a window that is not the active one
// asks for attention (QApplication::alert), a desktop notification says the result where a system tray exists, and
// the closing page shows the summary.
class RunAnnouncer final : public RunObserver {
public:
    // `stepTitle` gives the window's title for the page in view ("Tarvelin - Step 4"); `reportRewritten` is called
    // when a run has written its report to the end.
    RunAnnouncer(QWidget& window, FinishedPage& finished, std::function<QString()> stepTitle,
                 std::function<void()> reportRewritten);
    ~RunAnnouncer() override;
    RunAnnouncer(const RunAnnouncer&) = delete;
    RunAnnouncer& operator=(const RunAnnouncer&) = delete;

    void ProgressChanged(const RunProgress& progress) override;
    void RunEnded(const RunSummary& summary) override;

    // What the last run's end announced, as the notification says it; "" before any run ended.
    [[nodiscard]] QString LastAnnouncement() const { return m_lastAnnouncement; }

private:
    void Notify(const QString& title, const QString& text);

    QWidget& m_window;
    FinishedPage& m_finished;
    std::function<QString()> m_stepTitle;
    std::function<void()> m_reportRewritten;
    QString m_lastAnnouncement;
    QPointer<QSystemTrayIcon> m_tray; // made on the first notification, where the desktop has a tray
};

} // namespace tarvelin
