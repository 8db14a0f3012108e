#include "SubmitCategories.h"

#include "catalogue/CategorySets.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace tarvelin::cli {

namespace {

std::string_view WithoutLeadingSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string OptionName(int setNumber) {
    return "--cat" + std::to_string(setNumber);
}

} // namespace

CategoryChoice ResolveCategory(int setNumber, const std::string& given) {
    const auto entries = CategorySet(setNumber);
    const std::string option = OptionName(setNumber);
    if (AllDigits(given)) {
        if (given.size() <= 6 && std::stoul(given) < entries.size())
            return {static_cast<int>(std::stoul(given)), ""};
        return {-1, option + ": category set " + std::to_string(setNumber) + " has no position " + given +
                        " (positions 0 to " + std::to_string(entries.size() - 1) + ")"};
    }

    std::vector<int> matches;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].text == given)
            matches.push_back(static_cast<int>(i));
    }
    if (matches.empty()) {
        const std::string_view bare = WithoutLeadingSpaces(given);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (!bare.empty() && WithoutLeadingSpaces(entries[i].text) == bare)
                matches.push_back(static_cast<int>(i));
        }
    }
    if (matches.size() == 1)
        return {matches.front(), ""};
    if (matches.empty()) {
        return {-1, option + ": category set " + std::to_string(setNumber) + " has no entry \"" + given +
                        "\" (see tarvelin-cli categories " + std::to_string(setNumber) + ")"};
    }
    std::string positions;
    for (const int position : matches)
        positions += (positions.empty() ? "" : ", ") + std::to_string(position);
    return {-1, option + ": \"" + given + "\" fits several entries of category set " + std::to_string(setNumber) +
                    " (positions " + positions + "); give the position"};
}

} // namespace tarvelin::cli
