#pragma once

#include <string>
#include <string_view>

namespace tarvelin::demo {

// Escapes text for HTML element content and quoted attribute values.
//   EscapeHtml("a<b & \"c\"") -> "a&lt;b &amp; &quot;c&quot;"
//   EscapeHtml("it's")        -> "it&#39;s"
[[nodiscard]] std::string EscapeHtml(std::string_view text);

// A JSON string literal, quotes included. Bytes that are not valid UTF-8 are read as Latin-1, so the result is always
// valid JSON whatever a client sent.
//   JsonString("a\"b\\c")  -> "\"a\\\"b\\\\c\""
//   JsonString("\x01")     -> "\"\\u0001\""
//   JsonString("caf\xC3\xA9") -> "\"caf\xC3\xA9\"" (valid UTF-8 kept)
//   JsonString("\xFF")     -> "\"\\u00ff\""
[[nodiscard]] std::string JsonString(std::string_view text);

// UTF-8 text in another charset ("ISO-8859-1", "windows-1251"); a character the charset lacks becomes "?".
//   EncodedAs("caf\xC3\xA9", "ISO-8859-1") -> "caf\xE9";  EncodedAs("\xE2\x82\xAC", "ISO-8859-1") -> "?"
[[nodiscard]] std::string EncodedAs(std::string_view utf8, const std::string& charset);

} // namespace tarvelin::demo
