#include "Commands.h"

#include "PathOptions.h"
#include "ProxyOption.h"
#include "TimeoutOption.h"
#include "SubmitCategories.h"
#include "SubmitConnectivity.h"
#include "SubmitJson.h"
#include "SubmitPadSteps.h"
#include "SubmitViews.h"
#include "TerminalMessages.h"
#include "catalogue/CatalogueLocation.h"
#include "submission/CurlSession.h"
#include "submission/EncDec.h"
#include "submission/AnswerFile.h"
#include "submission/OutputFolderLock.h"
#include "submission/SubmissionProfile.h"
#include "history/ContinuedRun.h"
#include "history/RunHistory.h"
#include "pad/PadUrl.h"
#include "submission/RunAssembly.h"
#include "submission/SiteSubmitter.h"
#include "submission/SiteStatus.h"
#include "submission/SubmissionRun.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <set>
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
    int jobs = 8;
    CLI::Option* outputOption = nullptr;
    CLI::Option* catalogueOption = nullptr;
    CLI::Option* historyOption = nullptr;
    CLI::Option* firstTimeOption = nullptr;
    std::string history;
    bool resubmit = false;
    bool retryFailed = false;
    bool likeLast = false;
    bool json = false;
    bool noPadCheck = false;
    bool noHistory = false;
    std::string verdictRules;
    ProxyOptions proxy;
    bool continueRun = false;
    CLI::Option* padOption = nullptr;
    CLI::Option* jobsOption = nullptr;
};

std::atomic<bool> g_interrupted{false};

// The signals that end a run as the Stop button does: Ctrl-C, a service manager or log-out (SIGTERM), a terminal
// that closed (SIGHUP).
constexpr std::array<int, 3> kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// Sites in flight when a run is stopped by a signal get this long to end; then they are cut off.
constexpr std::chrono::seconds kStopGrace{5};

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
    // A second signal ends the program at once. The history stays whole: each of its writes is one transaction.
    for (const int signal : kStopSignals)
        std::signal(signal, SIG_DFL);
}

// Ctrl-C, SIGTERM and SIGHUP act as the Stop button for as long as a run works; the defaults come back afterwards.
class InterruptAsStop {
public:
    InterruptAsStop() {
        g_interrupted.store(false);
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < kStopSignals.size(); ++i)
            sigaction(kStopSignals[i], &action, &m_previous[i]);
    }
    ~InterruptAsStop() {
        for (std::size_t i = 0; i < kStopSignals.size(); ++i)
            sigaction(kStopSignals[i], &m_previous[i], nullptr);
    }
    InterruptAsStop(const InterruptAsStop&) = delete;
    InterruptAsStop& operator=(const InterruptAsStop&) = delete;

private:
    std::array<struct sigaction, kStopSignals.size()> m_previous{};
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

bool CanWriteInto(const std::string& folder) {
    std::string probe = folder + ".tarvelin-probe-XXXXXX";
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    ::unlink(probe.c_str());
    return true;
}

// Beside the program when it runs from its build tree, as the wizard writes; an installed program never writes into its
// own folder (run as root it could, and /usr/bin would fill with answers): the per-user data folder.
std::string DefaultOutputFolder() {
    const std::string beside = ProgramFolder();
    if (IsBuildTree(beside) && CanWriteInto(beside))
        return beside;
    const std::string own = UserDataFolder(ProcessDataFolderEnvironment());
    return own.empty() ? beside : own;
}

// "8 done, 1 no response, 2 site error, 1 not submitted (12 sites)": every status that some row has.
std::string SummaryLine(const RunSummary& summary) {
    std::string line = std::to_string(summary.Count(SiteStatus::Done)) + " done";
    for (int index = 0; index < kSiteStatusCount; ++index) {
        const auto status = static_cast<SiteStatus>(index);
        const int count = summary.Count(status);
        if (count == 0 || status == SiteStatus::Done || status == SiteStatus::Pending)
            continue;
        line += ", " + std::to_string(count) + " " + curl::AsciiLower(StatusText(status));
    }
    if (const int pending = summary.Count(SiteStatus::Pending); pending > 0)
        line += ", " + std::to_string(pending) + " not submitted";
    return line + " (" + std::to_string(summary.total) + (summary.total == 1 ? " site)" : " sites)");
}

