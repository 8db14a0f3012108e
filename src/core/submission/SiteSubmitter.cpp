#include "submission/SiteSubmitter.h"

#include "catalogue/AnswerFileName.h"
#include "submission/AnswerFile.h"
#include "submission/CurlSession.h"
#include "submission/EncDec.h"
#include "submission/HTTPClass.h"
#include "submission/Transfer.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tarvelin {

namespace {

std::string Seconds(std::chrono::milliseconds timeout) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(timeout.count()) / 1000.0);
    return text;
}

std::string MiB(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%g MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// Why a fetch failed, in a few words. The mapped codes are the ones an author meets; any other keeps libcurl's
// own words.
std::string DescribeFailure(const curl::FetchResult& fetch, std::chrono::milliseconds timeout) {
    if (!fetch.sent)
        return fetch.error;
    switch (static_cast<CURLcode>(fetch.code)) {
    case CURLE_OPERATION_TIMEDOUT:
        return "timed out after " + Seconds(timeout) + " s";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "could not resolve host";
    case CURLE_COULDNT_CONNECT:
        return fetch.osError == ECONNREFUSED ? "connection refused" : "could not connect";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "certificate not trusted";
    case CURLE_SSL_CONNECT_ERROR:
        return "secure connection failed: " + fetch.error;
    case CURLE_UNSUPPORTED_PROTOCOL:
        if (!fetch.refusedRedirect.empty())
            return "redirect to " + fetch.refusedRedirect + " refused";
        return "only http and https links can be sent";
    case CURLE_TOO_MANY_REDIRECTS:
        return "too many redirects";
    case CURLE_GOT_NOTHING:
        return "the site closed the connection without answering";
    case CURLE_PARTIAL_FILE:
        return "the site closed the connection after " + std::to_string(fetch.bodyBytes) + " bytes";
    case CURLE_URL_MALFORMAT:
        return "the link is not a valid address";
    case CURLE_OUT_OF_MEMORY:
        // libcurl keeps a header line to 100 KiB and says "Out of memory" for a longer one; a real shortage of
        // memory would not end here, at a fetch of a bounded size.
        return "a header line of the answer is longer than libcurl takes (100 KiB)";
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
        return "a header line of the answer is longer than libcurl takes (100 KiB)";
#endif
    default:
        return fetch.error;
    }
}

SiteOutcome Judge(const curl::FetchResult& fetch, AnswerFile& answer, std::chrono::milliseconds timeout,
                  std::size_t cap) {
    SiteOutcome outcome;
    outcome.httpStatus = fetch.httpStatus;
    if (answer.CapExceeded()) {
        answer.Discard();
        return {SiteStatus::IncompleteAnswer, "larger than " + MiB(cap), fetch.httpStatus, ""};
    }
    if (answer.WriteError() != 0) {
        answer.Discard();
        return {SiteStatus::SavingFailed, std::strerror(answer.WriteError()), fetch.httpStatus, ""};
    }
    if (!fetch.Ok()) {
        answer.Discard();
        // Cut off because the run was stopped: whether the site took the request is not known.
        if (fetch.sent && fetch.code == CURLE_ABORTED_BY_CALLBACK)
            return {SiteStatus::Stopped, "cut off when the run was stopped; the site may have received it",
                    fetch.httpStatus, ""};
        // A status line that arrived is the start of an answer, and what failed after it cut that answer off; a
        // redirect that could not be followed is not an answer.
        const bool redirect = fetch.httpStatus >= 300 && fetch.httpStatus < 400;
        const bool started = fetch.bodyBytes > 0 || (fetch.httpStatus > 0 && !redirect);
        return {started ? SiteStatus::IncompleteAnswer : SiteStatus::NoResponse, DescribeFailure(fetch, timeout),
                fetch.httpStatus, ""};
    }
    const bool siteError = fetch.httpStatus >= 400;
    if (answer.Size() == 0) {
        answer.Discard();
        if (siteError)
            return {SiteStatus::SiteError, "empty answer", fetch.httpStatus, ""};
        return {SiteStatus::NoResponse, "empty answer, HTTP " + std::to_string(fetch.httpStatus), fetch.httpStatus, ""};
    }
    if (!answer.Commit())
        return {SiteStatus::SavingFailed, std::strerror(answer.WriteError()), fetch.httpStatus, ""};
    return {siteError ? SiteStatus::SiteError : SiteStatus::Done, "", fetch.httpStatus, answer.Path()};
}

} // namespace

