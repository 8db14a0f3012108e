// A program that loads PCRE2 on demand, on a machine where PCRE2 cannot be loaded: rules of the author's own are
// refused with a message that says why, the shipped rules (checked by the build) are read and judge nothing, and
// nothing crashes. This test program names a library that is not there before anything else touches PCRE2.

#include "Pcre2OnDemand.h"
#include "verdict/ShippedVerdictRules.h"
#include "verdict/VerdictRules.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvelin {
namespace {

TEST(Pcre2OnDemand, WithoutPcre2OwnRulesAreRefusedAndAnswersReadAsUnknown) {
    const std::string why = pcre::LoadPcre2("libpcre2-8-not-installed.so.0");
    EXPECT_NE(why.find("libpcre2-8-not-installed.so.0"), std::string::npos) << why;
    // Loading is tried once: later calls do not retry another name.
    EXPECT_EQ(pcre::LoadPcre2(), why);

    VerdictRules own;
    const std::optional<RuleError> error = own.AddLayer("[accepted, en]\nthank you\n", "mine.txt");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "mine.txt:2: bad pattern: PCRE2 cannot be loaded: " + why + " at offset 0");

    const std::string shipped = std::string(TARVELIN_SOURCE_DIR) + "/data/verdict-rules.txt";
    const LoadedVerdictRules loaded = LoadVerdictRules(shipped, "", false, &ShippedVerdictRules());
    ASSERT_FALSE(loaded.error) << loaded.error->Text();
    const std::vector<SentenceVerdict> verdicts =
        loaded.rules.JudgeSentences({"Thank you for your submission.", "Please enter the captcha."});
    EXPECT_EQ(verdicts[0].verdict, Verdict::Unknown);
    EXPECT_EQ(verdicts[1].verdict, Verdict::Unknown);
}

} // namespace
} // namespace tarvelin