// The profile's affiliate ids in the order RunAnswers::ids keeps them: RegNow, ShareIt, SellShareware, eSellerate,
// BMT Micro, Plimus.
std::array<std::string*, 6> IdsOf(FixedSubmissionProfile& profile) {
    return {&profile.regNow,     &profile.shareIt,  &profile.sellShareware,
            &profile.eSellerate, &profile.bmtMicro, &profile.plimus};
}

// The author's answers from the arguments, and from the last run where asked (`--like-last`); which category sets
// were given. "" when they can be used, else the usage error.
std::string ReadAnswers(const SubmitOptions& options, const std::optional<RunAnswers>& lastAnswers,
                        FixedSubmissionProfile& profile, std::array<bool, 4>& categoryGiven) {
    for (int set = 1; set <= 4; ++set) {
        const auto index = static_cast<std::size_t>(set - 1);
        categoryGiven[index] = options.categoryOptions[index]->count() > 0;
        if (!categoryGiven[index]) {
            // The last run's choice, when asked for and there was one.
            if (lastAnswers && lastAnswers->categories[index] >= 0) {
                profile.categories[index] = lastAnswers->categories[index];
                categoryGiven[index] = true;
            }
            continue;
        }
        const CategoryChoice choice = ResolveCategory(set, options.categories[index]);
        if (!choice.error.empty())
            return choice.error;
        profile.categories[index] = choice.position;
    }
    profile.padUrl = options.padUrl;
    profile.firstTime = options.firstTime;
    const std::array<std::string*, 6> ids = IdsOf(profile);
    const std::array<const std::string*, 6> givenIds{&options.regNow,     &options.shareIt,  &options.sellShareware,
                                                     &options.eSellerate, &options.bmtMicro, &options.plimus};
    for (std::size_t k = 0; k < ids.size(); ++k)
        *ids[k] = givenIds[k]->empty() && lastAnswers ? lastAnswers->ids[k] : *givenIds[k];
    if (lastAnswers && options.firstTimeOption->count() == 0)
        profile.firstTime = lastAnswers->firstTime;
    return {};
}

// The positions of the sites the options choose: every site, those named, or those that failed last time.
// nullopt after a usage error or a message; an empty choice means there is nothing to do.
std::optional<std::vector<int>> ChooseSites(const SubmitOptions& options, const SiteTable& sites,
                                            const std::vector<LastOutcome>& last,
                                            const std::optional<RecordedRun>& lastRun, int& exitCode) {
    std::vector<int> chosen;
    if (options.retryFailed) {
        for (const LastOutcome& site : last) {
            if (FailedLastTime(site)) {
                const std::vector<int> named = PositionsNamed(sites, site.site);
                chosen.insert(chosen.end(), named.begin(), named.end());
            }
        }
        // The sites the last run never sent (it was stopped or killed before them) have not had the PAD file either.
        if (lastRun) {
            for (const int row : lastRun->RowsToSend()) {
                const std::vector<int> named =
                    PositionsNamed(sites, lastRun->run.answers.selectedSites[static_cast<std::size_t>(row)]);
                chosen.insert(chosen.end(), named.begin(), named.end());
            }
        }
    } else if (options.all) {
        for (std::size_t i = 0; i < sites.size(); ++i)
            chosen.push_back(static_cast<int>(i));
    } else {
        for (const std::string& name : options.sites) {
            const std::vector<int> named = PositionsNamed(sites, name);
            if (named.empty()) {
                exitCode = UsageError("--site: the catalogue has no site named \"" + Printable(name) + "\"");
                return std::nullopt;
            }
            chosen.insert(chosen.end(), named.begin(), named.end());
        }
    }
    return chosen;
}

// A site that takes a category of a set the author did not choose cannot be sent: "" when none does.
std::string MissingCategory(const std::vector<PreparedSite>& sites, const std::array<bool, 4>& categoryGiven) {
    for (const PreparedSite& site : sites) {
        const int set = site.record.cattype;
        if (site.found && set >= 1 && set <= 4 && !categoryGiven[static_cast<std::size_t>(set - 1)])
            return "--cat" + std::to_string(set) + " is needed: the site \"" + Printable(site.record.name) +
                   "\" takes a category of set " + std::to_string(set);
    }
    return {};
}

