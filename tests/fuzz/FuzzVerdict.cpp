// Any bytes as a site's answer and any text as a rules file: the verdict reader must neither crash nor hang, a
// rules text is either taken or refused with its file and line, and what comes out keeps its promises: the evidence
// is valid UTF-8 of at most about 160 characters without control characters, an unknown verdict has no evidence and
// no kind, and a kind goes with "needs a person" only.
//
// Input: the first byte picks the Content-Type (none, HTML with UTF-8, HTML with windows-1251, plain text); the
// second and third give the length of the rules text (little-endian, at most what is there); the rules text follows,
// then the answer. Each answer is judged with the fuzzed rules (when they are taken) and with the shipped rules.
#include "verdict/AnswerCharset.h"
#include "verdict/VerdictReader.h"
#include "verdict/VerdictRules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace tarvelin;

const VerdictRules& Shipped() {
    static const VerdictRules rules = [] {
        LoadedVerdictRules loaded = LoadVerdictRules(TARVELIN_SHIPPED_RULES, "", false);
        if (loaded.error) {
            std::fprintf(stderr, "%s\n", loaded.error->Text().c_str());
            std::abort();
        }
        return std::move(loaded.rules);
    }();
    return rules;
}

void Check(const AnswerVerdict& verdict) {
    if (!IsValidUtf8(verdict.evidence))
        std::abort();
    std::size_t characters = 0;
    for (const char c : verdict.evidence) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            std::abort();
        characters += (byte & 0xC0) != 0x80 ? 1 : 0;
    }
    if (characters > 164)
        std::abort();
    if (verdict.verdict == Verdict::Unknown && (!verdict.evidence.empty() || verdict.kind != NeedKind::None))
        std::abort();
    if ((verdict.verdict == Verdict::NeedsPerson) != (verdict.kind != NeedKind::None))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    static constexpr std::string_view kTypes[] = {"", "text/html; charset=utf-8", "text/html; charset=windows-1251",
                                                  "text/plain"};
    const std::string_view contentType = kTypes[data[0] % 4];
    const std::size_t rulesLength = std::min<std::size_t>(data[1] | (data[2] << 8), size - 3);
    const std::string_view rulesText(reinterpret_cast<const char*>(data) + 3, rulesLength);
    const std::string_view answer(reinterpret_cast<const char*>(data) + 3 + rulesLength, size - 3 - rulesLength);

    VerdictRules fuzzed;
    if (const auto error = fuzzed.AddLayer(rulesText, "fuzz.txt")) {
        if (error->file != "fuzz.txt" || error->message.empty() || !fuzzed.Empty())
            std::abort();
    } else {
        Check(JudgeAnswer(answer, contentType, fuzzed));
    }
    Check(JudgeAnswer(answer, contentType, Shipped()));
    return 0;
}
