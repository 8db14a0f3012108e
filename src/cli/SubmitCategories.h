#pragma once

#include <string>

namespace tarvelin::cli {

// One --catN value turned into a position of category set `setNumber`: either a position as `tarvelin-cli
// categories` lists it (from 0), or a display text. A text is taken exactly first; when nothing matches exactly it
// is compared with the set's texts without their leading spaces, so set 4's indented entries can be named
// without their indent. A text that fits several entries is refused with their positions.
//   (3, "5")                 -> position 5
//   (3, "Business/Finance")  -> its position
//   (4, "Mp3 Tools")         -> the position of "     Mp3 Tools"
//   (4, "Converters")        -> error when several groups hold "     Converters": "... positions 12, 40 ..."
//   (2, "99999"), (1, "nope") -> error
struct CategoryChoice {
    int position = -1;
    std::string error; // "" when `position` is valid; else one line naming the option and the value
};

[[nodiscard]] CategoryChoice ResolveCategory(int setNumber, const std::string& given);

} // namespace tarvelin::cli
