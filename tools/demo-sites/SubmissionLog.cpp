/*
 * Keeps recent submissions in memory under one mutex. Add trims and stamps an entry, then numbers
 * it, appends it and drops the oldest ones beyond the capacity. Readers get copies, so nothing
 * they hold refers to the deque after the lock is released. Find depends on Add giving consecutive
 * numbers and on entries leaving only from the front.
 */
#include "SubmissionLog.h"

#include "TextEscaping.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarvelin::demo {

namespace {

std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Taken from the same `now` as the seconds. A count of 1714566896789 ms leaves 789.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
    return buffer;
}

// Keeps the fields in order until their names and values would pass the budget.
void LimitFields(LogEntry& entry) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < entry.fields.size(); ++i) {
        used += entry.fields[i].first.size() + entry.fields[i].second.size();
        // Fields of 5000, 3000 and 500 bytes add up to 5000, 8000 and 8500, so the third and all
        // after it go, however small. A total of exactly 8192 still fits.
        if (used > SubmissionLog::kFieldBytesPerEntry) {
            entry.fields.resize(i);
            entry.truncated = true;
            return;
        }
    }
}

} // namespace

std::uint64_t SubmissionLog::Add(LogEntry entry) {
    LimitFields(entry);
    entry.time = UtcNow();
    const std::lock_guard lock(m_mutex);
    // Numbering and appending share one lock, which keeps the deque in number order without gaps.
    entry.number = ++m_lastNumber;
    m_entries.push_back(std::move(entry));
    // With a capacity of 0 the new entry goes at once, yet its number is still used up and
    // returned.
    while (m_entries.size() > m_capacity)
        m_entries.pop_front();
    return m_lastNumber;
}

std::vector<LogEntry> SubmissionLog::Entries() const {
    const std::lock_guard lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

std::optional<LogEntry> SubmissionLog::Find(std::uint64_t number) const {
    const std::lock_guard lock(m_mutex);
    // Numbers rise by one, so the entry's place follows from the first number still kept.
    if (m_entries.empty() || number < m_entries.front().number || number > m_entries.back().number)
        return std::nullopt;
    // With 41 to 50 kept, number 43 is at index 2. The range test above keeps this unsigned
    // subtraction from wrapping.
    return m_entries[number - m_entries.front().number];
}

std::string SubmissionLog::Json() const {
    // Formatting works on a copy, so Add waits only while the entries are copied. Don't lock
    // m_mutex here: Entries() locks it, and std::mutex is not recursive.
    const std::vector<LogEntry> entries = Entries();
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LogEntry& entry = entries[i];
        out += i == 0 ? "\n" : ",\n";
        out += "{\"number\":" + std::to_string(entry.number) + ",\"time\":" + JsonString(entry.time) +
               ",\"site\":" + JsonString(entry.site) + ",\"method\":" + JsonString(entry.method) +
               ",\"path\":" + JsonString(entry.path) + ",\"outcome\":" + JsonString(entry.outcome) +
               ",\"truncated\":" + (entry.truncated ? "true" : "false") + ",\"fields\":[";
        for (std::size_t f = 0; f < entry.fields.size(); ++f) {
            if (f > 0)
                out += ",";
            out += "{\"name\":" + JsonString(entry.fields[f].first) +
                   ",\"value\":" + JsonString(entry.fields[f].second) + "}";
        }
        out += "]}";
    }
    // An empty log gives "[]"; otherwise the bracket closes on its own line after the last entry.
    out += entries.empty() ? "]\n" : "\n]\n";
    return out;
}

} // namespace tarvelin::demo
