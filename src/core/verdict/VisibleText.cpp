/*
 * Turns an HTML page or a plain text into short blocks of visible text, each with a weight, and
 * for HTML also notes signs that a person is needed. libxml2 reports tags and text while it
 * parses, and a stack of frames tells whether the text at that point is hidden, a title or a
 * message. Text collects in one open block until a block element, a change of weight, an alert or
 * a signal closes it. Alert texts from inline scripts and onload handlers join the same list as
 * messages. A Reader serves one page, since its budgets, open text and results live in its
 * members.
 */
#include "verdict/VisibleText.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace tarvelin {

namespace {

// What is kept of a page: the message a person reads is near the top, and what is kept is judged sentence by sentence.
// Bytes per weight (title, body, message): a few screens of text, which every rule is matched against.
constexpr std::array<std::size_t, 3> kTextBudget = {512, 8 * 1024, 4 * 1024};
// Counts blocks, not bytes: once it is reached, further blocks are dropped and the earlier ones
// stay.
constexpr std::size_t kBlockBudget = 4000;
constexpr std::size_t kScriptBudget = 256 * 1024; // bytes of script looked at for alerts, all scripts together
// Bytes of one alert, counted over all its joined literals, after which unescaped characters are
// dropped. The scan still goes on, because the closing quote has to be found.
constexpr std::size_t kAlertLength = 2000;

bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Control characters are never shown by a browser as such; as text they would reach terminals and reports.
bool IsBlank(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == ' ';
}

// The cast is needed: a UTF-8 byte above 0x7F is negative where char is signed, and std::isalnum
// is undefined for such values.
bool IsIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Null gives an empty string, so names and values from libxml2 can be passed without a test.
std::string Lowered(const char* text) {
    std::string lowered = text == nullptr ? std::string{} : std::string(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// The comparison is exact and case-sensitive, so callers pass names and values that went through
// Lowered.
bool OneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The words of class and id values: "main-nav site_menu" -> main, nav, site, menu.
std::vector<std::string> Words(const std::string& value) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : value) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has an unspecified value; clearing it makes the next word start
            // empty.
            word.clear();
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

// Appends the UTF-8 form of a code point (a lone surrogate or anything out of range becomes U+FFFD).
void AppendCodePoint(std::string& out, unsigned long code) {
    // Zero is replaced as well, so an escape such as \x00 in a script cannot put a NUL byte into
    // the text.
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code == 0)
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // For U+00E9: 0xE9 >> 6 is 3, giving 0xC3, and the low six bits are 0x29, giving 0xA9.
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the JavaScript string literal whose opening quote is at `at`; returns the position after its closing quote,
// or npos when it does not close (on the same line, for ' and ").
std::size_t ReadStringLiteral(std::string_view script, std::size_t at, std::string& out) {
    // `out` is appended to and not reset, so a caller can join several literals; what was read
    // stays in it even when npos is returned.
    const char quote = script[at];
    std::size_t i = at + 1;
    while (i < script.size()) {
        const char c = script[i];
        if (c == quote)
            return i + 1;
        if ((c == '\n' || c == '\r') && quote != '`')
            return std::string_view::npos;
        if (c != '\\') {
            if (out.size() < kAlertLength)
                out += c;
            ++i;
            continue;
        }
        // A backslash as the last byte has nothing after it, and reading the escaped character
        // would run past the end.
        if (i + 1 >= script.size())
            return std::string_view::npos;
        const char escaped = script[i + 1];
        i += 2;
        std::size_t digits = 0;
        if (escaped == 'u')
            digits = 4;
        else if (escaped == 'x')
            digits = 2;
        // Checking for hex digits first means std::stoul cannot throw: it gets two or four valid
        // digits. An escape that fails the check falls through to the switch, which keeps its
        // letter, so \xZZ is read as xZZ.
        if (digits > 0 && i + digits <= script.size() &&
            std::all_of(script.begin() + static_cast<std::ptrdiff_t>(i),
                        script.begin() + static_cast<std::ptrdiff_t>(i + digits),
                        [](char d) { return std::isxdigit(static_cast<unsigned char>(d)); })) {
            AppendCodePoint(out, std::stoul(std::string(script.substr(i, digits)), nullptr, 16));
            i += digits;
            continue;
        }
        switch (escaped) {
        // A space rather than nothing, so that the words on both sides of a line break stay apart.
        case 'n':
        case 'r':
        case 't':
            out += ' ';
            break;
        // A backslash before a line break continues the literal on the next line and adds no
        // character.
        case '\n':
            break;
        default:
            out += escaped;
        }
    }
    return std::string_view::npos;
}

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && IsSpace(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'' || c == '`';
}

// Reads the page through libxml2's SAX interface: no tree is built, so memory stays bounded by the budgets here.
class Reader {
public:
    PageText Read(std::string_view html);

private:
    // The state of one open element. A child starts as a copy of its parent's frame, so skip,
    // strong and title reach everything nested inside and no child can switch them off; script and
    // block are reset for each element.
    struct Frame {
        bool skip = false;   // not visible, or page furniture
        bool strong = false; // a message block
        bool title = false;  // inside <title>
        bool script = false; // a script whose text is looked at for alerts
        bool block = false;  // ends the current block when it ends
    };

    static void OnStart(void* self, const xmlChar* name, const xmlChar** attributes);
    static void OnEnd(void* self, const xmlChar* name);
    static void OnText(void* self, const xmlChar* text, int length);
    static void OnCData(void* self, const xmlChar* text, int length);
    static void Ignore(void*, const char*, ...) {}

    void Start(const std::string& name, const xmlChar** attributes);
    void End();
    void Text(const char* text, std::size_t length);
    void Flush();
    void AddMessage(std::string text);
    void Signal(NeedKind kind);
    void LookForAlerts(std::string_view script);
    [[nodiscard]] TextWeight CurrentWeight() const;

    std::vector<Frame> m_frames;
    PageText m_page;
    std::string m_block;
    // The weight of the text in m_block. It is kept apart from the frames because End pops the
    // element's frame before it flushes that element's text.
    TextWeight m_blockWeight = TextWeight::Body;
    // A blank was seen after some text. It becomes a single space only when more text follows, so
    // runs of blanks collapse and a block does not end in one.
    bool m_pendingSpace = false;
    // Bytes used so far for each weight, in the order of kTextBudget. Page text and alerts of
    // Message weight draw on the same entry.
    std::array<std::size_t, 3> m_used{};
    // Set only while Read is parsing; Text needs it to stop the parser early.
    xmlParserCtxtPtr m_context = nullptr;
    std::string m_script;
    // Bytes already searched for alerts, over all scripts and onload values of the page.
    std::size_t m_scriptSeen = 0;
};

TextWeight Reader::CurrentWeight() const {
    if (m_frames.empty())
        return TextWeight::Body;
    const Frame& top = m_frames.back();
    // Title is tested first, so text in a title keeps that weight even when a message mark also
    // applies.
    if (top.title)
        return TextWeight::Title;
    return top.strong ? TextWeight::Message : TextWeight::Body;
}

void Reader::Flush() {
    while (!m_block.empty() && m_block.back() == ' ')
        m_block.pop_back();
    if (!m_block.empty() && m_page.blocks.size() < kBlockBudget)
        m_page.blocks.push_back({m_blockWeight, std::move(m_block)});
    // Needed after the move, and also when the block budget is full and the text was not taken: it
    // must not run into the next block.
    m_block.clear();
    m_pendingSpace = false;
}

void Reader::AddMessage(std::string text) {
    // Closes the page text read so far, so the alert stands after it as a block of its own.
    Flush();
    std::string collapsed;
    bool space = false;
    for (const char c : text) {
        if (IsBlank(static_cast<unsigned char>(c))) {
            space = !collapsed.empty();
            continue;
        }
        if (space)
            collapsed += ' ';
        space = false;
        collapsed += c;
    }
    std::size_t& used = m_used[static_cast<std::size_t>(TextWeight::Message)];
    const std::size_t budget = kTextBudget[static_cast<std::size_t>(TextWeight::Message)];
    // A message is taken whole or not at all. With 4000 of the 4096 bytes used, one of 200 bytes
    // is dropped, while a later one of 90 still fits.
    if (collapsed.empty() || used + collapsed.size() > budget || m_page.blocks.size() >= kBlockBudget)
        return;
    used += collapsed.size();
    m_page.blocks.push_back({TextWeight::Message, std::move(collapsed)});
}

// Keeps the first signal of each kind, with the text that came before it as context.
void Reader::Signal(NeedKind kind) {
    for (const PageSignal& signal : m_page.signals) {
        if (signal.kind == kind)
            return;
    }
    // The text just before the element may still be open; flushing makes it a block that the
    // search below can find.
    Flush();
    std::string context;
    // Walks back from the newest block. The nearest message wins even when body text stands
    // closer; without any message, the nearest body block is used, and titles are passed over.
    for (auto it = m_page.blocks.rbegin(); it != m_page.blocks.rend(); ++it) {
        if (it->weight == TextWeight::Message) {
            context = it->text;
            break;
        }
        if (context.empty() && it->weight == TextWeight::Body)
            context = it->text;
    }
    m_page.signals.push_back({kind, std::move(context)});
}

void Reader::LookForAlerts(std::string_view script) {
    // Also guards the subtraction below, which would wrap around if m_scriptSeen were above the
    // budget.
    if (m_scriptSeen >= kScriptBudget)
        return;
    script = script.substr(0, kScriptBudget - m_scriptSeen);
    m_scriptSeen += script.size();
    for (std::string& alert : ScriptAlerts(script))
        AddMessage(std::move(alert));
}

void Reader::Start(const std::string& name, const xmlChar** attributes) {
    Frame frame = m_frames.empty() ? Frame{} : m_frames.back();
    frame.block = false;
    frame.script = false;
    static const std::initializer_list<std::string_view> kBlocks = {
        "address", "article", "aside",   "blockquote", "body",  "br",       "caption",    "center", "dd",
        "details", "dialog",  "div",     "dl",         "dt",    "fieldset", "figcaption", "figure", "footer",
        "form",    "h1",      "h2",      "h3",         "h4",    "h5",       "h6",         "header", "hr",
        "html",    "label",   "legend",  "li",         "main",  "menu",     "nav",        "ol",     "p",
        "pre",     "section", "summary", "table",      "tbody", "td",       "tfoot",      "th",     "thead",
        "title",   "tr",      "ul",      "head",       "img",   "input"};
    if (OneOf(name, kBlocks)) {
        // Text before the tag belongs to the surrounding element, so it is closed before the new
        // frame applies. Elements such as br and img are listed because they part the text around
        // them: "Sent<br>Thanks" gives two blocks.
        Flush();
        frame.block = true;
    }
    // Script is skipped as visible text, yet an inline one is still searched for alerts, because
    // Text tests the script flag before skip.
    if (OneOf(name, {"script", "style", "noscript", "template", "select", "option", "textarea", "button", "nav",
                     "footer", "aside", "iframe", "object", "svg", "math", "canvas", "audio", "video"}))
        frame.skip = true;
    if (name == "title")
        frame.title = true;
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6')
        frame.strong = true;

    // Attributes come in any order, so these are gathered first and judged together after the
    // loop.
    std::string type;
    std::string src;
    std::string marks; // class, id, name, alt and src, for captcha blocks and images
    bool hasSrc = false;
    // libxml2 passes names and values in turn, ended by a null name; an attribute written without
    // a value has a null value.
    for (const xmlChar** at = attributes; at != nullptr && at[0] != nullptr; at += 2) {
        const std::string attribute = Lowered(reinterpret_cast<const char*>(at[0]));
        const char* raw = at[1] == nullptr ? "" : reinterpret_cast<const char*>(at[1]);
        const std::string value = Lowered(raw);
        // The presence of the attribute is enough, whatever its value.
        if (attribute == "hidden") {
            frame.skip = true;
        } else if (attribute == "aria-hidden" && value == "true") {
            frame.skip = true;
        } else if (attribute == "style") {
            // Spaces are taken out so that "display : none" and "display:none" both match the
            // search below.
            std::string compact;
            for (const char c : value) {
                if (!IsSpace(static_cast<unsigned char>(c)))
                    compact += c;
            }
            if (compact.find("display:none") != std::string::npos ||
                compact.find("visibility:hidden") != std::string::npos)
                frame.skip = true;
        } else if (attribute == "role") {
            if (OneOf(value, {"navigation", "contentinfo", "menu", "menubar"}))
                frame.skip = true;
            if (OneOf(value, {"alert", "status"}))
                frame.strong = true;
        } else if (attribute == "class" || attribute == "id") {
            marks += value + ' ';
            if (attribute == "class") {
                for (const std::string& word : Words(std::string(" ") + value)) {
                    if (OneOf(word, {"hidden", "hide", "invisible"}))
                        frame.skip = true;
                }
                // Searched in the whole value because Words would split it into "d" and "none".
                if (value.find("d-none") != std::string::npos)
                    frame.skip = true;
            }
            // Whole words are compared, for class and id alike: "site-menu" is skipped for its
            // word "menu", while "menus" is not.
            for (const std::string& word : Words(value)) {
                if (OneOf(word,
                          {"nav", "navbar", "navigation", "menu", "footer", "breadcrumb", "breadcrumbs", "sidebar"}))
                    frame.skip = true;
                if (OneOf(word, {"message", "messages", "msg", "alert", "error", "errors", "success", "notice",
                                 "notification", "warning", "flash"}))
                    frame.strong = true;
            }
            // Raised before the skip test further down, so a challenge form counts even when it is
            // hidden.
            if (attribute == "id" && (value == "challenge-form" || value.starts_with("cf-challenge")))
                Signal(NeedKind::BrowserCheck);
        } else if (attribute == "type") {
            type = value;
        } else if (attribute == "src") {
            hasSrc = true;
            src = value;
            marks += value + ' ';
        } else if (attribute == "name" || attribute == "alt") {
            marks += value + ' ';
        } else if (attribute == "onload") {
            // Takes the raw value, since the lowered one would change the letter case of the
            // message.
            LookForAlerts(raw);
        }
    }
    // With a src attribute a browser runs the external file and ignores the inline text, so only
    // scripts without one are searched.
    if (name == "script" && !hasSrc)
        frame.script = true;
    if (name == "input" && type == "hidden")
        frame.skip = true;
    // Pushed for skipped elements too, because End pops one frame for every end tag reported.
    m_frames.push_back(frame);

    // An iframe is always marked as skipped by its name above, yet it is a usual place for a
    // captcha, so it goes on to the checks.
    if (frame.skip && name != "iframe")
        return;
    const bool captchaMark = marks.find("captcha") != std::string::npos || marks.find("turnstile") != std::string::npos;
    // The password test comes first, so a password field whose marks mention a captcha signals
    // only Login.
    if (name == "input" && type == "password")
        Signal(NeedKind::Login);
    else if (captchaMark && (name == "img" || name == "input" || name == "iframe" || name == "div"))
        Signal(NeedKind::Captcha);
}

// Pops without comparing names: it relies on libxml2 reporting an end for each start, also for
// elements the page leaves unclosed.
void Reader::End() {
    if (m_frames.empty())
        return;
    const Frame frame = m_frames.back();
    m_frames.pop_back();
    // The script is searched only once it is complete, because its text may arrive in several
    // calls that split a literal.
    if (frame.script) {
        LookForAlerts(m_script);
        m_script.clear();
    }
    if (frame.block)
        Flush();
}

void Reader::Text(const char* text, std::size_t length) {
    if (!m_frames.empty() && m_frames.back().script) {
        // The inner minimum keeps the subtraction from wrapping when the budget is already used
        // up; room is then 0 and nothing is added.
        const std::size_t room = kScriptBudget - std::min(kScriptBudget, m_scriptSeen + m_script.size());
        m_script.append(text, std::min(length, room));
        return;
    }
    if (!m_frames.empty() && m_frames.back().skip)
        return;
    const TextWeight weight = CurrentWeight();
    // A block has a single weight, so a message inside a paragraph is split off from the body text
    // before it.
    if (weight != m_blockWeight && !m_block.empty())
        Flush();
    m_blockWeight = weight;
    std::size_t& used = m_used[static_cast<std::size_t>(weight)];
    const std::size_t budget = kTextBudget[static_cast<std::size_t>(weight)];
    if (used >= budget) {
        // With a few screens of body text read, the rest of the page is what nobody reads without scrolling.
        if (weight == TextWeight::Body && m_context != nullptr)
            xmlStopParser(m_context);
        return;
    }
    for (std::size_t i = 0; i < length && used < budget; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A no-break space (U+00A0) is a space to a reader.
        const bool nbsp = c == 0xC2 && i + 1 < length && static_cast<unsigned char>(text[i + 1]) == 0xA0;
        if (IsBlank(c) || nbsp) {
            // Steps over the second byte of the no-break space; the loop's own increment steps
            // over the first.
            i += nbsp ? 1 : 0;
            m_pendingSpace = !m_block.empty();
            continue;
        }
        // The space and the next character are both counted, so `used` can end one above the
        // budget; the tests therefore use >= and not ==.
        if (m_pendingSpace) {
            m_block += ' ';
            ++used;
        }
        m_pendingSpace = false;
        m_block += static_cast<char>(c);
        ++used;
    }
    if (used >= budget) {
        // Text cut off by the budget must not become a sentence of its own ("was received, but failed" cut to "was
        // received"): keep the block up to its last full stop, and nothing of the cut sentence.
        const std::size_t stop = m_block.find_last_of(".!?");
        // The stop is a one-byte character, so this also removes a UTF-8 sequence that the budget
        // cut in half. "Thanks. It was rec" becomes "Thanks.", and text without any stop is
        // dropped.
        m_block.resize(stop == std::string::npos ? 0 : stop + 1);
        Flush();
    }
}

void Reader::OnStart(void* self, const xmlChar* name, const xmlChar** attributes) {
    // libxml2 hands its callbacks the parser context, because Read sets userData to it; the Reader
    // is found through _private.
    auto* reader = static_cast<Reader*>(static_cast<xmlParserCtxt*>(self)->_private);
    reader->Start(Lowered(reinterpret_cast<const char*>(name)), attributes);
}

void Reader::OnEnd(void* self, const xmlChar*) {
    static_cast<Reader*>(static_cast<xmlParserCtxt*>(self)->_private)->End();
}

void Reader::OnText(void* self, const xmlChar* text, int length) {
    static_cast<Reader*>(static_cast<xmlParserCtxt*>(self)->_private)
        ->Text(reinterpret_cast<const char*>(text), static_cast<std::size_t>(std::max(length, 0)));
}

void Reader::OnCData(void* self, const xmlChar* text, int length) {
    OnText(self, text, length);
}

PageText Reader::Read(std::string_view html) {
    // Answers are read on several threads at once. libxml2 sets its globals up on first use, and done from two
    // threads at once that set-up deadlocks (its dictionary's lock is made twice); xmlInitParser does it under a lock
    // of its own, and after the first call only checks a flag.
    xmlInitParser();
    htmlParserCtxtPtr context = htmlNewParserCtxt();
    if (context == nullptr)
        return {};
    // Only the callbacks below: no tree, no entity loading, errors kept quiet (a broken page is normal here).
    std::memset(context->sax, 0, sizeof(htmlSAXHandler));
    context->sax->startElement = OnStart;
    context->sax->endElement = OnEnd;
    context->sax->characters = OnText;
    // Blanks between elements count as text: without them "<b>Thank</b> <b>you</b>" would be read
    // as "Thankyou".
    context->sax->ignorableWhitespace = OnText;
    context->sax->cdataBlock = OnCData;
    context->sax->warning = Ignore;
    context->sax->error = Ignore;
    context->sax->fatalError = Ignore;
    context->_private = this;
    context->userData = context;
    m_context = context;
    // The bytes are UTF-8 already (AnswerToUtf8): a <meta charset> in the page must not switch the decoder.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD;
    // The parser takes the length as an int, so a longer page is cut here instead of turning into
    // a negative size.
    const std::size_t size = std::min<std::size_t>(html.size(), static_cast<std::size_t>(INT32_MAX));
    htmlDocPtr document = htmlCtxtReadMemory(context, html.data(), static_cast<int>(size), nullptr, "UTF-8", options);
    // With no callbacks that build a tree this is normally null; a document that does come back
    // belongs to the caller and is freed.
    if (document != nullptr)
        xmlFreeDoc(document);
    htmlFreeParserCtxt(context);
    m_context = nullptr;
    // Stopping the parser early can leave elements open. Ending them here still searches a script
    // that was not closed, and the flush after it takes text outside any block element.
    while (!m_frames.empty())
        End();
    Flush();
    // The result is a member, which a return does not move by itself. It leaves the Reader without
    // its page, so Read is meant for one call.
    return std::move(m_page);
}

} // namespace

std::vector<std::string> ScriptAlerts(std::string_view script) {
    script = script.substr(0, std::min(script.size(), kScriptBudget));
    std::vector<std::string> alerts;
    std::size_t at = 0;
    while (at < script.size()) {
        const std::size_t alertAt = script.find("alert", at);
        const std::size_t confirmAt = script.find("confirm", at);
        // npos is the largest value, so the minimum is the earlier of the two names, or npos when
        // neither occurs.
        const std::size_t found = std::min(alertAt, confirmAt);
        if (found == std::string_view::npos)
            break;
        const std::size_t nameEnd = found + (found == alertAt ? 5 : 7);
        at = nameEnd;
        // Skips names that merely end this way, such as "myalert"; "window.alert" passes, since a
        // dot is not part of an identifier.
        if (found > 0 && IsIdentifierChar(script[found - 1]))
            continue;
        std::size_t i = SkipSpaces(script, nameEnd);
        // The name must be followed by a bracket, which rules out longer names such as "alertBox".
        if (i >= script.size() || script[i] != '(')
            continue;
        i = SkipSpaces(script, i + 1);
        std::string text;
        // "literal" + "literal" + ...: the parts that are written out; a variable ends what can be read.
        while (i < script.size() && IsQuote(script[i])) {
            const std::size_t after = ReadStringLiteral(script, i, text);
            if (after == std::string_view::npos)
                break;
            // The search goes on behind the literal, so the word "alert" inside a message is not
            // taken for another call.
            at = after;
            i = SkipSpaces(script, after);
            if (i >= script.size() || script[i] != '+')
                break;
            i = SkipSpaces(script, i + 1);
        }
        // A call that starts with a variable or has an empty literal gives no entry.
        if (!text.empty())
            alerts.push_back(std::move(text));
    }
    return alerts;
}

PageText ReadVisibleText(std::string_view utf8Html) {
    Reader reader;
    return reader.Read(utf8Html);
}

PageText ReadPlainText(std::string_view utf8Text) {
    PageText page;
    std::size_t used = 0;
    std::string block;
    bool space = false;
    // Ends the current line's block; an empty line leaves nothing to store, so it adds no block.
    const auto flush = [&] {
        if (!block.empty() && page.blocks.size() < kBlockBudget)
            page.blocks.push_back({TextWeight::Body, std::move(block)});
        block.clear();
        space = false;
    };
    for (std::size_t i = 0; i < utf8Text.size() && used < kTextBudget[1]; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8Text[i]);
        // Tested before IsBlank, which would otherwise treat the line break as a space and join
        // the lines.
        if (c == '\n') {
            flush();
            continue;
        }
        if (IsBlank(c)) {
            // Blanks at the start of a line are dropped and later runs become one space; the
            // carriage return of a CRLF line end disappears the same way.
            space = !block.empty();
            continue;
        }
        if (space)
            block += ' ';
        space = false;
        block += static_cast<char>(c);
        ++used;
    }
    // The last line may have no line break after it, so it is stored here.
    flush();
    return page;
}

} // namespace tarvelin
