#pragma once

#include "FormFields.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin::demo {

// One submission as a site received it.
struct LogEntry {
    std::uint64_t number = 0; // from 1, in order of arrival
    std::string time;         // UTC, "2024-05-01T12:34:56.789Z"
    std::string site;
    std::string method; // the HTTP method
    std::string path;
    FormFields fields;      // query pairs first, then the form body's
    bool truncated = false; // fields beyond the per-entry budget were left out
    std::string outcome;    // "accepted", "rejected", "empty answer", "not found", "redirected", "dropped"
};

// The last submissions the farm received, for people (/log) and scripts (/log.json). Memory stays bounded: the
// oldest entries go once `capacity` is reached, and an entry keeps at most kFieldBytesPerEntry bytes of fields.
// Safe to use from the server's worker threads at once.
class SubmissionLog {
public:
    static constexpr std::size_t kDefaultCapacity = 10000;
    static constexpr std::size_t kFieldBytesPerEntry = 8192;

    explicit SubmissionLog(std::size_t capacity = kDefaultCapacity) : m_capacity(capacity) {}

    // Stores the entry (its number and time are assigned here) and returns its number.
    std::uint64_t Add(LogEntry entry);

    [[nodiscard]] std::vector<LogEntry> Entries() const;
    [[nodiscard]] std::optional<LogEntry> Find(std::uint64_t number) const;

    [[nodiscard]] std::string Json() const;

private:
    mutable std::mutex m_mutex;
    std::size_t m_capacity;
    std::deque<LogEntry> m_entries;
    std::uint64_t m_lastNumber = 0;
};

} // namespace tarvelin::demo
