#pragma once

#include "catalogue/SiteDataFile.h"
#include "report/ReportWriter.h"
#include "submission/HTTPClass.h"
#include "submission/ProxySetting.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionRun.h"
#include "submission/Transfer.h"
#include "verdict/VerdictRules.h"

#include <chrono>
#include <memory>
#include <string>

namespace tarvelin {

class Connectivity;
class EventPump;
class MessageSink;
class StatusListView;
class SubmissionProfile;

// What a run is made with, as the front ends decide it.
struct RunSettings {
    std::string catalogue;                    // the site data file
    std::string outputFolder;                 // Report.html and the answer files; ends with "/"
    std::chrono::milliseconds timeout{30000}; // the longest one site (or the PAD check) may take
    int sitesAtOnce = 1;                      // 1 to kMaxSitesAtOnce
    std::string caFile;                       // trusted certificates; "" for the system's
    ProxySetting proxy{};                     // the proxy every request goes through
    // The verdict rules: the shipped file (none: answers are not judged), and the author's own on top of it ("" for
    // none), which must exist when `userRulesRequired` (named on the command line) and may be missing otherwise.
    std::string shippedRules{};
    std::string userRules{};
    bool userRulesRequired = false;
    // The shipped rules as the build checked them: a shipped file with this text is not checked again.
    const CheckedRulesText* shippedRulesChecked = nullptr;
};

// The verdict rules a program uses: the shipped "verdict-rules.txt" where the catalogue would be found (beside the
// program, in the author's data folder, in the system's), and on top of it `userFile`, or when that is "" the
// author's own file in the config folder (~/.config/tarvelin/verdict-rules.txt) if there is one.
void UseShippedVerdictRules(RunSettings& settings, const std::string& programFolder, const std::string& userFile = {});

// The parts a front end needs of the world around a run: where messages go, the connectivity check, the event pump,
// the status list and the author's answers. Each is kept by reference and must outlive the assembly.
struct RunPorts {
    MessageSink& messages;
    Connectivity& connectivity;
    EventPump& events;
    StatusListView& statusList;
    const SubmissionProfile& profile;
};

// A run built from its settings: the catalogue, the two HTTP paths, the submitter, the report and the engine, made
// and wired in one place for both front ends.
//   RunAssembly assembly(settings, ports);
//   if (!assembly.Open() || !assembly.VersionSupported()) return 1;   // the message has been shown
//   assembly.Run().LoadSiteList();
//   assembly.Run().BuildSelectedSiteTable(positions);
//   assembly.Run().RunSubmission();
class RunAssembly {
public:
    RunAssembly(RunSettings settings, RunPorts ports);
    RunAssembly(const RunAssembly&) = delete;
    RunAssembly& operator=(const RunAssembly&) = delete;

    // Reads the catalogue's version line and the verdict rules, and makes the engine. False, after the reader's
    // message, when the catalogue cannot be read (missing, no regular file). Rules that cannot be used are told once
    // (VerdictRulesError) and the run's answers are then not judged.
    [[nodiscard]] bool Open();
    // Why the verdict rules could not be used: "FILE:LINE: why"; "" when they could (or none were named).
    [[nodiscard]] const std::string& VerdictRulesError() const { return m_rulesError; }
    // Whether this program reads the catalogue's version; when not, the message has been shown. The engine checks it
    // again before every run.
    [[nodiscard]] bool VersionSupported() { return m_dataFile.CheckDataFileVersion(m_version); }

    // The engine, once Open() has said yes.
    [[nodiscard]] SubmissionRun& Run() { return *m_run; }
    [[nodiscard]] const SubmissionRun& Run() const { return *m_run; }
    [[nodiscard]] ReportWriter& Report() { return m_report; }
    [[nodiscard]] SiteSubmitter& Submitter() { return m_submitter; }
    [[nodiscard]] SiteDataFile& DataFile() { return m_dataFile; }
    // The GET path, with the run's time-out and certificates: what the PAD check fetches with.
    [[nodiscard]] Transfer& Fetcher() { return m_transfer; }
    [[nodiscard]] const RunSettings& Settings() const { return m_settings; }
    // Another proxy for the requests from now on (the wizard's setting may change between two runs).
    void SetProxy(const ProxySetting& proxy);
    [[nodiscard]] const std::string& DataFileVersion() const { return m_version; }

private:
    RunSettings m_settings;
    RunPorts m_ports;
    std::string m_version;
    std::unique_ptr<VerdictRules> m_rules; // null: answers are not judged
    std::string m_rulesError;
    SiteDataFile m_dataFile;
    HTTPClass m_http;
    Transfer m_transfer;
    SiteSubmitter m_submitter;
    ReportWriter m_report;
    std::unique_ptr<SubmissionRun> m_run; // made once the catalogue's version is known
};

} // namespace tarvelin
