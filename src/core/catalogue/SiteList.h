#pragma once

#include <string>
#include <vector>

namespace tarvelin {

class SiteDataFile;
class SiteListView;
class SubmissionProfile;
struct SiteRecord;

struct SiteRow {
    std::string name;
    std::string url;
};
// Row i describes the same site as entry i of the site list.
using SiteTable = std::vector<SiteRow>;

// Reads every enabled site from the top of the data file into `table` and `list`, in file order; returns the
// number of loaded sites. The caller resets the submission page and disables Next around it.
int LoadSiteList(SiteDataFile& dataFile, SiteListView& list, SiteTable& table);

// The selected entries of `list`, in list order, copied from `table`.
void BuildSelectedSiteTable(const SiteListView& list, const SiteTable& table, SiteTable& selected);

// The submission link for `record` and the author's answers; rewrites `submitpage`, `action` and `submitquery`.
//   submitpage "http://host/submit/form.php?lang=en", action "add.php", padurl "pad", cattype 3, cat "category",
//   regnowid "rn", listtype "type"/"new"/"upd", submitname "agree"/"yes"; PAD URL "http://host/pad.xml", first
//   time, set 3 at "Business/Finance"
//   -> "http://host/submit/add.php?pad=http%3A%2F%2Fhost%2Fpad%2Exml&category=3&rn=&type=new&agree=yes&lang=en"
std::string BuildSubmitRequest(SiteRecord& record, const SubmissionProfile& profile);

} // namespace tarvelin
