#include "submission/HTTPClass.h"

#include "submission/EncDec.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace tarvelin {

namespace {

constexpr long kHttpPort = 80;
constexpr long kHttpsPort = 443;

bool IsAsciiLetterOrDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && curl::AsciiLower(a) == curl::AsciiLower(b);
}

// A host name, an IPv4 address or a bracketed IPv6 address. Anything else ("user@host", a space, an empty name)
// would make libcurl send credentials or reject the link, so such a server is refused up front.
bool IsServerName(const std::string& server) {
    if (server.empty())
        return false;
    if (server.front() == '[') {
        if (server.size() < 3 || server.back() != ']')
            return false;
        return std::all_of(server.begin() + 1, server.end() - 1, [](char ch) {
            const auto c = static_cast<unsigned char>(ch);
            return IsAsciiLetterOrDigit(c) || c == ':' || c == '.';
        });
    }
    return std::all_of(server.begin(), server.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return IsAsciiLetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c >= 0x80;
    });
}

// The request method goes into the request line as it stands, so it must be a plain HTTP token.
bool IsMethodToken(const std::string& method) {
    return !method.empty() && std::all_of(method.begin(), method.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return IsAsciiLetterOrDigit(c) || std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
    });
}

// "host" -> host, default port; "host:8080" -> host, 8080; "[::1]:81" -> [::1], 81. False for a port that is not
// a number from 1 to 65535.
bool SplitAuthority(const std::string& authority, long defaultPort, std::string& host, long& port) {
    std::size_t colon = std::string::npos;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return false;
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':')
                return false;
            colon = close + 1;
        }
    } else {
        colon = authority.rfind(':');
    }
    host = authority.substr(0, colon);
    port = defaultPort;
    if (colon == std::string::npos || colon + 1 == authority.size())
        return true;
    const std::string digits = authority.substr(colon + 1);
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    port = std::stol(digits);
    return port >= 1 && port <= 65535;
}

} // namespace

// libcurl is set up by the first request (FetchJob), not here: a program that loads libcurl on demand makes its
// HTTP client long before it fetches anything.
HTTPClass::HTTPClass() = default;

HTTPClass::~HTTPClass() = default;

void HTTPClass::SetField(const std::string& name, const std::string& value) {
    m_values[static_cast<std::size_t>(FindField(name, true))] = value;
}

std::string HTTPClass::Field(const std::string& name) const {
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (EqualsIgnoringCase(m_names[i], name))
            return m_values[i];
    }
    return {};
}

int HTTPClass::FindField(const std::string& name, bool add) {
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (EqualsIgnoringCase(m_names[i], name))
            return static_cast<int>(i);
    }
    if (!add)
        return -1;
    m_names.push_back(name);
    m_values.emplace_back();
    return static_cast<int>(m_names.size() - 1);
}

std::string HTTPClass::BuildFormData() const {
    std::string data;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        if (i > 0)
            data += '&';
        data += m_names[i];
        data += '=';
        data += m_values[i];
    }
    return data;
}

bool HTTPClass::ParseURL(const std::string& url) {
    std::string rest = url;
    const std::string scheme = curl::LinkScheme(rest);
    m_parseError = "only http and https links can be sent";
    if (!scheme.empty()) {
        if (scheme != "http" && scheme != "https")
            return false;
        rest.erase(0, scheme.size() + 3);
    }
    m_parsedTls = scheme == "https";

    // The first "?" ends the address: whatever follows is query, "/" and "?" included.
    const auto question = rest.find('?');
    const std::string address = rest.substr(0, question);
    ParsedQuery = question == std::string::npos ? std::string() : rest.substr(question + 1);

    const auto slash = address.find('/');
    m_parseError = "the link names no usable server";
    if (!SplitAuthority(address.substr(0, slash), m_parsedTls ? kHttpsPort : kHttpPort, ParsedServer, m_parsedPort) ||
        !IsServerName(ParsedServer)) {
        return false;
    }
    m_objectName = slash == std::string::npos ? std::string() : address.substr(slash + 1);
    const auto lastSlash = m_objectName.rfind('/');
    ParsedPath = lastSlash == std::string::npos ? std::string() : m_objectName.substr(0, lastSlash);
    ParsedFile = lastSlash == std::string::npos ? m_objectName : m_objectName.substr(lastSlash + 1);

    // Pairs are split at "&", names from values at the first "="; a pair without "=" is a name with an empty
    // value, and empty pairs ("a=1&&b=2", a trailing "&") carry nothing. Nothing is decoded.
    std::size_t start = 0;
    while (start <= ParsedQuery.size()) {
        auto end = ParsedQuery.find('&', start);
        if (end == std::string::npos)
            end = ParsedQuery.size();
        const std::string pair = ParsedQuery.substr(start, end - start);
        if (!pair.empty()) {
            const auto equals = pair.find('=');
            SetField(pair.substr(0, equals), equals == std::string::npos ? std::string() : pair.substr(equals + 1));
        }
        start = end + 1;
    }
    return true;
}

