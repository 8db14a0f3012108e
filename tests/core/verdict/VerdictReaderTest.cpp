// The verdict reader against answer pages written the way download sites write them, with the shipped rules; then
// the precedence, bad rules and the layering of rules files with small rules of the tests' own.

#include "support/TestSupport.h"
#include "verdict/ShippedVerdictRules.h"
#include "verdict/VerdictReader.h"
#include "verdict/VerdictRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {
namespace {

const std::string kShippedRules = std::string(TARVELIN_SOURCE_DIR) + "/data/verdict-rules.txt";

VerdictRules ShippedRules() {
    LoadedVerdictRules loaded = LoadVerdictRules(kShippedRules, "", false);
    EXPECT_FALSE(loaded.error) << loaded.error->Text();
    return std::move(loaded.rules);
}

VerdictRules RulesFrom(const std::string& text) {
    VerdictRules rules;
    const std::optional<RuleError> error = rules.AddLayer(text, "test-rules.txt");
    EXPECT_FALSE(error) << error->Text();
    return rules;
}

struct Case {
    const char* name;
    std::string contentType;
    std::string page;
    Verdict verdict;
    NeedKind kind;
    std::string evidence;
};

void ExpectJudged(const std::vector<Case>& cases, const VerdictRules& rules) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnswerVerdict judged = JudgeAnswer(c.page, c.contentType, rules);
        EXPECT_EQ(VerdictName(judged.verdict), VerdictName(c.verdict));
        EXPECT_EQ(NeedKindName(judged.kind), NeedKindName(c.kind));
        EXPECT_EQ(judged.evidence, c.evidence);
    }
}