void PrintDryRun(const SubmissionRun& run, const std::vector<PreparedSite>& sites) {
    for (const PreparedSite& site : sites) {
        const std::string counter = "[" + std::to_string(site.row + 1) + "/" + std::to_string(run.RowCount()) + "] ";
        if (!site.found) {
            std::printf("%s%s: %s\n", counter.c_str(),
                        Printable(run.SelectedSites()[static_cast<std::size_t>(site.row)].name).c_str(),
                        StatusText(SiteStatus::OutOfSync).c_str());
            continue;
        }
        std::printf("%s%s: %s %s\n", counter.c_str(), Printable(site.record.name).c_str(),
                    IsPostMethod(site.record.method) ? "POST" : "GET",
                    Printable(EncodeUnsafeLinkBytes(site.request)).c_str());
    }
    std::fflush(stdout);
}

// What the sites said, when some answer was judged:
//   "12 sites: 5 accepted, 2 already listed, 1 refused, 2 need a person, 2 not done"
std::string VerdictLine(const RunSummary& summary) {
    std::string line = std::to_string(summary.total) + (summary.total == 1 ? " site:" : " sites:");
    const char* separator = " ";
    for (const Verdict verdict :
         {Verdict::Accepted, Verdict::AlreadyListed, Verdict::Refused, Verdict::NeedsPerson, Verdict::Unknown}) {
        if (const int count = summary.Verdicts(verdict); count > 0) {
            const std::string name =
                verdict == Verdict::NeedsPerson && count > 1 ? "need a person" : std::string(VerdictName(verdict));
            line += separator + std::to_string(count) + " " + name;
            separator = ", ";
        }
    }
    const int done = summary.Count(SiteStatus::Done);
    if (const int unjudged = done - summary.Judged(); unjudged > 0) {
        line += separator + std::to_string(unjudged) + " done, not judged";
        separator = ", ";
    }
    if (const int skipped = summary.Count(SiteStatus::Skipped); skipped > 0) {
        line += separator + std::to_string(skipped) + " skipped";
        separator = ", ";
    }
    if (const int notDone = summary.total - done - summary.Count(SiteStatus::Skipped); notDone > 0)
        line += separator + std::to_string(notDone) + " not done";
    return line;
}

// "2 sites need a person: Papa (captcha), Quebec (login)"; "" when none does.
std::string NeedPersonLine(const RunSummary& summary) {
    if (summary.needPerson.empty())
        return {};
    std::string line = std::to_string(summary.needPerson.size()) +
                       (summary.needPerson.size() == 1 ? " site needs a person: " : " sites need a person: ");
    for (std::size_t i = 0; i < summary.needPerson.size(); ++i) {
        const auto& [name, why] = summary.needPerson[i];
        line += (i > 0 ? ", " : "") + Printable(name) + (why.empty() || why == "none" ? "" : " (" + why + ")");
    }
    return line;
}

// Where the run reads and writes, from the options: the catalogue and the output folder (made unless a dry run).
// A usage error's exit status when they cannot be used.
std::optional<int> ResolvePaths(const SubmitOptions& options, std::string& cataloguePath, std::string& appPath,
                                ProxySetting& proxy) {
    if (options.padUrl.empty())
        return UsageError("--pad: the PAD file's URL must not be empty");
    if (const std::string problem = PadUrlProblem(options.padUrl); !problem.empty())
        return UsageError("--pad: " + problem);
    if (options.sites.empty() && !options.all && !options.retryFailed && !options.continueRun)
        return UsageError("choose the sites with --site NAME (repeatable), --all or --retry-failed");
    for (const std::string& empty : {EmptyPathProblem(*options.outputOption, options.output, true),
                                     EmptyPathProblem(*options.catalogueOption, options.catalogue),
                                     EmptyPathProblem(*options.historyOption, options.history)}) {
        if (!empty.empty())
            return UsageError(empty);
    }
    std::string proxyProblem;
    proxy = ChosenProxy(options.proxy, proxyProblem);
    if (!proxyProblem.empty())
        return UsageError(proxyProblem);
    const bool catalogueGiven = !options.catalogue.empty();
    cataloguePath = catalogueGiven ? options.catalogue : FoundCatalogue();
    if (catalogueGiven) {
        if (const std::string problem = CatalogueFileProblem(cataloguePath); !problem.empty())
            return UsageError("--catalogue: " + problem);
    }
    if (cataloguePath.empty())
        return 1;
    appPath = AsFolder(options.output.empty() ? DefaultOutputFolder() : options.output);
    if (!options.dryRun) {
        std::error_code error;
        std::filesystem::create_directories(appPath, error);
        if (!std::filesystem::is_directory(appPath))
            return UsageError("--output: cannot make the folder " + appPath +
                              (error ? ": " + error.message() : std::string{}));
    }
    return std::nullopt;
}