bool HTTPClass::OpenHTTP(const std::string& server, long port, const std::string& userName, const std::string& password,
                         bool useTls) {
    CloseHTTP();
    if (!IsServerName(server) || port > 65535)
        return false;
    m_tls = useTls;
    m_server = server;
    m_port = port > 0 ? port : (useTls ? kHttpsPort : kHttpPort);
    m_userName = userName;
    m_password = password;
    m_open = true;
    return true;
}

void HTTPClass::CloseHTTP() {
    m_open = false;
    m_server.clear();
    m_userName.clear();
    m_password.clear();
}

std::string HTTPClass::SendRequest(std::string file, std::string& method, const std::string& referer, bool reload) {
    (void)referer; // no request carries a referrer
    std::string answer;
    // A failure after part of the body arrived keeps that part: it is what the site answered. Bodies of
    // redirects are never collected, so a refused redirect leaves the answer empty.
    curl::FetchJob job([&answer](const char* data, std::size_t size) {
        answer.append(data, size);
        return true;
    });
    std::string why;
    if (SetUp(job, std::move(file), method, reload, why))
        (void)job.Perform();
    return answer;
}

bool HTTPClass::SetUp(curl::FetchJob& job, std::string file, std::string& method, bool reload, std::string& why) {
    for (char& c : method) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (job.Handle() == nullptr) {
        why = curl::kNoHttpLayer;
        return false;
    }
    if (!m_open) {
        why = "no server is open";
        return false;
    }
    if (!IsMethodToken(method)) {
        why = "the method is not an HTTP method";
        return false;
    }

    const std::string data = BuildFormData();
    const bool post = method == "POST";
    if (!data.empty() && !post)
        file += "?" + data;
    const std::string url =
        std::string(m_tls ? "https://" : "http://") + m_server + ":" + std::to_string(m_port) + "/" + file;

    CURL* curl = static_cast<CURL*>(job.Handle());
    curl::ApplyCommonOptions(curl, m_timeout, m_caFile, m_proxy);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The object name goes out as the link has it: "dir/../x.php" is not folded into "x.php".
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);

    // libcurl would otherwise announce large bodies with "Expect: 100-continue" and wait for the server.
    job.AddHeader("Expect:");
    if (reload) {
        job.AddHeader("Pragma: no-cache");
        job.AddHeader("Cache-Control: no-cache");
    }
    if (post) {
        // The job may run after this object has moved on to another link: libcurl keeps its own copy of the form.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, data.c_str());
        // libcurl gives a form body its own "Content-Type: application/x-www-form-urlencoded" and drops it when a
        // redirect turns the POST into a GET; a header of ours would go along with the GET. An empty form is a bare
        // POST: Content-Length 0 and no Content-Type.
        if (data.empty())
            job.AddHeader("Content-Type:");
    } else if (method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (!m_userName.empty() || !m_password.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.c_str());
    }
    return true;
}

std::string HTTPClass::URLEncode(const std::string& data) const {
    // The same characters stay as they are as in a submission link, and a space is always "%20".
    return EncodeLinkText(data, false);
}

std::string HTTPClass::PostOrGetData(const std::string& url, const std::string& method) {
    std::string answer;
    (void)PostOrGetData(url, method, [&answer](const char* data, std::size_t size) {
        answer.append(data, size);
        return true;
    });
    return answer;
}

curl::FetchResult HTTPClass::PostOrGetData(const std::string& url, const std::string& method,
                                           const curl::BodySink& sink) {
    curl::FetchJob job(sink);
    std::string why;
    if (!SetUpPostOrGet(job, url, method, why))
        return curl::RefusedLink(why);
    return job.Perform();
}

bool HTTPClass::SetUpPostOrGet(curl::FetchJob& job, const std::string& url, const std::string& method,
                               std::string& why) {
    m_names.clear();
    m_values.clear();
    if (!ParseURL(url)) {
        why = m_parseError;
        return false;
    }
    if (!OpenHTTP(ParsedServer, m_parsedPort, {}, {}, m_parsedTls)) {
        why = "the link names no usable server";
        return false;
    }
    std::string verb = method;
    return SetUp(job, m_objectName, verb, true, why);
}

} // namespace tarvelin
