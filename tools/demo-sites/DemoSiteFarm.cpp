#include "DemoSiteFarm.h"

#include "CatalogueText.h"
#include "ConnectionDropper.h"
#include "FormFields.h"
#include "SitePages.h"
#include "SubmissionCheck.h"
#include "TextEscaping.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace tarvelin::demo {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";

// A site's page as the site sends it: in its charset, named in the header where the site does so.
void SetSitePage(httplib::Response& response, const DemoSite& site, const std::string& utf8Html) {
    if (site.charset.empty()) {
        response.set_content(utf8Html, kHtml);
        return;
    }
    response.set_content(EncodedAs(utf8Html, site.charset),
                         site.charsetInHeader ? "text/html; charset=" + site.charset : std::string("text/html"));
}

std::string ThanksPath(const DemoSite& site) {
    return site.prefix + "/thanks.html";
}

// Query pairs first, then, for a form posted the usual way, the pairs of its body.
FormFields ReceivedFields(const httplib::Request& request) {
    FormFields fields;
    if (const std::size_t query = request.target.find('?'); query != std::string::npos)
        fields = ParseFormFields(std::string_view(request.target).substr(query + 1));
    if (request.method == "POST" &&
        request.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded")) {
        for (auto& pair : ParseFormFields(request.body))
            fields.push_back(std::move(pair));
    }
    return fields;
}

} // namespace

DemoSiteFarm::DemoSiteFarm(std::vector<DemoSite> sites, int generatedCount)
    : m_sites(std::move(sites)), m_generatedCount(generatedCount) {
    for (std::size_t i = 0; i < m_sites.size(); ++i) {
        const DemoSite& site = m_sites[i];
        std::vector<std::pair<std::string, PageKind>> pages = {
            {site.prefix + "/", PageKind::Home},
            {FormPagePath(site), PageKind::Form},
            {ActionPath(site), PageKind::Action},
            {ThanksPath(site), PageKind::Thanks},
        };
        if (!site.movedTo.empty())
            pages.emplace_back(SubmitPagePath(site), PageKind::Moved);
        for (const auto& [path, kind] : pages) {
            if (!m_routes.emplace(path, Route{kind, i}).second)
                throw std::logic_error("two demo pages share the path " + path);
        }
    }
}

std::string DemoSiteFarm::Root() const {
    return RootUrl(m_port);
}

void DemoSiteFarm::Register(httplib::Server& server) {
    server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(IndexPage(m_sites, m_generatedCount), kHtml);
    });
    server.Get("/log", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(LogPage(m_log.Entries()), kHtml);
    });
    server.Get("/log.json", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(m_log.Json(), "application/json");
    });
    server.Get("/catalogue.ini", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(CatalogueText(m_sites, m_port), "text/plain; charset=utf-8");
    });
    server.Get("/pad/sample.xml", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(SamplePad(Root()), "application/xml");
    });
    server.Get("/pad/not-xml.xml", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(NotXmlPad(), "application/xml");
    });
    server.Get("/pad/wrong-root.xml", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(WrongRootPad(Root()), "application/xml");
    });
    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        Dispatch(request, response);
    };
    server.Get(".*", dispatch);
    server.Post(".*", dispatch);
}

void DemoSiteFarm::Dispatch(const httplib::Request& request, httplib::Response& response) {
    const auto found = m_routes.find(request.path);
    if (found == m_routes.end()) {
        response.status = 404;
        response.set_content(NotFoundPage(request.path), kHtml);
        return;
    }
    const DemoSite& site = m_sites[found->second.site];
    switch (found->second.kind) {
    case PageKind::Home:
        SetSitePage(response, site, HomePage(site));
        break;
    case PageKind::Form:
        // A slow site is slow on every page that does work, its form as much as its handler.
        if (site.latencyMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(site.latencyMs));
        SetSitePage(response, site, FormPage(site, Root()));
        break;
    case PageKind::Moved:
        response.set_redirect(Root() + site.movedTo, 301);
        break;
    case PageKind::Action:
        HandleSubmission(site, request, response);
        break;
    case PageKind::Thanks: {
        std::optional<LogEntry> entry;
        const std::string ref = request.get_param_value("ref");
        if (!ref.empty() && ref.find_first_not_of("0123456789") == std::string::npos && ref.size() < 19)
            entry = m_log.Find(std::stoull(ref));
        if (entry && entry->site != site.name)
            entry.reset();
        SetSitePage(response, site, RedirectThanksPage(site, entry));
        break;
    }
    }
}

void DemoSiteFarm::HandleSubmission(const DemoSite& site, const httplib::Request& request,
                                    httplib::Response& response) {
    if (site.latencyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(site.latencyMs));

    LogEntry entry;
    entry.site = site.name;
    entry.method = request.method;
    entry.path = request.path;
    entry.fields = ReceivedFields(request);
    // The site checks what arrived against its form as it now is.
    const std::vector<std::string> problems = CheckSubmission(FormSite(site), entry.fields);
    const bool accepted = problems.empty();
    switch (site.behaviour) {
    case SiteBehaviour::Normal:
        entry.outcome = !accepted                                  ? "rejected"
                        : site.answer == SiteAnswer::AlreadyListed ? "already listed"
                        : site.answer == SiteAnswer::Captcha       ? "asked for a captcha"
                        : site.answer == SiteAnswer::Login         ? "asked for a login"
                                                                   : "accepted";
        break;
    case SiteBehaviour::EmptyBody:
        entry.outcome = "empty answer";
        break;
    case SiteBehaviour::NotFound:
        entry.outcome = "not found";
        break;
    case SiteBehaviour::Redirect:
        entry.outcome = accepted ? "redirected" : "rejected";
        break;
    case SiteBehaviour::DropConnection:
        entry.outcome = "dropped";
        break;
    }
    // The answer names every field that arrived, even those the log leaves out for space.
    const FormFields fields = entry.fields;
    const std::uint64_t number = m_log.Add(std::move(entry));

    switch (site.behaviour) {
    case SiteBehaviour::EmptyBody:
        response.set_content("", kHtml);
        return;
    case SiteBehaviour::NotFound:
        response.status = 404;
        response.set_content(NotFoundPage(request.path), kHtml);
        return;
    case SiteBehaviour::DropConnection:
        DropConnection(request);
        response.status = 500;
        response.set_header("Connection", "close");
        return;
    case SiteBehaviour::Redirect:
        if (accepted) {
            response.set_redirect(Root() + ThanksPath(site) + "?ref=" + std::to_string(number), 302);
            return;
        }
        break;
    case SiteBehaviour::Normal:
        break;
    }
    if (accepted) {
        SetSitePage(response, site, AnswerPage(site, fields, number));
    } else {
        response.status = site.errorStatus;
        SetSitePage(response, site, ErrorPage(site, problems));
    }
}

} // namespace tarvelin::demo
