#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tarvelin {

class SiteDataFile;
struct SiteRecord;

struct SiteRow {
    std::string name;
    std::string url;
};
// Row i describes the same site as entry i of the site list.
using SiteTable = std::vector<SiteRow>;

// Every enabled site of the data file, read from the top, in file order. What the user is told, through the data
// file's message sink:
//   - the file is missing or no regular file: the reader's message, and the table is empty;
//   - records were skipped for want of a name: one message (title "", a warning) naming their lines, see
//     SkippedRecordsText; the other sites are still loaded;
//   - the file was read but gave no site: NoUsableSiteText (title "", an error) and the table is empty.
// Only this load reports skipped records; the runs that read the file again later stay silent about them.
[[nodiscard]] SiteTable LoadSiteList(SiteDataFile& dataFile);
// The same load with the whole record of every site, with the same messages (for the commands that read the forms).
[[nodiscard]] std::vector<SiteRecord> LoadSiteRecords(SiteDataFile& dataFile);

// The same load for a caller that needs each site once, as it is read (a listing): `visit` gets the reader's own
// record, valid only during the call, and nothing is kept. Returns the number of sites; the messages are the same.
std::size_t ForEachSite(SiteDataFile& dataFile, const std::function<void(const SiteRecord&)>& visit);

// The positions in `sites` of every site with exactly this name (bytes compared), in list order; {} when none.
//   sites {A, B, A}, "A" -> {0, 2}
[[nodiscard]] std::vector<int> PositionsNamed(const SiteTable& sites, const std::string& name);

// "no usable site in PATH (written with another key?)": a catalogue scrambled with another key still unscrambles,
// line by line, into text that holds no site.
[[nodiscard]] std::string NoUsableSiteText(const std::string& path);

// The message for the records the reader skipped, at most ten lines named:
//   {17}            -> "The site record at line 17 of PATH is damaged and was skipped."
//   {17, 23, 40}    -> "The site records at lines 17, 23 and 40 of PATH are damaged and were skipped."
//   {1, 2, ..., 12} -> "The site records at lines 1, 2, ..., 10 and 2 more of PATH are damaged and were skipped."
//   {}              -> ""
[[nodiscard]] std::string SkippedRecordsText(const std::string& path, const std::vector<std::size_t>& lines);

} // namespace tarvelin
