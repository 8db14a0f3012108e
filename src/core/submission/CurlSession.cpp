#include "submission/CurlSession.h"

#include <curl/curl.h>

#include <algorithm>

namespace tarvelin::curl {

namespace {

// Browsers give up after about twenty hops; a submission has no business with long chains.
constexpr long kMaxRedirects = 5;
constexpr const char* kUserAgent = "HTTP Client";

} // namespace

void EnsureGlobalInit() {
    // A function-local static is initialised exactly once, even when several threads arrive together.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)init;
}

void ApplyCommonOptions(void* handle, std::chrono::milliseconds timeout, const std::string& caFile,
                        const ProxySetting& proxy) {
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    switch (proxy.mode) {
    case ProxySetting::Mode::FromEnvironment:
        // Nothing set: libcurl reads http_proxy, https_proxy, all_proxy and no_proxy itself, exactly as curl does.
        break;
    case ProxySetting::Mode::Given:
        // no_proxy from the environment still names the hosts reached directly, as with `curl --proxy`.
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.url.c_str());
        break;
    case ProxySetting::Mode::None:
        // An empty proxy switches proxies off; "*" keeps http_proxy and friends from the environment out as well.
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        break;
    }
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<std::chrono::milliseconds::rep>(timeout.count(), 1)));
    // Every site gets a connection of its own that is closed after its answer. On a kept-alive connection that the
    // server drops without a byte of answer, libcurl sends the request again on a fresh one, and a site that had
    // already taken the submission would receive it twice.
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    // Time-outs must not rely on signals: the program may fetch from a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

static_assert(CURL_ERROR_SIZE == 256, "FetchJob's error buffer must hold what libcurl writes");

FetchJob::FetchJob(BodySink sink) : m_sink(std::move(sink)) {
    EnsureGlobalInit();
    m_handle = curl_easy_init();
}

FetchJob::~FetchJob() {
    if (m_handle != nullptr)
        curl_easy_cleanup(static_cast<CURL*>(m_handle));
    curl_slist_free_all(m_headers);
}

void FetchJob::AddHeader(const char* header) {
    if (curl_slist* list = curl_slist_append(m_headers, header); list != nullptr)
        m_headers = list;
}

void FetchJob::Arm() {
    CURL* curl = static_cast<CURL*>(m_handle);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_error.data());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FetchJob::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &FetchJob::Header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
}

std::size_t FetchJob::Write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<FetchJob*>(user);
    const std::size_t bytes = size * count;
    if (!job->m_sink(data, bytes))
        return 0; // anything other than `bytes` ends the transfer
    job->m_bodyBytes += bytes;
    return bytes;
}

std::size_t FetchJob::Header(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t bytes = size * count;
    const std::string_view line(data, bytes);
    constexpr std::string_view kLocation = "location:";
    if (line.size() > kLocation.size() && AsciiLower(line.substr(0, kLocation.size())) == kLocation) {
        std::string_view value = line.substr(kLocation.size());
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        static_cast<FetchJob*>(user)->m_location.assign(value);
    }
    return bytes;
}

FetchResult FetchJob::Finish(int code) {
    CURL* curl = static_cast<CURL*>(m_handle);
    FetchResult result;
    result.sent = true;
    result.code = code;
    if (code != CURLE_OK)
        result.error = m_error[0] != '\0' ? m_error.data() : curl_easy_strerror(static_cast<CURLcode>(code));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    result.osError = static_cast<int>(osError);
    result.bodyBytes = m_bodyBytes;
    curl_easy_getinfo(curl, CURLINFO_REDIRECT_COUNT, &result.redirects);
    const char* finalUrl = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl != nullptr)
        result.finalUrl = finalUrl;
    if (code == CURLE_UNSUPPORTED_PROTOCOL && !m_location.empty())
        result.refusedRedirect = LinkScheme(m_location);
    return result;
}

FetchResult FetchJob::Perform() {
    if (m_handle == nullptr)
        return RefusedLink(kNoHttpLayer);
    Arm();
    return Finish(static_cast<int>(curl_easy_perform(static_cast<CURL*>(m_handle))));
}

FetchResult RefusedLink(std::string why) {
    FetchResult result;
    result.error = std::move(why);
    return result;
}

std::string LinkScheme(std::string_view link) {
    const auto separator = link.find("://");
    const auto firstDelimiter = link.find_first_of("/?#");
    if (separator == std::string_view::npos || separator == 0 || firstDelimiter < separator)
        return {};
    return AsciiLower(link.substr(0, separator));
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

} // namespace tarvelin::curl