// One site's request in the pool; its outcome is judged as it ends and kept for WaitForFinished.
struct SiteSubmitter::Flight final : PooledTransfer {
    Flight(int tag, const std::string& file, std::size_t cap, std::chrono::milliseconds timeout,
           std::vector<Finished>& finished)
        : tag(tag), answer(file, cap),
          job([this](const char* data, std::size_t size) { return answer.Append(data, size); }), timeout(timeout),
          cap(cap), finished(finished) {}
    curl::FetchJob& Job() override { return job; }
    void Ended(const curl::FetchResult& fetch) override {
        finished.push_back({tag, Judge(fetch, answer, timeout, cap)});
    }
    int tag;
    AnswerFile answer;
    curl::FetchJob job;
    std::chrono::milliseconds timeout;
    std::size_t cap;
    std::vector<Finished>& finished;
};

SiteSubmitter::SiteSubmitter(HTTPClass& http, Transfer& transfer)
    : m_http(http), m_transfer(transfer), m_answerCap(kAnswerCap) {}

// Sites still in flight are dropped with the pool; their answers are discarded.
SiteSubmitter::~SiteSubmitter() = default;

void SiteSubmitter::SetTimeout(std::chrono::milliseconds timeout) {
    m_timeout = timeout;
}

std::string FetchFailureReason(const curl::FetchResult& fetch, std::chrono::milliseconds timeout) {
    return DescribeFailure(fetch, timeout);
}

bool IsPostMethod(std::string_view method) {
    return curl::AsciiLower(method) == "post";
}

SiteOutcome SiteSubmitter::SubmitSite(const std::string& link, const std::string& ResponseFile,
                                      const std::string& method) {
    // One site on its own: started, and waited for among whatever else is in flight.
    constexpr int kOwnTag = -1;
    StartSite(kOwnTag, link, ResponseFile, method);
    std::vector<Finished> others;
    for (;;) {
        for (Finished& finished : WaitForFinished()) {
            if (finished.tag == kOwnTag) {
                m_finished.insert(m_finished.end(), others.begin(), others.end());
                return std::move(finished.outcome);
            }
            others.push_back(std::move(finished));
        }
    }
}

void SiteSubmitter::StartSite(int tag, const std::string& link, const std::string& ResponseFile,
                              const std::string& method) {
    m_transfer.Cancel();
    m_transfer.SetRequestTimeout(m_timeout);
    m_http.SetTimeout(m_timeout);

    auto flight = std::make_unique<Flight>(tag, ResponseFile, m_answerCap, m_timeout, m_finished);
    // The part file is there before the request leaves, for the run history may not have the site's start yet.
    (void)flight->answer.Begin();
    const std::string sendable = EncodeUnsafeLinkBytes(link);
    std::string why;
    const bool ready = IsPostMethod(method) ? m_http.SetUpPostOrGet(flight->job, sendable, "POST", why)
                                            : m_transfer.SetUpFetch(flight->job, sendable, why);
    if (!ready) {
        m_pool.AddEnded(std::move(flight), curl::RefusedLink(why));
        return;
    }
    m_pool.Add(std::move(flight));
}

std::vector<SiteSubmitter::Finished> SiteSubmitter::WaitForFinished() {
    if (m_finished.empty())
        (void)m_pool.RunUntilSomeEnd(); // its transfers' Ended fill m_finished
    std::vector<Finished> finished = std::move(m_finished);
    m_finished.clear();
    return finished;
}

std::string ResponseFilePath(const std::string& appPath, const std::string& siteName) {
    std::string folder = appPath;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + AnswerFileNameOf(siteName);
}

std::string AnswerFileNames::Next(const std::string& siteName) {
    const std::string path = ResponseFilePath(m_appPath, siteName);
    if (m_taken.insert(curl::AsciiLower(path)).second)
        return path;
    const std::string stem = path.substr(0, path.size() - 5); // without ".html"
    for (int k = 2;; ++k) {
        std::string candidate = stem + " (" + std::to_string(k) + ").html";
        if (m_taken.insert(curl::AsciiLower(candidate)).second)
            return candidate;
    }
}

} // namespace tarvelin
