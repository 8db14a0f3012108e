#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin::demo {

// How a site answers a submission once it has checked the fields.
enum class SiteBehaviour {
    Normal,         // a thank-you page, or an error page naming what is wrong
    EmptyBody,      // 200 with nothing in the body
    NotFound,       // a 404 page, whatever was sent
    Redirect,       // 302 to a thank-you page when the fields are right
    DropConnection, // closes the connection without a byte of answer
};

// What a site says when the fields it checks are right, as real sites do.
enum class SiteAnswer {
    ThankYou,      // a thank-you page in the site's language
    AlreadyListed, // the program is already in the site's listing
    ScriptAlert,   // the thanks in a script alert, as old sites answered
    Captcha,       // the form again, asking for the security code in an image
    Login,         // a members-only page with a login form
};

// One demo download site: its entry in the catalogue and how it checks and answers a submission. The same record
// writes the site's catalogue lines and serves its pages, so the two can never disagree.
//
// Addresses inside the farm are written from the server's root ("/alpha/submit.html"); the catalogue prefixes them
// with "http://127.0.0.1:PORT". `action` is kept as the catalogue writes it: an absolute action starts with
// kRootPlaceholder, a root-relative one with "/", anything else is relative to the submit page's folder.
struct DemoSite {
    std::string name;
    std::string prefix; // "/alpha": the site's home page is prefix + "/"
    // The marker line as the catalogue writes it ("enabled", "ENABLED", "disabled"); empty: the record has none.
    std::string marker;
    std::string submitPage; // path from the root, may end in "?query"
    std::string action;
    std::optional<std::string> method; // no value: the record has no method line
    std::optional<int> cattype;        // no value: the record has no cattype line
    std::string cat;
    std::string padurl;
    std::string regnowid;
    std::string shareitid;
    std::string sellsharewareid;
    std::string esellerateid;
    std::string bmtmicroid;
    std::string plimusid;
    std::string submitname;
    std::string submitvalue;
    std::string reason;
    std::string listtype;
    std::string listtypenew;
    std::string listtypeupdate;
    // The one key written with a space on each side of "=" ("padurl = pad"); empty: none.
    std::string spacedKey;

    // A site whose submission page has moved: the page now lives at this path, and the address in the catalogue
    // answers with a permanent redirect (301) to it. Empty: the page is where the catalogue says.
    std::string movedTo;
    // A field the site renamed on its form after the catalogue record was written: {the record's name, the form's
    // name}. The site's form and its handler use the new name, so the record's requests are rejected. Empty: none.
    std::pair<std::string, std::string> renamedField;

    SiteBehaviour behaviour = SiteBehaviour::Normal;
    int errorStatus = 200; // status of the error page
    int latencyMs = 0;     // how long the site thinks before it answers
    std::string accent = "#35608a";
    SiteAnswer answer = SiteAnswer::ThankYou;
    std::string language = "en"; // the language of its answers: en, de, fr or ru
    // The charset its pages are sent in ("ISO-8859-1", "windows-1251"); empty: UTF-8. Named in a meta element, and
    // in the Content-Type header too when `charsetInHeader`.
    std::string charset;
    bool charsetInHeader = false;
};

// Stands for "http://127.0.0.1:PORT" at the start of an absolute action.
inline constexpr const char* kRootPlaceholder = "{root}";

// The farm's built-in sites, in catalogue order; they use every kind of record the catalogue reader knows.
[[nodiscard]] std::vector<DemoSite> BuiltInSites();

// Generated site `number` (from 1) answering after `latencyMs`.
[[nodiscard]] DemoSite GeneratedSite(int number, int latencyMs);

// Path of the submit page without its query: "/alpha/submit/form.html?lang=en" -> "/alpha/submit/form.html".
[[nodiscard]] std::string SubmitPagePath(const DemoSite& site);

// Path that the site's form action reaches, resolved as a browser (and the request builder) would:
//   action "{root}/c/add" -> "/c/add";   action "/b/cgi-bin/submit.cgi" -> "/b/cgi-bin/submit.cgi"
//   action "add.php" with submit page "/a/submit/form.html" -> "/a/submit/add.php"
//   action "" with submit page "/d/add-software/form.html" -> "/d/add-software/"
[[nodiscard]] std::string ActionPath(const DemoSite& site);

// Whether the site's catalogue record sends its request as a POST ("post" in any letter case).
[[nodiscard]] bool PostsForm(const DemoSite& site);

// The site as its form now stands: the record's fields with a renamed field under its new name. The form page and
// the handler use this; the catalogue writes the record as it is.
//   renamedField {"pad_url", "pad_link"}: padurl "pad_url" -> "pad_link"
[[nodiscard]] DemoSite FormSite(const DemoSite& site);

// Path of the page that shows the form: the submit page, or where it has moved to.
[[nodiscard]] std::string FormPagePath(const DemoSite& site);

} // namespace tarvelin::demo
