#include "Commands.h"

#include "PadReportText.h"
#include "ProxyOption.h"
#include "SubmitViews.h"
#include "TimeoutOption.h"
#include "pad/PadUrl.h"
#include "submission/PadCheck.h"
#include "submission/Transfer.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace tarvelin::cli {

namespace {

constexpr int kUsageError = 2;

struct PadCheckOptions {
    std::string url;
    double timeoutSeconds = 30;
    bool json = false;
    ProxyOptions proxy;
};

int CheckPad(const PadCheckOptions& options) {
    const std::string url = TrimmedPadUrl(options.url);
    if (const std::string problem = PadUrlProblem(url); !problem.empty()) {
        std::fprintf(stderr, "tarvelin-cli: check-pad: %s (got \"%s\")\n", problem.c_str(), Printable(url).c_str());
        return kUsageError;
    }
    std::string proxyProblem;
    const ProxySetting proxy = ChosenProxy(options.proxy, proxyProblem);
    if (!proxyProblem.empty()) {
        std::fprintf(stderr, "tarvelin-cli: check-pad: %s\n", proxyProblem.c_str());
        return kUsageError;
    }
    Transfer transfer;
    transfer.SetRequestTimeout(TimeoutMilliseconds(options.timeoutSeconds));
    transfer.SetProxy(proxy);
    const PadCheckResult result = CheckPadFile(transfer, url);
    if (options.json)
        std::printf("%s\n", PadReportJson(url, result).c_str());
    else
        PrintPadReport(stdout, result);
    std::fflush(stdout);
    return result.ok ? 0 : 1;
}

} // namespace

void AddPadCheckCommand(CLI::App& app, int& exitCode) {
    auto options = std::make_shared<PadCheckOptions>();
    auto* command = app.add_subcommand(
        "check-pad",
        "Fetch a PAD file and check it as submit does before a run: errors (not XML, another root, a required field "
        "missing or empty, a URL field that is no http, https or ftp URL) and warnings (descriptions too long, "
        "fields outside their usual forms, an Application_XML_File_URL that is not this URL, PAD versions before "
        "3), one a line with the element's path and line, then the program's name and version. Exit status: 0 "
        "without errors, 1 with errors, 2 on bad usage.");
    command->add_option("URL", options->url, "The PAD file's URL (http:// or https://)")->required();
    AddTimeoutOption(*command, options->timeoutSeconds, "Seconds to wait for an answer (default 30)");
    AddProxyOptions(*command, options->proxy);
    command->add_flag("--json", options->json, "Print the findings as one JSON object (see the README)");
    command->callback([options, &exitCode] { exitCode = CheckPad(*options); });
}

} // namespace tarvelin::cli
