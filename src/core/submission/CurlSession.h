#pragma once

#include "submission/ProxySetting.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct curl_slist;

namespace tarvelin::curl {

// libcurl's global set-up, done once for the whole program however many threads ask first.
void EnsureGlobalInit();

// Options every request of the program shares, set on a freshly reset easy handle: user agent "HTTP Client",
// HTTP/1.1, the proxy that `proxy` chooses, http and https only, redirects followed up to five times and only to
// http or https, certificates checked, and one time-out for the whole exchange. `caFile` "" keeps the system's
// trusted certificates.
void ApplyCommonOptions(void* handle, std::chrono::milliseconds timeout, const std::string& caFile,
                        const ProxySetting& proxy);

// Takes the body as it arrives; false stops the fetch (CURLE_WRITE_ERROR).
using BodySink = std::function<bool(const char* data, std::size_t size)>;

// What one fetch came to, as libcurl saw it: nothing of it is judged here.
struct FetchResult {
    bool sent = false;           // false when the link was refused before anything was sent
    int code = 0;                // the CURLcode
    std::string error;           // libcurl's own words on the failure; why the link was refused; "" on success
    long httpStatus = 0;         // the last status line's code, 0 when none arrived
    int osError = 0;             // the system's error number behind a failed connection, 0 when none
    std::uint64_t bodyBytes = 0; // body bytes handed to the sink
    std::string refusedRedirect; // the scheme of a redirect that was not followed ("ftp"), "" when none
    long redirects = 0;          // redirects followed
    std::string finalUrl;        // the address the last request went to (after the redirects), "" when none
    [[nodiscard]] bool Ok() const { return sent && code == 0; }
};

// One request on an easy handle of its own, from its set-up to its result. What a request needs while it runs (its
// header list, the sink, libcurl's error text, the last Location seen) lives here, so that several can run at
// once on one multi handle.
//   FetchJob job(sink); ApplyCommonOptions(job.Handle(), ...); curl_easy_setopt(job.Handle(), CURLOPT_URL, ...);
//   FetchResult result = job.Perform();          // or: job.Arm(); add to a multi; ... job.Finish(code)
class FetchJob {
public:
    explicit FetchJob(BodySink sink);
    ~FetchJob();
    FetchJob(const FetchJob&) = delete;
    FetchJob& operator=(const FetchJob&) = delete;

    [[nodiscard]] void* Handle() const { return m_handle; }
    // A request header, sent as it stands ("Expect:" removes one of libcurl's own).
    void AddHeader(const char* header);
    // Points the handle at this job's sink, header list and error buffer; call once every option is set.
    void Arm();
    // What the request came to, once libcurl has ended it with `code`.
    [[nodiscard]] FetchResult Finish(int code);
    // Arm, run to the end on this thread, Finish.
    [[nodiscard]] FetchResult Perform();

private:
    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t Header(char* data, std::size_t size, std::size_t count, void* user);

    void* m_handle = nullptr; // CURL*
    curl_slist* m_headers = nullptr;
    BodySink m_sink;
    std::uint64_t m_bodyBytes = 0;
    std::string m_location;
    std::array<char, 256> m_error{}; // CURL_ERROR_SIZE
};

// Why a fetch that libcurl could make no handle for (or that could not load libcurl) was not sent.
inline constexpr char kNoHttpLayer[] = "the HTTP layer could not be set up";

[[nodiscard]] FetchResult RefusedLink(std::string why);

// The scheme of a link, lower-cased, when the link starts with one ("HTTP://a/b" -> "http"); "" when it has none
// ("host/x?a=1" -> "", "host/x?u=a://b" -> "").
[[nodiscard]] std::string LinkScheme(std::string_view link);

[[nodiscard]] std::string AsciiLower(std::string_view text);

} // namespace tarvelin::curl
