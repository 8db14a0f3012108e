#include "submission/ProxySetting.h"

#include "submission/CurlSession.h"

#include <array>
#include <cstddef>

namespace tarvelin {

namespace {

// Where the credentials are: the text between the scheme's "://" (or the start) and the last "@" before the path.
struct Parts {
    std::size_t authority = 0;               // first byte after "scheme://", 0 without a scheme
    std::size_t at = std::string_view::npos; // the "@" that ends the credentials, npos when there are none
    std::size_t end = 0;                     // one past the authority (before "/", "?" or "#")
};

Parts Split(std::string_view url) {
    Parts parts;
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos)
        parts.authority = scheme + 3;
    parts.end = url.find_first_of("/?#", parts.authority);
    if (parts.end == std::string_view::npos)
        parts.end = url.size();
    // A password may itself hold "@": the last one before the path ends the credentials.
    const std::string_view authority = url.substr(parts.authority, parts.end - parts.authority);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        parts.at = parts.authority + at;
    return parts;
}

} // namespace

std::string ProxyForDisplay(std::string_view url) {
    const Parts parts = Split(url);
    if (parts.at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, parts.authority)) + "***" + std::string(url.substr(parts.at));
}

std::string ProxyWithoutCredentials(std::string_view url) {
    const Parts parts = Split(url);
    if (parts.at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, parts.authority)) + std::string(url.substr(parts.at + 1));
}

std::string ProxyProblem(std::string_view url) {
    if (url.empty())
        return "the proxy address is empty";
    const std::string shown = ProxyForDisplay(url);
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return "the proxy address holds a space or a control character";
    }
    const std::string scheme = curl::LinkScheme(url);
    constexpr std::array<std::string_view, 6> kSchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
    if (url.find("://") != std::string_view::npos) {
        bool known = false;
        for (const std::string_view allowed : kSchemes)
            known = known || scheme == allowed;
        if (!known)
            return shown + ": a proxy is reached over http, https, socks4, socks4a, socks5 or socks5h";
    }
    const Parts parts = Split(url);
    const std::size_t hostStart = parts.at == std::string_view::npos ? parts.authority : parts.at + 1;
    std::string_view host = url.substr(hostStart, parts.end - hostStart);
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return shown + ": the host's closing \"]\" is missing";
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!port.empty() && port.front() != ':')
            return shown + ": the port is not a number from 1 to 65535";
        if (!port.empty())
            port.remove_prefix(1);
    } else if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
        if (port.empty())
            return shown + ": the port is not a number from 1 to 65535";
    }
    if (host.empty() || host == "[]")
        return shown + ": no host name";
    if (!port.empty()) {
        long number = 0;
        for (const char c : port) {
            if (c < '0' || c > '9' || number > 65535)
                return shown + ": the port is not a number from 1 to 65535";
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 65535)
            return shown + ": the port is not a number from 1 to 65535";
    }
    return {};
}

} // namespace tarvelin
