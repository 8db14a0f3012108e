#pragma once

#include <span>
#include <string_view>

namespace tarvelin {

// The four built-in category schemes. An entry is identified by its position only: set 4 repeats some texts.
struct CategoryEntry {
    std::string_view text;  // what the author sees
    std::string_view value; // what the site receives
};

inline constexpr int kCategorySetCount = 4;

// Entries of set 1..4 in display order; empty for any other number.
[[nodiscard]] std::span<const CategoryEntry> CategorySet(int setNumber);

// Value at `position` of set `setNumber`; "" for a set outside 1..4 or a position outside the set.
[[nodiscard]] std::string_view CategoryValue(int setNumber, int position);

} // namespace tarvelin
