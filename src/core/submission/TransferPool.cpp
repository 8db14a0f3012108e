#include "submission/TransferPool.h"

#include <curl/curl.h>

#include <algorithm>

namespace tarvelin {

namespace {

// How long one poll may sleep when libcurl names no earlier time-out of its own.
constexpr int kPollMilliseconds = 1000;

// The CURLcode a transfer ends with when the multi handle failed under it; as curl's own tool does, running out of
// memory keeps its name and anything else (which should never happen) becomes a generic failure.
int CodeOfMultiFailure(CURLMcode code) {
    return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

} // namespace

TransferPool::TransferPool() = default;

TransferPool::~TransferPool() {
    CURLM* multi = static_cast<CURLM*>(m_multi.load());
    if (multi == nullptr)
        return; // nothing was ever added
    for (const auto& [key, transfer] : m_running) {
        // Nothing more is done with these handles; a removal that fails leaves them to curl_easy_cleanup, which
        // takes a handle off its multi handle itself.
        (void)curl_multi_remove_handle(multi, transfer->Job().Handle());
    }
    m_running.clear();
    m_ended.clear();
    curl_multi_cleanup(multi);
}

void TransferPool::Add(std::unique_ptr<PooledTransfer> transfer) {
    if (m_multi.load() == nullptr) {
        curl::EnsureGlobalInit();
        m_multi.store(curl_multi_init());
    }
    if (m_multi.load() == nullptr) {
        AddEnded(std::move(transfer), curl::RefusedLink(curl::kNoHttpLayer));
        return;
    }
    curl::FetchJob& job = transfer->Job();
    job.Arm();
    const CURLMcode added = curl_multi_add_handle(static_cast<CURLM*>(m_multi.load()), job.Handle());
    if (added != CURLM_OK) {
        // Nothing was sent; without this the transfer would wait for an end that libcurl never reports.
        AddEnded(std::move(transfer),
                 curl::RefusedLink(std::string("libcurl could not start the transfer: ") + curl_multi_strerror(added)));
        return;
    }
    // Set once the handle is on this multi handle: a handle that another transfer already runs keeps its owner.
    PooledTransfer* key = transfer.get();
    curl_easy_setopt(static_cast<CURL*>(job.Handle()), CURLOPT_PRIVATE, key);
    m_running.emplace(key, std::move(transfer));
}

void TransferPool::AddEnded(std::unique_ptr<PooledTransfer> transfer, curl::FetchResult fetch) {
    m_ended.emplace_back(std::move(transfer), std::move(fetch));
}

void TransferPool::CutAfterStop(const std::atomic<bool>* stop, std::chrono::milliseconds grace) {
    m_stop = stop;
    m_grace = grace;
    m_cutAt.reset();
}

void TransferPool::Wake() {
    m_woken.store(true);
    // Before the first Add nothing polls, and the flag alone is seen by the next RunUntilSomeEnd.
    if (void* multi = m_multi.load(); multi != nullptr)
        (void)curl_multi_wakeup(static_cast<CURLM*>(multi));
}

std::size_t TransferPool::RunUntilSomeEnd() {
    CURLM* multi = static_cast<CURLM*>(m_multi.load());
    while (m_ended.empty() && !m_running.empty()) {
        int pollMilliseconds = kPollMilliseconds;
        if (m_stop != nullptr && m_stop->load()) {
            const auto now = std::chrono::steady_clock::now();
            if (!m_cutAt)
                m_cutAt = now + m_grace;
            if (now >= *m_cutAt) {
                EndAllRunning(CURLE_ABORTED_BY_CALLBACK, "cut off: the run was stopped");
                break;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_cutAt - now).count();
            pollMilliseconds = static_cast<int>(std::min<long long>(pollMilliseconds, left));
        }
        int running = 0;
        const CURLMcode performed = curl_multi_perform(multi, &running);
        CollectDone();
        if (performed != CURLM_OK) {
            EndAllRunning(CodeOfMultiFailure(performed),
                          std::string("libcurl stopped the transfer: ") + curl_multi_strerror(performed));
        } else if (running == 0 && !m_running.empty()) {
            // libcurl runs none of them and reported no end: waiting would never end.
            EndAllRunning(CURLE_BAD_FUNCTION_ARGUMENT, "libcurl stopped the transfer without a result");
        }
        if (!m_ended.empty() || m_running.empty() || m_woken.exchange(false))
            break;
        // Wakes when a transfer has something to do, or at libcurl's next time-out.
        const CURLMcode polled = curl_multi_poll(multi, nullptr, 0, pollMilliseconds, nullptr);
        if (polled != CURLM_OK)
            EndAllRunning(CodeOfMultiFailure(polled),
                          std::string("libcurl stopped the transfer: ") + curl_multi_strerror(polled));
        else if (m_woken.exchange(false))
            break;
    }
    // The one place where a transfer's end is told: moved out first, so that an owner may add from Ended.
    std::vector<Ended> ended = std::move(m_ended);
    m_ended.clear();
    for (auto& [transfer, fetch] : ended)
        transfer->Ended(fetch);
    return ended.size();
}

void TransferPool::CollectDone() {
    CURLM* multi = static_cast<CURLM*>(m_multi.load());
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // The message does not outlive the handle's removal: read it first.
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        char* owner = nullptr;
        if (curl_easy_getinfo(handle, CURLINFO_PRIVATE, &owner) != CURLE_OK || owner == nullptr)
            continue; // not a handle of this pool
        std::unique_ptr<PooledTransfer> transfer = TakeOff(reinterpret_cast<PooledTransfer*>(owner));
        if (transfer == nullptr)
            continue;
        curl::FetchResult fetch = transfer->Job().Finish(static_cast<int>(code));
        m_ended.emplace_back(std::move(transfer), std::move(fetch));
    }
}

void TransferPool::EndAllRunning(int code, const std::string& why) {
    while (!m_running.empty()) {
        std::unique_ptr<PooledTransfer> transfer = TakeOff(m_running.begin()->first);
        curl::FetchResult fetch = transfer->Job().Finish(code);
        fetch.error = why;
        m_ended.emplace_back(std::move(transfer), std::move(fetch));
    }
}

std::unique_ptr<PooledTransfer> TransferPool::TakeOff(PooledTransfer* key) {
    const auto found = m_running.find(key);
    if (found == m_running.end())
        return nullptr;
    std::unique_ptr<PooledTransfer> transfer = std::move(found->second);
    m_running.erase(found);
    // Fails only for a handle that is not on the multi handle, or when called from one of libcurl's callbacks;
    // neither can be so here, and the transfer has ended either way.
    (void)curl_multi_remove_handle(static_cast<CURLM*>(m_multi.load()), transfer->Job().Handle());
    return transfer;
}

} // namespace tarvelin
