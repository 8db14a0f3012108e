#pragma once

#include "verdict/AnswerVerdict.h"
#include "verdict/VerdictRules.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin {

// Reads a site's answer as a person would and says what the site decided, with the sentence that decided it.
//
// The answer is decoded (AnswerCharset: the header's charset, a BOM, the page's meta, UTF-8, windows-1252), its
// visible text read (VisibleText: no scripts, styles, hidden parts, menus or footers; alert() strings included),
// cut into sentences, and each sentence judged by the rules (VerdictRules: the sentence decides, not a word in it).
// Then the page is decided in this order; the first step that finds something decides:
//   1. strong text: headings, message/alert/error/success/notice blocks, alert() strings
//   2. a part of the page that asks for a person: a browser check, a captcha, a password field (in that order)
//   3. the rest of the visible text
//   4. the title
//   5. nothing: unknown (never accepted on a guess)
// Within a step the strongest verdict of any sentence wins: needs a person > already listed > refused > accepted.
// The evidence is the first sentence with that verdict (a short one ending in "!" or ":", such as a heading
// "Thank you!", runs on into the next sentence), cut to about 160 characters.
//
// clang-format off
// Examples with the shipped rules (page -> verdict, evidence):
//   <h2>Thank you!</h2><p>Your PAD file has been received.</p>
//       -> accepted, "Thank you! Your PAD file has been received."
//   <p class="error">Your submission was not accepted: PAD URL missing</p>
//       -> refused, "Your submission was not accepted: PAD URL missing" ("not accepted" hides "accepted")
//   <div class="msg">Your submission was received without errors.</div>
//       -> accepted ("without errors" is not evidence)
//   <h1>Thank you!</h1><div class="alert">This program is already listed.</div>
//       -> already listed, "This program is already listed." (already listed > accepted)
//   <h2>Submit</h2><p>Thank you.</p><img src="captcha.php">
//       -> needs a person (captcha), "Submit" (step 2 before step 3)
//   <p class="error">Invalid PAD file.</p><input type="password">
//       -> refused, "Invalid PAD file." (step 1 before step 2)
//   <title>Error</title><p>Welcome to our site.</p>
//       -> refused, "Error" (only the title speaks)
//   <script>alert('Danke! Ihr Programm wurde erfolgreich eingetragen.')</script>
//       -> accepted, "Danke! Ihr Programm wurde erfolgreich eingetragen."
//   <nav>Sign in | My account</nav><p>Software of the day</p>
//       -> unknown, ""
//   (an empty answer) -> unknown, ""
// clang-format on
//
// `contentType` is the answer's Content-Type header (may be empty): text/plain and JSON answers are read as text,
// everything else as HTML. Only the first kReadAnswer bytes are read: a site's message is at the top of its page,
// and time and memory stay bounded whatever the bytes are (see VisibleText and VerdictRules for the other bounds).
inline constexpr std::size_t kReadAnswer = 1024 * 1024;
[[nodiscard]] AnswerVerdict JudgeAnswer(std::string_view bytes, std::string_view contentType,
                                        const VerdictRules& rules);

// A saved answer judged from disk (its first kReadAnswer bytes, read as HTML with no header). `error` says why
// the file could not be read ("cannot open: No such file or directory"); the verdict is then Unknown.
struct JudgedAnswerFile {
    AnswerVerdict verdict;
    std::string error;
};
[[nodiscard]] JudgedAnswerFile JudgeAnswerFile(const std::string& path, const VerdictRules& rules);

// The evidence form of a sentence: white space collapsed, cut at a word to at most `maxCharacters` code points and
// then ended with " ..." when it was longer (the cut never splits a UTF-8 sequence).
//   "Thank you!", 160 -> "Thank you!";  "aaa bbb ccc", 8 -> "aaa bbb ..."
[[nodiscard]] std::string EvidenceText(std::string_view sentence, std::size_t maxCharacters = 160);

} // namespace tarvelin
