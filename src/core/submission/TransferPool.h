#pragma once

#include "submission/CurlSession.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarvelin {

// One transfer that a TransferPool runs: its request, set up but not yet armed, and what is done with its result.
class PooledTransfer {
public:
    virtual ~PooledTransfer() = default;
    [[nodiscard]] virtual curl::FetchJob& Job() = 0;
    // Told once, when the transfer has ended, just before the pool destroys it.
    virtual void Ended(const curl::FetchResult& fetch) = 0;
};

// Many transfers at once on one libcurl multi handle. libcurl hands each ended transfer back through
// CURLOPT_PRIVATE, and every CURLMcode becomes a result, so that every transfer added ends exactly once:
//   libcurl ends the transfer                       -> its own result (Finish with libcurl's CURLcode)
//   libcurl refuses to add it (curl_multi_add_handle
//   fails, e.g. the handle runs elsewhere already)  -> not sent, "libcurl could not start the transfer: <why>"
//   the multi handle fails (perform or poll)        -> every transfer in flight: "libcurl stopped the transfer: <why>"
// An owner adds transfers and calls RunUntilSomeEnd, which tells those that ended in the order they ended. The pool
// is used from one thread at a time, and never from a transfer's own body sink (libcurl is inside it then).
class TransferPool {
public:
    TransferPool();
    // Transfers still in the pool are dropped without being told.
    ~TransferPool();
    TransferPool(const TransferPool&) = delete;
    TransferPool& operator=(const TransferPool&) = delete;

    // Arms the transfer's request and sets it going.
    void Add(std::unique_ptr<PooledTransfer> transfer);
    // A transfer that ends without running (its link was refused): told with `fetch` as the next one to end.
    void AddEnded(std::unique_ptr<PooledTransfer> transfer, curl::FetchResult fetch);
    // Transfers added and not yet told that they ended.
    [[nodiscard]] std::size_t Count() const { return m_running.size() + m_ended.size(); }
    // Runs the transfers until at least one has ended, sleeping in libcurl's poll meanwhile, and tells each that
    // ended; how many were told. Returns 0 at once when the pool is empty.
    std::size_t RunUntilSomeEnd();
    // Once `stop` reads true, the transfers still running get `grace` to end; then each is cut off and ends with
    // CURLE_ABORTED_BY_CALLBACK. Null (the default): transfers always run to their own end.
    void CutAfterStop(const std::atomic<bool>* stop, std::chrono::milliseconds grace);
    // Makes a RunUntilSomeEnd under way (or the next one) return, with or without an end to tell. Safe from any
    // thread.
    void Wake();

private:
    using Ended = std::pair<std::unique_ptr<PooledTransfer>, curl::FetchResult>;

    // Takes every transfer libcurl reports done off the multi handle, in the order reported.
    void CollectDone();
    // Ends every transfer still on the multi handle with `code` and `why`.
    void EndAllRunning(int code, const std::string& why);
    std::unique_ptr<PooledTransfer> TakeOff(PooledTransfer* transfer);

    // CURLM*, made by the first Add: a pool that never runs anything never touches libcurl (which a program may
    // load only when it is first used). Atomic because Wake reads it from other threads.
    std::atomic<void*> m_multi{nullptr};
    // Owns the transfers on the multi handle; the key is what CURLOPT_PRIVATE of the transfer's handle holds.
    std::unordered_map<PooledTransfer*, std::unique_ptr<PooledTransfer>> m_running;
    std::vector<Ended> m_ended; // ended, not yet told
    std::atomic<bool> m_woken{false};
    const std::atomic<bool>* m_stop = nullptr;
    std::chrono::milliseconds m_grace{0};
    std::optional<std::chrono::steady_clock::time_point> m_cutAt; // set when the stop was first seen
};

} // namespace tarvelin
