#include "SubmissionPage.h"

#include "PageParts.h"
#include "Twips.h"
#include "submission/SiteStatus.h"
#include "submission/SubmissionRun.h"
#include "wizard/ByteText.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTreeWidget>

namespace tarvelin {

namespace {

constexpr const char* kPauseCaption = "&Pause";
constexpr const char* kResumeCaption = "&Resume";
// Where a status row keeps its SiteStatus, to tell a row that starts or ends from one whose words change.
constexpr int kStatusRole = Qt::UserRole;

// The status list with "Finish by Hand" at its foot, and under them the row of the progress bar with its counts,
// above the buttons.
constexpr QRect kStatusListPlace = TwipsRect(360, 1320, 6612, 2025);
constexpr QRect kFinishByHandPlace = TwipsRect(5517, 3393, 1455, 312);
constexpr QRect kProgressBarPlace = TwipsRect(360, 3765, 3000, 255);
constexpr QRect kProgressTextPlace = TwipsRect(3480, 3765, 3492, 255);

} // namespace

SubmissionPage::SubmissionPage(QWidget* parent) : WizardPage(parent, "fraStep4", "2006") {
    MakeLabel(this, "lblSubmissionInstructions",
              QStringLiteral("Now you are all set to start the submission process.  Just click on Submit button "
                             "below.  Once the process of submission completes, click on Display Results button to see "
                             "the submission report.  You will also be able to see the individual response from each "
                             "of the websites."),
              BelowPageTitle(*this, TwipsRect(300, 0, 6672, 912), Twips(1080)));
    // The frame gives up the top of its caption's room to the instructions above; the list stays where it was.
    MakeFrame(this, "fraSubmissionStatus", QStringLiteral("Submission Status"), TwipsRect(240, 1080, 6852, 3492));
    m_status = new QTreeWidget(this);
    m_status->setObjectName(QStringLiteral("lstReport"));
    m_status->setGeometry(kStatusListPlace);
    m_status->setRootIsDecorated(false);
    m_status->setUniformRowHeights(true);
    m_status->setAllColumnsShowFocus(true);
    m_status->setHeaderHidden(true); // no columns until the first status list is built
    // Named as its frame is captioned; the frame is no label, so a screen reader would name the list by nothing.
    m_status->setAccessibleName(QStringLiteral("Submission Status"));
    m_status->setAccessibleDescription(QStringLiteral("One row per selected site: its name, its address and how its "
                                                      "submission stands; the row's tooltip says why"));
    m_outputNote = MakeLabel(this, "lblOutputFolder", QString(), QRect());
    m_outputNote->setWordWrap(false);
    m_outputNote->setVisible(false);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("barProgress"));
    m_progress->setGeometry(kProgressBarPlace);
    m_progress->setTextVisible(false); // the counts beside it say more than a percentage
    m_progress->setVisible(false);
    m_progressText = MakeLabel(this, "lblProgress", QString(), kProgressTextPlace, Qt::AlignLeft | Qt::AlignVCenter);
    m_progressText->setWordWrap(false);
    m_progressText->setVisible(false);

    // The buttons line up with the list's edges: Submit (or Stop in its place) and Pause at the left, Display Result
    // at the right, and how many sites go at once beside Pause.
    m_submit = MakeButton(this, "btnCollect", QStringLiteral("&Submit"), TwipsRect(360, 4080, 1455, 312));
    m_stop = MakeButton(this, "btnStop0", QStringLiteral("&Stop"), TwipsRect(360, 4080, 1455, 312));
    m_stop->setVisible(false);
    m_pause = MakeButton(this, "btnStop1", QString::fromLatin1(kPauseCaption), TwipsRect(1920, 4080, 1455, 312));
    m_pause->setEnabled(false);
    auto* sitesLabel = new QLabel(QStringLiteral("Sites at &once:"), this);
    sitesLabel->setObjectName(QStringLiteral("lblSitesAtOnce"));
    m_sitesAtOnce = new QSpinBox(this);
    m_sitesAtOnce->setObjectName(QStringLiteral("spnSitesAtOnce"));
    m_sitesAtOnce->setRange(1, kMaxSitesAtOnce);
    m_sitesAtOnce->setToolTip(QStringLiteral("How many sites a run sends to at the same time"));
    sitesLabel->setBuddy(m_sitesAtOnce);
    const QRect pause = m_pause->geometry();
    const int labelWidth = sitesLabel->sizeHint().width();
    sitesLabel->setGeometry(pause.right() + 1 + Twips(180), pause.top(), labelWidth, pause.height());
    sitesLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_sitesAtOnce->setGeometry(sitesLabel->geometry().right() + 1 + Twips(60), pause.top(),
                               m_sitesAtOnce->sizeHint().width(), pause.height());
    m_display =
        MakeButton(this, "btnDisplayResult", QStringLiteral("&Display Result"), TwipsRect(5517, 4080, 1455, 312));
    m_display->setEnabled(false);
    m_finishByHand = MakeButton(this, "btnFinishByHand", QStringLiteral("Finish by &Hand"), kFinishByHandPlace);
    m_finishByHand->setToolTip(QStringLiteral("Copies the PAD URL and opens the selected site's submit page in your "
                                              "browser, then asks what the site said"));
    m_finishByHand->setEnabled(false);
    connect(m_status, &QTreeWidget::itemSelectionChanged, this, &SubmissionPage::SelectedRowChanged);

