#include "HandFinisher.h"

#include "AuthorAnswers.h"
#include "ByteText.h"
#include "MessageBoxSeam.h"
#include "WizardFrame.h"
#include "pages/SubmissionPage.h"

#include "history/ByHand.h"
#include "history/RunHistory.h"
#include "pad/PadUrl.h"
#include "report/ReportWriter.h"
#include "submission/SubmissionRun.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

namespace tarvelin {

namespace {

// The answers of the question after the browser has opened, by the index the seam returns; the last does nothing.
constexpr Verdict kAnswers[] = {Verdict::Accepted, Verdict::AlreadyListed, Verdict::Refused};
constexpr int kNotYet = 3;

// Sends no message: the pages a catalogue that cannot be read would have given are the home pages.
class QuietSink final : public MessageSink {
public:
    void ShowMessage(const Message&) override {}
};

// The report shows no status for a done row, only what the site said: the words say who read it.
//   accepted, given by hand -> "accepted by hand";  read from the answer -> "accepted"
std::string ReportVerdict(const SiteOutcome& outcome) {
    const std::string verdict = VerdictText(outcome);
    if (!outcome.byHand || outcome.verdict.verdict == Verdict::NeedsPerson)
        return verdict;
    return verdict + " by hand";
}

} // namespace

HandFinisher::HandFinisher(WizardFrame& frame, AuthorAnswers& answers, Parts parts, DesktopOpener opener)
    : m_frame(frame), m_answers(answers), m_parts(std::move(parts)), m_opener(std::move(opener)) {}

SiteOutcome HandFinisher::Shown(int row) const {
    if (const auto given = m_byHand.find(row); given != m_byHand.end())
        return given->second;
    return m_parts.run()->Outcome(row);
}

void HandFinisher::UpdateButton() {
    SubmissionPage& page = m_frame.Submission();
    const SubmissionRun* run = m_parts.run();
    const int row = page.SelectedRow();
    // A row that a run has reached and that no one has seen taken; a row being sent is the engine's.
    const bool enabled = run != nullptr && m_parts.history() != nullptr && row >= 0 && row < run->RowCount() &&
                         MayFinishByHand(run->Outcome(row)) && MayFinishByHand(Shown(row));
    page.FinishByHand()->setEnabled(enabled);
}

std::string HandFinisher::SubmitPage(const std::string& site, const std::string& homePage) {
    if (!m_submitPages) {
        QuietSink quiet;
        m_submitPages = SubmitPagesOf(m_parts.catalogue, quiet);
    }
    const auto page = m_submitPages->find(site);
    return page != m_submitPages->end() && !page->second.empty() ? page->second : homePage;
}

void HandFinisher::OnFinishByHand() {
    SubmissionRun* run = m_parts.run();
    const int row = m_frame.Submission().SelectedRow();
    if (run == nullptr || row < 0 || row >= run->RowCount() || !MayFinishByHand(Shown(row)))
        return;
    const SiteRow site = run->SelectedSites()[static_cast<std::size_t>(row)];
    const std::string padUrl = TrimmedPadUrl(m_answers.PadUrl());
    const std::string link = SubmitPage(site.name, site.url);

    QGuiApplication::clipboard()->setText(TextFromBytes(padUrl));
    // Only a web page goes to the browser: a catalogue may hold any text, and a file or a program's link must not
    // be opened from it.
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(link), QUrl::StrictMode);
    if (!OpensInBrowser(link) || !url.isValid()) {
        m_frame.Boxes().Inform(
            m_frame.BoxOwner(),
            {"", "The submit page of " + site.name + " is no web address:\r\n" + link + "\r\nIt was not opened.",
             MessageIcon::Warning});
        return;
    }
    if (!m_opener(url)) {
        m_frame.Boxes().Inform(m_frame.BoxOwner(), {"",
                                                    "No browser could be started. The PAD URL is on the clipboard; "
                                                    "open this page yourself:\r\n" +
                                                        link,
                                                    MessageIcon::Warning});
    }
    const QString question =
        QStringLiteral("The submit page of %1 has opened in your browser, and the PAD URL is on the clipboard: paste "
                       "it into the form and send it.\n\nWhat did the site say?")
            .arg(TextFromBytes(site.name));
    const int answer = m_frame.Boxes().AskAmong(m_frame.BoxOwner(), QStringLiteral("Finish by Hand"), question,
                                                {QStringLiteral("&Accepted"), QStringLiteral("A&lready listed"),
                                                 QStringLiteral("&Refused"), QStringLiteral("&Not yet")},
                                                kNotYet);
    if (answer >= 0 && answer < kNotYet)
        Record(row, kAnswers[answer]);
    else if (!Shown(row).judged || Shown(row).verdict.verdict != Verdict::NeedsPerson)
        Record(row, Verdict::NeedsPerson); // a failure the author takes on: it waits in the list to finish by hand
    UpdateButton();
}

