#include "Commands.h"

#include "JsonText.h"
#include "PathOptions.h"
#include "ProxyOption.h"
#include "TimeoutOption.h"
#include "SubmitViews.h"
#include "TerminalMessages.h"
#include "catalogue/CatalogueLocation.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteList.h"
#include "submission/SiteCheck.h"
#include "submission/SubmissionRun.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin::cli {

namespace {

constexpr int kUsageError = 2;

struct CheckOptions {
    std::string catalogue;
    std::vector<std::string> sites;
    bool all = false;
    int jobs = 8;
    bool json = false;
    double timeoutSeconds = 30;
    CLI::Option* catalogueOption = nullptr;
    ProxyOptions proxy;
};

int UsageError(const std::string& line) {
    std::fprintf(stderr, "tarvelin-cli: check: %s\n", line.c_str());
    return kUsageError;
}

// The JSON names of the verdicts, in the order of CheckVerdict.
constexpr std::array<const char*, kCheckVerdictCount> kJsonVerdicts = {"ok", "formChanged", "moved", "gone",
                                                                       "noAnswer"};

// "10 ok, 1 form changed, 1 moved, 1 gone, 1 no answer (14 sites)": "ok" always, then every verdict some site has.
std::string SummaryLine(const std::array<int, kCheckVerdictCount>& counts, std::size_t total) {
    std::string line = std::to_string(counts[0]) + " ok";
    for (int index = 1; index < kCheckVerdictCount; ++index) {
        if (counts[static_cast<std::size_t>(index)] > 0)
            line += ", " + std::to_string(counts[static_cast<std::size_t>(index)]) + " " +
                    VerdictText(static_cast<CheckVerdict>(index));
    }
    return line + " (" + std::to_string(total) + (total == 1 ? " site)" : " sites)");
}

// Every enabled, named record of the catalogue in file order, after the same version check as the site list, with
// the same messages for skipped records and for a catalogue without a usable site. False when nothing can be
// checked.
bool ReadRecords(const std::string& path, std::vector<SiteRecord>& records) {
    TerminalMessages messages;
    SiteDataFile file(path, messages, DataFileKey);
    const std::string version = file.ReadDataFileVersion();
    if (file.LastReadFailed() || !file.CheckDataFileVersion(version))
        return false;
    records = LoadSiteRecords(file);
    return !records.empty();
}

std::string JsonSite(std::size_t position, const SiteRecord& record, const SiteCheckResult& result) {
    return "{\"position\":" + std::to_string(position) + ",\"name\":" + JsonString(record.name) +
           ",\"submitpage\":" + JsonString(record.submitpage) +
           ",\"verdict\":" + JsonString(kJsonVerdicts[static_cast<std::size_t>(result.verdict)]) +
           ",\"detail\":" + JsonString(result.detail) + ",\"httpStatus\":" + std::to_string(result.httpStatus) +
           ",\"finalUrl\":" + JsonString(result.finalUrl) + "}";
}

int Check(const CheckOptions& options) {
    if (const std::string empty = EmptyPathProblem(*options.catalogueOption, options.catalogue); !empty.empty())
        return UsageError(empty);
    std::string proxyProblem;
    const ProxySetting proxy = ChosenProxy(options.proxy, proxyProblem);
    if (!proxyProblem.empty())
        return UsageError(proxyProblem);
    const bool catalogueGiven = !options.catalogue.empty();
    const std::string path = catalogueGiven ? options.catalogue : FoundCatalogue();
    if (catalogueGiven) {
        if (const std::string problem = CatalogueFileProblem(path); !problem.empty())
            return UsageError("--catalogue: " + problem);
    }
    if (path.empty())
        return 1;

    std::vector<SiteRecord> catalogue;
    if (!ReadRecords(path, catalogue))
        return 1;

    // The chosen sites, in catalogue order; without --site every site is checked.
    std::vector<SiteRecord> records;
    if (options.sites.empty()) {
        records = std::move(catalogue);
    } else {
        for (const std::string& name : options.sites) {
            const bool known = std::any_of(catalogue.begin(), catalogue.end(),
                                           [&](const SiteRecord& record) { return record.name == name; });
            if (!known)
                return UsageError("--site: the catalogue has no site named \"" + Printable(name) + "\"");
        }
        for (SiteRecord& record : catalogue) {
            if (std::find(options.sites.begin(), options.sites.end(), record.name) != options.sites.end())
                records.push_back(std::move(record));
        }
    }

    SiteChecker checker;
    checker.SetTimeout(TimeoutMilliseconds(options.timeoutSeconds));
    checker.SetProxy(proxy);
    std::array<int, kCheckVerdictCount> counts{};
    std::vector<std::string> json(records.size());
    const std::string total = std::to_string(records.size());
    CheckSites(checker, records, options.jobs, [&](std::size_t index, const SiteCheckResult& result) {
        ++counts[static_cast<std::size_t>(result.verdict)];
        if (options.json) {
            json[index] = JsonSite(index + 1, records[index], result);
            return;
        }
        std::printf("[%zu/%s] %s: %s\n", index + 1, total.c_str(), Printable(records[index].name).c_str(),
                    Printable(CheckLine(result)).c_str());
        std::fflush(stdout);
    });

    if (options.json) {
        std::string out = "{\"sites\":[";
        for (std::size_t i = 0; i < json.size(); ++i)
            out += (i == 0 ? "\n" : ",\n") + json[i];
        out += "\n],\"summary\":{";
        for (std::size_t k = 0; k < kJsonVerdicts.size(); ++k)
            out += JsonString(kJsonVerdicts[k]) + ":" + std::to_string(counts[k]) + ",";
        out += "\"total\":" + total + "}}\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
    } else {
        std::printf("%s\n", SummaryLine(counts, records.size()).c_str());
    }
    std::fflush(stdout);
    return counts[0] == static_cast<int>(records.size()) ? 0 : 1;
}

} // namespace

void AddCheckCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<CheckOptions>();
    auto* command = app.add_subcommand(
        "check", "Fetch each site's submission page and say whether its form is still what the catalogue says: ok, "
                 "form changed, moved, gone or no answer. Nothing is submitted. Exit status: 0 when every site is ok, "
                 "1 when some are not, 2 on bad usage.");
    options->catalogueOption = command->add_option("--catalogue", options->catalogue,
                                                   "Site data file (default: projenc.ini beside the program)");
    auto* site = command->add_option("--site", options->sites, "A site to check, by its name (repeatable)")
                     ->type_name("NAME")
                     ->expected(1)
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* all = command->add_flag("--all", options->all, "Check every site of the catalogue (the default)");
    site->excludes(all);
    command->add_option("--jobs", options->jobs, "Sites checked at once, 1 to 64 (default 8)")
        ->check(CLI::Range(1, kMaxSitesAtOnce));
    command->add_flag("--json", options->json, "Print the verdicts as one JSON document, sites in catalogue order");
    AddTimeoutOption(*command, options->timeoutSeconds, "Seconds to wait for one page (default 30)");
    AddProxyOptions(*command, options->proxy);
    command->callback([options, &exitCode] { exitCode = Check(*options); });
}

} // namespace tarvelin::cli
