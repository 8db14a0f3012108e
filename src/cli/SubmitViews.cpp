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
    if (!m_printLines || !m_showProgress || row < 0 || static_cast<std::size_t>(row) >= m_names.size() ||
        outcome.status != SiteStatus::Submitting)
        return;
    ClearProgress();
    std::fprintf(m_progress, "[%d/%zu] Submitting %s ...", row + 1, m_names.size(),
                 Printable(m_names[static_cast<std::size_t>(row)]).c_str());
    std::fflush(m_progress);
    m_progressShown = true;
}

void SubmitStatusList::SiteFinished(const FinishedSite& site) {
    if (!m_printLines)
        return;
    ClearProgress();
    const auto note = m_notes.find(site.row);
    std::fprintf(m_out, "[%d/%d] %s: %s%s%s\n", site.row + 1, site.rowCount, Printable(site.name).c_str(),
                 Printable(StatusLineWithVerdict(site.outcome)).c_str(), note != m_notes.end() ? "; " : "",
                 note != m_notes.end() ? Printable(note->second).c_str() : "");
    std::fflush(m_out);
}

SubmitEvents::SubmitEvents(const std::atomic<bool>& interrupted, std::FILE* notes)
    : m_interrupted(interrupted), m_notes(notes) {}

void SubmitEvents::ProcessPendingEvents() {
    if (m_stopped || m_run == nullptr || !m_interrupted.load())
        return;
    m_stopped = true;
    std::fputs("Interrupted: stopping; no new site is sent, those in flight get a few seconds, the report is being "
               "closed.\n",
               m_notes);
    std::fflush(m_notes);
    m_run->Stop();
}

} // namespace tarvelin::cli
