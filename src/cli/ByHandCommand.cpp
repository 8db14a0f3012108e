#include "Commands.h"

#include "JsonText.h"
#include "MessageSink.h"
#include "PathOptions.h"
#include "SubmitViews.h"
#include "TerminalMessages.h"
#include "history/ByHand.h"
#include "history/RunHistory.h"
#include "submission/SiteStatus.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace tarvelin::cli {

namespace {

// A catalogue that can no longer be read only costs the submit pages: each site's home page stands in.
class QuietMessages final : public MessageSink {
public:
    void ShowMessage(const Message&) override {}
};

struct ByHandOptions {
    std::string history;
    std::string pad;
    std::string catalogue;
    bool json = false;
};

struct MarkOptions {
    std::string history;
    std::string pad;
    std::string site;
    std::string word;
};

bool HistoryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) || error;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The sites of one PAD URL that wait for a person, each with the page to finish it on.
std::vector<SiteForPerson> SitesOf(const RunHistory& history, const std::string& padUrl, const std::string& catalogue) {
    const std::vector<LastOutcome> last = history.LastOutcomes(padUrl);
    // The catalogue given, or the one the PAD URL's last run was sent from.
    std::string path = catalogue;
    if (path.empty()) {
        if (const auto answers = history.LastAnswers(padUrl))
            path = answers->catalogue;
    }
    QuietMessages quiet;
    return SitesForPerson(last, path.empty() ? std::map<std::string, std::string>{} : SubmitPagesOf(path, quiet));
}

