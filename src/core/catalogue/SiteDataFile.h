#pragma once

#include "catalogue/LineReader.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
//
// A record that ends enabled but without a name (its name line did not unscramble, was the file's last line, or
// was never there) is skipped like a disabled record and reading goes on: one bad digit never hides the rest of
// the catalogue. The skipped record is noted by a line number, counted from 1: its first line that did not
// unscramble, or else the line where the record began (its first interpreted line). After the two header lines,
// so counted from line 3:
//   "enabled", <bad digits>, "url=u", "", "enabled", "name=B", ""     -> B; line 4 noted
//   "enabled", "url=u", "", "enabled", "name=B", ""                   -> B; line 3 noted
//   "enabled", "name=", "", "enabled", "name=B", ""                   -> B; line 3 noted
//   "disabled", <bad digits>, "", "enabled", "name=B", ""             -> B; nothing noted (disabled anyway)
//   "enabled", "name=A", <bad digits>, "", ...                        -> A; nothing noted (only that line is lost)
//   <bad digits>, "", "enabled", "url=u", ""                          -> nothing; line 5 noted (a bad line alone
//                                                                        between empty lines belongs to no record)
class SiteDataFile {
public:
    SiteDataFile(std::string path, MessageSink& messages, std::uint8_t key);
    SiteDataFile(const SiteDataFile&) = delete;
    SiteDataFile& operator=(const SiteDataFile&) = delete;

    // Shows "Ini File Missing..." titled "Error" and returns false when the file (or, with skipHeader, its two
    // header lines) cannot be read; the handle is then closed.
    // A path that names something other than a regular file (a device, a FIFO, a folder) shows
    // "PATH is not a regular file." titled "Error" instead, and counts as missing otherwise.
    // Opening also forgets the skipped records of the previous reading.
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
    // Delivers the next enabled record that has a name; an empty name when none is left (or no file is open).
    // Enabled records without a name are passed over and noted in SkippedRecordLines(); nothing is shown, since
    // the file is read again for every run: the site list tells the user, once per load.
    void ReadNextSite();
    // The line of every record that ReadNextSite skipped for want of a name since the last OpenDataFile, in file
    // order.
    [[nodiscard]] const std::vector<std::size_t>& SkippedRecordLines() const { return m_skippedLines; }

    // Where the reader's messages go; the site list shows its own through the same sink.
    [[nodiscard]] MessageSink& Messages() { return m_messages; }

    [[nodiscard]] SiteRecord& Record() { return m_record; }
    [[nodiscard]] const SiteRecord& Record() const { return m_record; }
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    void ShowFileMissing();
    // The open failed: "Ini File Missing", or that the path is no regular file.
    void ShowOpenFailure();
    // Reads the next line and unscrambles it into m_plainLine; false when the line does not unscramble.
    bool ReadPlainLine();
    // ParseSiteLine with the position of the line's first "=" found (npos for none). Returns the key the line set
    // (an index into the known keys), or -1 for a marker, an unknown key or no rule.
    std::int8_t InterpretLine(std::string_view line, std::size_t equals);
    // A key line's value, less the spaces it starts with, into the key's field (-1 sets none); then a cattype above
    // 4 disables the record.
    void SetKey(std::int8_t index, std::string_view value);
    // InterpretLine for a line of the plain buffer that is the record's `position`th interpreted line, counted
    // from 0.
    void InterpretPlainLine(std::string_view line, std::size_t position);
    // Whether the record read so far may be delivered; an enabled one without a name is noted at `line`.
    bool Deliverable(std::size_t line);
    // Unscrambles the common lines at the reader's position in one go (see UnscrambleLeadingLines); false when the
    // next line is not one of them.
    bool ReadAhead();
    // Reads the next line with the line reader and unscrambles it by the full rule into the start of m_plainBuffer;
    // false when the line does not unscramble.
    bool ReadPlainLineCarefully();
    // Whether no line is left: none unscrambled ahead and none in the file.
    [[nodiscard]] bool AtEnd() const { return m_nextLine == m_lineCount && m_lines.AtEnd(); }

    std::string m_path;
    MessageSink& m_messages;
    std::uint8_t m_key;
    LineReader m_lines;
    // Lines unscrambled ahead, or the line read last the careful way (at the start), in storage of their own that the
    // unscrambler may write a block past.
    std::array<char, 8192> m_plainBuffer{};
    std::array<TextSpan, 256> m_plainLines{}; // the lines unscrambled ahead, places in m_plainBuffer
    std::size_t m_lineCount = 0;              // lines unscrambled ahead
    std::size_t m_nextLine = 0;               // the next of them to hand out
    std::string_view m_plainLine;
    // The key met at each of a record's first interpreted lines in the records read before (-1: none yet)
    std::array<std::int8_t, 64> m_keyAtPosition{};
    SiteRecord m_record;
    std::size_t m_lineNumber = 0; // of the line read last, counted from 1
    std::vector<std::size_t> m_skippedLines;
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
