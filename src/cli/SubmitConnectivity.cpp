#include "SubmitConnectivity.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace tarvelin::cli {

std::string LinkHost(std::string_view link) {
    const auto scheme = link.find("://");
    if (scheme == std::string_view::npos)
        return "";
    std::string_view rest = link.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string_view::npos)
        rest = rest.substr(at + 1);
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        return std::string(close == std::string_view::npos ? rest.substr(1) : rest.substr(1, close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

bool IsLoopbackHost(std::string_view host) {
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, lower.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, lower.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool SubmitConnectivity::IsConnected() {
    const bool allLocal = std::all_of(m_links.begin(), m_links.end(),
                                      [](const std::string& link) { return IsLoopbackHost(LinkHost(link)); });
    return allLocal || m_system.IsConnected();
}

} // namespace tarvelin::cli
