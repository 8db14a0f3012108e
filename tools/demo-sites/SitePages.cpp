#include "SitePages.h"

#include "TextEscaping.h"

#include "catalogue/CategorySets.h"

#include <cctype>

namespace tarvelin::demo {

namespace {

std::string Page(const std::string& title, const std::string& accent, const std::string& body,
                 const std::string& language = "en", const std::string& charset = "utf-8") {
    return "<!DOCTYPE html>\n<html lang=\"" + language + "\">\n<head>\n<meta charset=\"" + charset + "\">\n<title>" +
           EscapeHtml(title) +
           "</title>\n<style>\nbody{font-family:sans-serif;margin:0;color:#222}\n"
           "header{background:" +
           accent +
           ";color:#fff;padding:12px 24px}\nmain{padding:12px 24px}\n"
           "header a{color:#fff;text-decoration:none}\n"
           "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:3px 8px;text-align:left}\n"
           "label{display:block;margin:6px 0}\n</style>\n</head>\n<body>\n" +
           body + "</body>\n</html>\n";
}

// Every page of a site names its home page, as the logo link of a real site does.
std::string SitePage(const DemoSite& site, const std::string& title, const std::string& content) {
    return Page(title + " - " + site.name, site.accent,
                "<header><h1><a href=\"" + EscapeHtml(site.prefix) + "/\" rel=\"home\">" + EscapeHtml(site.name) +
                    "</a></h1></header>\n<main>\n" + content + "</main>\n",
                site.language, site.charset.empty() ? "utf-8" : site.charset);
}

std::string FieldTable(const FormFields& fields) {
    if (fields.empty())
        return "<p>No fields arrived.</p>\n";
    std::string rows = "<table>\n<tr><th>Field</th><th>Value</th></tr>\n";
    for (const auto& [name, value] : fields)
        rows += "<tr><td>" + EscapeHtml(name) + "</td><td>" + EscapeHtml(value) + "</td></tr>\n";
    return rows + "</table>\n";
}

std::string TextInput(const std::string& label, const std::string& name, const std::string& hint = "") {
    return "<label>" + EscapeHtml(label) + " <input type=\"text\" name=\"" + EscapeHtml(name) + "\" size=\"60\"" +
           (hint.empty() ? "" : " placeholder=\"" + EscapeHtml(hint) + "\"") + "></label>\n";
}

std::string HiddenInput(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + EscapeHtml(name) + "\" value=\"" + EscapeHtml(value) + "\">\n";
}

// A site's own category list: the entries of its set, as it would offer them in a drop-down.
std::string CategorySelect(const std::string& name, int setNumber) {
    std::string select = "<label>Category <select name=\"" + EscapeHtml(name) + "\">\n";
    for (const CategoryEntry& entry : CategorySet(setNumber))
        select += "<option value=\"" + EscapeHtml(std::string(entry.value)) + "\">" +
                  EscapeHtml(std::string(entry.text)) + "</option>\n";
    return select + "</select></label>\n";
}

std::string ListingLine(const DemoSite& site, const FormFields& fields) {
    if (site.listtype.empty())
        return {};
    const std::string* listing = FindField(fields, site.listtype);
    return std::string("<p>Listed as: ") +
           (listing != nullptr && *listing == site.listtypenew ? "new program" : "update") + ".</p>\n";
}

// Below every answer that takes a submission: what arrived, in the farm's own English, so that a demo run shows it.
std::string ReceivedPart(const DemoSite& site, const FormFields& fields) {
    return ListingLine(site, fields) + "<h3>What we received</h3>\n" + FieldTable(fields);
}

std::string CatalogueState(const DemoSite& site) {
    if (site.marker.empty())
        return "no marker (never loaded)";
    if (site.cattype.value_or(0) > 4)
        return "cattype " + std::to_string(*site.cattype) + " (never loaded)";
    std::string marker = site.marker;
    for (char& c : marker)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return marker.starts_with("disabled") ? "disabled (never loaded)" : "enabled";
}

std::string AnswerText(const DemoSite& site) {
    static const std::pair<const char*, const char*> kLanguages[] = {
        {"en", "English"}, {"de", "German"}, {"fr", "French"}, {"ru", "Russian"}};
    std::string language = site.language;
    for (const auto& [code, name] : kLanguages) {
        if (site.language == code)
            language = name;
    }
    std::string text;
    switch (site.answer) {
    case SiteAnswer::ThankYou:
        text = "thank-you page";
        break;
    case SiteAnswer::AlreadyListed:
        text = "\"already listed\" page";
        break;
    case SiteAnswer::ScriptAlert:
        text = "thanks in a script alert";
        break;
    case SiteAnswer::Captcha:
        text = "the form again with a captcha";
        break;
    case SiteAnswer::Login:
        text = "a login page";
        break;
    }
    text += " (" + language + (site.charset.empty() ? std::string{} : ", " + site.charset) + ") or error page";
    return text;
}

std::string BehaviourText(const DemoSite& site) {
    switch (site.behaviour) {
    case SiteBehaviour::Normal:
        return AnswerText(site);
    case SiteBehaviour::EmptyBody:
        return "empty answer";
    case SiteBehaviour::NotFound:
        return "404 page";
    case SiteBehaviour::Redirect:
        return "302 to a thank-you page";
    case SiteBehaviour::DropConnection:
        return "closes the connection";
    }
    return "";
}

// How the site has drifted from its catalogue record, if it has.
std::string DriftText(const DemoSite& site) {
    std::string text;
    if (!site.movedTo.empty())
        text += "; its submission page has moved (301 to " + EscapeHtml(site.movedTo) + ")";
    if (!site.renamedField.first.empty())
        text += "; its form renamed the field " + EscapeHtml(site.renamedField.first) + " to " +
                EscapeHtml(site.renamedField.second);
    return text;
}

} // namespace

std::string IndexPage(const std::vector<DemoSite>& sites, int generatedCount) {
    std::string content = "<p>Demo download sites for trying out submissions. Nothing here leaves this computer.</p>\n"
                          "<p><a href=\"/log\">Submissions received</a> (<a href=\"/log.json\">JSON</a>) &middot; "
                          "<a href=\"/catalogue.ini\">Catalogue</a> &middot; "
                          "<a href=\"/pad/sample.xml\">Sample PAD file</a> (and two broken ones: "
                          "<a href=\"/pad/not-xml.xml\">not XML</a>, "
                          "<a href=\"/pad/wrong-root.xml\">no PAD root element</a>)</p>\n"
                          "<table>\n<tr><th>Site</th><th>In the catalogue</th><th>Method</th><th>Form action</th>"
                          "<th>Answers with</th></tr>\n";
    for (const DemoSite& site : sites) {
        if (site.prefix.starts_with("/gen/"))
            continue;
        content += "<tr><td><a href=\"" + EscapeHtml(site.submitPage) + "\">" + EscapeHtml(site.name) +
                   "</a></td><td>" + EscapeHtml(CatalogueState(site)) + "</td><td>" +
                   EscapeHtml(site.method.value_or("(none)")) + "</td><td>" + EscapeHtml(ActionPath(site)) +
                   "</td><td>" + EscapeHtml(BehaviourText(site)) + DriftText(site) + "</td></tr>\n";
    }
    content += "</table>\n";
    if (generatedCount > 0)
        content += "<p>" + std::to_string(generatedCount) +
                   " generated sites: <a href=\"/gen/1/submit.html\">/gen/1/submit.html</a> to /gen/" +
                   std::to_string(generatedCount) + "/submit.html.</p>\n";
    return Page("Tarvelin demo download sites", "#333",
                "<header><h1>Tarvelin demo download sites</h1></header>\n<main>\n" + content + "</main>\n");
}

std::string HomePage(const DemoSite& site) {
    return SitePage(site, "Home",
                    "<p>Thousands of programs, reviewed by real people.</p>\n<p><a href=\"" +
                        EscapeHtml(site.submitPage) + "\">Submit your software</a></p>\n");
}

std::string FormPage(const DemoSite& record, const std::string& root) {
    // The form as the site has it now, written as its catalogue record has it otherwise: the method spelt the same
    // (or left out), the action absolute, root-relative or relative alike.
    const DemoSite site = FormSite(record);
    std::string action = site.action;
    if (action.starts_with(kRootPlaceholder))
        action = root + ActionPath(site);
    std::string form =
        "<h2>Submit your software</h2>\n<p>Tell us where your PAD file is; we read the rest from it.</p>\n<form" +
        (site.method ? " method=\"" + EscapeHtml(*site.method) + "\"" : std::string{}) + " action=\"" +
        EscapeHtml(action) + "\">\n";
    if (!site.padurl.empty())
        form += TextInput("PAD file URL", site.padurl, "http://");
    const int cattype = site.cattype.value_or(0);
    if (cattype > 0 && cattype <= 4)
        form += CategorySelect(site.cat, cattype);
    else if (cattype < 0)
        form += TextInput("Category", site.cat);
    const std::pair<const char*, const std::string*> affiliates[] = {
        {"RegNow id", &site.regnowid},
        {"ShareIt id", &site.shareitid},
        {"SellShareware id", &site.sellsharewareid},
        {"eSellerate id", &site.esellerateid},
        {"BMT Micro id", &site.bmtmicroid},
        {"Plimus id", &site.plimusid},
    };
    for (const auto& [label, field] : affiliates) {
        if (!field->empty())
            form += TextInput(label, *field);
    }
    if (!site.listtype.empty())
        form += "<label>Listing <select name=\"" + EscapeHtml(site.listtype) + "\"><option value=\"" +
                EscapeHtml(site.listtypenew) + "\">New program</option><option value=\"" +
                EscapeHtml(site.listtypeupdate) + "\">Update</option></select></label>\n";
    if (const std::size_t query = site.submitPage.find('?'); query != std::string::npos) {
        for (const auto& [name, value] : ParseFormFields(site.submitPage.substr(query + 1)))
            form += HiddenInput(name, value);
    }
    if (!site.submitname.empty())
        form += "<input type=\"submit\" name=\"" + EscapeHtml(site.submitname) + "\" value=\"" +
                EscapeHtml(site.submitvalue) + "\">\n";
    else
        form += "<input type=\"submit\" value=\"Submit\">\n";
    return SitePage(site, "Submit", form + "</form>\n");
}

std::string ThankYouPage(const DemoSite& site, const FormFields& fields, std::uint64_t number) {
    const std::string n = std::to_string(number);
    std::string content;
    if (site.language == "de")
        content = "<h2>Vielen Dank!</h2>\n<p>Ihr Programm wurde erfolgreich eingetragen (Nummer " + n +
                  "). Unsere Redaktion pr\xC3\xBC"
                  "ft es in K\xC3\xBCrze.</p>\n";
    else if (site.language == "ru")
        content = "<h2>\xD0\xA1\xD0\xBF\xD0\xB0\xD1\x81\xD0\xB8\xD0\xB1\xD0\xBE!</h2>\n<p>\xD0\x92\xD0\xB0\xD1\x88"
                  "\xD0\xB0 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0 \xD1\x83\xD1\x81"
                  "\xD0\xBF\xD0\xB5\xD1\x88\xD0\xBD\xD0\xBE \xD0\xB4\xD0\xBE\xD0\xB1\xD0\xB0\xD0\xB2\xD0\xBB\xD0\xB5"
                  "\xD0\xBD\xD0\xB0 (\xE2\x84\x96 " +
                  n + ").</p>\n";
    else
        content = "<h2>Thank you!</h2>\n<p>" + EscapeHtml(site.name) + " has received your submission (number " + n +
                  "). Our editors will review it shortly.</p>\n";
    return SitePage(site, site.language == "en" ? "Thank you" : "OK", content + ReceivedPart(site, fields));
}

std::string AnswerPage(const DemoSite& site, const FormFields& fields, std::uint64_t number) {
    const std::string n = std::to_string(number);
    switch (site.answer) {
    case SiteAnswer::ThankYou:
        break;
    case SiteAnswer::AlreadyListed:
        return SitePage(site,
                        "D\xC3\xA9j\xC3\xA0 r\xC3\xA9"
                        "f\xC3\xA9renc\xC3\xA9",
                        "<h2>D\xC3\xA9j\xC3\xA0 r\xC3\xA9"
                        "f\xC3\xA9renc\xC3\xA9</h2>\n<p>Ce programme est "
                        "d\xC3\xA9j\xC3\xA0 r\xC3\xA9"
                        "f\xC3\xA9renc\xC3\xA9 dans notre annuaire (fiche " +
                            n + ").</p>\n" + ReceivedPart(site, fields));
    case SiteAnswer::ScriptAlert:
        return SitePage(site, "Submit",
                        "<script>alert(\"Thank you! Your PAD file has been added to our database (number " + n +
                            ").\");</script>\n" + ReceivedPart(site, fields));
    case SiteAnswer::Captcha: {
        std::string form = "<h2>Submit your software</h2>\n<p>Please type the security code shown in the image to "
                           "finish your submission.</p>\n<form method=\"post\" action=\"" +
                           EscapeHtml(ActionPath(site)) + "\">\n";
        for (const auto& [name, value] : fields)
            form += HiddenInput(name, value);
        form += "<img src=\"" + EscapeHtml(site.prefix) +
                "/captcha.png\" alt=\"security code\" width=\"120\" height=\"40\">\n" +
                TextInput("Security code", "captcha_code") + "<input type=\"submit\" value=\"Submit\">\n</form>\n";
        return SitePage(site, "Security code", form);
    }
    case SiteAnswer::Login:
        return SitePage(site, "Members only",
                        "<h2>Members only</h2>\n<p>Please log in to submit your software.</p>\n<form method=\"post\" "
                        "action=\"" +
                            EscapeHtml(site.prefix) + "/login\">\n" + TextInput("User name", "user") +
                            "<label>Password <input type=\"password\" name=\"password\"></label>\n<input "
                            "type=\"submit\" value=\"Log in\">\n</form>\n");
    }
    return ThankYouPage(site, fields, number);
}

std::string ErrorPage(const DemoSite& site, const std::vector<std::string>& problems) {
    std::string content = "<h2>Submission rejected</h2>\n<p>Please correct the following and submit again:</p>\n<ul>\n";
    for (const std::string& problem : problems)
        content += "<li>" + EscapeHtml(problem) + "</li>\n";
    return SitePage(site, "Submission rejected", content + "</ul>\n");
}

std::string RedirectThanksPage(const DemoSite& site, const std::optional<LogEntry>& entry) {
    if (!entry)
        return SitePage(site, "Thank you", "<h2>Thank you!</h2>\n<p>Your submission has been received.</p>\n");
    return ThankYouPage(site, entry->fields, entry->number);
}

std::string NotFoundPage(const std::string& path) {
    return Page("404 Not Found", "#555",
                "<header><h1>Not Found</h1></header>\n<main>\n<p>The requested URL " + EscapeHtml(path) +
                    " was not found on this server.</p>\n</main>\n");
}

std::string LogPage(const std::vector<LogEntry>& entries) {
    std::string content = "<p>" + std::to_string(entries.size()) +
                          " submissions kept, newest first. <a href=\"/log.json\">As JSON</a></p>\n"
                          "<table>\n<tr><th>#</th><th>Time (UTC)</th><th>Site</th><th>Method</th><th>Path</th>"
                          "<th>Outcome</th><th>Fields</th></tr>\n";
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::string fields;
        for (const auto& [name, value] : it->fields)
            fields += EscapeHtml(name) + "=" + EscapeHtml(value) + "<br>";
        if (it->truncated)
            fields += "(more left out)";
        content += "<tr><td>" + std::to_string(it->number) + "</td><td>" + EscapeHtml(it->time) + "</td><td>" +
                   EscapeHtml(it->site) + "</td><td>" + EscapeHtml(it->method) + "</td><td>" + EscapeHtml(it->path) +
                   "</td><td>" + EscapeHtml(it->outcome) + "</td><td>" + fields + "</td></tr>\n";
    }
    return Page("Submissions received", "#333",
                "<header><h1>Submissions received</h1></header>\n<main>\n" + content + "</table>\n</main>\n");
}