    // Tab starts at the button that starts (or stops) a run; the list comes last.
    setTabOrder(m_submit, m_stop);
    setTabOrder(m_stop, m_pause);
    setTabOrder(m_pause, m_sitesAtOnce);
    setTabOrder(m_sitesAtOnce, m_display);
    setTabOrder(m_display, m_status);
    setTabOrder(m_status, m_finishByHand);
}

int SubmissionPage::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = m_status->selectedItems();
    return selected.isEmpty() ? -1 : m_status->indexOfTopLevelItem(selected.front());
}

bool SubmissionPage::CanGoOn() const {
    if (m_run == nullptr || m_run->RowCount() == 0)
        return true;
    if (m_state.active || m_state.state == RunState::Paused)
        return false;
    return m_state.state == RunState::Finished || m_run->Outcome(0).status != SiteStatus::Pending;
}

void SubmissionPage::RunStateChanged(const RunStateChange& change) {
    m_state = change;
    const bool on = change.state == RunState::Running || change.state == RunState::Paused;
    m_pause->setText(QString::fromLatin1(change.state == RunState::Paused ? kResumeCaption : kPauseCaption));
    m_pause->setEnabled(on && !change.stopping);
    m_display->setEnabled(change.reportClosed);
    ShowSubmitOrStop(on);
    emit RunStateShown();
}

void SubmissionPage::ShowSubmitOrStop(bool stopShown) {
    // "&Submit" and "&Stop" share a place and an access key: only one of them is ever shown, or Alt+S would go to
    // neither. Stop shows while a run is on or paused; the focus moves with the place.
    const bool focusHere = m_submit->hasFocus() || m_stop->hasFocus();
    m_stop->setVisible(stopShown);
    m_submit->setVisible(!stopShown);
    if (focusHere) {
        if (m_stop->isVisibleTo(this))
            m_stop->setFocus(Qt::OtherFocusReason);
        else if (m_submit->isVisibleTo(this))
            m_submit->setFocus(Qt::OtherFocusReason);
    }
}

void SubmissionPage::ProgressChanged(const RunProgress& progress) {
    ShowProgress(progress.finished, progress.total, progress.done);
}

void SubmissionPage::RunEnded(const RunSummary& summary) {
    // The run's end says what the sites said: the answers whose words were recognised, counted. The line shows them
    // where they fit beside the counts; its tooltip always has them.
    QStringList parts;
    const std::pair<Verdict, const char*> shown[] = {{Verdict::Accepted, "accepted"},
                                                     {Verdict::AlreadyListed, "already listed"},
                                                     {Verdict::Refused, "refused"},
                                                     {Verdict::NeedsPerson, "need a person"}};
    for (const auto& [verdict, text] : shown) {
        if (const int count = summary.Verdicts(verdict); count > 0)
            parts << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(text));
    }
    if (parts.isEmpty())
        return;
    const QString full = m_progressText->text() + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + u')';
    m_progressText->setToolTip(full);
    if (m_progressText->fontMetrics().horizontalAdvance(full) <= m_progressText->width())
        m_progressText->setText(full);
}

void SubmissionPage::EnsureColumns() {
    if (!m_status->isHeaderHidden())
        return;
    m_status->setColumnCount(3);
    m_status->setHeaderLabels(
        {QStringLiteral("Website Name"), QStringLiteral("Website URL"), QStringLiteral("Status")});
    m_status->setColumnWidth(1, Twips(2500));
    m_status->setColumnWidth(2, Twips(1700));
    // The name column gives up what the three widths take beyond the list, so that no sideways scrolling is needed
    // for a few pixels: names are shorter than addresses, and the tooltip shows either whole.
    const int room = m_status->width() - 2 * m_status->frameWidth() - m_status->verticalScrollBar()->sizeHint().width();
    m_status->setColumnWidth(0, qMin(Twips(2500), room - Twips(2500) - Twips(1700)));
    m_status->setHeaderHidden(false);
}

