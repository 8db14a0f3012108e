#include "Commands.h"

#include "JsonText.h"
#include "MessageSink.h"
#include "PathOptions.h"
#include "SubmitViews.h"
#include "history/RunHistory.h"
#include "submission/SiteStatus.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tarvelin::cli {

namespace {

// `history` prints its own line when the database cannot be read; the history's message speaks of a run.
class QuietMessages final : public MessageSink {
public:
    void ShowMessage(const Message&) override {}
};

struct HistoryOptions {
    std::string history;
    std::string pad;
    bool sites = false;
    bool json = false;
    CLI::Option* historyOption = nullptr;
};

// "2026-12-16T19:55:01Z"
std::string JsonTime(std::int64_t unixSeconds) {
    const auto time = static_cast<std::time_t>(unixSeconds);
    std::tm utc{};
    char text[32];
    if (gmtime_r(&time, &utc) == nullptr)
        return "null";
    return "\"" + std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc)) + "\"";
}

// Statuses a recorded outcome can have: all but the two a row has only while a run is under way.
bool Recordable(SiteStatus status) {
    return status != SiteStatus::Pending && status != SiteStatus::Submitting;
}

// "7 done, 2 no response, 1 site error, 3 not run"
std::string CountsText(const RunListing& run) {
    std::string text;
    const auto add = [&](int count, std::string what) {
        if (count == 0)
            return;
        if (!text.empty())
            text += ", ";
        text += std::to_string(count) + " " + what;
    };
    for (int i = 0; i < kSiteStatusCount; ++i) {
        const auto status = static_cast<SiteStatus>(i);
        std::string name = StatusText(status);
        if (!name.empty())
            name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        add(run.counts[static_cast<std::size_t>(i)], name);
    }
    add(run.NotRun(), "not run");
    return text.empty() ? "nothing recorded" : text;
}

// Columns on the terminal: UTF-8 continuation bytes take no column of their own.
std::size_t Width(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Lines of cells, every column but the last padded to its widest cell, two spaces between columns.
std::string Aligned(const std::vector<std::vector<std::string>>& lines) {
    std::vector<std::size_t> widths;
    for (const auto& cells : lines) {
        widths.resize(std::max(widths.size(), cells.size()));
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], Width(cells[i]));
    }
    std::string out;
    for (const auto& cells : lines) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out += cells[i];
            if (i + 1 < cells.size())
                out.append(widths[i] - Width(cells[i]) + 2, ' ');
        }
        out += '\n';
    }
    return out;
}

std::string RunsText(const std::vector<RunListing>& runs) {
    std::vector<std::vector<std::string>> lines;
    for (const RunListing& run : runs) {
        lines.push_back({std::to_string(run.id), run.started, run.ended.empty() ? "not ended" : run.ended,
                         Printable(run.answers.padUrl),
                         std::to_string(run.sites) + (run.sites == 1 ? " site" : " sites"), CountsText(run)});
    }
    return Aligned(lines);
}

std::vector<std::string> RunsJson(const std::vector<RunListing>& runs) {
    static constexpr const char* kIdNames[] = {"regnow",     "shareit",  "sellshareware",
                                               "esellerate", "bmtmicro", "plimus"};
    std::vector<std::string> objects;
    for (const RunListing& run : runs) {
        const RunAnswers& a = run.answers;
        std::string o = "{\"id\":" + std::to_string(run.id) + ",\"started\":" + JsonTime(run.startedAt) +
                        ",\"ended\":" + (run.ended.empty() ? "null" : JsonTime(run.endedAt)) +
                        ",\"pad_url\":" + JsonString(a.padUrl) + ",\"catalogue\":" + JsonString(a.catalogue) +
                        ",\"first_time\":" + (a.firstTime ? "true" : "false") + ",\"categories\":[";
        for (std::size_t i = 0; i < a.categories.size(); ++i)
            o += (i > 0 ? "," : "") + std::to_string(a.categories[i]);
        o += "],\"ids\":{";
        for (std::size_t i = 0; i < a.ids.size(); ++i)
            o += std::string(i > 0 ? "," : "") + "\"" + kIdNames[i] + "\":" + JsonString(a.ids[i]);
        o += "},\"selected_sites\":[";
        for (std::size_t i = 0; i < a.selectedSites.size(); ++i)
            o += (i > 0 ? "," : "") + JsonString(a.selectedSites[i]);
        o += "],\"sites_at_once\":" + std::to_string(a.sitesAtOnce) + ",\"sites\":" + std::to_string(run.sites) +
             ",\"counts\":{";
        bool first = true;
        for (int i = 0; i < kSiteStatusCount; ++i) {
            const auto status = static_cast<SiteStatus>(i);
            if (!Recordable(status))
                continue;
            o += std::string(first ? "" : ",") + "\"" + StatusKey(status) +
                 "\":" + std::to_string(run.counts[static_cast<std::size_t>(i)]);
            first = false;
        }
        o += "},\"not_run\":" + std::to_string(run.NotRun()) + "}";
        objects.push_back(std::move(o));
    }
    return objects;
}

