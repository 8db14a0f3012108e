#include "ProxyOption.h"

#include <CLI/CLI.hpp>

namespace tarvelin::cli {

void AddProxyOptions(CLI::App& command, ProxyOptions& options) {
    options.urlOption = command
                            .add_option("--proxy", options.url,
                                        "Send every request through this proxy (http://[user:password@]host:port, or "
                                        "socks5h://...); default: as curl, the http_proxy, https_proxy and no_proxy "
                                        "variables")
                            ->type_name("URL");
    command.add_flag("--no-proxy", options.none, "Use no proxy at all, whatever the environment names")
        ->excludes(options.urlOption);
}

ProxySetting ChosenProxy(const ProxyOptions& options, std::string& problem) {
    problem.clear();
    if (options.none)
        return {ProxySetting::Mode::None, {}};
    if (options.url.empty() && (options.urlOption == nullptr || options.urlOption->count() == 0))
        return {};
    if (const std::string why = ProxyProblem(options.url); !why.empty()) {
        problem = "--proxy: " + why;
        return {};
    }
    return {ProxySetting::Mode::Given, options.url};
}

} // namespace tarvelin::cli