void HandFinisher::Record(int row, Verdict verdict) {
    RunHistory* history = m_parts.history();
    SubmissionRun* run = m_parts.run();
    if (history == nullptr || run == nullptr)
        return;
    const std::string name = run->SelectedSites()[static_cast<std::size_t>(row)].name;
    const std::string padUrl = TrimmedPadUrl(m_answers.PadUrl());
    switch (history->GiveVerdictByHand(padUrl, name, verdict)) {
    case HandVerdictResult::Recorded:
        break;
    case HandVerdictResult::UnknownSite:
        m_frame.ShowMessage({"",
                             "No attempt of " + name + " is recorded for this PAD file URL:\r\n" + padUrl +
                                 "\r\nWhat it said is not kept.",
                             MessageIcon::Information});
        return;
    case HandVerdictResult::NotRecorded:
        return; // the history has said why
    }
    const SiteOutcome given = GivenByHand(Shown(row), verdict);
    m_byHand[row] = given;
    m_frame.Submission().ShowStatus(row, given);
    if (m_state.reportClosed && !run->IsActive())
        RewriteReport();
    else
        m_reportStale = true;
}

void HandFinisher::RewriteReport() {
    m_reportStale = false;
    SubmissionRun* run = m_parts.run();
    ReportWriter* report = m_parts.report();
    RunHistory* history = m_parts.history();
    if (run == nullptr || report == nullptr || report->IsOpen())
        return;
    // The history decides what each site given by hand stands at now; the engine's rows keep their order.
    std::map<std::string, SiteOutcome> recorded;
    if (history != nullptr) {
        for (LastOutcome& last : history->LastOutcomes(TrimmedPadUrl(m_answers.PadUrl()))) {
            if (last.outcome.byHand)
                recorded[last.site] = std::move(last.outcome);
        }
    }
    bool failed = !report->StartReport().empty();
    for (int row = 0; row < run->RowCount() && !failed; ++row) {
        SiteOutcome outcome = run->Outcome(row);
        if (outcome.status == SiteStatus::Pending || outcome.status == SiteStatus::Submitting)
            continue; // the run never wrote a row for it
        const SiteRow& site = run->SelectedSites()[static_cast<std::size_t>(row)];
        if (m_byHand.count(row) != 0) {
            const auto kept = recorded.find(site.name);
            outcome = kept != recorded.end() ? kept->second : m_byHand[row];
        }
        const ReportRow line{site.name,
                             site.url,
                             SubmitPage(site.name, site.url),
                             outcome.answerFile,
                             StatusText(outcome),
                             outcome.detail,
                             outcome.status == SiteStatus::Done,
                             ReportVerdict(outcome),
                             outcome.judged ? outcome.verdict.evidence : std::string{}};
        failed = !report->AddReportRow(line).empty();
    }
    failed = !report->FinishReport().empty() || failed;
    if (failed) {
        m_frame.ShowMessage(
            {"", "The report could not be written again with the verdicts given by hand:\r\n" + report->Path(),
             MessageIcon::Warning});
    }
}

void HandFinisher::RunStarted(int rowCount) {
    (void)rowCount;
    m_byHand.clear();
    m_reportStale = false;
}

void HandFinisher::RunStateChanged(const RunStateChange& change) {
    m_state = change;
    if (change.state == RunState::Idle)
        m_byHand.clear(); // a new status list
    if (change.reportClosed && !change.active && m_reportStale)
        RewriteReport();
    UpdateButton();
}

void HandFinisher::SiteFinished(const FinishedSite& site) {
    (void)site;
    UpdateButton();
}

} // namespace tarvelin
