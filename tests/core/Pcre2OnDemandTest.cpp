// A program that loads PCRE2 on demand, as both programs are built: reading the shipped rules (checked by the build)
// loads nothing of PCRE2; the first judging loads it, and from then on rules compile, check and judge as with PCRE2
// linked. Judges that start at once on several threads share the one load.

#include "Pcre2OnDemand.h"
#include "support/TestSupport.h"
#include "verdict/ShippedVerdictRules.h"
#include "verdict/VerdictRules.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarvelin {
namespace {

const std::string kShippedRules = std::string(TARVELIN_SOURCE_DIR) + "/data/verdict-rules.txt";

bool Pcre2Loaded() {
    return test::LibraryLoaded(pcre::kPcre2Soname);
}

// The order matters: the first test sees the program as it starts.
TEST(Pcre2OnDemand, TheShippedRulesAreReadWithoutLoadingIt) {
    EXPECT_FALSE(Pcre2Loaded());
    const LoadedVerdictRules loaded = LoadVerdictRules(kShippedRules, "", false, &ShippedVerdictRules());
    ASSERT_FALSE(loaded.error) << loaded.error->Text();
    EXPECT_FALSE(Pcre2Loaded());
}

TEST(Pcre2OnDemand, TheFirstJudgesOnSeveralThreadsShareOneLoadAndJudgeAsLinked) {
    std::vector<LoadedVerdictRules> rules(4);
    for (LoadedVerdictRules& loaded : rules)
        loaded = LoadVerdictRules(kShippedRules, "", false, &ShippedVerdictRules());
    std::vector<std::vector<SentenceVerdict>> verdicts(rules.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        threads.emplace_back([&, i] {
            verdicts[i] = rules[i].rules.JudgeSentences({"Thank you for your submission.", "Please enter the captcha.",
                                                         "Your program is already listed."});
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(Pcre2Loaded());
    EXPECT_EQ(pcre::LoadPcre2(), "");
    for (const std::vector<SentenceVerdict>& judged : verdicts) {
        ASSERT_EQ(judged.size(), 3u);
        EXPECT_EQ(judged[0].verdict, Verdict::Accepted);
        EXPECT_EQ(judged[1].verdict, Verdict::NeedsPerson);
        EXPECT_EQ(judged[1].kind, NeedKind::Captcha);
        EXPECT_EQ(judged[2].verdict, Verdict::AlreadyListed);
    }

    // Rules of the author's own are checked as with PCRE2 linked: its messages, back-references kept apart.
    VerdictRules own;
    const std::optional<RuleError> error = own.AddLayer("[refused, en]\nre: (unclosed\n", "mine.txt");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "mine.txt:2: bad pattern: missing closing parenthesis at offset 9");
    std::vector<int> aloneLines;
    ASSERT_FALSE(own.AddLayer("[refused, en]\nre: \\b(\\w+) and \\1\\b\n", "mine.txt", nullptr, &aloneLines));
    EXPECT_EQ(aloneLines, std::vector<int>{2});
    EXPECT_EQ(own.JudgeSentences({"Spam and spam."})[0].verdict, Verdict::Refused);
}

} // namespace
} // namespace tarvelin
