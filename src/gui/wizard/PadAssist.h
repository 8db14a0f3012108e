#pragma once

#include "catalogue/SiteList.h"
#include "submission/PadCheck.h"
#include "submission/ProxySetting.h"

#include <chrono>
#include <map>
#include <set>
#include <string>

namespace tarvelin {

class EventPump;

// The PAD file's part in the wizard, kept out of the window: the texts it shows and set 1 read from the file.

// The text of the one dialog that tells what the PAD check found: the address, every error and warning in the form
// check-pad prints them, the program's name and version, and, when the file has errors, the question whether to
// submit it anyway. "" when the check found nothing to tell.
//   errors   -> "The PAD file has errors; download sites refuse such files:\n<url>\n\nerror: Program_Info/...
//               (line 12): missing\n...\n<summary>\n\nSubmit it anyway?"
//   warnings -> "The PAD file can be submitted, but download sites may object to:\n<url>\n\nwarning: ...\n<summary>"
[[nodiscard]] std::string PadCheckDialogText(const PadCheckResult& result, const std::string& url);

// The sites that get this version as an update, one a line with the guard's words, under a heading; "" when none.
//   {1: "version 2.1 was sent on 2026-12-02; sending 2.2 as an update"}, selected {Site 1, Site 2} ->
//   "These sites took an earlier version and are sent this one as an update:\nSite 2: version 2.1 was sent on
//   2026-12-02; sending 2.2 as an update"
[[nodiscard]] std::string UpdateNoticeText(const std::map<int, std::string>& updates, const SiteTable& selected);

// The names of the sites in `updates`.
[[nodiscard]] std::set<std::string> SiteNames(const std::map<int, std::string>& updates, const SiteTable& selected);

// Fetches the PAD file at `url` (already trimmed and checked for its form) with the window live meanwhile, and
// returns the position in category set 1 that its Program_Category_Class names; -1 when it names none or cannot be
// read.
[[nodiscard]] int FetchSet1FromPad(const std::string& url, EventPump& events, std::chrono::milliseconds timeout,
                                   const ProxySetting& proxy);

} // namespace tarvelin
