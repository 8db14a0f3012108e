#include "submission/RunAssembly.h"

#include "MessageSink.h"
#include "catalogue/CatalogueLocation.h"
#include "catalogue/Scrambler.h"
#include "verdict/ShippedVerdictRules.h"

#include <utility>

namespace tarvelin {

void UseShippedVerdictRules(RunSettings& settings, const std::string& programFolder, const std::string& userFile) {
    constexpr const char* kRulesFile = "verdict-rules.txt";
    settings.shippedRules = DefaultDataFile(programFolder, kRulesFile);
    settings.shippedRulesChecked = &ShippedVerdictRules();
    settings.userRulesRequired = !userFile.empty();
    settings.userRules = settings.userRulesRequired ? userFile : DefaultUserConfigFolder() + kRulesFile;
}

RunAssembly::RunAssembly(RunSettings settings, RunPorts ports)
    : m_settings(std::move(settings)), m_ports(ports), m_dataFile(m_settings.catalogue, ports.messages, DataFileKey),
      m_submitter(m_http, m_transfer), m_report(m_settings.outputFolder + "Report.html") {
    m_http.SetCAFile(m_settings.caFile);
    m_transfer.SetCAFile(m_settings.caFile);
    SetProxy(m_settings.proxy);
    m_transfer.SetRequestTimeout(m_settings.timeout);
    m_submitter.SetTimeout(m_settings.timeout);
}

void RunAssembly::SetProxy(const ProxySetting& proxy) {
    m_settings.proxy = proxy;
    m_http.SetProxy(proxy);
    m_transfer.SetProxy(proxy);
}

bool RunAssembly::Open() {
    if (m_run)
        return true;
    m_version = m_dataFile.ReadDataFileVersion();
    if (m_dataFile.LastReadFailed())
        return false;
    if (!m_settings.shippedRules.empty()) {
        LoadedVerdictRules loaded =
            LoadVerdictRules(m_settings.shippedRules, m_settings.userRules, m_settings.userRulesRequired,
                             m_settings.shippedRulesChecked);
        if (loaded.error) {
            m_rulesError = loaded.error->Text();
            m_ports.messages.ShowMessage(
                {"", "The verdict rules cannot be used (" + m_rulesError + "); answers are not judged.",
                 MessageIcon::Warning});
        } else {
            m_rules = std::make_unique<VerdictRules>(std::move(loaded.rules));
        }
    }
    m_run = std::make_unique<SubmissionRun>(
        RunEnvironment{m_dataFile, m_ports.statusList, m_ports.messages, m_ports.connectivity, m_ports.events,
                       m_ports.profile, m_submitter, m_report, m_settings.outputFolder, m_version, m_rules.get()});
    m_run->SetSitesAtOnce(m_settings.sitesAtOnce);
    return true;
}

} // namespace tarvelin