std::string SitesText(const std::vector<LastOutcome>& outcomes) {
    std::vector<std::vector<std::string>> lines;
    for (const LastOutcome& last : outcomes)
        lines.push_back({last.Day(), Printable(last.site), Printable(StatusLineWithVerdict(last.outcome))});
    return Aligned(lines);
}

std::vector<std::string> SitesJson(const std::vector<LastOutcome>& outcomes) {
    std::vector<std::string> objects;
    for (const LastOutcome& last : outcomes) {
        const SiteOutcome& outcome = last.outcome;
        objects.push_back(
            "{\"site\":" + JsonString(last.site) + ",\"url\":" + JsonString(last.url) +
            ",\"started\":" + JsonTime(last.startedAt) + ",\"status\":\"" + StatusKey(outcome.status) +
            "\",\"status_text\":" + JsonString(StatusText(outcome)) + ",\"detail\":" + JsonString(outcome.detail) +
            ",\"http_status\":" + std::to_string(outcome.httpStatus) +
            ",\"answer_file\":" + JsonString(outcome.answerFile) + ",\"verdict\":" + JsonString(VerdictText(outcome)) +
            ",\"evidence\":" + JsonString(outcome.judged ? outcome.verdict.evidence : std::string{}) +
            ",\"by_hand\":" + (outcome.byHand ? "true" : "false") + "}");
    }
    return objects;
}

// One JSON array, one element a line: "[\n{...},\n{...}\n]\n"; "[]\n" when there is none.
std::string JsonArray(const std::vector<std::string>& objects) {
    if (objects.empty())
        return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < objects.size(); ++i)
        out += objects[i] + (i + 1 < objects.size() ? ",\n" : "\n");
    return out + "]\n";
}

int ShowHistory(const HistoryOptions& options) {
    if (const std::string empty = EmptyPathProblem(*options.historyOption, options.history); !empty.empty()) {
        std::cerr << "tarvelin-cli: history: " << empty << "\n";
        return 2;
    }
    const std::string path = HistoryPath(options.history);
    const std::string none =
        options.sites ? "no site outcomes recorded for " + Printable(options.pad) + "\n" : "no runs recorded\n";
    const auto print = [](const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); };

    // Reading never creates the history: where there is none, nothing was recorded.
    std::error_code error;
    if (!std::filesystem::exists(path, error) && !error) {
        print(options.json ? "[]\n" : none);
        return 0;
    }
    QuietMessages quiet;
    RunHistory history(quiet);
    const auto cannotRead = [&] {
        std::cerr << "tarvelin-cli: the run history " << Printable(path) << " cannot be read ("
                  << Printable(history.Error()) << ")\n";
        return 1;
    };
    if (!history.OpenForReading(path))
        return cannotRead();

    std::string out;
    if (options.sites) {
        const std::vector<LastOutcome> outcomes = history.LastOutcomes(options.pad);
        if (!history.IsOpen())
            return cannotRead();
        out = options.json ? JsonArray(SitesJson(outcomes)) : outcomes.empty() ? none : SitesText(outcomes);
    } else {
        const std::vector<RunListing> runs = history.Runs(options.pad);
        if (!history.IsOpen())
            return cannotRead();
        out = options.json ? JsonArray(RunsJson(runs)) : runs.empty() ? none : RunsText(runs);
    }
    print(out);
    return 0;
}

} // namespace

void AddHistoryCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<HistoryOptions>();
    auto* history = app.add_subcommand(
        "history", "List the recorded runs, newest first, or with --pad URL --sites each site's last outcome");
    options->historyOption =
        history->add_option("--history", options->history,
                            "Run history database (default: $XDG_DATA_HOME/tarvelin/history.sqlite3, or "
                            "~/.local/share/tarvelin/history.sqlite3)");
    auto* pad = history->add_option("--pad", options->pad, "Only the runs of this PAD URL");
    history->add_flag("--sites", options->sites, "Each site's last outcome for the PAD URL given with --pad")
        ->needs(pad);
    history->add_flag("--json", options->json, "One JSON array, one object a line, instead of aligned text");
    history->callback([options, &exitCode] { exitCode = ShowHistory(*options); });
}

} // namespace tarvelin::cli
