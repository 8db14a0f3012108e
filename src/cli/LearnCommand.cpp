#include "Commands.h"

#include "ProxyOption.h"
#include "SubmitViews.h"
#include "TimeoutOption.h"
#include "submission/AnswerFile.h"
#include "submission/CurlSession.h"
#include "submission/EncDec.h"
#include "submission/FormLearner.h"
#include "submission/HtmlForms.h"
#include "submission/SiteSubmitter.h"
#include "submission/Transfer.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace tarvelin::cli {

namespace {

constexpr int kUsageError = 2;

struct LearnOptions {
    std::string url;
    std::string name;
    int form = 0;
    std::string padField;
    double timeoutSeconds = 30;
    ProxyOptions proxy;
};

void Say(const std::string& line) {
    std::fprintf(stderr, "tarvelin-cli: learn: %s\n", Printable(line).c_str());
}

int Learn(const LearnOptions& options) {
    if (options.url.empty()) {
        Say("URL: the submission page's address must not be empty");
        return kUsageError;
    }
    std::string proxyProblem;
    const ProxySetting proxy = ChosenProxy(options.proxy, proxyProblem);
    if (!proxyProblem.empty()) {
        Say(proxyProblem);
        return kUsageError;
    }

    // The page is read as a check reads it: a run's rules, time-out and answer cap.
    const auto timeout = TimeoutMilliseconds(options.timeoutSeconds);
    Transfer transfer;
    transfer.SetRequestTimeout(timeout);
    transfer.SetProxy(proxy);
    CappedBody page;
    const curl::FetchResult fetch = transfer.Fetch(EncodeUnsafeLinkBytes(options.url), page.Sink());
    if (page.capExceeded) {
        Say(options.url + ": the page is larger than 16 MiB");
        return 1;
    }
    if (!fetch.Ok()) {
        Say(options.url + ": no answer (" + FetchFailureReason(fetch, timeout) + ")");
        return 1;
    }
    if (fetch.httpStatus >= 400) {
        Say(options.url + ": HTTP " + std::to_string(fetch.httpStatus));
        return 1;
    }
    // A page that has moved is learnt where it is now: its form's relative action belongs to the new address.
    std::string pageUrl = options.url;
    if (fetch.redirects > 0 && !fetch.finalUrl.empty()) {
        pageUrl = fetch.finalUrl;
        Say(options.url + " has moved to " + pageUrl + "; the record uses the new address");
    }

    const LearnResult result =
        LearnSiteRecord(ParseHtmlPage(page.bytes), {pageUrl, options.name, options.form, options.padField});
    if (!result.Ok()) {
        Say(result.error);
        for (const std::string& candidate : result.candidates)
            std::fprintf(stderr, "  %s\n", Printable(candidate).c_str());
        return 1;
    }
    for (const std::string& note : result.notes)
        Say("note: " + note);
    // The record's bytes as they are: it is meant to be appended to a catalogue.
    const std::string record = CatalogueRecordText(result);
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

void AddLearnCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<LearnOptions>();
    auto* command = app.add_subcommand(
        "learn", "Read a site's submission page and print a plain catalogue record for its form, ready to append to "
                 "proj.ini. Where more than one form or field could take the PAD URL, the candidates are listed "
                 "(exit status 1) for --form or --pad-field to choose.");
    command->add_option("URL", options->url, "The site's submission page")->required();
    command->add_option("--name", options->name, "The record's name (default: the page's title)");
    command->add_option("--form", options->form, "The form to read, counted from 1 in page order")
        ->check(CLI::Range(1, 1 << 20));
    command->add_option("--pad-field", options->padField, "The field that takes the PAD file's URL, by its name");
    AddTimeoutOption(*command, options->timeoutSeconds, "Seconds to wait for the page (default 30)");
    AddProxyOptions(*command, options->proxy);
    command->callback([options, &exitCode] { exitCode = Learn(*options); });
}

} // namespace tarvelin::cli
