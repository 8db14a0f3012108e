#include "catalogue/CategorySets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarvelin {
namespace {

constexpr std::string_view kIndent = "     ";

// A whole decimal number with no sign, no leading zero and nothing after it; nullopt otherwise.
std::optional<int> PlainNumber(std::string_view text) {
    if (text.empty() || text.front() < '0' || text.front() > '9' || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Set 4's value "N_M" as (group, item).
std::optional<std::pair<int, int>> GroupAndItem(std::string_view value) {
    const auto underscore = value.find('_');
    if (underscore == std::string_view::npos)
        return std::nullopt;
    const auto group = PlainNumber(value.substr(0, underscore));
    const auto item = PlainNumber(value.substr(underscore + 1));
    if (!group || !item)
        return std::nullopt;
    return std::pair{*group, *item};
}

bool IsIndented(std::string_view text) {
    return text.starts_with(kIndent);
}

std::string_view WithoutIndent(std::string_view text) {
    return IsIndented(text) ? text.substr(kIndent.size()) : text;
}

struct SetShape {
    int set;
    std::size_t entries;
    std::size_t longestText;
    std::size_t longestValue;
};

constexpr SetShape kShapes[] = {
    {1, 155, 46, 46},
    {2, 122, 47, 3},
    {3, 76, 34, 2},
    {4, 178, 35, 5},
};

TEST(CategorySetsTest, EverySetHasItsCountAndLongestTextAndValue) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE("set " + std::to_string(shape.set));
        const auto entries = CategorySet(shape.set);
        EXPECT_EQ(entries.size(), shape.entries);
        std::size_t longestText = 0;
        std::size_t longestValue = 0;
        for (const auto& entry : entries) {
            longestText = std::max(longestText, entry.text.size());
            longestValue = std::max(longestValue, entry.value.size());
        }
        EXPECT_EQ(longestText, shape.longestText);
        EXPECT_EQ(longestValue, shape.longestValue);
    }
}

TEST(CategorySetsTest, SetNumbersOutsideOneToFourHaveNoEntries) {
    for (const int set : {INT_MIN, -1, 0, 5, 6, 16, INT_MAX}) {
        SCOPED_TRACE("set " + std::to_string(set));
        EXPECT_TRUE(CategorySet(set).empty());
        EXPECT_EQ(CategoryValue(set, 0), "");
        EXPECT_EQ(CategoryValue(set, -1), "");
    }
    EXPECT_EQ(kCategorySetCount, 4);
}

TEST(CategorySetsTest, PositionsOutsideASetYieldNoValue) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE("set " + std::to_string(shape.set));
        const int size = static_cast<int>(shape.entries);
        for (const int position : {INT_MIN, -2, -1, size, size + 1, 32767, INT_MAX}) {
            SCOPED_TRACE("position " + std::to_string(position));
            EXPECT_EQ(CategoryValue(shape.set, position), "");
        }
        EXPECT_FALSE(CategoryValue(shape.set, 0).empty());
        EXPECT_FALSE(CategoryValue(shape.set, size - 1).empty());
    }
}

TEST(CategorySetsTest, ValuesAreUniqueInEverySet) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE("set " + std::to_string(shape.set));
        std::set<std::string_view> seen;
        for (const auto& entry : CategorySet(shape.set))
            EXPECT_TRUE(seen.insert(entry.value).second) << "repeated value \"" << entry.value << "\"";
    }
}

TEST(CategorySetsTest, TextsAreUniqueInSetsOneToThree) {
    for (const int set : {1, 2, 3}) {
        SCOPED_TRACE("set " + std::to_string(set));
        std::set<std::string_view> seen;
        for (const auto& entry : CategorySet(set))
            EXPECT_TRUE(seen.insert(entry.text).second) << "repeated text \"" << entry.text << "\"";
    }
}

TEST(CategorySetsTest, SetFourRepeatsOnlyOthersAndImageEditing) {
    std::map<std::string_view, int> counts;
    for (const auto& entry : CategorySet(4))
        ++counts[entry.text];
    const std::map<std::string_view, int> repeated = {{"     Others", 12}, {"     Image Editing", 2}};
    for (const auto& [text, count] : counts) {
        SCOPED_TRACE(std::string(text));
        const auto expected = repeated.find(text);
        EXPECT_EQ(count, expected == repeated.end() ? 1 : expected->second);
    }
    for (const auto& [text, count] : repeated)
        EXPECT_EQ(counts[text], count) << text;
}

