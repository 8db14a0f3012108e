#include "submission/Transfer.h"

#include <curl/curl.h>

#include <algorithm>

namespace tarvelin {

namespace {

// libcurl asks this at least once a second, also while nothing arrives; non-zero ends the fetch.
int AbandonWhenFlagged(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

} // namespace

// libcurl is set up by the first fetch (FetchJob): see HTTPClass.
Transfer::Transfer() = default;

Transfer::~Transfer() = default;

void Transfer::Cancel() {
    // Fetches run to their end inside OpenURL, so all there is to stop is the body still waiting to be read.
    m_pending.clear();
    m_offset = 0;
}

bool Transfer::OpenURL(const std::string& link, std::string& error) {
    Cancel();
    std::string body;
    const curl::FetchResult result = Fetch(link, [&body](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
    });
    error = result.error;
    if (!result.Ok())
        return false;
    m_pending = std::move(body);
    return true;
}

curl::FetchResult Transfer::Fetch(const std::string& link, const curl::BodySink& sink) {
    Cancel();
    curl::FetchJob job(sink);
    std::string why;
    if (!SetUpFetch(job, link, why))
        return curl::RefusedLink(why);
    return job.Perform();
}

bool Transfer::SetUpFetch(curl::FetchJob& job, const std::string& link, std::string& why) const {
    if (job.Handle() == nullptr) {
        why = curl::kNoHttpLayer;
        return false;
    }
    const std::string scheme = curl::LinkScheme(link);
    if (!scheme.empty() && scheme != "http" && scheme != "https") {
        why = "only http and https links can be fetched";
        return false;
    }
    // Without a scheme libcurl would guess one from the host name ("ftp.example.org" -> ftp); a link here is
    // always a web page.
    const std::string url = scheme.empty() ? "http://" + link : link;
    CURL* curl = static_cast<CURL*>(job.Handle());
    curl::ApplyCommonOptions(curl, m_timeout, m_caFile, m_proxy);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (m_abandon != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbandonWhenFlagged);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(m_abandon));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    return true;
}

std::string Transfer::GetChunk(std::size_t maxBytes) {
    const std::size_t count = std::min(maxBytes, m_pending.size() - m_offset);
    std::string chunk = m_pending.substr(m_offset, count);
    m_offset += count;
    if (m_offset == m_pending.size())
        Cancel();
    return chunk;
}

} // namespace tarvelin
