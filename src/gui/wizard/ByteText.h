#pragma once

#include <QString>

#include <string>

namespace tarvelin {

// The core works on bytes; the window shows text. Bytes are shown as UTF-8, or as Latin-1 where they are not
// valid UTF-8, so that every byte still shows as some character.
//   "Caf\xC3\xA9" -> "Café";  "Caf\xE9" -> "Café";  "" -> ""
[[nodiscard]] QString TextFromBytes(const std::string& bytes);
// What the author typed, as UTF-8 bytes, unchanged otherwise (no trimming).
[[nodiscard]] std::string BytesFromText(const QString& text);

} // namespace tarvelin