void SubmissionPage::Clear() {
    m_status->clear();
    EnsureColumns();
    // A new list has had no run yet.
    m_progress->setVisible(false);
    m_progressText->setVisible(false);
}

void SubmissionPage::AddRow(const std::string& name, const std::string& url, const SiteOutcome& outcome) {
    EnsureColumns();
    auto* row = new QTreeWidgetItem({TextFromBytes(name), TextFromBytes(url), QString()});
    Show(*row, outcome);
    row->setData(2, kStatusRole, static_cast<int>(outcome.status));
    m_status->addTopLevelItem(row);
}

void SubmissionPage::ShowStatus(int row, const SiteOutcome& outcome) {
    QTreeWidgetItem* item = m_status->topLevelItem(row);
    if (item == nullptr)
        return;
    Show(*item, outcome);
    // The row that starts or ends is the one to see: with several sites in flight, the one that ends is not the one
    // that started last. A verdict comes after its row has ended (the answer is read on another thread, later on a
    // busy machine) and changes only the row's words: the list stays with the rows in flight.
    const int status = static_cast<int>(outcome.status);
    if (item->data(2, kStatusRole).toInt() == status)
        return;
    item->setData(2, kStatusRole, status);
    m_status->scrollToItem(item);
}

void SubmissionPage::Show(QTreeWidgetItem& item, const SiteOutcome& outcome) {
    // A done site shows what its answer said: "Done: accepted", with the site's own sentence as the reason.
    const std::string verdict = VerdictText(outcome);
    item.setText(2, TextFromBytes(verdict.empty() ? StatusText(outcome) : StatusText(outcome) + ": " + verdict));
    // The Status column is narrow: the reason ("timed out after 30 s") is there for whoever points at the row. The
    // name and the address may be cut by their columns: pointing at them shows them whole, with the reason below.
    // A status with nothing to add carries no reason, so that none of an earlier run stays behind.
    QString reason = outcome.detail.empty() ? QString() : TextFromBytes(StatusLine(outcome));
    if (outcome.judged && !outcome.verdict.evidence.empty())
        reason = TextFromBytes("\"" + outcome.verdict.evidence + "\"");
    // A verdict given by hand has no sentence of the site's: the narrow cell is shown whole instead.
    if (reason.isEmpty() && outcome.byHand)
        reason = item.text(2);
    for (const int column : {0, 1})
        item.setToolTip(column, reason.isEmpty() ? item.text(column) : item.text(column) + u'\n' + reason);
    item.setToolTip(2, reason);
}

void SubmissionPage::ShowProgress(int finished, int total, int done) {
    m_progress->setRange(0, qMax(total, 1));
    m_progress->setValue(finished);
    m_progressText->setText(QStringLiteral("%1 of %2 finished: %3 done, %4 not done")
                                .arg(finished)
                                .arg(total)
                                .arg(done)
                                .arg(finished - done));
    m_progress->setVisible(true);
    m_progressText->setVisible(true);
}

void SubmissionPage::ShowPadCheck(bool checking) {
    // "&Stop" stands in Submit's place while the check runs and gives it up; the focus moves with the place.
    ShowSubmitOrStop(checking);
    if (checking) {
        m_beforePadCheck = {!m_progress->isHidden(), m_progress->maximum(), m_progress->value(),
                            m_progressText->text()};
        m_progress->setRange(0, 0); // busy: no end known
        m_progressText->setText(QStringLiteral("Checking the PAD file..."));
        m_progress->setVisible(true);
        m_progressText->setVisible(true);
        return;
    }
    m_progress->setRange(0, qMax(m_beforePadCheck.maximum, 1));
    m_progress->setValue(m_beforePadCheck.value);
    m_progressText->setText(m_beforePadCheck.text);
    m_progress->setVisible(m_beforePadCheck.shown);
    m_progressText->setVisible(m_beforePadCheck.shown);
}

void SubmissionPage::SetOutputNote(const QString& folder) {
    const QRect list = kStatusListPlace;
    if (folder.isEmpty()) {
        m_outputNote->setVisible(false);
        m_status->setGeometry(list);
        return;
    }
    // The list gives up one line at its foot for the note.
    const int line = m_outputNote->fontMetrics().height() + 2;
    m_status->setGeometry(list.adjusted(0, 0, 0, -line));
    m_outputNote->setGeometry(list.left(), list.bottom() + 1 - line + 2, list.width(), line);
    const QString text = QStringLiteral("The report and the answers are saved in ") + folder;
    m_outputNote->setText(m_outputNote->fontMetrics().elidedText(text, Qt::ElideMiddle, list.width()));
    m_outputNote->setToolTip(text);
    m_outputNote->setVisible(true);
}

} // namespace tarvelin
