#include "catalogue/CategorySets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::ProcessResult;
using test::RunProgram;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string Line(std::size_t position, const CategoryEntry& entry) {
    return std::to_string(position) + "\t" + std::string(entry.text) + "\t" + std::string(entry.value);
}

ProcessResult Categories(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"categories"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(BuiltProgram("tarvelin-cli"), all);
}

TEST(CategoriesCommandTest, OneSetPrintsEveryEntryInOrder) {
    for (int set = 1; set <= kCategorySetCount; ++set) {
        SCOPED_TRACE("set " + std::to_string(set));
        const auto result = Categories({std::to_string(set)});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        ASSERT_FALSE(result.out.empty());
        EXPECT_EQ(result.out.back(), '\n');
        const auto lines = Lines(result.out);
        const auto entries = CategorySet(set);
        ASSERT_EQ(lines.size(), entries.size());
        for (std::size_t position = 0; position < entries.size(); ++position)
            EXPECT_EQ(lines[position], Line(position, entries[position]));
    }
}

TEST(CategoriesCommandTest, LinesKeepSpacesAndSeparateFieldsByTabs) {
    struct Case {
        std::string set;
        std::size_t position;
        std::string line;
    };
    const Case cases[] = {
        {"4", 0, "0\tAll-in-One-Jukeboxes\t1_1"},
        {"4", 12, "12\t     Others\t1_13"},
        {"4", 13, "13\tBusiness & Finance\t2_0"},
        {"4", 177, "177\t     Others\t12_50"},
        {"2", 39, "39\tDesktop :: Cursors\t137"},
        {"3", 14, "14\tDesktop/Wallpapers\t95"},
        {"1", 49, "49\tDevelopment::C / C++ / C#\tDevelopment::C / C++ / C#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("set " + c.set + " position " + std::to_string(c.position));
        const auto lines = Lines(Categories({c.set}).out);
        ASSERT_LT(c.position, lines.size());
        EXPECT_EQ(lines[c.position], c.line);
    }
}

TEST(CategoriesCommandTest, WithoutASetPrintsAllFourEachLineStartingWithItsSet) {
    const auto result = Categories({});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    std::vector<std::string> expected;
    for (int set = 1; set <= kCategorySetCount; ++set) {
        const auto entries = CategorySet(set);
        for (std::size_t position = 0; position < entries.size(); ++position)
            expected.push_back(std::to_string(set) + "\t" + Line(position, entries[position]));
    }
    EXPECT_EQ(Lines(result.out), expected);
}

TEST(CategoriesCommandTest, ASetOutsideOneToFourIsBadUsage) {
    for (const std::string set : {"0", "5", "-1", "03", "1.0", "two", "", " 2", "2 "}) {
        SCOPED_TRACE("SET \"" + set + "\"");
        const auto result = Categories({set});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.back(), '\n');
        if (!set.empty()) {
            EXPECT_NE(result.err.find(set), std::string::npos) << result.err;
        }
    }
}

TEST(CategoriesCommandTest, MoreThanOneSetIsBadUsage) {
    const auto result = Categories({"1", "2"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

TEST(CategoriesCommandTest, HelpDescribesTheCommand) {
    const auto result = Categories({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("SET"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("categories"), std::string::npos) << result.out;
}

} // namespace
} // namespace tarvelin
