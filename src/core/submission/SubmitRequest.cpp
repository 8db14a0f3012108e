#include "submission/SubmitRequest.h"

#include "catalogue/CategorySets.h"
#include "catalogue/SiteRecord.h"
#include "submission/EncDec.h"
#include "submission/SubmissionProfile.h"

#include <cctype>
#include <string_view>

namespace tarvelin {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
            return false;
    }
    return true;
}

// The host of `page` behind its `scheme` ("http://" or "https://"): up to the next "/", or all the rest when the
// page names only a host.
std::string HostAfter(const std::string& page, std::size_t schemeLength) {
    const auto slash = page.find('/', schemeLength);
    return page.substr(schemeLength, slash == std::string::npos ? std::string::npos : slash - schemeLength);
}

void MakeActionAbsolute(SiteRecord& record) {
    std::string& action = record.action;
    const std::string& page = record.submitpage;
    if (StartsWithIgnoringCase(action, "http://") || StartsWithIgnoringCase(action, "https://"))
        return;
    if (!action.empty() && action.front() == '/') {
        if (StartsWithIgnoringCase(page, "http://"))
            action = "http://" + HostAfter(page, 7) + action;
        else if (StartsWithIgnoringCase(page, "https://"))
            action = "https://" + HostAfter(page, 8) + action;
        return;
    }
    const auto slash = page.rfind('/');
    if (slash != std::string::npos)
        action = page.substr(0, slash + 1) + action;
}

void AppendPair(std::string& request, const std::string& name, std::string_view value) {
    request += '&';
    request += EncodeLinkText(name, false);
    request += '=';
    request += EncodeLinkText(value, false);
}

} // namespace

std::string BuildSubmitRequest(SiteRecord& record, const SubmissionProfile& profile) {
    const auto question = record.submitpage.find('?');
    if (question != std::string::npos) {
        record.submitquery = record.submitpage.substr(question + 1);
        record.submitpage.erase(question);
    }
    MakeActionAbsolute(record);

    std::string request = record.action;
    request += '?';
    request += EncodeLinkText(record.padurl, false);
    request += '=';
    request += EncodeLinkText(profile.PadUrl(), false);

    if (record.cattype != 0) {
        const std::string_view value = record.cattype < 0
                                           ? std::string_view{}
                                           : CategoryValue(record.cattype, profile.ChosenCategory(record.cattype));
        AppendPair(request, record.cat, value);
    }

    const std::pair<const std::string*, std::string> affiliates[] = {
        {&record.regnowid, profile.RegNowId()},         {&record.shareitid, profile.ShareItId()},
        {&record.esellerateid, profile.ESellerateId()}, {&record.sellsharewareid, profile.SellSharewareId()},
        {&record.bmtmicroid, profile.BmtMicroId()},     {&record.plimusid, profile.PlimusId()},
    };
    for (const auto& [field, id] : affiliates) {
        if (!field->empty())
            AppendPair(request, *field, id);
    }

    if (!record.listtype.empty())
        AppendPair(request, record.listtype,
                   profile.FirstTimeFor(record.name) ? record.listtypenew : record.listtypeupdate);
    if (!record.submitname.empty())
        AppendPair(request, record.submitname, record.submitvalue);
    if (!record.submitquery.empty()) {
        request += '&';
        request += record.submitquery;
    }
    return request;
}

} // namespace tarvelin
