#include "catalogue/SiteList.h"

#include "MessageSink.h"
#include "catalogue/SiteDataFile.h"
#include "catalogue/SiteRecord.h"

#include <algorithm>

namespace tarvelin {

namespace {

// Enough to find the first few damaged records; a message box must stay readable however damaged the file is.
constexpr std::size_t kNamedLines = 10;

} // namespace

std::string NoUsableSiteText(const std::string& path) {
    return "no usable site in " + path + " (written with another key?)";
}

std::string SkippedRecordsText(const std::string& path, const std::vector<std::size_t>& lines) {
    if (lines.empty())
        return {};
    if (lines.size() == 1)
        return "The site record at line " + std::to_string(lines[0]) + " of " + path + " is damaged and was skipped.";
    const std::size_t named = std::min(lines.size(), kNamedLines);
    std::string list;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0)
            list += i + 1 == named && named == lines.size() ? " and " : ", ";
        list += std::to_string(lines[i]);
    }
    if (named < lines.size())
        list += " and " + std::to_string(lines.size() - named) + " more";
    return "The site records at lines " + list + " of " + path + " are damaged and were skipped.";
}

namespace {

// Reads every enabled site from the top and hands each to `keep` (the reader's own record: what `keep` wants of it
// must be copied, since the next site is read into the same storage); then tells of skipped records and of a file
// without a usable site. Returns the number of sites.
template <typename Keep> std::size_t ReadSites(SiteDataFile& dataFile, Keep keep) {
    std::size_t count = 0;
    if (!dataFile.OpenDataFile(true))
        return count; // the reader has told the user why
    dataFile.ResetSiteRecord();
    for (dataFile.ReadNextSite(); !dataFile.Record().name.empty(); dataFile.ReadNextSite()) {
        keep(dataFile.Record());
        ++count;
    }
    dataFile.CloseDataFile();
    if (!dataFile.SkippedRecordLines().empty())
        dataFile.Messages().ShowMessage(
            {"", SkippedRecordsText(dataFile.Path(), dataFile.SkippedRecordLines()), MessageIcon::Warning});
    if (count == 0)
        dataFile.Messages().ShowMessage({"", NoUsableSiteText(dataFile.Path()), MessageIcon::Error});
    return count;
}

} // namespace

std::vector<SiteRecord> LoadSiteRecords(SiteDataFile& dataFile) {
    std::vector<SiteRecord> records;
    ReadSites(dataFile, [&records](const SiteRecord& record) { records.push_back(record); });
    return records;
}

SiteTable LoadSiteList(SiteDataFile& dataFile) {
    // Only the two fields a row shows: a whole record is some twenty strings, and a catalogue may hold 32,767.
    SiteTable table;
    ReadSites(dataFile, [&table](const SiteRecord& record) { table.push_back({record.name, record.url}); });
    return table;
}

std::size_t ForEachSite(SiteDataFile& dataFile, const std::function<void(const SiteRecord&)>& visit) {
    return ReadSites(dataFile, visit);
}

std::vector<int> PositionsNamed(const SiteTable& sites, const std::string& name) {
    std::vector<int> positions;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        if (sites[i].name == name)
            positions.push_back(static_cast<int>(i));
    }
    return positions;
}

} // namespace tarvelin
