#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// The charset an answer is written in, as a browser would take it: the Content-Type header's charset, else a byte
// order mark, else a <meta charset> or <meta http-equiv="Content-Type"> within the first 4096 bytes, else UTF-8 when
// the bytes are valid UTF-8, else windows-1252. ISO-8859-1, Latin-1 and US-ASCII are read as windows-1252 (as
// browsers do); names are upper-cased, and a name with characters no charset name has is ignored.
//   "text/html; charset=windows-1251", ...                   -> "WINDOWS-1251"
//   "text/html", "\xEF\xBB\xBF<p>..."                          -> "UTF-8"
//   "", "<meta http-equiv=Content-Type content='text/html; charset=iso-8859-1'>" -> "WINDOWS-1252"
//   "", "<p>caf\xE9</p>"                                         -> "WINDOWS-1252" (not valid UTF-8)
[[nodiscard]] std::string AnswerCharset(std::string_view bytes, std::string_view contentType);

// The bytes in UTF-8: a byte order mark dropped, every byte that does not decode in `charset` replaced by U+FFFD,
// an unknown charset read as windows-1252. The result is always valid UTF-8.
//   "caf\xE9", "WINDOWS-1252" -> "caf\xC3\xA9";  "a\xFF", "UTF-8" -> "a\xEF\xBF\xBD"
[[nodiscard]] std::string AnswerToUtf8(std::string_view bytes, const std::string& charset);

// Whether `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view bytes);

} // namespace tarvelin
