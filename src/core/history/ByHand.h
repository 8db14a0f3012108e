#pragma once

#include "history/RunHistory.h"
#include "submission/SiteStatus.h"
#include "verdict/AnswerVerdict.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class MessageSink;

// A site that still waits for a person to finish it for one PAD URL.
struct SiteForPerson {
    std::string site;
    std::string submitPage; // where the author finishes it; the site's home page when the catalogue has no record
    // Why: "captcha", "login", "e-mail confirmation", "payment", "browser check", "needs a person" (the answer said
    // so without saying what), or "chosen to finish by hand (No response)" for a failure the author took on.
    std::string why;
    LastOutcome last;
};

// The sites whose last outcome for a PAD URL waits for a person, in the order of `last` (by name): an answer that
// asks for one, or a failure that the author chose to finish by hand. `submitPages` maps a site's name to its
// submission page:
//   Papa: Done, needs a person (captcha)               -> {Papa, its submit page, "captcha"}
//   Beta: No response, to finish by hand               -> {Beta, ..., "chosen to finish by hand (No response)"}
//   Alpha: Done by hand, accepted; Gamma: No response  -> not listed
[[nodiscard]] std::vector<SiteForPerson> SitesForPerson(const std::vector<LastOutcome>& last,
                                                        const std::map<std::string, std::string>& submitPages);

// The verdict a word of `tarvelin-cli mark` gives; no value for any other word:
//   "accepted" -> Accepted, "already-listed" -> AlreadyListed, "refused" -> Refused, "already listed" -> {}
[[nodiscard]] std::optional<Verdict> HandVerdictFromWord(std::string_view word);

// The outcome once the author has given `verdict` by hand: Accepted, AlreadyListed and Refused make it Done (the
// author finished the site; what the run met no longer stands), NeedsPerson keeps what the run met and marks it as
// left for the author:
//   {NoResponse, "timed out"} + Accepted    -> {Done, "", judged, accepted, byHand}  ("Done by hand: accepted")
//   {NoResponse, "timed out"} + NeedsPerson -> {NoResponse, "timed out", judged, needs a person, byHand}
[[nodiscard]] SiteOutcome GivenByHand(SiteOutcome outcome, Verdict verdict);

// Whether the author may finish a row by hand: it has reached its end in a run (neither pending, being sent nor
// skipped as done lately), and no one has said the site has the PAD file (accepted or already listed, read or
// given by hand).
[[nodiscard]] bool MayFinishByHand(const SiteOutcome& outcome);

// Whether a link may be handed to the desktop's browser: http and https only, compared without regard to case.
//   "https://a.example/submit" -> true;  "file:///etc/passwd" -> false;  "javascript:alert(1)" -> false
[[nodiscard]] bool OpensInBrowser(std::string_view url);

// Each enabled site's submission page in the catalogue at `path`, by name (the first record of a name wins). A
// catalogue that cannot be read gives an empty map, after `messages` has been told why.
[[nodiscard]] std::map<std::string, std::string> SubmitPagesOf(const std::string& path, MessageSink& messages);

} // namespace tarvelin