TEST(VerdictReaderTest, JudgesAnswerPagesAsAPersonWould) {
    const std::string longSentence =
        "Your software has been received and will be checked by our editors, who look at every program by hand, "
        "try it on three systems and write a review before anything is published here";
    const std::vector<Case> cases = {
        // The farm's own thank-you page: a heading, then the sentence that runs on from it.
        {"thank-you page", "text/html; charset=utf-8",
         "<!DOCTYPE html><html><head><title>Thank you - Alpha Downloads</title><style>h2{color:red}</style></head>"
         "<body><header><h1><a href=\"/alpha/\">Alpha Downloads</a></h1></header><main><h2>Thank you!</h2>"
         "<p>Alpha Downloads has received your submission (number 3). Our editors will review it shortly.</p>"
         "<h3>What we received</h3><table><tr><th>Field</th><th>Value</th></tr><tr><td>pad</td><td>http://x/p.xml"
         "</td></tr></table></main></body></html>",
         Verdict::Accepted, NeedKind::None, "Thank you! Alpha Downloads has received your submission (number 3)."},
        {"old table layout", "text/html",
         "<html><body bgcolor=white><table width=600><tr><td><img src=logo.gif></td></tr><tr><td><font face=arial "
         "size=2><b>Your software has been successfully submitted.</b><br>It will appear within 48 hours.</font>"
         "</td></tr><tr><td><a href=/>Home</a> | <a href=/login>Login</a></td></tr></table></body></html>",
         Verdict::Accepted, NeedKind::None, "Your software has been successfully submitted."},
        {"script alert, then back", "",
         "<html><head><script type=\"text/javascript\">alert(\"PAD file added to our database.\\nThank you!\");"
         "history.go(-1);</script></head><body></body></html>",
         Verdict::Accepted, NeedKind::None, "PAD file added to our database."},
        {"message box among menus", "",
         "<body><nav><a href=/login>Sign in</a> <a href=/me>My account</a></nav><div class=\"container\">"
         "<div class=\"alert alert-danger\" role=\"alert\">Your PAD file could not be downloaded. Please check the "
         "URL.</div></div><footer>&copy; 2024 Soft Place. All rights reserved.</footer></body>",
         Verdict::Refused, NeedKind::None, "Your PAD file could not be downloaded."},
        {"form shown again with an error", "",
         "<h2>Submit your program</h2><form method=post><span class=\"field-error\">Invalid PAD URL</span>"
         "<input name=pad value=\"ftp://x\"><select name=cat><option>Error checkers</option></select>"
         "<input type=submit value=Submit></form>",
         Verdict::Refused, NeedKind::None, "Invalid PAD URL"},
        {"captcha image", "",
         "<h2>Submit your program</h2><form><p>Type the characters you see below:</p>"
         "<img src=\"/inc/captcha.php?r=123\" alt=\"\"><input name=code><input type=submit></form>",
         Verdict::NeedsPerson, NeedKind::Captcha, "Type the characters you see below:"},
        {"reCAPTCHA block", "",
         "<title>Add software</title><h2>Add software</h2><form><input name=pad>"
         "<div class=\"g-recaptcha\" data-sitekey=\"6Lc\"></div></form><p>Thank you for visiting.</p>",
         Verdict::NeedsPerson, NeedKind::Captcha, "Add software"},
        {"login page", "",
         "<nav><a>Sign in</a></nav><h2>Members area</h2><p>Software authors, welcome back.</p><form><label>E-mail "
         "<input name=email></label><label>Password <input type=\"password\" name=pw></label></form>",
         Verdict::NeedsPerson, NeedKind::Login, "Members area"},
        {"login asked in words", "", "<p class=\"notice\">Please log in to submit your software.</p>",
         Verdict::NeedsPerson, NeedKind::Login, "Please log in to submit your software."},
        {"e-mail confirmation", "",
         "<h1>Almost done</h1><p>Thank you for your submission. Please check your e-mail and click the link in the "
         "message to confirm it.</p>",
         Verdict::NeedsPerson, NeedKind::EmailConfirmation,
         "Please check your e-mail and click the link in the message to confirm it."},
        {"payment", "",
         "<div id=\"message\">A listing fee of $9 is required. Proceed to payment to publish your program.</div>",
         Verdict::NeedsPerson, NeedKind::Payment, "A listing fee of $9 is required."},
        {"browser check", "",
         "<html><head><title>Just a moment...</title></head><body><noscript>Enable JavaScript</noscript>"
         "<p>Checking your browser before accessing softplace.test.</p><form id=\"challenge-form\"></form></body>",
         Verdict::NeedsPerson, NeedKind::BrowserCheck, "Checking your browser before accessing softplace.test."},
        {"German, ISO-8859-1 named in a meta", "",
         "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\"></head><body>"
         "<h3>Vielen Dank f\xFCr Ihre Eintragung!</h3><p>Ihr Programm wurde erfolgreich \xFC"
         "bermittelt.</p></body></html>",
         Verdict::Accepted, NeedKind::None, "Vielen Dank f\xC3\xBCr Ihre Eintragung!"},
        {"Russian, windows-1251 from the header", "text/html; charset=windows-1251",
         "<p>\xCE\xF8\xE8\xE1\xEA\xE0: PAD-\xF4\xE0\xE9\xEB \xED\xE5 \xED\xE0\xE9\xE4\xE5\xED.</p>", Verdict::Refused,
         NeedKind::None,
         "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0: PAD-\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB "
         "\xD0\xBD\xD0\xB5 \xD0\xBD\xD0\xB0\xD0\xB9\xD0\xB4\xD0\xB5\xD0\xBD."},
        {"French, already listed", "",
         "<div class=\"msg\">Ce logiciel est d\xC3\xA9j\xC3\xA0 r\xC3\xA9"
         "f\xC3\xA9renc\xC3\xA9 dans notre "
         "annuaire.</div>",
         Verdict::AlreadyListed, NeedKind::None,
         "Ce logiciel est d\xC3\xA9j\xC3\xA0 r\xC3\xA9"
         "f\xC3\xA9renc\xC3\xA9 dans notre annuaire."},
        {"Spanish, UTF-8 with a BOM", "", "\xEF\xBB\xBF<p>Su programa ha sido recibido correctamente.</p>",
         Verdict::Accepted, NeedKind::None, "Su programa ha sido recibido correctamente."},
        {"Italian, already listed", "", "<p>Il programma \xC3\xA8 gi\xC3\xA0 presente nel nostro archivio.</p>",
         Verdict::AlreadyListed, NeedKind::None, "Il programma \xC3\xA8 gi\xC3\xA0 presente nel nostro archivio."},
        {"Portuguese", "", "<h2>Obrigado!</h2><p>Seu programa foi cadastrado com sucesso.</p>", Verdict::Accepted,
         NeedKind::None, "Obrigado! Seu programa foi cadastrado com sucesso."},
        {"Dutch", "", "<p class=error>Uw inzending is afgewezen: ongeldige categorie.</p>", Verdict::Refused,
         NeedKind::None, "Uw inzending is afgewezen: ongeldige categorie."},
        {"Polish, e-mail confirmation after thanks", "",
         "<h2>Dzi\xC4\x99kujemy za zg\xC5\x82oszenie.</h2><div class=\"alert alert-info\">Sprawd\xC5\xBA swoj\xC4\x85 "
         "skrzynk\xC4\x99 "
         "i kliknij link aktywacyjny.</div>",
         Verdict::NeedsPerson, NeedKind::EmailConfirmation,
         "Sprawd\xC5\xBA swoj\xC4\x85 skrzynk\xC4\x99 i kliknij link aktywacyjny."},
        // Where success and refusal words meet, the sentence decides.
        {"not accepted", "", "<p>Your submission was not accepted because the PAD file is invalid.</p>",
         Verdict::Refused, NeedKind::None, "Your submission was not accepted because the PAD file is invalid."},
        {"received without errors", "", "<p>Your submission was received without errors.</p>", Verdict::Accepted,
         NeedKind::None, "Your submission was received without errors."},
        {"thanks, but", "", "<p>Thank you for your submission, but the PAD file could not be read.</p>",
         Verdict::Refused, NeedKind::None, "Thank you for your submission, but the PAD file could not be read."},
        {"already listed and thanked", "",
         "<h2>Thank you!</h2><div class=notice>This program is already listed "
         "on our site.</div>",
         Verdict::AlreadyListed, NeedKind::None, "This program is already listed on our site."},
        {"a hidden error template does not count", "",
         "<div class=\"error\" style=\"display: none\">Error: invalid URL</div><h2>Thank you!</h2>"
         "<p>Your program has been added.</p>",
         Verdict::Accepted, NeedKind::None, "Thank you! Your program has been added."},
        // No message: never accepted on a guess.
        {"welcome page", "",
         "<html><head><title>Soft Place</title></head><body><nav>Sign in | My account</nav><h1>Soft Place</h1>"
         "<p>Browse 10,000 programs.</p><footer>Copyright 2024. Errors and omissions excepted.</footer></body>",
         Verdict::Unknown, NeedKind::None, ""},
        {"empty answer", "", "", Verdict::Unknown, NeedKind::None, ""},
        {"only the title speaks", "", "<title>Error</title><p>Welcome back.</p>", Verdict::Refused, NeedKind::None,
         "Error"},
        {"plain text answer", "text/plain; charset=utf-8", "OK\r\nProgram added.\r\n", Verdict::Accepted,
         NeedKind::None, "Program added."},
        {"a long sentence is cut at a word", "", "<p class=success>" + longSentence + ".</p>", Verdict::Accepted,
         NeedKind::None, longSentence.substr(0, longSentence.rfind(' ', 156)) + " ..."},
        {"broken UTF-8 stays valid in the evidence", "text/html; charset=utf-8",
         "<p class=error>Invalid PAD file \xFF\xFE.</p>", Verdict::Refused, NeedKind::None,
         "Invalid PAD file \xEF\xBF\xBD\xEF\xBF\xBD."},
    };
    ExpectJudged(cases, ShippedRules());
}