std::string NotXmlPad() {
    // Served as a PAD file, but it is an HTML error page of the kind a misconfigured server sends: not XML.
    return "<html><head><title>Error</title></head><body><p>Something went wrong<br></body></html>\n";
}

std::string WrongRootPad(const std::string& root) {
    // Well-formed XML whose root element is no PAD file's.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\">\n"
           "  <channel>\n"
           "    <title>Tarvelin Demo Works news</title>\n"
           "    <link>" +
           root +
           "/</link>\n"
           "    <description>Not a PAD file.</description>\n"
           "  </channel>\n"
           "</rss>\n";
}

std::string SamplePad(const std::string& root) {
    // A complete PAD 4.0 file that the PAD check finds nothing wrong with: its own address is the one the farm serves
    // it under, and its category is an entry of category set 1.
    const std::string pad = root + "/pad";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<XML_DIZ_INFO>\n"
           "  <MASTER_PAD_VERSION_INFO>\n"
           "    <MASTER_PAD_VERSION>4.0</MASTER_PAD_VERSION>\n"
           "    <MASTER_PAD_INFO>A fictional product's description for the Tarvelin demo sites.</MASTER_PAD_INFO>\n"
           "  </MASTER_PAD_VERSION_INFO>\n"
           "  <Company_Info>\n"
           "    <Company_Name>Tarvelin Demo Works</Company_Name>\n"
           "    <Address_1>1 Example Street</Address_1>\n"
           "    <City_Town>Sampleton</City_Town>\n"
           "    <Country>Nowhere</Country>\n"
           "    <Company_WebSite_URL>" +
           root +
           "/</Company_WebSite_URL>\n"
           "    <Contact_Info>\n"
           "      <Author_First_Name>Demo</Author_First_Name>\n"
           "      <Author_Last_Name>Author</Author_Last_Name>\n"
           "      <Author_Email>author@example.test</Author_Email>\n"
           "    </Contact_Info>\n"
           "    <Support_Info>\n"
           "      <Support_Email>support@example.test</Support_Email>\n"
           "    </Support_Info>\n"
           "  </Company_Info>\n"
           "  <Program_Info>\n"
           "    <Program_Name>Tarvelin Demo Product</Program_Name>\n"
           "    <Program_Version>1.0</Program_Version>\n"
           "    <Program_Release_Month>01</Program_Release_Month>\n"
           "    <Program_Release_Day>15</Program_Release_Day>\n"
           "    <Program_Release_Year>2024</Program_Release_Year>\n"
           "    <Program_Cost_Dollars>19.95</Program_Cost_Dollars>\n"
           "    <Program_Type>Shareware</Program_Type>\n"
           "    <Program_Release_Status>New Release</Program_Release_Status>\n"
           "    <Program_OS_Support>Windows,Linux</Program_OS_Support>\n"
           "    <Program_Language>English</Program_Language>\n"
           "    <Program_Category_Class>System Utilities::Other</Program_Category_Class>\n"
           "    <File_Info>\n"
           "      <File_Size_Bytes>1048576</File_Size_Bytes>\n"
           "    </File_Info>\n"
           "  </Program_Info>\n"
           "  <Program_Descriptions>\n"
           "    <English>\n"
           "      <Keywords>demo, sample, tarvelin</Keywords>\n"
           "      <Char_Desc_45>A product that exists only for demos</Char_Desc_45>\n"
           "      <Char_Desc_80>A fictional product, described so that submissions can be tried out "
           "safely.</Char_Desc_80>\n"
           "      <Char_Desc_250>Tarvelin Demo Product does nothing at all. It exists so that its description can be "
           "sent to the local demo download sites, which check and log what arrives.</Char_Desc_250>\n"
           "    </English>\n"
           "  </Program_Descriptions>\n"
           "  <Web_Info>\n"
           "    <Application_URLs>\n"
           "      <Application_Info_URL>" +
           root +
           "/</Application_Info_URL>\n"
           "      <Application_XML_File_URL>" +
           pad +
           "/sample.xml</Application_XML_File_URL>\n"
           "    </Application_URLs>\n"
           "    <Download_URLs>\n"
           "      <Primary_Download_URL>" +
           pad +
           "/tarvelin-demo-product.zip</Primary_Download_URL>\n"
           "    </Download_URLs>\n"
           "  </Web_Info>\n"
           "  <Permissions>\n"
           "    <Distribution_Permissions>Free to list on any download site.</Distribution_Permissions>\n"
           "    <EULA>Demo only.</EULA>\n"
           "  </Permissions>\n"
           "</XML_DIZ_INFO>\n";
}

} // namespace tarvelin::demo
