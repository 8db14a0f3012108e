#pragma once

#include "pad/PadFile.h"

#include <string>
#include <string_view>

namespace tarvelin {

class Transfer;

// What the PAD file's URL gave when it was fetched once before a run.
struct PadCheckResult {
    bool ok = false;      // fetched, and the file has no error (warnings allowed)
    bool fetched = false; // the URL answered below 400 with something; `pad` holds what the file says
    std::string reason;   // the first error in a few words: "HTTP 404", "Program_Info/Program_Name (line 12): missing"
    long httpStatus = 0;
    PadFile pad; // the file as read; a failure to fetch it is its only error
};

// Checks the URL's form first (nothing is fetched when it is incomplete), then fetches `url` with the program's
// HTTP rules (the transfer's time-out and certificates, http and https only, the answer cap) and reads the answer
// as a PAD file (ReadPadFile, compared with `url`). Nothing in the file is fetched in turn: no external entity, no DTD.
[[nodiscard]] PadCheckResult CheckPadFile(Transfer& transfer, const std::string& url);

// The judgement of the bytes alone; "" when they are a PAD file without errors, else its first error.
//   a complete PAD file                    -> ""
//   "<html><body>Not found</body></html>"  -> "the root element is html, not XML_DIZ_INFO"
//   "<XML_DIZ_INFO><a></XML_DIZ_INFO>"     -> "line 1: not well-formed XML: ..."
//   ""                                     -> "the file is empty"
[[nodiscard]] std::string PadFileProblem(std::string_view bytes);

} // namespace tarvelin