// The page decides step by step: strong text, then a part asking for a person, then body text, then the title. A
// sentence decides by its longest matches; of what is left, needs a person > already listed > refused > accepted.
TEST(VerdictReaderTest, PrecedenceOfTextsAndRules) {
    const VerdictRules rules = RulesFrom("[accepted, en]\naccepted\nthank you\n"
                                         "[refused, en]\nnot accepted\nerror\n"
                                         "[already listed, en]\nalready listed\n"
                                         "[needs a person: captcha, en]\nre: \\bcaptcha\\b\n"
                                         "[not evidence, en]\nno error\n");
    const std::vector<Case> cases = {
        {"a word", "", "<p>Accepted.</p>", Verdict::Accepted, NeedKind::None, "Accepted."},
        {"negation hides the word", "", "<p>Not accepted.</p>", Verdict::Refused, NeedKind::None, "Not accepted."},
        {"not evidence hides the word", "", "<p>Accepted with no error.</p>", Verdict::Accepted, NeedKind::None,
         "Accepted with no error."},
        {"refused over accepted", "", "<p>Accepted, then an error.</p>", Verdict::Refused, NeedKind::None,
         "Accepted, then an error."},
        {"already listed over refused", "", "<p>Error: already listed.</p>", Verdict::AlreadyListed, NeedKind::None,
         "Error: already listed."},
        {"needs a person over all", "", "<p>Captcha error.</p>", Verdict::NeedsPerson, NeedKind::Captcha,
         "Captcha error."},
        {"strong text over body text", "", "<p>Error.</p><h3>Accepted.</h3>", Verdict::Accepted, NeedKind::None,
         "Accepted."},
        {"strong text over a password field", "", "<h3>Accepted.</h3><input type=password>", Verdict::Accepted,
         NeedKind::None, "Accepted."},
        {"a password field over body text", "", "<p>Accepted.</p><input type=password>", Verdict::NeedsPerson,
         NeedKind::Login, "Accepted."},
        {"body text over the title", "", "<title>Error</title><p>Thank you.</p>", Verdict::Accepted, NeedKind::None,
         "Thank you."},
        {"the strongest sentence of a step wins", "", "<p>Accepted.</p><p>Error.</p><p>Accepted.</p>", Verdict::Refused,
         NeedKind::None, "Error."},
        {"a short exclamation runs on into the next sentence", "", "<h2>Error:</h2><p>Invalid pad.</p>",
         Verdict::Refused, NeedKind::None, "Error: Invalid pad."},
        {"menus, footers, hidden and script text are not read", "",
         "<nav>Error</nav><div class=site-footer>Error</div><p hidden>Error</p><aside>Error</aside>"
         "<script>var error = 1;</script><noscript>Error</noscript><p>Accepted.</p>",
         Verdict::Accepted, NeedKind::None, "Accepted."},
    };
    ExpectJudged(cases, rules);
}

