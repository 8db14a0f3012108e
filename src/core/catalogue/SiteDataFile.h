#pragma once

#include "catalogue/SiteRecord.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarvelin {

class MessageSink;

// The reader of the scrambled site data file. It owns the program's one data file handle and the one shared
// `SiteRecord`. Every caller opens, reads and closes within one operation.
//
//   OpenDataFile(true); do ReadNextSite(); while (!Record().name.empty()); CloseDataFile();
class SiteDataFile {
public:
    SiteDataFile(std::string path, MessageSink& messages, std::uint8_t key);
    ~SiteDataFile();
    SiteDataFile(const SiteDataFile&) = delete;
    SiteDataFile& operator=(const SiteDataFile&) = delete;

    // Shows "Ini File Missing..." titled "Error" and returns false when the file (or, with skipHeader, its two
    // header lines) cannot be read; the handle is then closed.
    bool OpenDataFile(bool skipHeader);
    void CloseDataFile();
    [[nodiscard]] bool IsOpen() const;

    // Line 2, unscrambled; "" when the file is missing (after the message).
    std::string ReadDataFileVersion();
    // True when `version`, read as a number, is at most 1.2; otherwise shows the message and returns false.
    bool CheckDataFileVersion(const std::string& version);

    void ResetSiteRecord();
    void ParseSiteLine(const std::string& line);
    void ReadNextSite();

    [[nodiscard]] SiteRecord& Record() { return m_record; }
    [[nodiscard]] const SiteRecord& Record() const { return m_record; }
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    MessageSink& m_messages;
    std::uint8_t m_key;
    std::FILE* m_file = nullptr;
    SiteRecord m_record;
};

// Leading numeric part of a text with "." as the decimal point; 0 when there is none.
//   "1.2" -> 1.2, "1.20abc" -> 1.2, " 3" -> 3 (leading spaces skipped), "abc" -> 0, "" -> 0, "-2.5" -> -2.5
[[nodiscard]] double LeadingNumber(const std::string& text);

} // namespace tarvelin
