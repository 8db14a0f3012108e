#include "submission/HtmlForms.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlstring.h>

#include <climits>
#include <map>
#include <memory>

namespace tarvelin {

namespace {

std::string_view Name(const xmlNode* node) {
    return node->name != nullptr ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view{};
}

// The attribute's value, entities decoded; `present` tells an empty attribute from a missing one.
std::string Attribute(const xmlNode* node, const char* name, bool* present = nullptr) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (present != nullptr)
        *present = value != nullptr;
    if (value == nullptr)
        return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Runs of white space become one space; none at either end.
std::string Collapse(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (IsSpace(c)) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Whether the whitespace-separated list `tokens` holds `token`, letters compared without regard to case.
bool HasToken(const std::string& tokens, std::string_view token) {
    const std::string lower = Lower(tokens);
    std::size_t at = 0;
    while (at < lower.size()) {
        while (at < lower.size() && IsSpace(lower[at]))
            ++at;
        std::size_t end = at;
        while (end < lower.size() && !IsSpace(lower[end]))
            ++end;
        if (std::string_view(lower).substr(at, end - at) == token)
            return true;
        at = end;
    }
    return false;
}

// How deep the walks below go. libxml2 builds a tree of any depth once asked to (XML_PARSE_HUGE; by default it
// drops what lies deeper than 256 elements, and with it forms on deeply nested pages), but these walks recurse: a
// bound keeps a hostile page's million nested elements from exhausting the stack. Real pages stay far below it.
constexpr int kMaxDepth = 2048;

bool IsControl(std::string_view name) {
    return name == "input" || name == "select" || name == "textarea" || name == "button";
}

// The text of `node` and its descendants; with `skipControls` the text inside controls (a select's options, a
// textarea's content) is left out, as it is no part of a label.
void AppendText(const xmlNode* node, std::string& out, bool skipControls, int depth = 0) {
    if (depth > kMaxDepth)
        return;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            if (child->content != nullptr)
                out += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE) {
            const std::string_view name = Name(child);
            if (name == "script" || name == "style" || (skipControls && (IsControl(name) || name == "option")))
                continue;
            AppendText(child, out, skipControls, depth + 1);
        }
    }
}

std::string TextOf(const xmlNode* node, bool skipControls) {
    std::string text;
    AppendText(node, text, skipControls);
    return Collapse(text);
}

void CollectOptions(const xmlNode* node, std::vector<HtmlOption>& options, int depth = 0) {
    if (depth > kMaxDepth)
        return;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        const std::string_view name = Name(child);
        if (name == "option") {
            bool hasValue = false;
            std::string value = Attribute(child, "value", &hasValue);
            std::string text = TextOf(child, false);
            options.push_back({hasValue ? std::move(value) : text, text});
        } else if (name == "optgroup") {
            CollectOptions(child, options, depth + 1);
        }
    }
}

// Walks the tree once, in page order. A control belongs to the form it lies in; a control inside a <label> takes
// that label's text; a <label for=id> names the control with that id once the walk is over.
class FormCollector {
public:
    // `node` and its following siblings, `depth` elements below the root.
    void Walk(const xmlNode* node, int depth = 0) {
        if (depth > kMaxDepth)
            return;
        for (const xmlNode* child = node; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE)
                Visit(child, depth);
        }
    }

    HtmlPage Finish() {
        for (const auto& [where, id] : m_controlsById) {
            HtmlControl& target = m_page.forms[where.first].controls[where.second];
            if (target.label.empty()) {
                if (const auto label = m_labelsFor.find(id); label != m_labelsFor.end())
                    target.label = label->second;
            }
        }
        return std::move(m_page);
    }

private:
    void Visit(const xmlNode* node, int depth) {
        const std::string_view name = Name(node);
        if (name == "title" && !m_titleSeen) {
            m_titleSeen = true;
            m_page.title = TextOf(node, false);
            return;
        }
        if ((name == "link" || name == "a") && m_page.home.empty() && HasToken(Attribute(node, "rel"), "home")) {
            m_page.home = Attribute(node, "href");
        }
        if (name == "form") {
            HtmlForm form;
            form.action = Attribute(node, "action", &form.hasAction);
            form.method = Attribute(node, "method", &form.hasMethod);
            m_page.forms.push_back(std::move(form));
            const int outer = m_form;
            m_form = static_cast<int>(m_page.forms.size()) - 1;
            Walk(node->children, depth + 1);
            m_form = outer;
            return;
        }
        if (name == "label") {
            std::string text = TextOf(node, true);
            if (const std::string target = Attribute(node, "for"); !target.empty())
                m_labelsFor.emplace(target, text);
            const std::string outer = std::move(m_label);
            m_label = std::move(text);
            Walk(node->children, depth + 1);
            m_label = outer;
            return;
        }
        if (IsControl(name)) {
            // A select's options are read with it; no control holds another.
            AddControl(node, name);
            return;
        }
        Walk(node->children, depth + 1);
    }

    void AddControl(const xmlNode* node, std::string_view element) {
        if (m_form < 0)
            return;
        HtmlControl control;
        control.element = element;
        control.type = Lower(Attribute(node, "type"));
        if (element == "input" && control.type.empty())
            control.type = "text";
        else if (element == "button" && control.type.empty())
            control.type = "submit";
        else if (element == "select" || element == "textarea")
            control.type = element;
        control.name = Attribute(node, "name");
        control.id = Attribute(node, "id");
        control.value = element == "textarea" ? TextOf(node, false) : Attribute(node, "value");
        control.label = m_label;
        if (element == "select")
            CollectOptions(node, control.options);
        auto& controls = m_page.forms[static_cast<std::size_t>(m_form)].controls;
        if (!control.id.empty())
            m_controlsById.emplace(std::pair{static_cast<std::size_t>(m_form), controls.size()}, control.id);
        controls.push_back(std::move(control));
    }

    HtmlPage m_page;
    bool m_titleSeen = false;
    int m_form = -1;     // the form being walked, -1 outside every form
    std::string m_label; // the text of the label being walked, "" outside labels
    std::map<std::string, std::string> m_labelsFor;
    // (form, control) -> the control's id
    std::map<std::pair<std::size_t, std::size_t>, std::string> m_controlsById;
};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

} // namespace

const HtmlControl* HtmlForm::Control(std::string_view name) const {
    for (const HtmlControl& control : controls) {
        if (control.name == name)
            return &control;
    }
    return nullptr;
}

bool HtmlForm::Posts() const {
    return Lower(method) == "post";
}

HtmlPage ParseHtmlPage(std::string_view html) {
    if (html.empty() || html.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    // libxml2 takes a page without a charset for Latin-1; a page that is valid UTF-8 is far more likely meant as
    // UTF-8 (Latin-1 text with letters beyond ASCII is almost never valid UTF-8 by chance).
    const std::string terminated(html);
    // libxml2's globals are set up under its own lock rather than by whichever thread parses first (two at once
    // deadlock); later calls only check a flag.
    xmlInitParser();
    const char* encoding =
        xmlCheckUTF8(reinterpret_cast<const unsigned char*>(terminated.c_str())) != 0 ? "UTF-8" : nullptr;
    const std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
        terminated.data(), static_cast<int>(terminated.size()), nullptr, encoding,
        HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_RECOVER | XML_PARSE_HUGE));
    if (doc == nullptr)
        return {};
    FormCollector collector;
    collector.Walk(xmlDocGetRootElement(doc.get()));
    return collector.Finish();
}

} // namespace tarvelin
