#include "HistoryAssist.h"

#include "AuthorAnswers.h"
#include "ByteText.h"
#include "WizardFrame.h"
#include "pages/SitesPage.h"
#include "pages/SubmissionPage.h"

#include "history/RunHistory.h"
#include "submission/SubmissionRun.h"

#include <algorithm>
#include <limits>
#include <map>

#include <QSpinBox>
#include <QStringList>

namespace tarvelin {

namespace {

// One flag per entry of the site list: the first `wanted[name]` entries of each name.
std::vector<bool> EntriesNamed(const SitesPage& list, std::map<std::string, int> wanted) {
    std::vector<bool> flags(static_cast<std::size_t>(list.Count()), false);
    for (int entry = 0; entry < list.Count(); ++entry) {
        const auto name = wanted.find(list.EntryText(entry));
        if (name != wanted.end() && name->second > 0) {
            flags[static_cast<std::size_t>(entry)] = true;
            --name->second;
        }
    }
    return flags;
}

} // namespace

HistoryAssist::HistoryAssist(WizardFrame& frame, AuthorAnswers& answers, std::function<RunHistory*()> history,
                             std::function<void()> selectionEdited)
    : m_frame(frame), m_answers(answers), m_history(std::move(history)), m_selectionEdited(std::move(selectionEdited)) {
}

void HistoryAssist::SelectFailedSites() {
    // Exactly the sites to send to again: those whose last outcome for the typed PAD URL was not "Done". A site
    // that was skipped as done lately, or never sent this PAD file, did not fail.
    if (History() == nullptr) {
        m_frame.ShowMessage(
            {"", "The run history cannot be read, so the sites that failed are not known.", MessageIcon::Information});
        return;
    }
    const std::string padUrl = m_answers.PadUrl();
    const std::vector<LastOutcome> last = History()->LastOutcomes(padUrl);
    if (History() == nullptr)
        return; // the history has said why it cannot be read
    if (last.empty()) {
        m_frame.ShowMessage(
            {"", "No run has been recorded for this PAD file URL:\r\n" + padUrl, MessageIcon::Information});
        return;
    }
    std::map<std::string, int> failed;
    for (const LastOutcome& site : last) {
        if (FailedLastTime(site))
            failed[site.site] = std::numeric_limits<int>::max();
    }
    const std::vector<bool> flags = EntriesNamed(m_frame.Sites(), std::move(failed));
    if (std::find(flags.begin(), flags.end(), true) == flags.end()) {
        m_frame.ShowMessage({"",
                             "No site of the list failed the last time it was sent this PAD file URL:\r\n" + padUrl +
                                 "\r\nThe selection stays as it is.",
                             MessageIcon::Information});
        return;
    }
    m_frame.Sites().SetSelection(flags);
}

void HistoryAssist::OfferRememberedPadUrls() {
    m_rememberedPadUrls = History() != nullptr ? History()->PadUrls() : std::vector<std::string>();
    QStringList urls;
    for (const std::string& url : m_rememberedPadUrls)
        urls.push_back(TextFromBytes(url));
    m_frame.Sites().SetRememberedPadUrls(urls);
}

void HistoryAssist::OnRememberedPadUrlChosen(const QString& url) {
    if (History() == nullptr)
        return;
    // Looked up by the bytes the history keeps: a URL shown decoded from Latin-1 would not read back the same.
    std::string padUrl = BytesFromText(url);
    for (const std::string& remembered : m_rememberedPadUrls) {
        if (TextFromBytes(remembered) == url) {
            padUrl = remembered;
            break;
        }
    }
    const std::optional<RunAnswers> answers = History()->LastAnswers(padUrl);
    if (!answers)
        return;
    // Nothing is sent before Submit.
    m_answers.Restore(*answers);
    m_selectionToRestore = answers->selectedSites;
    RestoreSelection();
}

void HistoryAssist::RestoreSelection() {
    SitesPage& sites = m_frame.Sites();
    if (!m_selectionToRestore || sites.Count() == 0)
        return;
    // A name the list holds twice was selected as often as the answers name it, the first entries first.
    std::map<std::string, int> wanted;
    for (const std::string& name : *m_selectionToRestore)
        ++wanted[name];
    m_selectionToRestore.reset();
    sites.SetSelection(EntriesNamed(sites, std::move(wanted)));
    m_selectionEdited();
}

RunAnswers HistoryAssist::CurrentAnswers(const SubmissionRun& run, const std::string& dataFile) const {
    return AnswersOfRun(m_answers, dataFile, run.SelectedSites(), m_frame.Submission().SitesAtOnce()->value());
}

} // namespace tarvelin
