#pragma once

#include "submission/CurlSession.h"

#include <atomic>
#include <chrono>
#include <string>

namespace tarvelin {

// The GET transfer: fetches a complete link and hands its body out in chunks.
//   OpenURL("http://host/add?a=1&b=2")  -> GET /add?a=1&b=2 to host, port 80; the body is then pending
//   OpenURL("host:8080/add?a=1")        -> the same over http to port 8080
//   OpenURL("ftp://host/x")             -> false, nothing is fetched
// Requests carry Host, "User-Agent: HTTP Client" and "Accept: */*"; they go through the proxy that SetProxy chose
// (by default the one the environment names, as curl would).
class Transfer {
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Stops any transfer and drops what is pending.
    void Cancel();
    // The longest a whole fetch may take, redirects included.
    void SetRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // A flag another thread may set to give up the fetch under way (the author cancelled it): the fetch then ends
    // within about a second as a failure, whatever the server does. Null (the default): fetches run to their end.
    void SetAbandonFlag(const std::atomic<bool>* abandon) { m_abandon = abandon; }
    // PEM file of the certificates to trust for https; "" (the default) trusts the system's.
    void SetCAFile(const std::string& path) { m_caFile = path; }
    void SetProxy(const ProxySetting& proxy) { m_proxy = proxy; }
    [[nodiscard]] std::chrono::milliseconds RequestTimeout() const { return m_timeout; }
    // GET of the whole link. False on a connection failure, a time-out or a refused scheme; `error` says why.
    // On success the body, whatever the status code, is pending for GetChunk.
    bool OpenURL(const std::string& link, std::string& error);
    // GET of the whole link, handing the body to `sink` as it arrives, with what the fetch came to.
    curl::FetchResult Fetch(const std::string& link, const curl::BodySink& sink);
    // Sets `job` up as Fetch would fetch the link, to run later (several at once on a multi handle). False, with
    // `why`, for a link that cannot be fetched.
    bool SetUpFetch(curl::FetchJob& job, const std::string& link, std::string& why) const;
    // The next at most `maxBytes` bytes of the pending body; "" when nothing is pending.
    std::string GetChunk(std::size_t maxBytes = 4096);

private:
    std::chrono::milliseconds m_timeout{30000};
    std::string m_caFile;
    const std::atomic<bool>* m_abandon = nullptr;
    ProxySetting m_proxy;
    std::string m_pending;
    std::size_t m_offset = 0;
};

} // namespace tarvelin
