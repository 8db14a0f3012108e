#include "SubmissionCheck.h"

#include <algorithm>
#include <cctype>

namespace tarvelin::demo {

namespace {

bool IsDigits(std::string_view text) {
    return !text.empty() && text.size() <= 4 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool IsNumberBetween(std::string_view text, int low, int high) {
    if (!IsDigits(text) || (text.size() > 1 && text.front() == '0'))
        return false;
    const int number = std::stoi(std::string(text));
    return number >= low && number <= high;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

} // namespace

bool IsCategoryValue(int setNumber, std::string_view value) {
    switch (setNumber) {
    case 1: {
        const std::size_t separator = value.find("::");
        return separator != std::string_view::npos && separator > 0 && separator + 2 < value.size();
    }
    case 2:
        return IsNumberBetween(value, 2, 139);
    case 3:
        return IsNumberBetween(value, 2, 99);
    case 4: {
        const std::size_t separator = value.find('_');
        return separator != std::string_view::npos && IsNumberBetween(value.substr(0, separator), 1, 12) &&
               IsNumberBetween(value.substr(separator + 1), 0, 50);
    }
    default:
        return false;
    }
}

std::vector<std::string> CheckSubmission(const DemoSite& site, const FormFields& fields) {
    std::vector<std::string> problems;

    if (!site.padurl.empty()) {
        const std::string* pad = FindField(fields, site.padurl);
        if (pad == nullptr || pad->empty())
            problems.push_back("The PAD file URL is missing (field " + Quoted(site.padurl) + ").");
        else if (!StartsWithNoCase(*pad, "http://") && !StartsWithNoCase(*pad, "https://"))
            problems.push_back("The PAD file URL " + Quoted(*pad) + " does not start with http:// or https:// (field " +
                               Quoted(site.padurl) + ").");
    }

    const int cattype = site.cattype.value_or(0);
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

    std::vector<std::pair<std::string, std::string>> fixed;
    if (!site.submitname.empty())
        fixed.emplace_back(site.submitname, site.submitvalue);
    if (const std::size_t query = site.submitPage.find('?'); query != std::string::npos) {
        for (auto& pair : ParseFormFields(site.submitPage.substr(query + 1)))
            fixed.push_back(std::move(pair));
    }
    for (const auto& [name, value] : fixed) {
        const std::string* sent = FindField(fields, name);
        if (sent == nullptr || *sent != value)
            problems.push_back("The field " + Quoted(name) + " must be " + Quoted(value) + ".");
    }
    return problems;
}

} // namespace tarvelin::demo
