#pragma once

#include <cstdint>
#include <string>

namespace tarvelin {

// One site of the catalogue as read from the site data file. Every field but `enabled`, `cattype` and
// `submitquery` is set by a key line of the same name; the request builder rewrites `submitpage`, `action` and
// `submitquery` in place.
struct SiteRecord {
    std::string name;
    bool enabled = false;
    std::string submitpage;
    std::string url;
    std::int16_t cattype = 0;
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
    std::string method = "get";
    std::string action;
    std::string reason;
    std::string listtype;
    std::string listtypenew;
    std::string listtypeupdate;
    std::string submitquery;
};

} // namespace tarvelin
