// tarvelin-cli verdict, run as a program with the shipped rules beside it.

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::RunProgram;
using test::TempDir;

// The temporary folders' paths hold nothing that JSON escapes.
std::string Quoted(const std::string& path) {
    return "\"" + path + "\"";
}

// The author's own rules are read from the config folder: the tests point it at a folder of their own.
class VerdictCommandTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }

    TempDir m_config;
    TempDir m_answers;
};

TEST_F(VerdictCommandTest, OneLineAFileInTextAndJson) {
    const std::string accepted =
        m_answers.Write("rs_Alpha.html", "<h2>Thank you!</h2><p>Your PAD file has been received.</p>\r\n").string();
    const std::string captcha =
        m_answers.Write("rs_Papa.html", "<h2>Submit</h2><p>Enter the code shown:</p><img src=captcha.png>").string();
    const std::string nothing = m_answers.Write("rs_Golf.html", "").string();
    const std::string missing = (m_answers.Path() / "rs_none.html").string();

    const auto text = RunProgram(BuiltProgram("tarvelin-cli"), {"verdict", accepted, captcha, nothing, missing});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, accepted + ": accepted (\"Thank you! Your PAD file has been received.\")\n" + captcha +
                            ": needs a person (captcha) (\"Enter the code shown:\")\n" + nothing + ": unknown\n" +
                            missing + ": cannot open: No such file or directory\n");

    const auto json = RunProgram(BuiltProgram("tarvelin-cli"), {"verdict", "--json", captcha, missing});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out, "{\"file\":" + Quoted(captcha) +
                            ",\"verdict\":\"needs a person\",\"kind\":\"captcha\",\"evidence\":\"Enter the code "
                            "shown:\"}\n{\"file\":" +
                            Quoted(missing) +
                            ",\"verdict\":\"unknown\",\"kind\":\"\",\"evidence\":\"\",\"error\":\"cannot open: No "
                            "such file or directory\"}\n");
}

// The author's file in the config folder adds to the shipped rules and wins; --verdict-rules names another; a bad
// rule is named with its file and line.
TEST_F(VerdictCommandTest, RulesFromTheConfigFolderOrNamed) {
    const std::string answer = m_answers.Write("rs_Quebec.html", "<p>Your entry is parked.</p>").string();
    const auto plain = RunProgram(BuiltProgram("tarvelin-cli"), {"verdict", answer});
    EXPECT_EQ(plain.out, answer + ": unknown\n");

    std::filesystem::create_directory(m_config.Path() / "tarvelin");
    m_config.Write("tarvelin/verdict-rules.txt", "[accepted, en]\nentry is parked\n");
    const auto own = RunProgram(BuiltProgram("tarvelin-cli"), {"verdict", answer});
    EXPECT_EQ(own.out, answer + ": accepted (\"Your entry is parked.\")\n");

    const std::string named = m_answers.Write("mine.txt", "[refused, en]\nparked\n").string();
    const auto other = RunProgram(BuiltProgram("tarvelin-cli"), {"verdict", "--verdict-rules", named, answer});
    EXPECT_EQ(other.out, answer + ": refused (\"Your entry is parked.\")\n");

    const std::string bad = m_answers.Write("bad.txt", "[refused, en]\n\nre: ((\n").string();
    const auto broken = RunProgram(BuiltProgram("tarvelin-cli"), {"verdict", "--verdict-rules", bad, answer});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err,
              "tarvelin-cli: verdict: " + bad + ":3: bad pattern: missing closing parenthesis at offset 2\n");

    EXPECT_EQ(RunProgram(BuiltProgram("tarvelin-cli"), {"verdict"}).exitCode, 2);
}

} // namespace
} // namespace tarvelin
