#include "submission/SubmissionRun.h"

#include "Connectivity.h"
#include "MessageSink.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteRecord.h"
#include "report/ReportWriter.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionViews.h"

#include <algorithm>

namespace tarvelin {

namespace {

constexpr const char* kPending = "  ---  ";
constexpr const char* kSubmitting = "Submitting";
constexpr const char* kDone = "Done";
constexpr const char* kPauseCaption = "&Pause";
constexpr const char* kResumeCaption = "&Resume";

constexpr const char* kNoConnection = "This application requires you to be connected to the internet.\r\nYou are not "
                                      "connected to internet. Please check.";

} // namespace

SubmissionRun::SubmissionRun(RunEnvironment env) : m_env(std::move(env)) {}

int SubmissionRun::LoadSiteList() {
    // The list, its table and the data file belong to a run while it works.
    if (m_flags.RunActive)
        return LoadedSiteCount();
    m_env.page.SetNavEnabled(NavButton::Next, false);
    m_env.siteList.Clear();
    ResetSubmissionPage();
    const int loaded = tarvelin::LoadSiteList(m_env.dataFile, m_env.siteList, m_sites);
    // The sites page enables Next again once the author selects a site.
    m_env.page.SetNavEnabled(NavButton::Next, false);
    return loaded;
}

void SubmissionRun::BuildSelectedSiteTable() {
    if (m_flags.RunActive)
        return;
    tarvelin::BuildSelectedSiteTable(m_env.siteList, m_sites, m_selected);
}

void SubmissionRun::BuildStatusList() {
    if (m_flags.RunActive)
        return;
    m_env.statusList.Clear();
    ResetSubmissionPage();
    for (const SiteRow& row : m_selected)
        m_env.statusList.AddRow(row.name, row.url, kPending);
}

void SubmissionRun::ResetSubmissionPage() {
    // Clearing the flags under a working run would let a second run start on the one data file handle.
    if (m_flags.RunActive)
        return;
    tarvelin::ResetSubmissionPage(m_flags, m_env.report, m_env.page);
}

void SubmissionRun::RunSubmission() {
    if (m_flags.RunActive)
        return;
    if (!m_env.dataFile.CheckDataFileVersion(m_env.dataFileVersion))
        return;
    if (!m_env.connectivity.IsConnected()) {
        m_env.messages.ShowMessage({"", kNoConnection, MessageIcon::Information});
        return;
    }

    StatusListView& status = m_env.statusList;
    const int rowCount = status.RowCount();
    if (!m_flags.ResumeRun) {
        for (int row = 0; row < rowCount; ++row)
            status.SetStatus(row, kPending);
    }
    m_flags.StopRequested = false;
    m_flags.ResumeRun = false;

    if (const std::string error = m_env.report.StartReport(); !error.empty()) {
        m_env.messages.ShowMessage({"Error", " Error:" + error + " !", MessageIcon::None});
        return;
    }

    // Rows are counted from 0 here; `startRow` is the first pending row, or the first row when none is pending.
    int startRow = 0;
    for (int row = 0; row < rowCount; ++row) {
        if (status.Status(row) == kPending) {
            startRow = row;
            break;
        }
    }

    m_env.page.SetStopVisible(true);
    m_env.page.SetDisplayResultEnabled(false);
    m_env.page.SetNavEnabled(NavButton::Cancel, false);
    m_env.page.SetNavEnabled(NavButton::Back, false);
    m_env.page.SetNavEnabled(NavButton::Next, false);
    m_flags.RunActive = true;

    // Only rows that have both a status row and a selected-site row can be submitted: a selection with more
    // entries than the status list has rows stops at the last row.
    const int lastRow = std::min(rowCount, static_cast<int>(m_selected.size()));
    SiteDataFile& dataFile = m_env.dataFile;
    const SiteRecord& record = dataFile.Record();
    SiteListView& list = m_env.siteList;
    const int listCount = list.Count();
    const auto selectedAt = [&](int position) { return position < listCount && list.IsSelected(position); };

    const bool opened = dataFile.OpenDataFile(true);
    int position = 0;
    int currentRow = startRow;
    if (opened) {
        // The rows before the start row were done by an earlier part of this run: walk past their sites.
        for (int passed = 0; passed < startRow; ++position) {
            dataFile.ReadNextSite();
            if (record.name.empty())
                break;
            if (selectedAt(position))
                ++passed;
        }
        for (;; ++position) {
            m_env.events.ProcessPendingEvents();
            if (m_flags.StopRequested || m_flags.PauseRequested) {
                m_flags.RunActive = false;
                m_flags.PauseRequested = false;
                break;
            }
            if (currentRow >= lastRow)
                break;
            dataFile.ReadNextSite();
            if (record.name.empty())
                break;
            if (!selectedAt(position))
                continue;
            if (list.EntryText(position) != record.name)
                m_env.messages.ShowMessage({"", "Out of Sync", MessageIcon::None});
            const std::string request = BuildSubmitRequest(dataFile.Record(), m_env.profile);
            status.EnsureVisible(currentRow);
            status.SetStatus(currentRow, kSubmitting);
            const std::string responseFile =
                ResponseFilePath(m_env.appPath, m_selected[static_cast<std::size_t>(currentRow)].name);
            m_env.page.SetPauseEnabled(true);
            std::string result;
            const std::string method = record.method;
            m_env.events.RunWhileResponsive(
                [&] { result = m_env.submitter.SubmitSite(request, responseFile, method); });
            result = m_env.report.AddReportRow(m_selected[static_cast<std::size_t>(currentRow)].name, responseFile,
                                               result, record);
            status.SetStatus(currentRow, result == kStatusSuccessful ? kDone : result);
            ++currentRow;
        }
        dataFile.CloseDataFile();
    }

    // A catalogue that has gone since the list was loaded has been reported by the reader; the run then ends like a
    // finished one, so that its report is closed.
    if (opened && m_flags.RunActive && currentRow != lastRow)
        m_env.messages.ShowMessage({"", "Out of sync at the end", MessageIcon::None});

    if (!opened || currentRow >= lastRow || m_flags.StopRequested) {
        if (const std::string error = m_env.report.FinishReport(); !error.empty())
            m_env.messages.ShowMessage({"Error", " Error:" + error + " !", MessageIcon::None});
        else
            m_env.page.SetDisplayResultEnabled(true);
        m_env.page.SetNavEnabled(NavButton::Next, true);
        m_env.page.SetStopVisible(false);
        m_env.page.SetPauseEnabled(false);
    }
    m_env.page.SetNavEnabled(NavButton::Cancel, true);
    m_env.page.SetNavEnabled(NavButton::Back, true);
    m_flags.RunActive = false;
}

void SubmissionRun::Stop() {
    if (m_flags.RunActive) {
        m_flags.StopRequested = true;
    } else {
        m_env.page.SetStopVisible(false);
        (void)m_env.report.FinishReport();
        m_env.page.SetNavEnabled(NavButton::Next, true);
        m_env.page.SetDisplayResultEnabled(true);
        m_flags.StopRequested = false;
    }
    m_env.page.SetPauseCaption(kPauseCaption);
    m_env.page.SetPauseEnabled(false);
    m_env.page.SetSubmitVisible(true);
}

void SubmissionRun::PauseOrResume() {
    if (m_env.page.PauseCaption() != kResumeCaption) {
        m_flags.PauseRequested = true;
        m_env.page.SetPauseCaption(kResumeCaption);
        m_env.page.SetPauseEnabled(true);
        return;
    }
    m_flags.PauseRequested = false;
    m_env.page.SetPauseCaption(kPauseCaption);
    m_env.page.SetPauseEnabled(true);
    // Pressed twice while the run is still on one site: the pause is taken back and the run simply goes on.
    if (m_flags.RunActive)
        return;
    m_flags.ResumeRun = true;
    RunSubmission();
}

} // namespace tarvelin
