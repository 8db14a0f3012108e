#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// One entry of a drop-down list.
struct HtmlOption {
    std::string value; // its value attribute, or its text when it has none (as a browser sends it)
    std::string text;  // what the page shows, spaces collapsed
};

// A control of a form: an input, a select, a textarea or a button.
struct HtmlControl {
    std::string element; // "input", "select", "textarea", "button"
    std::string type;    // lower-cased type; an input without one is "text", a button without one "submit"
    std::string name;
    std::string id;
    std::string value;
    std::string label; // the text of its <label> (around it, or naming its id with for=), spaces collapsed
    std::vector<HtmlOption> options; // of a select, in page order (also those inside an optgroup)
};

struct HtmlForm {
    bool hasAction = false; // false when the form has no action attribute (a browser then sends to the page)
    std::string action;     // as written, entities decoded
    bool hasMethod = false;
    std::string method; // as written ("POST", "get", ...); "" when there is none
    std::vector<HtmlControl> controls;

    // The first control called `name` (names compared exactly, as a site's script reads them); nullptr when none.
    [[nodiscard]] const HtmlControl* Control(std::string_view name) const;
    // Whether the form is sent as a POST: its method is "post" in any letter case; anything else is a GET.
    [[nodiscard]] bool Posts() const;
};

struct HtmlPage {
    std::string title;           // the first <title>, spaces collapsed
    std::string home;            // the href of the first <link> or <a> with rel="home", as written; "" when none
    std::vector<HtmlForm> forms; // in page order
};

// The forms of an HTML page, read with libxml2's forgiving HTML parser (no network, no error output): what a
// browser would make of broken markup, near enough. Text comes out as UTF-8: a page that is valid UTF-8 is read as
// UTF-8, any other as its <meta> charset says (Latin-1 when it says nothing).
//   "<title> Add  a program </title><form method=post action='add.php?x=1&amp;y=2'>
//    <label>PAD file URL <input name=pad></label></form>"
//     -> title "Add a program"; one form, method "post", action "add.php?x=1&y=2",
//        one control {input, type "text", name "pad", label "PAD file URL"}
//   "<form><label for=c>Category</label><select name=cat id=c><option value=1>One<option>Two</select>"
//     -> one form without action or method; select "cat" labelled "Category", options {"1","One"}, {"Two","Two"}
//   "<input name=q><form action=''><button name=go value=1>Go</button></form>"
//     -> one form, action "" (written, empty); the input outside it belongs to no form; button type "submit"
//   "<a rel='home nofollow' href='/alpha/'>Alpha</a>"  -> home "/alpha/"
//   "not html at all" -> no title, no forms
// A form is found however deeply the page nests it (inside 300 <div>s, say); what lies deeper than 2048 elements is
// not read.
[[nodiscard]] HtmlPage ParseHtmlPage(std::string_view html);

} // namespace tarvelin
