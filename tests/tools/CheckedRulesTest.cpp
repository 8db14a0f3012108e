// The build's check of the shipped verdict rules: a rules text that passes becomes a source holding it byte for byte
// with its back-reference lines; one that fails stops the build with its file and line.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin {
namespace {

TEST(CheckedRulesTest, ARuleThatFailsTheCheckStopsTheBuildWithItsLine) {
    test::TempDir dir;
    const auto rules = dir.Write("rules.txt", "[accepted, en]\nthank you\nre: (unclosed\n");
    const auto source = dir.Path() / "out.cpp";
    const auto result = test::RunProgram(test::BuiltProgram("tarvelin-checked-rules"), {rules.string(), source.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tarvelin-checked-rules: " + rules.string() +
                              ":3: bad pattern: missing closing parenthesis at offset 9\n");
    EXPECT_FALSE(std::filesystem::exists(source));
}

TEST(CheckedRulesTest, ATextThatPassesIsWrittenByteForByteWithItsBackReferenceLines) {
    test::TempDir dir;
    // Quotes, backslashes, question marks (no trigraph may form), a tab, a carriage return and UTF-8.
    const auto rules = dir.Write("rules.txt", "[refused, en]\nre: \\b(\\w+) and \\1\\b\n\"?\?=\"\tx\r\n"
                                              "[accepted, de]\nvielen dank f\xC3\xBCr\n");
    const auto source = dir.Path() / "out.cpp";
    const auto result = test::RunProgram(test::BuiltProgram("tarvelin-checked-rules"), {rules.string(), source.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string written = test::ReadFile(source);
    EXPECT_NE(written.find("{{text, sizeof text - 1}, {2}}"), std::string::npos) << written;
    EXPECT_NE(written.find("\"re: \\134b(\\134w+) and \\1341\\134b\\012\""), std::string::npos) << written;
    EXPECT_NE(written.find("\"\\042\\077\\077=\\042\\011x\\015\\012\""), std::string::npos) << written;
    EXPECT_NE(written.find("f\\303\\274r\\012"), std::string::npos) << written;
}

} // namespace
} // namespace tarvelin