TEST(CategorySetsTest, NoTextOrValueHasStraySpaces) {
    for (const auto& shape : kShapes) {
        SCOPED_TRACE("set " + std::to_string(shape.set));
        for (const auto& entry : CategorySet(shape.set)) {
            SCOPED_TRACE("\"" + std::string(entry.text) + "\"");
            // Only set 4 may indent, and then by exactly the indent.
            const auto text = shape.set == 4 ? WithoutIndent(entry.text) : entry.text;
            ASSERT_FALSE(text.empty());
            EXPECT_NE(text.front(), ' ');
            EXPECT_NE(text.back(), ' ');
            ASSERT_FALSE(entry.value.empty());
            EXPECT_NE(entry.value.front(), ' ');
            EXPECT_NE(entry.value.back(), ' ');
            for (const char c : std::string(entry.text) + std::string(entry.value))
                EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not printable ASCII: " << static_cast<int>(c);
        }
    }
}

TEST(CategorySetsTest, SetOneSendsItsTextAsGroupAndItem) {
    for (const auto& entry : CategorySet(1)) {
        SCOPED_TRACE(std::string(entry.text));
        EXPECT_EQ(entry.value, entry.text);
        const auto separator = entry.text.find("::");
        ASSERT_NE(separator, std::string_view::npos);
        EXPECT_GT(separator, 0u);
        EXPECT_LT(separator + 2, entry.text.size());
        EXPECT_NE(entry.text[separator - 1], ' ');
        EXPECT_NE(entry.text[separator + 2], ' ');
    }
}

TEST(CategorySetsTest, SetsTwoAndThreeSendNumbersInTheirRange) {
    struct Form {
        int set;
        std::string_view separator;
        int lowest;
        int highest;
    };
    for (const Form form : {Form{2, " :: ", 2, 139}, Form{3, "/", 2, 99}}) {
        SCOPED_TRACE("set " + std::to_string(form.set));
        int lowest = INT_MAX;
        int highest = INT_MIN;
        for (const auto& entry : CategorySet(form.set)) {
            SCOPED_TRACE(std::string(entry.text));
            const auto separator = entry.text.find(form.separator);
            ASSERT_NE(separator, std::string_view::npos);
            EXPECT_GT(separator, 0u);
            EXPECT_LT(separator + form.separator.size(), entry.text.size());
            const auto number = PlainNumber(entry.value);
            ASSERT_TRUE(number.has_value()) << "value \"" << entry.value << "\"";
            EXPECT_GE(*number, form.lowest);
            EXPECT_LE(*number, form.highest);
            lowest = std::min(lowest, *number);
            highest = std::max(highest, *number);
        }
        EXPECT_EQ(lowest, form.lowest);
        EXPECT_EQ(highest, form.highest);
    }
}

// Set 4 is a list of groups: a heading (item 0, not indented) and then its items (indented). Group 1 alone starts
// with an item and has no heading.
TEST(CategorySetsTest, SetFourIsHeadingsFollowedByIndentedItems) {
    int group = 0;
    std::set<int> groupsSeen;
    std::map<int, int> othersItem;
    const auto entries = CategorySet(4);
    for (std::size_t position = 0; position < entries.size(); ++position) {
        const auto& entry = entries[position];
        SCOPED_TRACE("position " + std::to_string(position) + " \"" + std::string(entry.text) + "\"");
        const auto groupItem = GroupAndItem(entry.value);
        ASSERT_TRUE(groupItem.has_value()) << "value \"" << entry.value << "\"";
        const auto [entryGroup, item] = *groupItem;
        if (IsIndented(entry.text)) {
            EXPECT_NE(entry.text[kIndent.size()], ' ') << "indented by more than five spaces";
            EXPECT_GT(item, 0);
            EXPECT_EQ(entryGroup, group) << "an item outside its heading's group";
        } else if (position == 0) {
            EXPECT_EQ(entry.value, "1_1");
            group = 1;
        } else {
            EXPECT_EQ(item, 0) << "a heading whose item number is not 0";
            EXPECT_EQ(entryGroup, group + 1) << "groups out of order";
            group = entryGroup;
        }
        groupsSeen.insert(entryGroup);
        if (WithoutIndent(entry.text) == "Others")
            othersItem[entryGroup] = item;
    }
    EXPECT_EQ(groupsSeen.size(), 12u);
    EXPECT_EQ(*groupsSeen.begin(), 1);
    EXPECT_EQ(*groupsSeen.rbegin(), 12);
    ASSERT_EQ(othersItem.size(), 12u);
    for (const auto& [othersGroup, item] : othersItem)
        EXPECT_EQ(item, othersGroup == 1 ? 13 : 50) << "group " << othersGroup;
}

