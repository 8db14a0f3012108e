#pragma once

#include "catalogue/TextSpan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// The key the build scrambles the shipped catalogue with (CMake cache variable TARVELIN_DATA_FILE_KEY).
inline constexpr std::uint8_t DataFileKey = TARVELIN_DATA_FILE_KEY;

// The largest usable key: the five keys of a line run from key to key + 4, which must still fit in a byte.
inline constexpr std::uint8_t kMaxDataFileKey = 251;

// Longest plain line both directions handle; a scrambled line holds at most twice as many digits.
inline constexpr std::size_t kMaxPlainLine = 1001;
inline constexpr std::size_t kMaxScrambledLine = 2 * kMaxPlainLine;

// Each byte of a line is XORed with key + (position mod 5) and written as two uppercase hex digits. The key
// sequence starts again with every line. A key above kMaxDataFileKey is refused by both directions.
//   ScrambleLine("", 90)            -> ""
//   ScrambleLine("A", 90)           -> "1B"          ('A' 0x41 ^ 0x5A)
//   ScrambleLine("AAAAAA", 0)       -> "414043424541" (keys 0 1 2 3 4 0)
//   ScrambleLine(1002 characters, k) -> nullopt
[[nodiscard]] std::optional<std::string> ScrambleLine(std::string_view plain, std::uint8_t key);

//   UnscrambleLine("1B", 90) -> "A";  UnscrambleLine("G0", 90) -> nullopt;  UnscrambleLine("1B1", 90) -> nullopt
//   (a lone last digit cannot come from ScrambleLine, so such a line counts as damaged)
[[nodiscard]] std::optional<std::string> UnscrambleLine(std::string_view scrambled, std::uint8_t key);

// The same into a caller's string, whose storage is reused from line to line. Returns false (and leaves `plain`
// in an unspecified state) where UnscrambleLine returns nullopt.
[[nodiscard]] bool UnscrambleLineInto(std::string_view scrambled, std::uint8_t key, std::string& plain);

// How far UnscramblePaddedLine may read past the end of its line and write past the end of what it unscrambles.
inline constexpr std::size_t kUnscramblePadding = 64;

// UnscrambleLineInto for a reader that keeps its lines in buffers of its own, where a few bytes more can always be
// read: whole blocks of pairs are taken at a time, the last one reaching past the line's end. `scrambled` must be
// followed by kUnscramblePadding readable bytes (of any value; they never change the result), and `plain` must have
// room for scrambled.size() / 2 + kUnscramblePadding bytes. The result is the first scrambled.size() / 2 bytes of
// `plain`; returns false where UnscrambleLine returns nullopt.
[[nodiscard]] bool UnscramblePaddedLine(std::string_view scrambled, std::uint8_t key, char* plain);

// How many lines UnscrambleLeadingLines unscrambled, and how many bytes of the text they took with their line ends.
struct LeadingLines {
    std::size_t count = 0;
    std::size_t bytes = 0;
};

// For a reader that finds line ends itself: the lines that follow one another from the start of `text`, each ending
// at its carriage return (and a line feed right after it), unscrambled one after another into `plain` (of
// `plainSize` bytes) in one pass over their bytes that also finds their ends; `lines` gets their places in `plain`.
// Done only for common lines: upper-case hexadecimal digits, an even number of them and at most kMaxScrambledLine,
// then a carriage return and at least one more byte within `text` (so that whether a line feed follows is known). It
// stops at the first other line, which the caller then reads and unscrambles the careful way, when `lines` is full
// (`maxLines`), or when `plain` may have no room for one more line. `text` must be followed by kUnscramblePadding
// readable bytes (of any value); each line in `plain` is followed by at least kUnscramblePadding bytes of `plain`.
// With key 90:
//   "1B\r\n\r\nX"     -> 2 lines, "A" and "", 6 bytes
//   "1B\r\n1B"        -> 1 line, "A", 4 bytes (the second has no line end in the text)
//   "1B\r"            -> nothing (a line feed might follow)
//   "1b\r\n1B\r\nX"   -> nothing (lower case, like any other byte, is left to the full rule), as are "1B1\r\nX"
//                        (odd) and "1B\n1B\r\nX" (a line feed inside the line)
[[nodiscard]] LeadingLines UnscrambleLeadingLines(std::string_view text, std::uint8_t key, char* plain,
                                                  std::size_t plainSize, TextSpan* lines, std::size_t maxLines);

// The forms UnscramblePaddedLine can take: the rule pair by pair, 16 pairs at a time (SSE2) and 32 pairs at a time
// (AVX2, where the processor has it). It takes the widest the processor offers; all give the same result, and the
// others are callable so that each can be held against the rule. A form the processor lacks is done pair by pair.
enum class UnscrambleForm { PairByPair, Blocks16, Blocks32 };
[[nodiscard]] bool HasUnscrambleForm(UnscrambleForm form);
[[nodiscard]] bool UnscramblePaddedLineAs(UnscrambleForm form, std::string_view scrambled, std::uint8_t key,
                                          char* plain);
// UnscrambleLeadingLines in a given form: Blocks16 and Blocks32 take blocks of 32 pairs, as two blocks of sixteen or
// as one; PairByPair, and a form the processor lacks, do no line and leave all to the careful way.
[[nodiscard]] LeadingLines UnscrambleLeadingLinesAs(UnscrambleForm form, std::string_view text, std::uint8_t key,
                                                    char* plain, std::size_t plainSize, TextSpan* lines,
                                                    std::size_t maxLines);

// A digit counts as its code - 48 up to '9' and as its code - 55 above; the pair is 16 * first + second and must
// stay within a byte. Lower-case letters therefore only pass as the second digit of a small enough pair.
//   "0A" -> 10, "FF" -> 255, "G0" -> nullopt (16 * 16), "/0" -> nullopt (below '0'), "0a" -> 42, "1" -> nullopt
[[nodiscard]] std::optional<std::uint8_t> HexPairToByte(std::string_view pair);
//   0 -> "0", 15 -> "F", 16 -> "", -1 -> ""
[[nodiscard]] std::string NibbleToHexDigit(std::int16_t value);
//   10 -> "0A", 255 -> "FF"
[[nodiscard]] std::string ByteToHexPair(std::uint8_t value);
//   {0x00, 0xAB}, 2 -> "00AB";  anything, 0 -> ""
[[nodiscard]] std::string BytesToHex(const std::uint8_t* bytes, std::size_t count);

} // namespace tarvelin
