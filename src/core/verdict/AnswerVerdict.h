#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// What a site's answer says about the submission, as a person reading the page would put it.
enum class Verdict {
    Unknown,       // the page has no message that the rules recognise
    Accepted,      // the site's own words of acceptance
    AlreadyListed, // the program is already in the site's listing
    Refused,       // the site turned the submission down (validation, closed, banned, ...)
    NeedsPerson,   // the site waits for a person: see NeedKind
};

// For NeedsPerson, what the person has to do; None for every other verdict.
enum class NeedKind {
    None,
    Captcha,
    Login,
    EmailConfirmation,
    Payment,
    BrowserCheck,
};

// A verdict with the page's own sentence that decided it: visible text, valid UTF-8, at most about 160 characters
// (longer sentences are cut at a word and end in " ..."). Empty for Unknown.
struct AnswerVerdict {
    Verdict verdict = Verdict::Unknown;
    NeedKind kind = NeedKind::None;
    std::string evidence;

    friend bool operator==(const AnswerVerdict&, const AnswerVerdict&) = default;
};

// The text keys, used on the command line, in JSON and wherever a verdict is stored:
//   Accepted -> "accepted", AlreadyListed -> "already listed", Refused -> "refused",
//   NeedsPerson -> "needs a person", Unknown -> "unknown"
//   Captcha -> "captcha", Login -> "login", EmailConfirmation -> "e-mail confirmation", Payment -> "payment",
//   BrowserCheck -> "browser check", None -> ""
[[nodiscard]] std::string_view VerdictName(Verdict verdict);
// Which verdict wins where several are read: needs a person (4) > already listed (3) > refused (2) > accepted (1) >
// unknown (0).
[[nodiscard]] int VerdictRank(Verdict verdict);
[[nodiscard]] std::string_view NeedKindName(NeedKind kind);
// The reverse: "already listed" -> AlreadyListed; a text that is no key -> no value.
[[nodiscard]] std::optional<Verdict> VerdictFromName(std::string_view name);
[[nodiscard]] std::optional<NeedKind> NeedKindFromName(std::string_view name);

} // namespace tarvelin
