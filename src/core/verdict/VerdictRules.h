#pragma once

#include "verdict/AnswerVerdict.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// A rules file that cannot be used: its name, the line (0 when the file as a whole is at fault) and why.
struct RuleError {
    std::string file;
    int line = 0;
    std::string message;

    // "FILE:LINE: message", or "FILE: message" without a line.
    [[nodiscard]] std::string Text() const;
};

// A rules text that the build has checked rule by rule (the shipped file as the package holds it), and the lines
// whose patterns the check found must each be matched on their own (back-references). A layer whose text is exactly
// this one is taken without compiling each of its patterns again to check it: several milliseconds of every start,
// before a run's first request. Any other text, however close, is checked in full.
struct CheckedRulesText {
    std::string_view text;
    std::vector<int> aloneLines;
};

// What one sentence says by the rules: the verdict (Unknown when no rule decides) and, for NeedsPerson, the kind.
struct SentenceVerdict {
    Verdict verdict = Verdict::Unknown;
    NeedKind kind = NeedKind::None;
};

// The phrases and patterns that tell what an answer says, read from rules files in layers: a later layer (the
// author's own file) adds to the earlier ones (the shipped file) and wins over them where both match a sentence.
//
// The format (UTF-8 text, one rule a line):
//   # a comment (only at the start of a line); empty lines are ignored
//   [accepted, en]                 a section: the verdict its rules give, then optionally the language
//   [already listed, de]           verdicts: accepted, already listed, refused,
//   [needs a person: captcha, ru]      needs a person: captcha|login|e-mail confirmation|payment|browser check,
//   [not evidence, en]                 not evidence (phrases that hide the rule words inside them)
//   thank you for your submission  a phrase: whole words, any letter case, any run of spaces between the words
//   re: \bpad (file )?added\b      a PCRE2 pattern (UTF, caseless, Unicode classes), matched within a sentence
// Language tags are two or three letters ("en", "pt-br" also does); they document the rules and change nothing.
// A rule before the first section, an unknown section, an empty rule, a pattern that does not compile, one that
// matches an empty text, and a file that is not UTF-8 are errors naming the file and line.
//
// How one sentence is judged (the sentence decides, not a single word in it):
//   1. A match that lies inside a longer match of another section (or inside any match of a later layer) does not
//      count: "not accepted" (refused) hides "accepted", "no errors" (not evidence) hides "errors".
//   2. "Not evidence" matches then drop out; if matches of the latest layer remain, only they count.
//   3. Of what is left: needs a person > already listed > refused > accepted.
// Matching is bounded: every match runs under PCRE2's match, depth and heap limits, so no rule can hang a run; a
// match that hits a limit counts as no match. A VerdictRules may be used from several threads at once. The verdicts of
// short sentences are remembered (a page's headings come back on page after page) until a layer is added.
class VerdictRules {
public:
    VerdictRules();
    ~VerdictRules();
    VerdictRules(VerdictRules&&) noexcept;
    VerdictRules& operator=(VerdictRules&&) noexcept;
    VerdictRules(const VerdictRules&) = delete;
    VerdictRules& operator=(const VerdictRules&) = delete;

    // Adds the rules in `text` as a new layer, `fileName` naming it in errors. On an error nothing is added. A text
    // equal to `checked`'s is not checked again. `aloneLines`, when given, receives the lines whose patterns are
    // matched each on its own (what a CheckedRulesText records).
    [[nodiscard]] std::optional<RuleError> AddLayer(std::string_view text, const std::string& fileName,
                                                    const CheckedRulesText* checked = nullptr,
                                                    std::vector<int>* aloneLines = nullptr);
    // AddLayer with the contents of a file (at most 4 MiB).
    [[nodiscard]] std::optional<RuleError> AddFile(const std::string& path, const CheckedRulesText* checked = nullptr);

    [[nodiscard]] bool Empty() const;

    // The verdict of each sentence (valid UTF-8), in order.
    [[nodiscard]] std::vector<SentenceVerdict> JudgeSentences(const std::vector<std::string_view>& sentences) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The rules of a run: the shipped file, then the author's own on top. The shipped file must be readable; where its
// text is `shippedChecked`'s, it is not checked again. The author's file is skipped when `userPath` is empty, or when
// it does not exist and `userFileRequired` is false (the default file in the config folder is optional; one named
// with --verdict-rules is not).
struct LoadedVerdictRules {
    VerdictRules rules;
    std::optional<RuleError> error;
};
[[nodiscard]] LoadedVerdictRules LoadVerdictRules(const std::string& shippedPath, const std::string& userPath,
                                                  bool userFileRequired,
                                                  const CheckedRulesText* shippedChecked = nullptr);

} // namespace tarvelin
