#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

// The program's small synchronous HTTP client for "post" sites, over libcurl.
//
// A link's query becomes the form body: "http://host:8080/dir/add.php?a=1&b" is posted to host, port 8080, as
// "/dir/add.php" with the body "a=1&b=". Field values are sent exactly as they stand in the link.
class HTTPClass {
public:
    HTTPClass();
    ~HTTPClass();
    HTTPClass(const HTTPClass&) = delete;
    HTTPClass& operator=(const HTTPClass&) = delete;

    // Field table: names unique ignoring case, kept in order of first insertion with their first letter case.
    void SetField(const std::string& name, const std::string& value);
    [[nodiscard]] std::string Field(const std::string& name) const;
    [[nodiscard]] std::size_t FieldCount() const { return m_names.size(); }

    bool OpenHTTP(const std::string& server, long port, const std::string& userName, const std::string& password);
    void CloseHTTP();
    // `method` is upper-cased in the caller's variable. Returns the whole body as bytes, "" on failure.
    std::string SendRequest(std::string file, std::string& method, const std::string& referer, bool reload);
    [[nodiscard]] std::string URLEncode(const std::string& data) const;
    // Starts from an empty field table, so no site receives another site's fields. "" when no answer came.
    std::string PostOrGetData(const std::string& url, const std::string& method);

    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    int FindField(const std::string& name, bool add);
    [[nodiscard]] std::string BuildFormData() const;
    bool ParseURL(const std::string& url);

    std::vector<std::string> m_names;
    std::vector<std::string> m_values;
    std::string m_scheme = "http";
    std::string m_server;
    long m_port = 80;
    bool m_open = false;
    std::string ParsedServer, ParsedPath, ParsedFile, ParsedQuery;
    std::chrono::milliseconds m_timeout{30000};
    void* m_curl = nullptr; // CURL*, kept between requests so connections are reused
};

} // namespace tarvelin
