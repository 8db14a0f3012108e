#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Percent-encodes every byte but ASCII letters and digits, for names and values put into a submission link.
//   EncodeLinkText("a b/c=1", true)  -> "a+b%2Fc%3D1"
//   EncodeLinkText("a b/c=1", false) -> "a%20b%2Fc%3D1"
//   EncodeLinkText("\t", false)      -> "%09"
[[nodiscard]] std::string EncodeLinkText(std::string_view text, bool spaceAsPlus);

} // namespace tarvelin
