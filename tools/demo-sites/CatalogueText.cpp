#include "CatalogueText.h"

namespace tarvelin::demo {

namespace {

constexpr const char* kLineEnd = "\r\n";

class RecordWriter {
public:
    RecordWriter(std::string& out, const DemoSite& site) : m_out(out), m_site(site) {}

    void Line(const std::string& text) { m_out += text + kLineEnd; }

    // Writes "key=value", or "key = value" for the site's spaced key.
    void Key(const std::string& key, const std::string& value) {
        Line(key == m_site.spacedKey ? key + " = " + value : key + "=" + value);
    }

    // Field names are written only when the site uses them.
    void KeyIfSet(const std::string& key, const std::string& value) {
        if (!value.empty())
            Key(key, value);
    }

private:
    std::string& m_out;
    const DemoSite& m_site;
};

std::string ExpandRoot(const std::string& text, const std::string& root) {
    const std::string placeholder = kRootPlaceholder;
    return text.starts_with(placeholder) ? root + text.substr(placeholder.size()) : text;
}

} // namespace

std::string RootUrl(int port) {
    return "http://127.0.0.1:" + std::to_string(port);
}

std::string CatalogueText(const std::vector<DemoSite>& sites, int port) {
    const std::string root = RootUrl(port);
    std::string out = std::string("Tarvelin site catalogue") + kLineEnd + "1.2" + kLineEnd + kLineEnd;
    for (const DemoSite& site : sites) {
        RecordWriter record(out, site);
        if (!site.marker.empty())
            record.Line(site.marker);
        record.Key("name", site.name);
        record.Key("url", root + site.prefix + "/");
        record.Key("submitpage", root + site.submitPage);
        if (site.method)
            record.Key("method", *site.method);
        // Always written, so that a record may carry an empty action.
        record.Key("action", ExpandRoot(site.action, root));
        // cattype comes before the field names: a cattype above 4 followed by any key line disables the record.
        if (site.cattype)
            record.Key("cattype", std::to_string(*site.cattype));
        record.KeyIfSet("cat", site.cat);
        record.KeyIfSet("padurl", site.padurl);
        record.KeyIfSet("regnowid", site.regnowid);
        record.KeyIfSet("shareitid", site.shareitid);
        record.KeyIfSet("sellsharewareid", site.sellsharewareid);
        record.KeyIfSet("esellerateid", site.esellerateid);
        record.KeyIfSet("bmtmicroid", site.bmtmicroid);
        record.KeyIfSet("plimusid", site.plimusid);
        record.KeyIfSet("listtype", site.listtype);
        record.KeyIfSet("listtypenew", site.listtypenew);
        record.KeyIfSet("listtypeupdate", site.listtypeupdate);
        record.KeyIfSet("submitname", site.submitname);
        record.KeyIfSet("submitvalue", site.submitvalue);
        record.KeyIfSet("reason", site.reason);
        // The empty line ends the record; after the last record it is also the file's last line, which the reader
        // never interprets.
        record.Line("");
    }
    return out;
}

} // namespace tarvelin::demo
