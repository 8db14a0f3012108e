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

// Empties `table` and `list`, then reads every enabled site from the top of the data file into both, in file order;
// returns the number of loaded sites (0 when the file is missing, after the reader's message). The caller resets
// the submission page and disables Next around it.
int LoadSiteList(SiteDataFile& dataFile, SiteListView& list, SiteTable& table);

// The selected entries of `list`, in list order, copied from `table`.
void BuildSelectedSiteTable(const SiteListView& list, const SiteTable& table, SiteTable& selected);

// The submission link for `record` and the author's answers; rewrites `submitpage`, `action` and `submitquery`.
//   submitpage "http://host/submit/form.php?lang=en", action "add.php", padurl "pad", cattype 3, cat "category",
//   regnowid "rn", listtype "type"/"new"/"upd", submitname "agree"/"yes"; PAD URL "http://host/pad.xml", first
//   time, set 3 at "Business/Finance"
//   -> "http://host/submit/add.php?pad=http%3A%2F%2Fhost%2Fpad%2Exml&category=3&rn=&type=new&agree=yes&lang=en"
// The action becomes absolute:
//   "HTTP://x/a" or "https://x/a"                  -> unchanged
//   "/add" on "https://h:81/d/f.php"               -> "https://h:81/add"
//   "/add" on "http://h"                           -> "http://h/add"   (no "/" after the host: all of it is host)
//   "/add" on "h/d/f.php"                          -> "/add"           (no scheme: left as it is)
//   "add" or "" on "http://h/d/f.php"              -> "http://h/d/add" or "http://h/d/"
std::string BuildSubmitRequest(SiteRecord& record, const SubmissionProfile& profile);

} // namespace tarvelin
