#pragma once

#include "submission/CurlSession.h"

#include <chrono>
#include <string>
#include <vector>

namespace tarvelin {

// The program's small synchronous HTTP client for "post" sites, over libcurl.
//
// A link is split at its first "?"; the query becomes the form body, pair by pair, exactly as written:
//   "http://host:8080/dir/add.php?a=1&b"  -> POST /dir/add.php to host, port 8080, body "a=1&b="
//   "http://host/?u=http://x/y&c=%41"    -> POST /  to host, port 80, body "u=http://x/y&c=%41"
//   "https://host/add"                   -> POST /add to host, port 443, empty body
//   "host/x.cgi?a=&b=2&"                 -> POST /x.cgi to host, port 80, body "a=&b=2"
//   "ftp://host/x", "http://u@host/x"    -> nothing is sent, the answer is ""
// On the wire: Host, "User-Agent: HTTP Client", "Accept: */*", "Pragma: no-cache", "Cache-Control: no-cache",
// and for a non-empty form Content-Length with "Content-Type: application/x-www-form-urlencoded". Nothing else.
// A redirect that turns the POST into a GET carries neither body nor Content-Type.
class HTTPClass {
public:
    HTTPClass();
    ~HTTPClass();
    HTTPClass(const HTTPClass&) = delete;
    HTTPClass& operator=(const HTTPClass&) = delete;

    // Field table: names unique ignoring case, kept in order of first insertion with their first letter case.
    void SetField(const std::string& name, const std::string& value);
    // "" when no field has that name.
    [[nodiscard]] std::string Field(const std::string& name) const;
    [[nodiscard]] std::size_t FieldCount() const { return m_names.size(); }

    // Names the server that SendRequest talks to. False when the server name cannot be one (empty, or holding
    // characters no host name has). `useTls` picks https.
    bool OpenHTTP(const std::string& server, long port, const std::string& userName, const std::string& password,
                  bool useTls = false);
    void CloseHTTP();
    // Sends `file` ("dir/add.php", sent as "/dir/add.php") with the field table as form: the body for POST, the
    // query for any other method. `method` is upper-cased in the caller's variable; the referrer is never sent.
    // Returns the whole body as bytes, whatever the status code; "" on failure.
    std::string SendRequest(std::string file, std::string& method, const std::string& referer, bool reload);
    // Every byte but ASCII letters and digits as "%XX":  "a b/c=1" -> "a%20b%2Fc%3D1",  "\xE9" -> "%E9".
    [[nodiscard]] std::string URLEncode(const std::string& data) const;
    // Starts from an empty field table, so no site receives another site's fields. "" when no answer came.
    std::string PostOrGetData(const std::string& url, const std::string& method);
    // The same, handing the body to `sink` as it arrives, with what the fetch came to.
    curl::FetchResult PostOrGetData(const std::string& url, const std::string& method, const curl::BodySink& sink);
    // Sets `job` up as PostOrGetData would send the link, to run later (several at once on a multi handle). False,
    // with `why`, for a link that cannot be sent.
    bool SetUpPostOrGet(curl::FetchJob& job, const std::string& url, const std::string& method, std::string& why);

    // The longest a whole exchange may take, redirects included.
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // PEM file of the certificates to trust for https; "" (the default) trusts the system's.
    void SetCAFile(const std::string& path) { m_caFile = path; }
    // The proxy the requests go through (by default the one the environment names, as curl would).
    void SetProxy(const ProxySetting& proxy) { m_proxy = proxy; }

private:
    // Sets `job` up for `file` with the field table; false (with `why`) when it cannot be sent.
    bool SetUp(curl::FetchJob& job, std::string file, std::string& method, bool reload, std::string& why);
    int FindField(const std::string& name, bool add);
    [[nodiscard]] std::string BuildFormData() const;
    // Splits the link into the parsed parts and fills the field table. False for a link that cannot be posted.
    bool ParseURL(const std::string& url);

    std::vector<std::string> m_names;
    std::vector<std::string> m_values;

    // Set by ParseURL.
    bool m_parsedTls = false;
    long m_parsedPort = 80;
    std::string ParsedServer; // host without port: "host", "[::1]"
    std::string ParsedPath;   // "dir/sub" of "http://host/dir/sub/add.php?a=1"
    std::string ParsedFile;   // "add.php"
    std::string ParsedQuery;  // "a=1"
    std::string m_objectName; // "dir/sub/add.php": what is requested, without the leading "/"
    std::string m_parseError; // why ParseURL refused the last link

    // Set by OpenHTTP.
    bool m_open = false;
    bool m_tls = false;
    std::string m_server;
    long m_port = 80;
    std::string m_userName;
    std::string m_password;

    std::chrono::milliseconds m_timeout{30000};
    std::string m_caFile;
    ProxySetting m_proxy;
};

} // namespace tarvelin