TEST(VerdictReaderTest, ABadRuleNamesItsFileAndLine) {
    struct BadCase {
        std::string text;
        std::string error;
    };
    const BadCase cases[] = {
        {"thank you\n", "rules.txt:1: a rule before the first section (such as [accepted, en])"},
        {"# fine\n[accepted, en]\nok\n[acepted]\n", "rules.txt:4: unknown section \"acepted\" (one of: accepted, "
                                                    "already listed, refused, needs a person: KIND, not evidence)"},
        {"[needs a person]\n", "rules.txt:1: \"needs a person\" takes a kind: captcha, login, e-mail confirmation, "
                               "payment or browser check"},
        {"[accepted, e1]\n", "rules.txt:1: \"e1\" is not a language tag (such as en, de, pt-br)"},
        {"[refused\n", "rules.txt:1: a section line ends with \"]\""},
        {"[refused, en]\n\nre: (unclosed\n", "rules.txt:3: bad pattern: missing closing parenthesis at offset 9"},
        {"[refused, en]\nre:\n", "rules.txt:2: \"re:\" without a pattern"},
        {"[refused, en]\nre: x*\n", "rules.txt:2: the pattern matches an empty text, so it would match anything"},
        {"[refused, en]\n\xFF\n", "rules.txt: the file is not UTF-8 text"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        VerdictRules rules;
        const std::optional<RuleError> error = rules.AddLayer(c.text, "rules.txt");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Text(), c.error);
        EXPECT_TRUE(rules.Empty()); // nothing of a bad file is taken
    }

    test::TempDir dir;
    const auto path = dir.Write("mine.txt", "[accepted, en]\nre: a)\n");
    const LoadedVerdictRules loaded = LoadVerdictRules(kShippedRules, path.string(), true);
    ASSERT_TRUE(loaded.error);
    EXPECT_EQ(loaded.error->Text(), path.string() + ":2: bad pattern: unmatched closing parenthesis at offset 1");

    // One byte over the size allowed, in comments: refused before a line of it is read.
    const auto big = dir.Write("big.txt", "[accepted, en]\n#" + std::string(4 * 1024 * 1024 - 16, 'x') + "\n");
    const LoadedVerdictRules tooBig = LoadVerdictRules(kShippedRules, big.string(), true);
    ASSERT_TRUE(tooBig.error);
    EXPECT_EQ(tooBig.error->Text(), big.string() + ": the file is larger than 4 MiB");
}

