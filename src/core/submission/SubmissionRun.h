#pragma once

#include "catalogue/SiteList.h"
#include "submission/RunState.h"

#include <string>

namespace tarvelin {

class Connectivity;
class EventPump;
class MessageSink;
class ReportWriter;
class SiteDataFile;
class SiteListView;
class SiteSubmitter;
class StatusListView;
class SubmissionPageView;
class SubmissionProfile;

// Everything a run works with. The front end owns all of it and keeps it alive as long as the engine.
struct RunEnvironment {
    SiteDataFile& dataFile;
    SiteListView& siteList;
    StatusListView& statusList;
    SubmissionPageView& page;
    MessageSink& messages;
    Connectivity& connectivity;
    EventPump& events;
    const SubmissionProfile& profile;
    SiteSubmitter& submitter;
    ReportWriter& report;
    std::string appPath;         // where the answer files go; ends with "/"
    std::string dataFileVersion; // line 2 of the data file, read at start-up
};

// The submission engine: site list loading, the status list, and the run with Pause, Resume and Stop.
// It knows no widget and no terminal; it talks to the front end through the views of RunEnvironment.
class SubmissionRun {
public:
    explicit SubmissionRun(RunEnvironment env);

    int LoadSiteList();
    void BuildSelectedSiteTable();
    void BuildStatusList();
    void ResetSubmissionPage();

    // "&Submit" (and Resume). Does nothing while a run is active.
    void RunSubmission();
    void Stop();
    // The Pause/Resume button: pauses a run, or resumes a paused one.
    void PauseOrResume();

    [[nodiscard]] const RunFlags& Flags() const { return m_flags; }
    [[nodiscard]] const SiteTable& Sites() const { return m_sites; }
    [[nodiscard]] const SiteTable& SelectedSites() const { return m_selected; }
    [[nodiscard]] int LoadedSiteCount() const { return static_cast<int>(m_sites.size()); }

private:
    RunEnvironment m_env;
    RunFlags m_flags;
    SiteTable m_sites;
    SiteTable m_selected;
};

} // namespace tarvelin
