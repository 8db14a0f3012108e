/*
 * Checks a received submission against what one site's record asks for, and describes each
 * mismatch in a sentence. CheckSubmission runs its checks one after another and appends to a
 * single list. No check ends the others, so one submission can return several problems, in the
 * order of the checks. An empty field name in the record switches off the PAD URL, affiliate,
 * listing type or submit field check. The functions keep no state between calls.
 */
#include "SubmissionCheck.h"

#include "catalogue/CategorySets.h"

#include <algorithm>
#include <cctype>

namespace tarvelin::demo {

namespace {

// The size test must come first, or std::equal would read past the end of a shorter text. The
// lambda takes unsigned char because std::tolower is undefined for negative values other than EOF.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

// Values are compared as text, not as numbers, so an added leading zero or space makes a different
// value.
bool IsCategoryValue(int setNumber, std::string_view value) {
    const auto entries = CategorySet(setNumber);
    return std::any_of(entries.begin(), entries.end(),
                       [&](const CategoryEntry& entry) { return entry.value == value; });
}

std::vector<std::string> CheckSubmission(const DemoSite& site, const FormFields& fields) {
    std::vector<std::string> problems;

    if (!site.padurl.empty()) {
        const std::string* pad = FindField(fields, site.padurl);
        // Absent and empty give the same message. This test also guards the dereferences of `pad`
        // in the next branch.
        if (pad == nullptr || pad->empty())
            problems.push_back("The PAD file URL is missing (field " + Quoted(site.padurl) + ").");
        else if (!StartsWithNoCase(*pad, "http://") && !StartsWithNoCase(*pad, "https://"))
            problems.push_back("The PAD file URL " + Quoted(*pad) + " does not start with http:// or https:// (field " +
                               Quoted(site.padurl) + ").");
    }

    const int cattype = site.cattype.value_or(0);
    // A record without a cattype counts as 0 and skips the check, as does 5 or more. With -1 only
    // the field's presence counts, since the `cattype > 0` test below fails; with 3 the value must
    // also be in set 3.
    if (cattype != 0 && cattype <= 4) {
        const std::string* category = FindField(fields, site.cat);
        if (category == nullptr)
            problems.push_back("The category is missing (field " + Quoted(site.cat) + ").");
        else if (cattype > 0 && !IsCategoryValue(cattype, *category))
            problems.push_back(Quoted(*category) + " is not a category of this site's scheme (field " +
                               Quoted(site.cat) + ").");
    }

    const std::pair<const char*, const std::string*> affiliates[] = {
        {"RegNow", &site.regnowid},         {"ShareIt", &site.shareitid},    {"SellShareware", &site.sellsharewareid},
        {"eSellerate", &site.esellerateid}, {"BMT Micro", &site.bmtmicroid}, {"Plimus", &site.plimusid},
    };
    for (const auto& [network, field] : affiliates) {
        // Only absence is a problem here; a field sent empty passes.
        if (!field->empty() && FindField(fields, *field) == nullptr)
            problems.push_back(std::string("The ") + network + " affiliate id is missing (field " + Quoted(*field) +
                               ").");
    }

    if (!site.listtype.empty()) {
        const std::string* listing = FindField(fields, site.listtype);
        if (listing == nullptr)
            problems.push_back("The listing type is missing (field " + Quoted(site.listtype) + ").");
        else if (*listing != site.listtypenew && *listing != site.listtypeupdate)
            problems.push_back("The listing type " + Quoted(*listing) + " is neither " + Quoted(site.listtypenew) +
                               " (new) nor " + Quoted(site.listtypeupdate) + " (update) (field " +
                               Quoted(site.listtype) + ").");
    }

    // Gathers the name and value pairs that must come back unchanged, from the submit field and
    // from the submit page's query, so that one loop can check both.
    std::vector<std::pair<std::string, std::string>> fixed;
    if (!site.submitname.empty())
        fixed.emplace_back(site.submitname, site.submitvalue);
    if (const std::size_t query = site.submitPage.find('?'); query != std::string::npos) {
        // For a submit page "add.php?a=1&b=2" the text parsed is "a=1&b=2". A "?" at the very end
        // gives an empty string, as substr accepts a start equal to the size.
        for (auto& pair : ParseFormFields(site.submitPage.substr(query + 1)))
            fixed.push_back(std::move(pair));
    }
    for (const auto& [name, value] : fixed) {
        const std::string* sent = FindField(fields, name);
        // A missing field and a wrong value share one message, which names the expected value.
        if (sent == nullptr || *sent != value)
            problems.push_back("The field " + Quoted(name) + " must be " + Quoted(value) + ".");
    }
    return problems;
}

} // namespace tarvelin::demo