int ListByHand(const ByHandOptions& options) {
    const std::string path = HistoryPath(options.history);
    std::vector<std::pair<std::string, std::vector<SiteForPerson>>> byPad;
    // Reading never creates the history: where there is none, no site waits.
    if (HistoryExists(path)) {
        QuietMessages quiet;
        RunHistory history(quiet);
        bool read = history.OpenForReading(path);
        const std::vector<std::string> pads =
            options.pad.empty() ? history.PadUrls() : std::vector<std::string>{options.pad};
        for (const std::string& pad : pads) {
            if (!read)
                break;
            std::vector<SiteForPerson> sites = SitesOf(history, pad, options.catalogue);
            read = history.IsOpen();
            if (!sites.empty())
                byPad.emplace_back(pad, std::move(sites));
        }
        if (!read) {
            std::cerr << "tarvelin-cli: the run history " << Printable(path) << " cannot be read ("
                      << Printable(history.Error()) << ")\n";
            return 1;
        }
    }

    if (options.json) {
        std::string out = "[";
        bool first = true;
        for (const auto& [pad, sites] : byPad) {
            for (const SiteForPerson& site : sites) {
                out += std::string(first ? "\n" : ",\n") + "{\"pad_url\":" + JsonString(pad) +
                       ",\"site\":" + JsonString(site.site) + ",\"submit_page\":" + JsonString(site.submitPage) +
                       ",\"why\":" + JsonString(site.why) + ",\"status\":\"" + StatusKey(site.last.outcome.status) +
                       "\",\"by_hand\":" + (site.last.outcome.byHand ? "true" : "false") +
                       ",\"evidence\":" + JsonString(site.last.outcome.verdict.evidence) + "}";
                first = false;
            }
        }
        Print(out + (first ? "]\n" : "\n]\n"));
        return 0;
    }
    if (byPad.empty()) {
        Print(options.pad.empty() ? std::string("No site needs a person.\n")
                                  : "No site needs a person for " + Printable(options.pad) + ".\n");
        return 0;
    }
    std::string out;
    for (const auto& [pad, sites] : byPad) {
        out += std::to_string(sites.size()) + (sites.size() == 1 ? " site needs" : " sites need") + " a person for " +
               Printable(pad) + ":\n";
        // Two columns padded to their widest cell; UTF-8 continuation bytes take no column of their own.
        const auto width = [](const std::string& text) {
            return static_cast<std::size_t>(std::count_if(
                text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        };
        std::size_t names = 0, pages = 0;
        for (const SiteForPerson& site : sites) {
            names = std::max(names, width(Printable(site.site)));
            pages = std::max(pages, width(Printable(site.submitPage)));
        }
        for (const SiteForPerson& site : sites) {
            const std::string name = Printable(site.site), page = Printable(site.submitPage);
            out += "  " + name + std::string(names - width(name) + 2, ' ') + page +
                   std::string(pages - width(page) + 2, ' ') + Printable(site.why) + "\n";
        }
    }
    out += "Finish each in a browser (paste the PAD URL into its form), then record what it said:\n"
           "  tarvelin-cli mark --pad URL --site NAME accepted|already-listed|refused\n";
    Print(out);
    return 0;
}

int Mark(const MarkOptions& options) {
    const std::optional<Verdict> verdict = HandVerdictFromWord(options.word);
    if (!verdict) {
        std::cerr << "tarvelin-cli: mark: \"" << Printable(options.word)
                  << "\" is none of accepted, already-listed, refused\n";
        return 2;
    }
    const std::string path = HistoryPath(options.history);
    const auto unknownSite = [&] {
        std::cerr << "tarvelin-cli: mark: no attempt of " << Printable(options.site) << " is recorded for "
                  << Printable(options.pad) << " (see tarvelin-cli history --pad URL --sites)\n";
        return 2;
    };
    // Marking never creates a history: without one no site was tried.
    if (!HistoryExists(path))
        return unknownSite();
    TerminalMessages terminal;
    RunHistory history(terminal);
    if (!history.Open(path))
        return 1;
    switch (history.GiveVerdictByHand(options.pad, options.site, *verdict)) {
    case HandVerdictResult::Recorded:
        break;
    case HandVerdictResult::UnknownSite:
        return unknownSite();
    case HandVerdictResult::NotRecorded:
        return 1;
    }
    std::printf("%s: %s by hand, for %s\n", Printable(options.site).c_str(), std::string(VerdictName(*verdict)).c_str(),
                Printable(options.pad).c_str());
    return 0;
}

} // namespace

void AddByHandCommands(CLI::App& app, int& exitCode) {
    auto byHandOptions = std::make_shared<ByHandOptions>();
    auto* byHand = app.add_subcommand(
        "by-hand", "List the sites that still need a person (captcha, login, e-mail confirmation, payment, or a "
                   "failure chosen to finish by hand), each with the page to finish it on");
    byHand->add_option("--pad", byHandOptions->pad, "Only the sites of this PAD URL (default: every PAD URL)");
    byHand->add_option("--catalogue", byHandOptions->catalogue,
                       "Catalogue to find the submit pages in (default: the one the PAD URL's last run used)");
    byHand->add_option("--history", byHandOptions->history,
                       "Run history database (default: $XDG_DATA_HOME/tarvelin/history.sqlite3, or "
                       "~/.local/share/tarvelin/history.sqlite3)");
    byHand->add_flag("--json", byHandOptions->json, "One JSON array, one object a line, instead of text");
    byHand->callback([byHandOptions, &exitCode] { exitCode = ListByHand(*byHandOptions); });

    auto markOptions = std::make_shared<MarkOptions>();
    auto* mark = app.add_subcommand(
        "mark", "Record what a site said when you finished it by hand: accepted, already-listed or refused");
    mark->add_option("--pad", markOptions->pad, "The PAD URL that was submitted")->required();
    mark->add_option("--site", markOptions->site, "The site's name, as the catalogue has it")->required();
    mark->add_option("verdict", markOptions->word, "accepted, already-listed or refused")->required();
    mark->add_option("--history", markOptions->history,
                     "Run history database (default: $XDG_DATA_HOME/tarvelin/history.sqlite3, or "
                     "~/.local/share/tarvelin/history.sqlite3)");
    mark->callback([markOptions, &exitCode] { exitCode = Mark(*markOptions); });
}

} // namespace tarvelin::cli
