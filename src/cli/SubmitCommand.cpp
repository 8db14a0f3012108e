#include "Commands.h"

#include "SubmitCategories.h"
#include "SubmitConnectivity.h"
#include "SubmitViews.h"
#include "TerminalMessages.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteRecord.h"
#include "report/ReportWriter.h"
#include "submission/HTTPClass.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionProfile.h"
#include "submission/SubmissionRun.h"
#include "submission/Transfer.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin::cli {

namespace {

constexpr int kUsageError = 2;

struct SubmitOptions {
    std::string padUrl;
    std::array<std::string, 4> categories;
    std::array<CLI::Option*, 4> categoryOptions{};
    bool firstTime = false;
    std::string regNow, shareIt, sellShareware, eSellerate, bmtMicro, plimus;
    std::vector<std::string> sites;
    bool all = false;
    std::string catalogue;
    std::string output;
    bool dryRun = false;
    double timeoutSeconds = 30;
};

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
}

// Ctrl-C acts as the Stop button for as long as a run works; the default comes back afterwards.
class InterruptAsStop {
public:
    InterruptAsStop() {
        g_interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptAsStop() { sigaction(SIGINT, &m_previous, nullptr); }
    InterruptAsStop(const InterruptAsStop&) = delete;
    InterruptAsStop& operator=(const InterruptAsStop&) = delete;

private:
    struct sigaction m_previous {};
};

int UsageError(const std::string& line) {
    std::fprintf(stderr, "tarvelin-cli: submit: %s\n", line.c_str());
    return kUsageError;
}

// The output folder as an absolute path ending in "/". The report links the answer files by their full path, which
// a browser reads relative to the report itself: a relative folder would make every such link point elsewhere.
std::string AsFolder(const std::string& path) {
    std::error_code error;
    std::string folder = std::filesystem::absolute(path.empty() ? "." : path, error).lexically_normal().string();
    if (error)
        folder = path;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The catalogue records of the selected sites, in selection order, read the way the run will read them.
std::vector<SiteRecord> SelectedRecords(SiteDataFile& dataFile, const SiteListView& list) {
    std::vector<SiteRecord> records;
    if (!dataFile.OpenDataFile(true))
        return records;
    int position = 0;
    for (dataFile.ReadNextSite(); !dataFile.Record().name.empty(); dataFile.ReadNextSite(), ++position) {
        if (position < list.Count() && list.IsSelected(position))
            records.push_back(dataFile.Record());
    }
    dataFile.CloseDataFile();
    return records;
}

int Submit(const SubmitOptions& options) {
    if (options.padUrl.empty())
        return UsageError("--pad: the PAD file's URL must not be empty");
    if (options.sites.empty() && !options.all)
        return UsageError("choose the sites with --site NAME (repeatable) or --all");

    const bool catalogueGiven = !options.catalogue.empty();
    const std::string cataloguePath = catalogueGiven ? options.catalogue : ProgramFolder() + "projenc.ini";
    if (catalogueGiven && !std::filesystem::is_regular_file(cataloguePath))
        return UsageError("--catalogue: no such file: " + cataloguePath);

    const std::string appPath = AsFolder(options.output.empty() ? ProgramFolder() : options.output);
    if (!options.dryRun) {
        std::error_code error;
        std::filesystem::create_directories(appPath, error);
        if (!std::filesystem::is_directory(appPath))
            return UsageError("--output: cannot make the folder " + appPath +
                              (error ? ": " + error.message() : std::string{}));
    }

    TerminalMessages terminal;
    CountingMessages messages(terminal);
    SiteDataFile dataFile(cataloguePath, messages, DataFileKey);
    const std::string version = dataFile.ReadDataFileVersion();
    if (dataFile.LastReadFailed() || !dataFile.CheckDataFileVersion(version))
        return 1;

    SubmitSiteList list;
    SubmitStatusList status(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    SubmitPage page;
    SubmitEvents events(g_interrupted, stderr);
    FixedSubmissionProfile profile;
    HTTPClass http;
    Transfer transfer;
    SiteSubmitter submitter(http, transfer);
    submitter.SetTimeout(std::chrono::milliseconds(static_cast<long long>(options.timeoutSeconds * 1000)));
    ReportWriter report(appPath + "Report.html");
    std::vector<std::string> links;
    SubmitConnectivity connectivity(links);

    // The profile and the links are filled below, before the run reads them.
    SubmissionRun run(RunEnvironment{dataFile, list, status, page, messages, connectivity, events, profile, submitter,
                                     report, appPath, version});
    events.SetRun(run);

    run.LoadSiteList();
    if (messages.Count() > 0)
        return 1;
    if (options.all) {
        list.SelectAll();
    } else {
        for (const std::string& name : options.sites) {
            if (!list.SelectName(name))
                return UsageError("--site: the catalogue has no site named \"" + Printable(name) + "\"");
        }
    }
    run.BuildSelectedSiteTable();
    run.BuildStatusList();

    std::vector<SiteRecord> records = SelectedRecords(dataFile, list);
    for (int set = 1; set <= 4; ++set) {
        const std::string& given = options.categories[static_cast<std::size_t>(set - 1)];
        const bool wasGiven = options.categoryOptions[static_cast<std::size_t>(set - 1)]->count() > 0;
        if (wasGiven) {
            const CategoryChoice choice = ResolveCategory(set, given);
            if (!choice.error.empty())
                return UsageError(choice.error);
            profile.categories[static_cast<std::size_t>(set - 1)] = choice.position;
            continue;
        }
        for (const SiteRecord& record : records) {
            if (record.cattype == set)
                return UsageError("--cat" + std::to_string(set) + " is needed: the site \"" + Printable(record.name) +
                                  "\" takes a category of set " + std::to_string(set));
        }
    }
    profile.padUrl = options.padUrl;
    profile.firstTime = options.firstTime;
    profile.regNow = options.regNow;
    profile.shareIt = options.shareIt;
    profile.sellShareware = options.sellShareware;
    profile.eSellerate = options.eSellerate;
    profile.bmtMicro = options.bmtMicro;
    profile.plimus = options.plimus;

    for (SiteRecord& record : records)
        links.push_back(BuildSubmitRequest(record, profile));

    if (options.dryRun) {
        for (std::size_t k = 0; k < records.size(); ++k) {
            std::printf("[%zu/%zu] %s: %s %s\n", k + 1, records.size(), Printable(records[k].name).c_str(),
                        IsPostMethod(records[k].method) ? "POST" : "GET", Printable(links[k]).c_str());
        }
        std::fflush(stdout);
        return 0;
    }
    {
        InterruptAsStop interruptAsStop;
        run.RunSubmission();
    }

    const int rows = status.RowCount();
    const int done = status.CountStatus("Done");
    const int noResponse = status.CountStatus(kStatusNoResponse);
    const int savingFailed = status.CountStatus(kStatusSavingFailed);
    const int reportFailed = status.CountStatus(kReportFailed);
    const int pending = status.CountStatus("  ---  ");
    std::printf("%d done, %d no response, %d saving failed, %d report failed", done, noResponse, savingFailed,
                reportFailed);
    if (pending > 0)
        std::printf(", %d not submitted", pending);
    std::printf(" (%d sites)\n", rows);
    if (page.DisplayResultEnabled())
        std::printf("Report: %s\n", report.Path().c_str());
    std::fflush(stdout);
    return done == rows && messages.Count() == 0 && page.DisplayResultEnabled() ? 0 : 1;
}

} // namespace

void AddSubmitCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SubmitOptions>();
    auto* command = app.add_subcommand(
        "submit", "Submit a PAD file's URL to the selected sites of the catalogue, save every site's answer and write "
                  "Report.html. Exit status: 0 when every site is done, 1 when some are not, 2 on bad usage.");
    command->add_option("--pad", options->padUrl, "URL of the PAD file")->required();
    for (int set = 1; set <= 4; ++set) {
        options->categoryOptions[static_cast<std::size_t>(set - 1)] =
            command
                ->add_option("--cat" + std::to_string(set), options->categories[static_cast<std::size_t>(set - 1)],
                             "Category of set " + std::to_string(set) +
                                 ": a position or a display text as `tarvelin-cli categories " + std::to_string(set) +
                                 "` lists them; needed when a selected site uses this set")
                ->type_name("POS|TEXT");
    }
    command->add_flag("--first-time", options->firstTime, "This is the product's first submission (else an update)");
    command->add_option("--regnow", options->regNow, "RegNow affiliate id");
    command->add_option("--shareit", options->shareIt, "ShareIt affiliate id");
    command->add_option("--sellshareware", options->sellShareware, "SellShareware affiliate id");
    command->add_option("--esellerate", options->eSellerate, "eSellerate affiliate id");
    command->add_option("--bmtmicro", options->bmtMicro, "BMT Micro affiliate id");
    command->add_option("--plimus", options->plimus, "Plimus affiliate id");
    auto* site = command->add_option("--site", options->sites, "A site to submit to, by its name (repeatable)")
                     ->type_name("NAME")
                     ->expected(1)
                     ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    auto* all = command->add_flag("--all", options->all, "Submit to every site of the catalogue");
    site->excludes(all);
    command->add_option("--catalogue", options->catalogue, "Site data file (default: projenc.ini beside the program)");
    command->add_option("--output", options->output,
                        "Folder for Report.html and the answer files (default: the program's folder)");
    command->add_flag("--dry-run", options->dryRun, "Print each selected site's method and request; send nothing");
    command->add_option("--timeout", options->timeoutSeconds, "Seconds to wait for one site (default 30)")
        ->check(CLI::Range(0.001, 86400.0));
    command->callback([options, &exitCode] { exitCode = Submit(*options); });
}

} // namespace tarvelin::cli