// The verdicts of `sentences` by `taken`, each expected to be the one `checked` gives.
std::vector<SentenceVerdict> ExpectJudgedAlike(const VerdictRules& taken, const VerdictRules& checked,
                                               const std::vector<std::string_view>& sentences) {
    const std::vector<SentenceVerdict> expected = checked.JudgeSentences(sentences);
    const std::vector<SentenceVerdict> got = taken.JudgeSentences(sentences);
    EXPECT_EQ(got.size(), sentences.size());
    for (std::size_t i = 0; i < got.size() && i < expected.size(); ++i) {
        SCOPED_TRACE(sentences[i]);
        EXPECT_EQ(VerdictName(got[i].verdict), VerdictName(expected[i].verdict));
        EXPECT_EQ(NeedKindName(got[i].kind), NeedKindName(expected[i].kind));
    }
    return got;
}

// A text the build checked is taken as it stands and judges every sentence as the same text checked rule by rule:
// phrases, patterns, a back-reference (matched on its own) and "not evidence" alike.
TEST(VerdictReaderTest, ACheckedTextJudgesAsTheSameTextCheckedRuleByRule) {
    const std::string text = "[accepted, en]\nthank you for your submission\nre: \\bpad (file )?added\\b\n"
                             "[refused, en]\nre: \\b(\\w+) again and \\1\\b\nnot accepted\n"
                             "[not evidence, en]\nno errors\n[needs a person: captcha, en]\nre: \\bcaptcha\\b\n";
    VerdictRules checkedOneByOne;
    std::vector<int> aloneLines;
    ASSERT_FALSE(checkedOneByOne.AddLayer(text, "rules.txt", nullptr, &aloneLines));
    EXPECT_EQ(aloneLines, std::vector<int>{5}); // the back-reference

    const CheckedRulesText checked{text, aloneLines};
    VerdictRules taken;
    ASSERT_FALSE(taken.AddLayer(text, "rules.txt", &checked));
    const std::vector<std::string_view> sentences = {
        "Thank you for your submission!", "PAD file added.",      "Spam again and spam.", "Spam again and eggs.",
        "Your program was not accepted.", "No errors were found.", "Type the CAPTCHA.",   "Nothing to see here.",
    };
    const std::vector<SentenceVerdict> got = ExpectJudgedAlike(taken, checkedOneByOne, sentences);
    ASSERT_EQ(got.size(), sentences.size());
    EXPECT_EQ(got[2].verdict, Verdict::Refused);
    EXPECT_EQ(got[3].verdict, Verdict::Unknown);
}