struct Entry {
    int set;
    int position;
    std::string_view text;
    std::string_view value;
};

// The first and the last entry of every group of every set.
constexpr Entry kGroupEnds[] = {
    {1, 0, "Audio & Multimedia::Audio File Players", "Audio & Multimedia::Audio File Players"},
    {1, 10, "Audio & Multimedia::Video Tools", "Audio & Multimedia::Video Tools"},
    {1, 11, "Business::Accounting & Finance", "Business::Accounting & Finance"},
    {1, 22, "Business::Vertical Market Apps", "Business::Vertical Market Apps"},
    {1, 23, "Communications::Chat & Instant Messaging", "Communications::Chat & Instant Messaging"},
    {1, 33, "Communications::Web/Video Cams", "Communications::Web/Video Cams"},
    {1, 34, "Desktop::Clocks & Alarms", "Desktop::Clocks & Alarms"},
    {1, 46, "Desktop::Themes & Wallpaper", "Desktop::Themes & Wallpaper"},
    {1, 47, "Development::Active X", "Development::Active X"},
    {1, 58, "Development::Source Editors", "Development::Source Editors"},
    {1, 59, "Education::Computer", "Education::Computer"},
    {1, 68, "Education::Teaching & Training Tools", "Education::Teaching & Training Tools"},
    {1, 69, "Games & Entertainment::Action", "Games & Entertainment::Action"},
    {1, 82, "Games & Entertainment::Tools & Editors", "Games & Entertainment::Tools & Editors"},
    {1, 83, "Graphic Apps::Animation Tools", "Graphic Apps::Animation Tools"},
    {1, 92, "Graphic Apps::Viewers", "Graphic Apps::Viewers"},
    {1, 93, "Home & Hobby::Astrology/Biorhythms/Mystic", "Home & Hobby::Astrology/Biorhythms/Mystic"},
    {1, 103, "Home & Hobby::Religion", "Home & Hobby::Religion"},
    {1, 104, "Network & Internet::Ad Blockers", "Network & Internet::Ad Blockers"},
    {1, 116, "Network & Internet::Trace & Ping Tools", "Network & Internet::Trace & Ping Tools"},
    {1, 117, "Security & Privacy::Access Control", "Security & Privacy::Access Control"},
    {1, 123, "Security & Privacy::Password Managers", "Security & Privacy::Password Managers"},
    {1, 124, "Servers::Firewall & Proxy Servers", "Servers::Firewall & Proxy Servers"},
    {1, 130, "Servers::Web Servers", "Servers::Web Servers"},
    {1, 131, "System Utilities::Automation Tools", "System Utilities::Automation Tools"},
    {1, 143, "System Utilities::Text/Docment Editors", "System Utilities::Text/Docment Editors"},
    {1, 144, "Web Development::ASP & PHP", "Web Development::ASP & PHP"},
    {1, 153, "Web Development::XML/CSS Tools", "Web Development::XML/CSS Tools"},
    {1, 154, "Others::Others", "Others::Others"},
    {2, 0, "Audio & Video :: CD & DVD Burners", "14"},
    {2, 10, "Audio & Video :: Utilities & Plug-Ins", "24"},
    {2, 11, "Business :: Applications", "44"},
    {2, 28, "Business :: Document Management", "61"},
    {2, 29, "Design & Photo :: Digital Photography", "66"},
    {2, 38, "Design & Photo :: Illustration", "75"},
    {2, 39, "Desktop :: Cursors", "137"},
    {2, 47, "Desktop :: Wallpaper", "136"},
    {2, 48, "Developer Tools :: .NET", "86"},
    {2, 58, "Developer Tools :: XML", "82"},
    {2, 59, "Games :: Action", "2"},
    {2, 69, "Games :: Strategy", "9"},
    {2, 70, "Home & Education :: Calendars & Planners", "117"},
    {2, 86, "Home & Education :: Teaching Tools", "132"},
    {2, 87, "Internet :: Tools & Utilities", "26"},
    {2, 103, "Internet :: SMS Tools", "42"},
    {2, 104, "Spyware Center :: Pop-up Blocker", "64"},
    {2, 105, "Spyware Center :: Spyware Removal Tools", "63"},
    {2, 106, "Utilities & Drivers :: Antivirus", "91"},
    {2, 121, "Utilities & Drivers :: Uninstallers", "90"},
    {3, 0, "Business/Applications", "2"},
    {3, 5, "Business/Text Utilities", "7"},
    {3, 6, "Desktop/Cursors", "9"},
    {3, 14, "Desktop/Wallpapers", "95"},
    {3, 15, "Development/ActiveX", "18"},
    {3, 24, "Development/Web", "27"},
    {3, 25, "Education/Kids", "29"},
    {3, 30, "Education/Science", "34"},
    {3, 31, "Games/Action", "36"},
    {3, 40, "Games/Strategy and War", "47"},
    {3, 41, "Internet/Anti Spam", "99"},
    {3, 54, "Internet/Utilities", "59"},
    {3, 55, "Multimedia/Animation", "61"},
    {3, 63, "Multimedia/Video", "66"},
    {3, 64, "Utilities/AntiVirus", "68"},
    {3, 75, "Utilities/System Tools", "79"},
    {4, 0, "All-in-One-Jukeboxes", "1_1"},
    {4, 12, "     Others", "1_13"},
    {4, 13, "Business & Finance", "2_0"},
    {4, 26, "     Others", "2_50"},
    {4, 27, "Desktop Enhancements & Screensavers", "3_0"},
    {4, 34, "     Others", "3_50"},
    {4, 35, "Drivers", "4_0"},
    {4, 51, "     Others", "4_50"},
    {4, 52, "Games", "5_0"},
    {4, 71, "     Others", "5_50"},
    {4, 72, "Home & Education", "6_0"},
    {4, 83, "     Others", "6_50"},
    {4, 84, "Internet", "7_0"},
    {4, 103, "     Security", "7_18"},
    {4, 104, "Multimedia & Design", "8_0"},
    {4, 117, "     Design Tools", "8_12"},
    {4, 118, "Security & Privacy", "9_0"},
    {4, 125, "     Others", "9_50"},
    {4, 126, "Programming & Software Development", "10_0"},
    {4, 141, "     PHP/ASP/HTML", "10_14"},
    {4, 142, "System Utilities", "11_0"},
    {4, 159, "     Others", "11_50"},
    {4, 160, "Web Development", "12_0"},
    {4, 177, "     Others", "12_50"},
};

