#pragma once

#include "catalogue/LineReader.h"
#include "catalogue/SiteRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelin {

class MessageSink;

// The reader of the scrambled site data file. It owns the program's one data file handle and the one shared
// `SiteRecord`. Every caller opens, reads and closes within one operation.
//
//   if (file.OpenDataFile(true)) { for (file.ReadNextSite(); !file.Record().name.empty(); file.ReadNextSite())
//   { ... } file.CloseDataFile(); }
//
// Plain lines after the two header lines, and what ReadNextSite makes of them:
//   "enabled" / "ENABLED=no"         the record is enabled (only the first seven letters count, in any case)
//   "disabled"                       the record is disabled
//   "name = Site A"                  name "Site A" (spaces after the key and before the value are dropped)
//   "padurl=u?a=b"                   padurl "u?a=b" (the value starts after the first "=")
//   "Name=Site A", " name=Site A"    a key that matches nothing: no change
//   "cattype=2.5" / "3.5" / "x"      2 / 4 / 0 (halves round to the even number); above 4 disables the record
//   "" (empty)                       ends a record that has an interpreted line; repeated empty lines count once
//   "just text", "   ", bad digits   no rule: the line is skipped
// The last line of the file is never interpreted, so a well-formed file ends with an empty line.
class SiteDataFile {
public:
    SiteDataFile(std::string path, MessageSink& messages, std::uint8_t key);
    SiteDataFile(const SiteDataFile&) = delete;
    SiteDataFile& operator=(const SiteDataFile&) = delete;

    // Shows "Ini File Missing..." titled "Error" and returns false when the file (or, with skipHeader, its two
    // header lines) cannot be read; the handle is then closed.
    bool OpenDataFile(bool skipHeader);
    void CloseDataFile();
    [[nodiscard]] bool IsOpen() const;

    // Line 2, unscrambled. When the file is missing or has fewer than two lines it shows "Ini File Missing...",
    // returns "" and LastReadFailed() is true. A version line that does not unscramble reads as "".
    std::string ReadDataFileVersion();
    // Whether the last OpenDataFile or ReadDataFileVersion failed (and showed its message).
    [[nodiscard]] bool LastReadFailed() const { return m_lastReadFailed; }

    // True when `version`, read as a number, is at most 1.2; otherwise shows the message and returns false.
    bool CheckDataFileVersion(const std::string& version);

    void ResetSiteRecord();
    void ParseSiteLine(std::string_view line);
    // Delivers the next enabled record; an empty name when none is left (or no file is open).
    void ReadNextSite();

    [[nodiscard]] SiteRecord& Record() { return m_record; }
    [[nodiscard]] const SiteRecord& Record() const { return m_record; }
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    void ShowFileMissing();
    // Reads the next line and unscrambles it into m_plain; false when the line does not unscramble.
    bool ReadPlainLine();

    std::string m_path;
    MessageSink& m_messages;
    std::uint8_t m_key;
    LineReader m_lines;
    std::string m_plain;
    SiteRecord m_record;
    bool m_lastReadFailed = false;
};

// Leading numeric part of a text with "." as the decimal point; 0 when there is none. Leading spaces and tabs are
// skipped; no exponent, no thousands separators.
//   "1.2" -> 1.2, "1.20abc" -> 1.2, " 3" -> 3, "-2.5" -> -2.5, ".5" -> 0.5, "abc" -> 0, "" -> 0, "1e3" -> 1
[[nodiscard]] double LeadingNumber(std::string_view text);

// A `cattype` value: the leading number rounded to the nearest whole number, halves to the even one, held within
// the 16-bit range so that a huge value still counts as above 4 (or below 0).
//   "2.5" -> 2, "3.5" -> 4, "-0.5" -> 0, "x" -> 0, "99999999999" -> 32767, "-1e9" -> -1
[[nodiscard]] std::int16_t CatTypeValue(std::string_view text);

} // namespace tarvelin
