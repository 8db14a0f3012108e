#pragma once

#include "verdict/AnswerVerdict.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// How much a piece of visible text counts as the site's message.
enum class TextWeight {
    Title,   // the page's <title>: weak
    Body,    // ordinary visible text
    Message, // headings, elements whose class or id says message, alert, error, success, notice (and their kin),
             // and the strings of alert(...)/confirm(...) calls: strong
};

// One run of visible text between block boundaries, its white space collapsed to single spaces.
struct TextBlock {
    TextWeight weight = TextWeight::Body;
    std::string text;
};

// A part of the page that asks for a person whatever its words say: a captcha image, a reCAPTCHA/hCaptcha block or
// a captcha field (Captcha), a password field (Login), a browser-check challenge form (BrowserCheck). `context` is
// the nearest message the page shows before it (the last strong block, else the last block), possibly empty.
struct PageSignal {
    NeedKind kind = NeedKind::None;
    std::string context;
};

struct PageText {
    std::vector<TextBlock> blocks; // in page order
    std::vector<PageSignal> signals;
};

// The text a person reads on an HTML page (UTF-8, as AnswerToUtf8 gives it), in page order, read with libxml2's HTML
// parser. Not read: script, style, noscript, template, form controls' own texts (select, option, textarea, button),
// hidden elements (hidden, aria-hidden="true", display:none, visibility:hidden, class hidden/d-none/invisible),
// navigation and page furniture (nav, footer, aside, role navigation/contentinfo, class or id nav/menu/footer/
// breadcrumb/sidebar). Read besides: the strings given to alert(...) and confirm(...) in scripts and onload
// handlers, as Message blocks. Bounded: at most 8 KiB of body text (a few screens; the parser stops there), 4 KiB of
// strong text, 512 bytes of title, 4,000 blocks and 256 KiB of script are taken, however large or deeply nested the
// page.
//   "<title>Oops</title><h2>Thank you!</h2><p>We  got\nit.</p><nav>Sign in</nav>"
//       -> {Title "Oops"}, {Message "Thank you!"}, {Body "We got it."}
//   "<script>alert('PAD file added.');</script>"   -> {Message "PAD file added."}
//   "<form>Code: <img src='/captcha.php'></form>"   -> {Body "Code:"}, signal Captcha
[[nodiscard]] PageText ReadVisibleText(std::string_view utf8Html);

// Plain text (text/plain and JSON answers) as blocks: one Body block per line, within the same bounds.
[[nodiscard]] PageText ReadPlainText(std::string_view utf8Text);

// The strings an inline script shows with alert(...) or confirm(...), escapes decoded, adjacent literals joined by
// "+" taken together; at most 1 MiB of script is looked at.
//   "if (x) alert(\"Saved.\\nThank you\"); window.confirm('A' + 'B')" -> {"Saved.\nThank you", "AB"}
[[nodiscard]] std::vector<std::string> ScriptAlerts(std::string_view script);

} // namespace tarvelin
