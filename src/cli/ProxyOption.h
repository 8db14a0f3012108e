#pragma once

#include "submission/ProxySetting.h"

#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace tarvelin::cli {

// `--proxy URL` and `--no-proxy`, as every command that fetches takes them. Without either, the environment's
// http_proxy, https_proxy, all_proxy and no_proxy count, as they do for curl.
struct ProxyOptions {
    std::string url;
    bool none = false;
    CLI::Option* urlOption = nullptr;
};
void AddProxyOptions(CLI::App& command, ProxyOptions& options);

// The proxy the options choose; "" in `problem` when they can be used, else the usage error, which never shows the
// proxy's credentials.
//   {}                                    -> FromEnvironment
//   {"http://ann:pw@p:3128"}              -> Given "http://ann:pw@p:3128"
//   {"", none}                            -> None
//   {"" given}                            -> problem "--proxy: the proxy address is empty"
//   {"ftp://p"}                           -> problem "--proxy: ftp://p: a proxy is reached over http, ..."
[[nodiscard]] ProxySetting ChosenProxy(const ProxyOptions& options, std::string& problem);

} // namespace tarvelin::cli