// Only the very text that was checked is spared the check: one byte more and every rule is checked again. A checked
// pattern that this PCRE2 refuses after all is left out of the judging, not matched.
TEST(VerdictReaderTest, OnlyTheTextThatWasCheckedIsSparedTheCheck) {
    const std::string good = "[accepted, en]\nthank you\n";
    const CheckedRulesText checked{good, {}};
    VerdictRules rules;
    const std::optional<RuleError> error = rules.AddLayer(good + "re: (\n", "rules.txt", &checked);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Text(), "rules.txt:3: bad pattern: missing closing parenthesis at offset 1");
    const std::optional<RuleError> notUtf8 = rules.AddLayer(good + "\xFF\n", "rules.txt", &checked);
    ASSERT_TRUE(notUtf8);
    EXPECT_EQ(notUtf8->Text(), "rules.txt: the file is not UTF-8 text");
    EXPECT_TRUE(rules.Empty());

    const std::string refusedHere = "[accepted, en]\nre: (\nthank you\n[refused, en]\nre: a)(\nnot accepted\n";
    const CheckedRulesText claimed{refusedHere, {5}};
    ASSERT_FALSE(rules.AddLayer(refusedHere, "rules.txt", &claimed));
    const std::vector<SentenceVerdict> verdicts = rules.JudgeSentences({"Thank you!", "Not accepted.", "a)("});
    EXPECT_EQ(verdicts[0].verdict, Verdict::Accepted);
    EXPECT_EQ(verdicts[1].verdict, Verdict::Refused);
    EXPECT_EQ(verdicts[2].verdict, Verdict::Unknown);
}

// The programs carry the shipped file as the build checked it: the same bytes, judging as the file checked anew.
TEST(VerdictReaderTest, TheProgramsCarryTheShippedRulesAsTheBuildCheckedThem) {
    std::ifstream in(kShippedRules, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ShippedVerdictRules().text, text);

    LoadedVerdictRules taken = LoadVerdictRules(kShippedRules, "", false, &ShippedVerdictRules());
    ASSERT_FALSE(taken.error);
    const VerdictRules checked = ShippedRules();
    const std::vector<std::string_view> sentences = {
        "Thank you for your submission.", "This program is already listed in our database.",
        "Your submission was rejected.",  "Please enter the captcha code.",
        "Please log in to submit.",       "Nothing here says anything.",
    };
    const std::vector<SentenceVerdict> got = ExpectJudgedAlike(taken.rules, checked, sentences);
    ASSERT_EQ(got.size(), sentences.size());
    EXPECT_EQ(got[0].verdict, Verdict::Accepted);
    EXPECT_EQ(got[2].verdict, Verdict::Refused);
}

// A layer added after rules have judged a page takes part in the next judging like one added before.
TEST(VerdictReaderTest, ALayerAddedAfterJudgingCounts) {
    VerdictRules rules = RulesFrom("[accepted, en]\nthank you\n");
    const std::string page = "<p>Thank you for your program.</p>";
    EXPECT_EQ(JudgeAnswer(page, "", rules).verdict, Verdict::Accepted);
    ASSERT_FALSE(rules.AddLayer("[refused, en]\nre: \\bthank\\s+you\\s+for\\b\n", "later.txt"));
    EXPECT_EQ(JudgeAnswer(page, "", rules).verdict, Verdict::Refused);
}

