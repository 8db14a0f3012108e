#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// The key the build scrambles the shipped catalogue with (CMake cache variable TARVELIN_DATA_FILE_KEY).
inline constexpr std::uint8_t DataFileKey = TARVELIN_DATA_FILE_KEY;

// Longest plain line both directions handle; a scrambled line holds at most twice as many digits.
inline constexpr std::size_t kMaxPlainLine = 1001;

// Each byte of a line is XORed with key + (position mod 5) and written as two uppercase hex digits.
//   ScrambleLine("", 90)   -> ""
//   ScrambleLine("A", 90)  -> "1B"          ('A' 0x41 ^ 0x5A)
//   ScrambleLine(1002 characters, k) -> nullopt
[[nodiscard]] std::optional<std::string> ScrambleLine(std::string_view plain, std::uint8_t key);
//   UnscrambleLine("1B", 90) -> "A";  UnscrambleLine("G0", 90) -> nullopt;  a lone last digit -> nullopt
[[nodiscard]] std::optional<std::string> UnscrambleLine(std::string_view scrambled, std::uint8_t key);

//   "0A" -> 10, "ff"-like lower case digits follow the code arithmetic and mostly fail, "G0" -> nullopt
[[nodiscard]] std::optional<std::uint8_t> HexPairToByte(std::string_view pair);
//   0 -> "0", 15 -> "F", 16 -> "", -1 -> ""
[[nodiscard]] std::string NibbleToHexDigit(std::int16_t value);
//   10 -> "0A", 255 -> "FF"
[[nodiscard]] std::string ByteToHexPair(std::uint8_t value);
[[nodiscard]] std::string BytesToHex(const std::uint8_t* bytes, std::size_t count);

} // namespace tarvelin