TEST(CategorySetsTest, GroupsBeginAndEndWhereListed) {
    for (const auto& row : kGroupEnds) {
        SCOPED_TRACE("set " + std::to_string(row.set) + " position " + std::to_string(row.position));
        const auto entries = CategorySet(row.set);
        ASSERT_LT(static_cast<std::size_t>(row.position), entries.size());
        EXPECT_EQ(entries[static_cast<std::size_t>(row.position)].text, row.text);
        EXPECT_EQ(entries[static_cast<std::size_t>(row.position)].value, row.value);
        EXPECT_EQ(CategoryValue(row.set, row.position), row.value);
    }
}

TEST(CategorySetsTest, ValueIsFoundByPositionNotByText) {
    constexpr Entry kCases[] = {
        {4, 26, "     Others", "2_50"},
        {4, 177, "     Others", "12_50"},
        {4, 12, "     Others", "1_13"},
        {4, 0, "All-in-One-Jukeboxes", "1_1"},
        {4, 13, "Business & Finance", "2_0"},
        {4, 109, "     Image Editing", "8_5"},
        {4, 165, "     Image Editing", "12_5"},
        {4, 101, "     Others", "7_50"},
        {4, 102, "     Webmaster Tools", "7_17"},
        {4, 124, "     Security Tools", "9_7"},
        {2, 39, "Desktop :: Cursors", "137"},
        {2, 59, "Games :: Action", "2"},
        {3, 14, "Desktop/Wallpapers", "95"},
        {3, 41, "Internet/Anti Spam", "99"},
        {1, 49, "Development::C / C++ / C#", "Development::C / C++ / C#"},
        {1, 38, "Desktop::Screen Savers: Art", "Desktop::Screen Savers: Art"},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE("set " + std::to_string(row.set) + " position " + std::to_string(row.position));
        EXPECT_EQ(CategorySet(row.set)[static_cast<std::size_t>(row.position)].text, row.text);
        EXPECT_EQ(CategoryValue(row.set, row.position), row.value);
    }
}

} // namespace
} // namespace tarvelin