// The author's file adds rules and wins over the shipped ones where both match a sentence; a missing default file
// is no error, a missing named one is.
TEST(VerdictReaderTest, TheAuthorsRulesAddToTheShippedOnesAndWin) {
    test::TempDir dir;
    const auto user = dir.Write("verdict-rules.txt", "# queued for a person: as good as accepted here\n"
                                                     "[accepted, en]\nre: \\bsubmission failed, retrying\\b\n"
                                                     "[refused, en]\nPAD Robot\n");
    const std::string retried = "<p>Submission failed, retrying in the background.</p>";
    const std::string robot = "<p>Your program has been received by PAD Robot.</p>";
    const std::string untouched = "<p>Your program was not accepted.</p>";

    const LoadedVerdictRules shipped = LoadVerdictRules(kShippedRules, (dir.Path() / "none.txt").string(), false);
    ASSERT_FALSE(shipped.error);
    EXPECT_EQ(JudgeAnswer(retried, "", shipped.rules).verdict, Verdict::Refused);
    EXPECT_EQ(JudgeAnswer(robot, "", shipped.rules).verdict, Verdict::Accepted);

    const LoadedVerdictRules layered = LoadVerdictRules(kShippedRules, user.string(), false);
    ASSERT_FALSE(layered.error);
    EXPECT_EQ(JudgeAnswer(retried, "", layered.rules).verdict, Verdict::Accepted);
    EXPECT_EQ(JudgeAnswer(robot, "", layered.rules).verdict, Verdict::Refused);
    EXPECT_EQ(JudgeAnswer(untouched, "", layered.rules).verdict, Verdict::Refused);

    const LoadedVerdictRules named = LoadVerdictRules(kShippedRules, (dir.Path() / "none.txt").string(), true);
    ASSERT_TRUE(named.error);
    EXPECT_EQ(named.error->Text(), (dir.Path() / "none.txt").string() + ": cannot open: No such file or directory");
    const LoadedVerdictRules noShipped = LoadVerdictRules((dir.Path() / "gone.txt").string(), "", false);
    ASSERT_TRUE(noShipped.error);
    EXPECT_EQ(noShipped.error->line, 0);
}

// A page nested 100,000 elements deep is read to its end; a message before 16 MiB on one line is found, and text
// cut off by the reader's bounds never makes a sentence; what comes after the first MiB is not read (a site's
// message is at the top of its page).
TEST(VerdictReaderTest, HostilePagesAreReadWithinBounds) {
    const VerdictRules rules = RulesFrom("[refused, en]\ninvalid pad\n[accepted, en]\nre: ^received$\n");
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "<div>";
    nested += "<p class=error>Invalid PAD file.</p>";
    EXPECT_EQ(JudgeAnswer(nested, "", rules).verdict, Verdict::Refused);

    std::string line = "<h1>Invalid PAD.</h1>";
    line.append(16 * 1024 * 1024, 'a');
    EXPECT_EQ(JudgeAnswer(line, "", rules).evidence, "Invalid PAD.");

    std::string cut = "<p>";
    while (cut.size() < 20000)
        cut += "received ";
    EXPECT_EQ(JudgeAnswer(cut, "", rules).verdict, Verdict::Unknown);

    std::string late(kReadAnswer, ' ');
    late += "<h1>Invalid PAD.</h1>";
    EXPECT_EQ(JudgeAnswer(late, "", rules).verdict, Verdict::Unknown);
}

TEST(VerdictReaderTest, JudgesASavedAnswerFile) {
    test::TempDir dir;
    const VerdictRules rules = RulesFrom("[accepted, en]\nthank you\n");
    const auto saved = dir.Write("rs_Alpha_Downloads.html", "<h2>Thank you</h2>\r\n");
    const JudgedAnswerFile judged = JudgeAnswerFile(saved.string(), rules);
    EXPECT_EQ(judged.error, "");
    EXPECT_EQ(judged.verdict, (AnswerVerdict{Verdict::Accepted, NeedKind::None, "Thank you"}));
    EXPECT_EQ(JudgeAnswerFile((dir.Path() / "none.html").string(), rules).error,
              "cannot open: No such file or directory");
    EXPECT_EQ(JudgeAnswerFile(dir.Path().string(), rules).error, "cannot read: it is a folder");
}

} // namespace
} // namespace tarvelin
