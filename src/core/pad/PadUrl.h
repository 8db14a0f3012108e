#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

inline constexpr const char* kPadUrlIncomplete =
    "Enter the full address of your PAD file, starting with http:// or https://";

// The PAD URL as the author typed it, without the spaces and line breaks around it.
//   "  http://h/pad.xml \n" -> "http://h/pad.xml"
[[nodiscard]] std::string TrimmedPadUrl(std::string_view typed);

// Whether a (trimmed) PAD URL may be fetched and sent: "" when it may, else kPadUrlIncomplete. Checked before
// anything is fetched or sent.
//   "http://h/pad.xml", "HTTPS://h/p"     -> ""
//   "", "http://", "https://", "h/pad.xml", "ftp://h/pad.xml", "http:/h/pad.xml" -> kPadUrlIncomplete
[[nodiscard]] std::string PadUrlProblem(std::string_view url);

// Whether `text` is an http, https or ftp URL with a host and no spaces: what a PAD file's URL fields must hold.
//   "https://h/a.zip", "ftp://h/a.zip" -> true;  "www.h.com/a.zip", "http://", "http://h/a b.zip" -> false
[[nodiscard]] bool IsWebUrl(std::string_view text);

// The same address, whatever the case of its scheme and host and whether spaces and other bytes are written as they
// are or percent-encoded: "HTTP://Host/A" and "http://host/A" are one, so are "http://h/a b" and "http://h/a%20b".
[[nodiscard]] bool SameUrl(std::string_view a, std::string_view b);

} // namespace tarvelin
