#pragma once

#include <chrono>
#include <string>

namespace tarvelin {

// The GET transfer: fetches a complete link and hands its body out in chunks.
class Transfer {
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Stops any transfer and drops what is pending.
    void Cancel();
    void SetRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // GET of the whole link. False on a connection failure, a time-out or a refused scheme; `error` says why.
    // On success the body is pending for GetChunk.
    bool OpenURL(const std::string& link, std::string& error);
    // The next at most `maxBytes` bytes of the pending body; "" when nothing is pending.
    std::string GetChunk(std::size_t maxBytes = 4096);

private:
    std::chrono::milliseconds m_timeout{30000};
    std::string m_pending;
    std::size_t m_offset = 0;
    void* m_curl = nullptr;
};

} // namespace tarvelin