// What the history knows of this PAD URL: each site's last outcome, and the last run's answers with --like-last.
struct Remembered {
    std::vector<LastOutcome> last;
    std::optional<RunAnswers> lastAnswers;
    std::optional<RecordedRun> lastRun; // with --retry-failed: the last run, for the sites it never sent
};
// Opens the history (one that cannot be used has been reported once, and the run goes on without it) and reads what
// the options need of it; a usage error's exit status when --retry-failed or --like-last cannot be served.
std::optional<int> Remember(const SubmitOptions& options, RunHistory& history, Remembered& remembered) {
    if (!options.noHistory && !history.IsOpen())
        history.Open(HistoryPath(options.history));
    if (history.IsOpen())
        remembered.last = history.LastOutcomes(options.padUrl);
    if (options.retryFailed && !history.IsOpen())
        return UsageError("--retry-failed: the run history cannot be read");
    if (options.retryFailed)
        remembered.lastRun = history.LastRun(options.padUrl);
    if (options.likeLast) {
        if (history.IsOpen())
            remembered.lastAnswers = history.LastAnswers(options.padUrl);
        if (!remembered.lastAnswers)
            return UsageError("--like-last: no earlier run for " + Printable(options.padUrl));
    }
    return std::nullopt;
}

// `--continue`: the last run (for --pad, or of all) that has sites without an outcome, its PAD URL, catalogue,
// output folder and sites at once taken into `options` where they were not given. A usage error's exit status when
// the history cannot be read; 0 after a line when there is nothing to continue (`run` stays empty).
std::optional<int> FindRunToContinue(SubmitOptions& options, RunHistory& history, std::optional<RecordedRun>& run) {
    const std::string path = HistoryPath(options.history);
    std::error_code error;
    if (std::filesystem::exists(path, error))
        history.Open(path);
    if (history.IsOpen())
        run = history.LastRun(options.padUrl);
    const std::string forPad = options.padUrl.empty() ? "" : " for " + Printable(options.padUrl);
    if (!history.IsOpen() || !run) {
        if (!history.Error().empty())
            return UsageError("--continue: the run history cannot be read");
        std::printf("No run%s in the run history %s: nothing to continue.\n", forPad.c_str(), path.c_str());
        run.reset();
        return 0;
    }
    if (run->RowsToSend().empty()) {
        std::printf("The last run%s (started %s) reached every site: nothing to continue.\n", forPad.c_str(),
                    run->run.started.c_str());
        run.reset();
        return 0;
    }
    const RunAnswers& answers = run->run.answers;
    options.padUrl = answers.padUrl;
    if (options.catalogue.empty())
        options.catalogue = answers.catalogue;
    if (options.outputOption->count() == 0 && !answers.outputFolder.empty())
        options.output = answers.outputFolder;
    if (options.jobsOption->count() == 0)
        options.jobs = std::clamp(answers.sitesAtOnce, 1, kMaxSitesAtOnce);
    return std::nullopt;
}

// The author's answers as the continued run had them.
void AnswersOfContinuedRun(const RunAnswers& answers, FixedSubmissionProfile& profile,
                           std::array<bool, 4>& categoryGiven) {
    profile.padUrl = answers.padUrl;
    profile.firstTime = answers.firstTime;
    profile.categories = answers.categories;
    for (std::size_t set = 0; set < categoryGiven.size(); ++set)
        categoryGiven[set] = answers.categories[set] >= 0;
    const std::array<std::string*, 6> ids = IdsOf(profile);
    for (std::size_t k = 0; k < ids.size(); ++k)
        *ids[k] = answers.ids[k];
}

