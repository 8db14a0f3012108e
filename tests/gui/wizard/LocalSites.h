#pragma once

#include "support/LocalServers.h"

#include <QApplication>

#include <httplib.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvelin::test {

// Runs `action` on the window's thread and waits for it. The window only gets to it if its event loop turns while
// a site is being fetched; a window that blocks instead is reported, rather than hanging the test.
inline bool RunOnWindowThread(const std::function<void()>& action) {
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    QMetaObject::invokeMethod(
        qApp,
        [action, done] {
            action();
            done->set_value();
        },
        Qt::QueuedConnection);
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// A complete PAD file; the server writes the address it was fetched under in place of {self}, so that it is its
// own Application_XML_File_URL wherever a test publishes it.
inline constexpr const char* kGoodPadFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<XML_DIZ_INFO>\n"
    "<MASTER_PAD_VERSION_INFO><MASTER_PAD_VERSION>4.0</MASTER_PAD_VERSION></MASTER_PAD_VERSION_INFO>\n"
    "<Company_Info><Company_Name>Test Company</Company_Name></Company_Info>\n"
    "<Program_Info><Program_Name>Test Program</Program_Name><Program_Version>1.0</Program_Version>\n"
    "<Program_Type>Freeware</Program_Type>\n"
    "<Program_Category_Class>Business::Accounting &amp; Finance</Program_Category_Class></Program_Info>\n"
    "<Program_Descriptions><English><Char_Desc_45>A program for tests</Char_Desc_45></English>"
    "</Program_Descriptions>\n"
    "<Web_Info><Application_URLs><Application_Info_URL>http://127.0.0.1/</Application_Info_URL>\n"
    "<Application_XML_File_URL>{self}</Application_XML_File_URL></Application_URLs>\n"
    "<Download_URLs><Primary_Download_URL>http://127.0.0.1/t.zip</Primary_Download_URL></Download_URLs></Web_Info>\n"
    "</XML_DIZ_INFO>\n";

// Sites "Site 1" ... on an in-process server; a hook runs while a site's request is held, before it is answered.
// The same server holds the PAD file under /pad/ (any name): a good one unless a test says otherwise.
class LocalSites {
public:
    struct Received {
        int site;
        std::string method;
        std::string padUrl;
    };

    LocalSites() {
        const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            const int site = std::stoi(request.matches[1].str());
            std::function<void(int)> hook;
            bool missing = false;
            {
                std::lock_guard lock(m_mutex);
                m_received.push_back({site, request.method, request.get_param_value("pad")});
                hook = onRequest;
                missing = site == notFoundSite;
            }
            if (hook)
                hook(site);
            if (missing) {
                response.status = 404;
                response.set_content("<html><body>No form here, site " + std::to_string(site) + "</body></html>",
                                     "text/html");
                return;
            }
            response.set_content("<html><body>Thank you, site " + std::to_string(site) + "</body></html>", "text/html");
        };
        m_server.Server().Get(R"(/s(\d+)/add)", handler);
        m_server.Server().Post(R"(/s(\d+)/add)", handler);
        m_server.Server().Get(R"(/pad/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::function<void()> hook;
            int status = 200;
            std::string body;
            {
                std::lock_guard lock(m_mutex);
                m_padRequests.push_back(request.path);
                hook = onPadRequest;
                status = padStatus;
                body = padBody;
            }
            if (hook)
                hook();
            response.status = status;
            const bool good = body == kGoodPadFile;
            if (const std::size_t self = body.find("{self}"); self != std::string::npos) {
                // As a PAD file holds an address: spaces and other bytes percent-encoded.
                std::string path;
                for (const char c : request.path) {
                    const auto byte = static_cast<unsigned char>(c);
                    static constexpr char kHex[] = "0123456789ABCDEF";
                    path += byte <= 0x20 || byte >= 0x7f ? std::string{'%', kHex[byte >> 4], kHex[byte & 0x0f]}
                                                         : std::string(1, c);
                }
                body.replace(self, 6, Root() + path);
            }
            response.set_content(body, good ? "text/xml" : "text/html");
        });
        m_server.Start();
    }
    [[nodiscard]] std::string Root() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }
    [[nodiscard]] std::string PadUrl(const std::string& name = "pad.xml") const { return Root() + "/pad/" + name; }
    // The paths of the PAD file requests so far, as the server decoded them.
    [[nodiscard]] std::vector<std::string> PadRequests() {
        std::lock_guard lock(m_mutex);
        return m_padRequests;
    }
    [[nodiscard]] std::vector<Received> ReceivedSoFar() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    [[nodiscard]] std::vector<int> SitesReceived() {
        std::vector<int> sites;
        for (const auto& r : ReceivedSoFar())
            sites.push_back(r.site);
        return sites;
    }

    std::function<void(int)> onRequest; // set before a run, read by the server's threads
    int notFoundSite = 0;               // set before a run: this site answers HTTP 404 with a page
    std::function<void()> onPadRequest; // runs while a PAD file request is held
    int padStatus = 200;                // set before a run: the PAD file's status and body
    std::string padBody = kGoodPadFile;

private:
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::vector<std::string> m_padRequests;
    // Last, so that it stops (and no handler runs) before the members the handlers use are gone.
    LocalServer<> m_server;
};

} // namespace tarvelin::test
