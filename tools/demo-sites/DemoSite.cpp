/*
 * Holds the table of demo sites and works out from a record the paths and field names under which
 * its pages and form are reached. The functions keep no shared state and return new values, so a
 * record passed in is never changed and calls may come in any order. ActionPath and FormPagePath
 * both start from SubmitPagePath, which drops the query. The table's designated initialisers have
 * to follow the order in which DemoSite declares its members, so moving a member there means
 * reordering the entries here.
 */
#include "DemoSite.h"

#include <algorithm>
#include <cctype>

namespace tarvelin::demo {

// The table names only the fields each site uses; the rest keep their defaults on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

std::vector<DemoSite> BuiltInSites() {
    // Between them the records use every form the catalogue reader has to cope with: marker words in either case
    // and missing, POST and GET spelt several ways or left out, absolute, root-relative, relative and empty actions,
    // a submit page with a query, cattype 0 to 4, negative and 5, affiliate and listing-type fields, an extra fixed
    // field, and a key written with spaces around "=". November and Oscar have drifted from their records, as real
    // sites do: one's submission page has moved, the other has renamed a field of its form. Their answers are what
    // real sites say: thanks in English, German (ISO-8859-1) and Russian (windows-1251), "already listed" in French,
    // thanks in a script alert, a refusal, and the last two want a person (a captcha, a login).
    return {
        {.name = "Alpha Downloads",
         .prefix = "/alpha",
         .marker = "enabled",
         .submitPage = "/alpha/submit/form.html?lang=en",
         .action = "add.php",
         .method = "post",
         .cattype = 3,
         .cat = "category",
         .padurl = "pad",
         .regnowid = "rn",
         .submitname = "agree",
         .submitvalue = "yes",
         .listtype = "type",
         .listtypenew = "new",
         .listtypeupdate = "upd",
         .accent = "#1f6f8b"},
        {.name = "Bravo Soft Archive",
         .prefix = "/bravo",
         .marker = "ENABLED",
         .submitPage = "/bravo/submit.html",
         .action = "/bravo/cgi-bin/submit.cgi",
         .method = "POST",
         .cattype = 1,
         .cat = "cat1",
         .padurl = "pad_url",
         .shareitid = "shareit_id",
         .esellerateid = "esellerate_id",
         .listtype = "listing",
         .listtypenew = "first",
         .listtypeupdate = "update",
         .errorStatus = 400,
         .accent = "#8b1f3a",
         .language = "de",
         .charset = "ISO-8859-1"},
        {.name = "www.charlie-shareware.test",
         .prefix = "/charlie",
         .marker = "enabled",
         .submitPage = "/charlie/submit.html",
         .action = std::string(kRootPlaceholder) + "/charlie/add",
         .method = "get",
         .cattype = 2,
         .cat = "catid",
         .padurl = "padfile",
         .regnowid = "aff_regnow",
         .shareitid = "aff_shareit",
         .sellsharewareid = "aff_sellshareware",
         .esellerateid = "aff_esellerate",
         .bmtmicroid = "aff_bmtmicro",
         .plimusid = "aff_plimus",
         .spacedKey = "padurl",
         .errorStatus = 400,
         .accent = "#3a7d2c",
         .answer = SiteAnswer::AlreadyListed,
         .language = "fr"},
        {.name = "Delta Freeware Hub",
         .prefix = "/delta",
         .marker = "Enabled",
         .submitPage = "/delta/add-software/form.html",
         .action = "",
         .cattype = 4,
         .cat = "subcat",
         .padurl = "url",
         .bmtmicroid = "bmt",
         .plimusid = "plimus",
         .listtype = "kind",
         .listtypenew = "N",
         .listtypeupdate = "U",
         .accent = "#6b4c9a",
         .language = "ru",
         .charset = "windows-1251",
         .charsetInHeader = true},
        {.name = "Echo Utilities Index",
         .prefix = "/echo",
         .marker = "enabled",
         .submitPage = "/echo/submit.html",
         .action = "submit.php",
         .method = "post",
         .cattype = 0,
         .padurl = "pad",
         .sellsharewareid = "ssw",
         .submitname = "submitted",
         .submitvalue = "Submit PAD",
         .accent = "#b5651d",
         .answer = SiteAnswer::ScriptAlert},
        {.name = "Foxtrot Files",
         .prefix = "/foxtrot",
         .marker = "enabled",
         .submitPage = "/foxtrot/submit.html",
         .action = "/foxtrot/add",
         .method = "Post",
         .cattype = -1,
         .cat = "category",
         .padurl = "padurl",
         .reason = "Takes any category text; its own scheme is not mapped",
         .errorStatus = 400,
         .accent = "#2c5d7d"},
        {.name = "Golf Program Library",
         .prefix = "/golf",
         .marker = "enabled",
         .submitPage = "/golf/submit.html",
         .action = "add.php",
         .method = "post",
         .cattype = 1,
         .cat = "cat",
         .padurl = "pad",
         .reason = "Answers with an empty page",
         .behaviour = SiteBehaviour::EmptyBody,
         .accent = "#4d4d4d"},
        {.name = "Hotel Software Depot",
         .prefix = "/hotel",
         .marker = "enabled",
         .submitPage = "/hotel/submit.html",
         .action = "/hotel/submit.asp",
         .method = "get",
         .padurl = "pad",
         .reason = "Its form action has moved away",
         .behaviour = SiteBehaviour::NotFound,
         .accent = "#7a5c1e"},
        {.name = "India Shareware Net",
         .prefix = "/india",
         .marker = "enabled",
         .submitPage = "/india/submit.html",
         .action = std::string(kRootPlaceholder) + "/india/add",
         .method = "post",
         .cattype = 3,
         .cat = "cat",
         .padurl = "pad",
         .reason = "Sends the browser on to a thank-you page",
         .listtype = "lt",
         .listtypenew = "new",
         .listtypeupdate = "update",
         .behaviour = SiteBehaviour::Redirect,
         .accent = "#1e7a6b"},
        {.name = "Juliett Download Center",
         .prefix = "/juliett",
         .marker = "enabled",
         .submitPage = "/juliett/submit.html",
         .action = "add",
         .method = "get",
         .cattype = 4,
         .cat = "category",
         .padurl = "pad",
         .reason = "Hangs up without answering",
         .behaviour = SiteBehaviour::DropConnection,
         .accent = "#5a1e7a"},
        {.name = "Kilo Apps Directory",
         .prefix = "/kilo",
         .marker = "disabled",
         .submitPage = "/kilo/submit.html",
         .action = "add.php",
         .method = "post",
         .cattype = 1,
         .cat = "category",
         .padurl = "pad",
         .reason = "Closed to new submissions",
         .accent = "#7d2c2c"},
        {.name = "Lima Tools Gallery",
         .prefix = "/lima",
         .marker = "",
         .submitPage = "/lima/submit.html",
         .action = "add",
         .method = "get",
         .cattype = 2,
         .cat = "category",
         .padurl = "pad",
         .accent = "#2c7d5a"},
        {.name = "Mike Code Vault",
         .prefix = "/mike",
         .marker = "enabled",
         .submitPage = "/mike/submit.html",
         .action = "/mike/add",
         .method = "post",
         .cattype = 5,
         .cat = "category",
         .padurl = "pad",
         .reason = "Uses a category scheme of its own",
         .accent = "#7d6a2c"},
        {.name = "November Shareware Mirror",
         .prefix = "/november",
         .marker = "enabled",
         .submitPage = "/november/submit.html",
         .action = "/november/add",
         .method = "post",
         .cattype = 2,
         .cat = "category",
         .padurl = "pad",
         .reason = "Its submission page has moved to another address",
         .movedTo = "/november/software/submit.html",
         .accent = "#2c4f7d"},
        {.name = "Oscar Freeware Corner",
         .prefix = "/oscar",
         .marker = "enabled",
         .submitPage = "/oscar/submit.html",
         .action = "submit.php",
         .method = "get",
         .cattype = 3,
         .cat = "cat",
         .padurl = "pad_url",
         .regnowid = "regnow",
         .reason = "Renamed its PAD URL field; the record still names the old one",
         .renamedField = {"pad_url", "pad_link"},
         .accent = "#7d2c6a"},
        {.name = "Papa Software Portal",
         .prefix = "/papa-portal",
         .marker = "enabled",
         .submitPage = "/papa-portal/submit.html",
         .action = "add.php",
         .method = "post",
         .cattype = 1,
         .cat = "category",
         .padurl = "pad",
         .reason = "Asks for the security code in an image before it takes a submission",
         .accent = "#2c7d7a",
         .answer = SiteAnswer::Captcha},
        {.name = "Quebec Members Downloads",
         .prefix = "/quebec",
         .marker = "enabled",
         .submitPage = "/quebec/submit.html",
         .action = "/quebec/add",
         .method = "get",
         .cattype = 2,
         .cat = "cat",
         .padurl = "pad_url",
         .reason = "Takes submissions from logged-in members only",
         .accent = "#5a7d2c",
         .answer = SiteAnswer::Login},
    };
}

#pragma GCC diagnostic pop

// Everything that differs between generated sites comes from the number, so the same number and
// latency give the same site again. Numbers have to start at 1 for the category cycle below to
// hold. Number 7 gives the submit page "/gen/7/submit.html", a POST and cattype 3.
DemoSite GeneratedSite(int number, int latencyMs) {
    const std::string n = std::to_string(number);
    DemoSite site;
    site.name = "Generated Site " + n;
    // The number in the prefix keeps the paths of generated sites apart. The submit page is built
    // from it, so the prefix has to be set first.
    site.prefix = "/gen/" + n;
    site.marker = "enabled";
    site.submitPage = site.prefix + "/submit.html";
    // A relative action: ActionPath resolves it against the submit page's folder, so site 7
    // receives its submissions at "/gen/7/add".
    site.action = "add";
    // Alternate the two ways of sending, and walk through the four category sets.
    site.method = number % 2 == 1 ? "post" : "get";
    // Runs 1, 2, 3, 4 and then 1 again: number 4 gives 3 % 4 + 1 = 4, number 5 gives 4 % 4 + 1 =
    // 1. Number 0 would give 0. As the method alternates in step with this, odd sites post with
    // cattype 1 or 3 and even sites use GET with 2 or 4.
    site.cattype = (number - 1) % 4 + 1;
    site.cat = "category";
    site.padurl = "pad";
    site.latencyMs = latencyMs;
    return site;
}

std::string SubmitPagePath(const DemoSite& site) {
    // Without a "?" find returns npos, and substr then takes the whole string, so a page that has
    // no query comes back unchanged.
    return site.submitPage.substr(0, site.submitPage.find('?'));
}

// The form of the action picks one of three cases: the placeholder is cut off, a leading "/" is
// taken as it stands, and anything else, the empty action included, is joined to the submit page's
// folder. A query in the action itself is kept in the result.
std::string ActionPath(const DemoSite& site) {
    const std::string root = kRootPlaceholder;
    if (site.action.starts_with(root))
        return site.action.substr(root.size());
    if (site.action.starts_with("/"))
        return site.action;
    // The query has to go before the last slash is looked for, since a slash inside it, as in
    // "/a/form.html?back=/b/", would otherwise be taken for the end of the folder. The folder is
    // that of the catalogue's submit page even when movedTo is set, so a relative action does not
    // follow a moved page.
    const std::string page = SubmitPagePath(site);
    // The + 1 keeps the slash itself, so "/alpha/submit/form.html" and "add.php" give
    // "/alpha/submit/add.php". In a page without a slash, npos + 1 wraps to 0 and the action is
    // returned alone.
    return page.substr(0, page.rfind('/') + 1) + site.action;
}

// Works on a full copy, so settings such as behaviour, charset and movedTo carry over, and so does
// renamedField. Applying the function to its own result changes nothing more, because by then no
// field in the list below holds the old name.
DemoSite FormSite(const DemoSite& site) {
    DemoSite form = site;
    const auto& [recordName, formName] = site.renamedField;
    // Unused fields are empty strings and would all equal an empty old name, so without this
    // return a pair with only the new name set would switch every one of them on.
    if (recordName.empty())
        return form;
    // Pointers let the loop write into the copy. Only the members listed here are renamed: a
    // submitvalue, listtypenew or listtypeupdate that happens to equal the old name stays as it
    // is. A new member that holds a form field's name has to be added to this list, or a rename
    // would pass it by.
    for (std::string* field :
         {&form.cat, &form.padurl, &form.regnowid, &form.shareitid, &form.sellsharewareid, &form.esellerateid,
          &form.bmtmicroid, &form.plimusid, &form.listtype, &form.submitname}) {
        // The comparison is exact, letter case included. The loop goes on after a match, so if two
        // members share the old name both get the new one.
        if (*field == recordName)
            *field = formName;
    }
    return form;
}

std::string FormPagePath(const DemoSite& site) {
    // A movedTo path is returned whole, whereas the submit page loses its query. For November this
    // gives "/november/software/submit.html".
    return site.movedTo.empty() ? SubmitPagePath(site) : site.movedTo;
}

bool PostsForm(const DemoSite& site) {
    // A record without a method line, like Delta's, counts as not posting.
    if (!site.method)
        return false;
    std::string method = *site.method;
    // Passing a negative char to tolower is undefined, hence the unsigned char parameter.
    std::transform(method.begin(), method.end(), method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Foxtrot's "Post" and Bravo's "POST" both match here. Any other word, or "post" with a space
    // around it, gives false just as "get" does.
    return method == "post";
}

} // namespace tarvelin::demo
