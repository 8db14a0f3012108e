#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class AuthorAnswers;
class RunHistory;
class SubmissionRun;
class WizardFrame;
struct RunAnswers;

// What the run history lends the author in the wizard: "Select &Failed", the PAD URLs of earlier runs offered under
// the PAD URL box, and a chosen one's last answers and selection put back. It reads the history and never writes it.
class HistoryAssist final {
public:
    // `history` gives the run history while it can be used (null otherwise); `selectionEdited` is told when a
    // restored selection has changed the site list, as an edit by the author would.
    HistoryAssist(WizardFrame& frame, AuthorAnswers& answers, std::function<RunHistory*()> history,
                  std::function<void()> selectionEdited);

    // Selects exactly the sites whose last outcome for the typed PAD URL was not "Done".
    void SelectFailedSites();
    // Remembered answers: the PAD URLs of earlier runs under the PAD URL box, and a chosen one's last answers.
    void OfferRememberedPadUrls();
    void OnRememberedPadUrlChosen(const QString& url);
    // Selects the sites the last answers named, once the site list is loaded.
    void RestoreSelection();
    // The answers a run starting now is recorded with.
    [[nodiscard]] RunAnswers CurrentAnswers(const SubmissionRun& run, const std::string& dataFile) const;

private:
    [[nodiscard]] RunHistory* History() const { return m_history(); }

    WizardFrame& m_frame;
    AuthorAnswers& m_answers;
    std::function<RunHistory*()> m_history;
    std::function<void()> m_selectionEdited;
    // The PAD URLs offered under the box, as the history keeps them (bytes), in the order offered.
    std::vector<std::string> m_rememberedPadUrls;
    // Site names the last answers selected, waiting for the site list to be loaded.
    std::optional<std::vector<std::string>> m_selectionToRestore;
};

} // namespace tarvelin
