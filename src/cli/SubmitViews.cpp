#include "SubmitViews.h"

#include "submission/SubmissionRun.h"

namespace tarvelin::cli {

std::string Printable(const std::string& text) {
    std::string out;
    AppendPrintable(out, text);
    return out;
}

void AppendPrintable(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x20 || byte == 0x7F)
            out[i] = '?';
    }
}

void SubmitSiteList::Clear() {
    m_entries.clear();
    m_selected.clear();
}

void SubmitSiteList::AddEntry(const std::string& name) {
    m_entries.push_back(name);
    m_selected.push_back(0);
}

bool SubmitSiteList::IsSelected(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_selected.size() &&
           m_selected[static_cast<std::size_t>(index)] != 0;
}

std::string SubmitSiteList::EntryText(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < m_entries.size() ? m_entries[static_cast<std::size_t>(index)]
                                                                            : std::string{};
}

void SubmitSiteList::SelectAll() {
    m_selected.assign(m_entries.size(), 1);
}

bool SubmitSiteList::SelectName(const std::string& name) {
    bool found = false;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i] == name) {
            m_selected[i] = 1;
            found = true;
        }
    }
    return found;
}

SubmitStatusList::SubmitStatusList(std::FILE* out, std::FILE* progress, bool showProgress)
    : m_out(out), m_progress(progress), m_showProgress(showProgress) {}

void SubmitStatusList::Clear() {
    m_names.clear();
}

void SubmitStatusList::AddRow(const std::string& name, const std::string&, const SiteOutcome&) {
    m_names.push_back(name);
}

void SubmitStatusList::ClearProgress() {
    if (!m_progressShown)
        return;
    std::fputs("\r\033[K", m_progress);
    std::fflush(m_progress);
    m_progressShown = false;
}

void SubmitStatusList::ShowStatus(int row, const SiteOutcome& outcome) {
    if (!m_printLines || row < 0 || static_cast<std::size_t>(row) >= m_names.size() ||
        outcome.status == SiteStatus::Pending)
        return;
    const std::string counter = "[" + std::to_string(row + 1) + "/" + std::to_string(m_names.size()) + "] ";
    const std::string name = Printable(m_names[static_cast<std::size_t>(row)]);
    if (outcome.status == SiteStatus::Submitting) {
        if (m_showProgress) {
            ClearProgress();
            std::fprintf(m_progress, "%sSubmitting %s ...", counter.c_str(), name.c_str());
            std::fflush(m_progress);
            m_progressShown = true;
        }
        return;
    }
    ClearProgress();
    std::fprintf(m_out, "%s%s: %s\n", counter.c_str(), name.c_str(), Printable(StatusLine(outcome)).c_str());
    std::fflush(m_out);
}

SubmitEvents::SubmitEvents(const std::atomic<bool>& interrupted, std::FILE* notes)
    : m_interrupted(interrupted), m_notes(notes) {}

void SubmitEvents::ProcessPendingEvents() {
    if (m_stopped || m_run == nullptr || !m_interrupted.load())
        return;
    m_stopped = true;
    std::fputs("Interrupted: stopping; the report is being closed.\n", m_notes);
    std::fflush(m_notes);
    m_run->Stop();
}

} // namespace tarvelin::cli
