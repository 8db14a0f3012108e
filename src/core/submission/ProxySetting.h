#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Which proxy the program's requests go through.
//   FromEnvironment: as curl does: http_proxy for http links, https_proxy (or HTTPS_PROXY) for https, all_proxy for
//                    both, and no proxy for the hosts no_proxy names (the upper-case HTTP_PROXY is ignored, as
//                    curl ignores it: a web server's CGI scripts get it from a request header).
//   Given:           `url` for every link, except the hosts no_proxy names (as `curl --proxy` does).
//   None:            no proxy at all, whatever the environment says.
struct ProxySetting {
    enum class Mode { FromEnvironment, Given, None };
    Mode mode = Mode::FromEnvironment;
    std::string url; // with Given: "http://proxy:3128", "proxy:3128", "http://ann:secret@proxy:3128", "socks5h://..."
};

// Why `url` cannot be a proxy's address; "" when it can. The text never holds the credentials.
//   "http://proxy:3128", "proxy:3128", "https://p", "socks5h://ann:pw@p:1080" -> ""
//   ""                         -> "the proxy address is empty"
//   "ftp://proxy:21"           -> "ftp://proxy:21: a proxy is reached over http, https, socks4, socks4a, socks5 or
//                                  socks5h"
//   "http://ann:pw@:3128"      -> "http://***@:3128: no host name"
//   "http://proxy:port"        -> "http://proxy:port: the port is not a number from 1 to 65535"
[[nodiscard]] std::string ProxyProblem(std::string_view url);

// A proxy's address as it may be shown or written anywhere: the user name and password replaced by "***".
//   "http://ann:secret@proxy:3128" -> "http://***@proxy:3128"
//   "ann@proxy:3128"               -> "***@proxy:3128"
//   "http://proxy:3128"            -> "http://proxy:3128"
[[nodiscard]] std::string ProxyForDisplay(std::string_view url);

// The address without its user name and password, for keeping in settings: "http://ann:pw@p:3128" -> "http://p:3128".
[[nodiscard]] std::string ProxyWithoutCredentials(std::string_view url);

} // namespace tarvelin