// The closing lines: the summary, what the sites said, who needs a person, where the report is, and, when the run
// history could not take them, that the outcomes were not recorded.
void PrintEnd(const RunSummary& summary, const ReportWriter& report, bool reportComplete,
              const std::string& notRecorded) {
    std::printf("%s\n", SummaryLine(summary).c_str());
    if (summary.Judged() > 0)
        std::printf("%s\n", VerdictLine(summary).c_str());
    if (const std::string needPerson = NeedPersonLine(summary); !needPerson.empty())
        std::printf("%s\n", needPerson.c_str());
    if (reportComplete)
        std::printf("Report: %s\n", report.Path().c_str());
    else if (!report.EverStarted() && report.LastError().empty())
        std::printf("No report was written\n");
    else if (!report.EverStarted())
        std::printf("No report was written (%s)\n", report.LastError().c_str());
    else if (report.LastError().empty())
        std::printf("Report incomplete: %s\n", report.Path().c_str());
    else
        std::printf("Report incomplete: %s (%s)\n", report.Path().c_str(), report.LastError().c_str());
    if (!notRecorded.empty())
        std::printf("%s\n", notRecorded.c_str());
}

int Submit(const SubmitOptions& given) {
    SubmitOptions options = given;
    TerminalMessages terminal;
    CountingMessages messages(terminal);
    RunHistory history(messages);
    std::optional<RecordedRun> continued;
    if (options.continueRun) {
        if (const auto done = FindRunToContinue(options, history, continued); done || !continued)
            return done.value_or(0);
    } else if (given.padOption->count() == 0) {
        return UsageError("--pad is required (or --continue for the last run cut short)");
    }

    std::string cataloguePath, appPath;
    ProxySetting proxy;
    if (const auto usage = ResolvePaths(options, cataloguePath, appPath, proxy))
        return *usage;
    // One run at a time in an output folder; what a run that was killed there left half-written goes first.
    OutputFolderLock folderLock;
    // What the folder shows of the continued run's last moments, read before its leftovers go.
    std::set<std::string> touched;
    if (continued) {
        const std::string& folder = continued->run.answers.outputFolder;
        touched = AnswersTouchedSince(folder.empty() ? appPath : folder, continued->run.startedAt);
    }
    if (!options.dryRun) {
        if (const std::string refused = folderLock.Acquire(appPath); !refused.empty()) {
            std::fprintf(stderr, "tarvelin-cli: submit: %s\n", Printable(refused).c_str());
            return 1;
        }
        if (folderLock.Held())
            (void)RemoveLeftoverPartFiles(appPath);
    }

    FixedSubmissionProfile profile; // filled from the options below, before the run reads it
    std::vector<std::string> links;
    SubmitConnectivity connectivity(links); // the links are filled below, before the run asks
    SubmitEvents events(g_interrupted, stderr);
    SubmitStatusList status(stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    status.SetPrintLines(!options.json);
    RunSettings settings{cataloguePath, appPath, TimeoutMilliseconds(options.timeoutSeconds), options.jobs, "", proxy};
    UseShippedVerdictRules(settings, ProgramFolder(), options.verdictRules);
    RunAssembly assembly(settings, {messages, connectivity, events, status, profile});
    // A rule that cannot be read is an error to mend before a run, not a run whose verdicts silently went missing.
    if (!assembly.Open() || !assembly.VersionSupported() || !assembly.VerdictRulesError().empty())
        return 1;
    SubmissionRun& run = assembly.Run();
    events.SetRun(run);
    // Stopped by a signal, the sites in flight get a few seconds; the run then ends without waiting for them.
    assembly.Submitter().CutAfterStop(&g_interrupted, kStopGrace);
    // A catalogue without a usable site has been reported by the loader; a damaged record only skipped.
    if (run.LoadSiteList() == 0)
        return 1;

    Remembered remembered;
    if (const auto usage = Remember(options, history, remembered))
        return *usage;
    ContinuePlan plan;
    if (continued) {
        plan = PlanContinuation(*continued, run.Sites(), touched);
        if (!plan.missingSite.empty())
            return UsageError("--continue: the catalogue " + cataloguePath + " no longer has the site \"" +
                              Printable(plan.missingSite) + "\" of that run");
    }
    int exitCode = 0;
    const std::optional<std::vector<int>> chosen =
        continued ? std::optional(plan.positions)
                  : ChooseSites(options, run.Sites(), remembered.last, remembered.lastRun, exitCode);
    if (!chosen)
        return exitCode;
    if (chosen->empty()) {
        std::printf("No site failed or was left unsent for %s: nothing to retry.\n", Printable(options.padUrl).c_str());
        return 0;
    }
    run.BuildSelectedSiteTable(*chosen);

    // Read once for the check, set 1, the guard and the history; left unread with --no-pad-check. A continued run
    // keeps the program and version it was started with.
    PadFile pad;
    ProgramVersion program;
    if (continued) {
        program = {continued->run.answers.programName, continued->run.answers.programVersion};
    } else if (!options.noPadCheck &&
               !CheckPadBeforeRun(options.padUrl, TimeoutMilliseconds(options.timeoutSeconds), proxy, pad, stderr)) {
        std::fprintf(stderr, "tarvelin-cli: submit: the PAD file %s has errors (--no-pad-check sends it anyway)\n",
                     Printable(options.padUrl).c_str());
        return 1;
    } else {
        program = pad.Program();
    }
    std::array<bool, 4> categoryGiven{};
    if (continued) {
        AnswersOfContinuedRun(continued->run.answers, profile, categoryGiven);
    } else if (const std::string error = ReadAnswers(options, remembered.lastAnswers, profile, categoryGiven);
               !error.empty()) {
        return UsageError(error);
    }
    if (!categoryGiven[0] && !continued) {
        if (const int fromPad = Set1FromPad(pad, stderr); fromPad >= 0) {
            profile.categories[0] = fromPad;
            categoryGiven[0] = true;
        }
    }
    // Sites that took this version in the last 30 days are not sent it again unless asked; a new version goes to
    // the sites that took an older one as an update.
    GuardedRows guarded = GuardRows(remembered.last, run, program, options.resubmit, stderr);
    profile.updateSites = std::move(guarded.updateSites);
    run.SetSkippedRows(std::move(guarded.skipped));
    if (continued) {
        // The rows the run finished keep their outcome and go into the report as they were; those it may have sent
        // already are sent once more, and say so.
        std::fprintf(stderr, "Continuing the run of %s for %s (%s): sending the other %d.\n",
                     continued->run.started.c_str(), Printable(options.padUrl).c_str(),
                     StoppedAfter(*continued).c_str(), plan.toSend);
        std::map<int, std::string> notes;
        for (const int row : plan.resent) {
            notes[row] = kResentNote;
            std::fprintf(stderr, "[%d/%d] %s: in flight when the run stopped; it is sent once more\n", row + 1,
                         run.RowCount(), Printable(run.SelectedSites()[static_cast<std::size_t>(row)].name).c_str());
        }
        status.SetNotes(std::move(notes));
        run.SetEarlierRows(std::move(plan.earlier));
        history.ContinueRun(continued->run.id);
    }

    // The catalogue is read once: these are the sites and requests that the run sends.
    const std::vector<PreparedSite>& sites = run.PrepareSites();
    if (const std::string error = MissingCategory(sites, categoryGiven); !error.empty())
        return UsageError(error);
    for (const PreparedSite& site : sites)
        links.push_back(site.request);
    if (options.dryRun) {
        PrintDryRun(run, sites);
        return 0;
    }

    RunAnswers answers =
        AnswersOfRun(profile, std::filesystem::absolute(cataloguePath).string(), run.SelectedSites(), options.jobs);
    answers.programName = program.name;
    answers.programVersion = program.version;
    answers.outputFolder = appPath;
    history.SetRunAnswers(std::move(answers));
    run.AddObserver(history);
    JsonLines json(stdout);
    run.AddObserver(options.json ? static_cast<RunObserver&>(json) : status);
    {
        InterruptAsStop interruptAsStop;
        run.RunSubmission();
    }

    const RunSummary summary = run.Summary();
    const bool reportComplete = run.State().reportComplete;
    // A history that could not take this run's outcomes leaves the next run blind to them: said last, and the run
    // is no success.
    const bool recorded = !history.RecordingFailed();
    const std::string notRecorded = recorded ? std::string{}
                                             : "Outcomes not recorded: the run history " +
                                                   Printable(HistoryPath(options.history)) + " cannot be written (" +
                                                   Printable(history.Error()) +
                                                   "); the next run does not know which sites took the PAD file.";
    if (options.json)
        json.PrintSummary(summary, assembly.Report().Path(), reportComplete,
                          options.noHistory ? std::nullopt : std::optional<bool>(recorded));
    else
        PrintEnd(summary, assembly.Report(), reportComplete, notRecorded);
    std::fflush(stdout);
    return summary.AllDone() && reportComplete && recorded ? 0 : 1;
}

} // namespace

void AddSubmitCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<SubmitOptions>();
    auto* command = app.add_subcommand(
        "submit", "Submit a PAD file's URL to the selected sites of the catalogue, save every site's answer and write "
                  "Report.html. Exit status: 0 when every site is done, 1 when some are not, 2 on bad usage.");
    options->padOption =
        command->add_option("--pad", options->padUrl, "URL of the PAD file (required unless --continue)");
    for (int set = 1; set <= 4; ++set) {
        options->categoryOptions[static_cast<std::size_t>(set - 1)] =
            command
                ->add_option("--cat" + std::to_string(set), options->categories[static_cast<std::size_t>(set - 1)],
                             "Category of set " + std::to_string(set) +
                                 ": a position or a display text as `tarvelin-cli categories " + std::to_string(set) +
                                 "` lists them; needed when a selected site uses this set")
                ->type_name("POS|TEXT");
    }
    options->firstTimeOption = command->add_flag("--first-time", options->firstTime,
                                                 "This is the product's first submission (else an update)");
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
    options->catalogueOption = command->add_option(
        "--catalogue", options->catalogue,
        "Site data file (default: the first projenc.ini beside the program, in $XDG_DATA_HOME/tarvelin/ or in "
        "$XDG_DATA_DIRS/tarvelin/)");
    options->outputOption = command->add_option(
        "--output", options->output,
        "Folder for Report.html and the answer files (default: the program's folder, or the per-user data "
        "folder where that cannot be written)");
    command->add_flag("--dry-run", options->dryRun, "Print each selected site's method and request; send nothing");
    AddTimeoutOption(*command, options->timeoutSeconds, "Seconds to wait for one site (default 30)");
    AddProxyOptions(*command, options->proxy);
    options->jobsOption =
        command
            ->add_option("--jobs", options->jobs,
                         "Sites in flight at once, 1 to 64 (default 8); each site still receives exactly one request")
            ->check(CLI::Range(1, kMaxSitesAtOnce));
    options->historyOption =
        command->add_option("--history", options->history,
                            "The run history (default: history.sqlite3 in the per-user data folder, "
                            "~/.local/share/tarvelin/)");
    command->add_flag("--no-history", options->noHistory, "Neither read nor write the run history for this run")
        ->excludes("--history");
    command->add_flag("--resubmit", options->resubmit,
                      "Send also to sites that took this version of the program in the last 30 days (skipped "
                      "otherwise)");
    auto* retry = command->add_flag("--retry-failed", options->retryFailed,
                                    "Send to the sites whose last outcome for this PAD URL was not Done");
    retry->excludes(site)->excludes(all);
    command->add_flag("--like-last", options->likeLast,
                      "Take the first-time flag, categories and ids not given from the last run for this PAD URL");
    command->add_flag("--json", options->json,
                      "One JSON object per line as each site finishes, then a summary object (see the README)");
    command
        ->add_option("--verdict-rules", options->verdictRules,
                     "Your own verdict rules on top of the shipped ones (default: verdict-rules.txt in "
                     "~/.config/tarvelin/ when it exists)")
        ->type_name("FILE");
    command->add_flag("--no-pad-check", options->noPadCheck,
                      "Submit without first fetching and checking the PAD file (the resubmission guard then goes by "
                      "the URL alone)");
    auto* continueRun = command->add_flag(
        "--continue", options->continueRun,
        "Go on with the last run (for --pad, or of all) that was stopped or killed before it reached every site: "
        "the sites without an outcome are sent, with that run's answers, selection and output folder, and the "
        "report covers the whole run");
    continueRun->excludes(site)
        ->excludes(all)
        ->excludes(retry)
        ->excludes("--like-last")
        ->excludes("--first-time")
        ->excludes("--no-history")
        ->excludes("--dry-run")
        ->excludes("--resubmit")
        ->excludes("--no-pad-check");
    for (const char* answer : {"--cat1", "--cat2", "--cat3", "--cat4", "--regnow", "--shareit", "--sellshareware",
                               "--esellerate", "--bmtmicro", "--plimus"})
        continueRun->excludes(answer);
    command->callback([options, &exitCode] {
        options->padUrl = TrimmedPadUrl(options->padUrl);
        exitCode = Submit(*options);
    });
}

} // namespace tarvelin::cli
