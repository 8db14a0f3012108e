#include "submission/SiteCheck.h"

#include "submission/AnswerFile.h"
#include "submission/CurlSession.h"
#include "submission/EncDec.h"
#include "submission/FormLearner.h"
#include "submission/HtmlForms.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionProfile.h"
#include "submission/SubmitRequest.h"
#include "submission/Transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace tarvelin {

namespace {

std::string MiB(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%g MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The fields a record names, with what each is for.
struct NamedField {
    const std::string* name;
    const char* purpose;
};

std::vector<NamedField> FieldsOf(const SiteRecord& record) {
    std::vector<NamedField> fields;
    if (!record.padurl.empty())
        fields.push_back({&record.padurl, "for the PAD URL"});
    if (record.cattype != 0 && !record.cat.empty())
        fields.push_back({&record.cat, "for the category"});
    const NamedField affiliates[] = {
        {&record.regnowid, "for the RegNow id"},
        {&record.shareitid, "for the ShareIt id"},
        {&record.sellsharewareid, "for the SellShareware id"},
        {&record.esellerateid, "for the eSellerate id"},
        {&record.bmtmicroid, "for the BMT Micro id"},
        {&record.plimusid, "for the Plimus id"},
    };
    for (const NamedField& field : affiliates) {
        if (!field.name->empty())
            fields.push_back(field);
    }
    if (!record.listtype.empty())
        fields.push_back({&record.listtype, "for the listing type"});
    if (!record.submitname.empty())
        fields.push_back({&record.submitname, "(the extra field)"});
    return fields;
}

// The values the form offers for `name`: a drop-down's options and the values of radio buttons and check boxes.
// False when the field takes any text.
bool OfferedValues(const HtmlForm& form, const std::string& name, std::vector<std::string>& values) {
    bool fixed = false;
    for (const HtmlControl& control : form.controls) {
        if (control.name != name)
            continue;
        if (control.element == "select") {
            fixed = true;
            for (const HtmlOption& option : control.options)
                values.push_back(option.value);
        } else if (control.type == "radio" || control.type == "checkbox") {
            fixed = true;
            values.push_back(control.value.empty() ? "on" : control.value);
        } else {
            return false;
        }
    }
    return fixed;
}

// A field whose value the page fixes: a submit button, a hidden field, a radio button or a check box; false when
// some control of that name takes any text (or is a drop-down, which the category and listing checks look at).
bool FixedValues(const HtmlForm& form, const std::string& name, std::vector<std::string>& values) {
    bool fixed = false;
    for (const HtmlControl& control : form.controls) {
        if (control.name != name)
            continue;
        if (control.type == "submit" || control.type == "hidden" || control.type == "radio" ||
            control.type == "checkbox") {
            fixed = true;
            values.push_back(control.value);
        } else {
            return false;
        }
    }
    return fixed;
}

bool Holds(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::vector<std::string> DifferencesOfForm(const SiteRecord& record, const HtmlForm& form) {
    std::vector<std::string> differences;
    const bool recordPosts = IsPostMethod(record.method);
    if (form.Posts() != recordPosts)
        differences.push_back(std::string("the form is sent by ") + (form.Posts() ? "POST" : "GET") +
                              ", the record sends a " + (recordPosts ? "POST" : "GET"));
    for (const NamedField& field : FieldsOf(record)) {
        const HtmlControl* control = form.Control(*field.name);
        if (control == nullptr) {
            differences.push_back("no field " + Quoted(*field.name) + " " + field.purpose);
            continue;
        }
        if (field.name == &record.cat && record.cattype >= 1 && record.cattype <= 4 && control->element == "select" &&
            !OptionsFitCategorySet(control->options, record.cattype)) {
            differences.push_back(Quoted(record.cat) + " does not offer the values of category set " +
                                  std::to_string(record.cattype));
        }
        std::vector<std::string> values;
        if (field.name == &record.listtype && OfferedValues(form, record.listtype, values)) {
            for (const std::string* value : {&record.listtypenew, &record.listtypeupdate}) {
                if (!value->empty() && !Holds(values, *value))
                    differences.push_back(Quoted(record.listtype) + " does not offer " + Quoted(*value));
            }
        }
        values.clear();
        if (field.name == &record.submitname && FixedValues(form, record.submitname, values) &&
            !Holds(values, record.submitvalue)) {
            differences.push_back(Quoted(record.submitname) + " is " + Quoted(values.front()) +
                                  " on the form, the record sends " + Quoted(record.submitvalue));
        }
    }
    return differences;
}

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

} // namespace

const char* VerdictText(CheckVerdict verdict) {
    switch (verdict) {
    case CheckVerdict::Ok:
        return "ok";
    case CheckVerdict::FormChanged:
        return "form changed";
    case CheckVerdict::Moved:
        return "moved";
    case CheckVerdict::Gone:
        return "gone";
    case CheckVerdict::NoAnswer:
        return "no answer";
    }
    return "";
}

std::string CheckLine(const SiteCheckResult& result) {
    std::string line = VerdictText(result.verdict);
    if (result.detail.empty())
        return line;
    return line + " (" + (result.verdict == CheckVerdict::Moved ? "to " : "") + result.detail + ")";
}

std::string ResolvedAction(const std::string& submitpage, const std::string& action) {
    // The request builder is the one place that knows how an action is resolved; it is asked rather than copied.
    SiteRecord probe;
    probe.submitpage = submitpage;
    probe.action = action;
    const FixedSubmissionProfile nobody;
    (void)BuildSubmitRequest(probe, nobody);
    return probe.action;
}

std::vector<std::string> FormDifferences(const SiteRecord& record, const HtmlPage& page) {
    const std::string expected = ResolvedAction(record.submitpage, record.action);
    std::vector<std::string> best;
    bool found = false;
    std::vector<std::string> elsewhere;
    for (const HtmlForm& form : page.forms) {
        const std::string target = ResolvedAction(record.submitpage, FormAction(form, record.submitpage));
        if (target != expected) {
            if (!Holds(elsewhere, target))
                elsewhere.push_back(target);
            continue;
        }
        std::vector<std::string> differences = DifferencesOfForm(record, form);
        if (!found || differences.size() < best.size())
            best = std::move(differences);
        found = true;
    }
    if (found)
        return best;
    if (elsewhere.empty())
        return {"the page has no form"};
    return {"no form sends to " + expected + "; the page's forms send to " + Joined(elsewhere, ", ")};
}

SiteCheckResult JudgeCheck(const SiteRecord& record, const curl::FetchResult& fetch, const std::string& body,
                           bool capExceeded, std::chrono::milliseconds timeout, std::size_t cap) {
    SiteCheckResult result;
    result.httpStatus = fetch.httpStatus;
    result.finalUrl = fetch.finalUrl;
    const bool gone = fetch.httpStatus == 404 || fetch.httpStatus == 410;
    const std::string goneDetail =
        "HTTP " + std::to_string(fetch.httpStatus) + (fetch.redirects > 0 ? " at " + fetch.finalUrl : std::string{});
    if (capExceeded) {
        result.detail = "larger than " + MiB(cap);
    } else if (!fetch.Ok()) {
        if (fetch.sent && fetch.code == CURLE_COULDNT_RESOLVE_HOST) {
            result.verdict = CheckVerdict::Gone;
            result.detail = "could not resolve host";
        } else if (gone) {
            result.verdict = CheckVerdict::Gone;
            result.detail = goneDetail;
        } else {
            result.detail = FetchFailureReason(fetch, timeout);
        }
    } else if (gone) {
        result.verdict = CheckVerdict::Gone;
        result.detail = goneDetail;
    } else if (fetch.httpStatus >= 400) {
        result.detail = "HTTP " + std::to_string(fetch.httpStatus);
    } else if (fetch.redirects > 0) {
        result.verdict = CheckVerdict::Moved;
        result.detail = fetch.finalUrl;
    } else if (fetch.httpStatus >= 300) {
        result.detail = "HTTP " + std::to_string(fetch.httpStatus) + " without a new address";
    } else if (body.empty()) {
        result.detail = "empty answer, HTTP " + std::to_string(fetch.httpStatus);
    } else {
        const std::vector<std::string> differences = FormDifferences(record, ParseHtmlPage(body));
        result.verdict = differences.empty() ? CheckVerdict::Ok : CheckVerdict::FormChanged;
        result.detail = Joined(differences, "; ");
    }
    return result;
}

// One site's check in the pool; its verdict is judged as it ends and kept for WaitForFinished.
struct SiteChecker::Flight final : PooledTransfer {
    Flight(int tag, const SiteRecord& record, std::size_t cap, std::chrono::milliseconds timeout,
           std::vector<Finished>& finished)
        : tag(tag), record(record), body(cap), job(body.Sink()), timeout(timeout), finished(finished) {}
    curl::FetchJob& Job() override { return job; }
    void Ended(const curl::FetchResult& fetch) override {
        finished.push_back({tag, JudgeCheck(record, fetch, body.bytes, body.capExceeded, timeout, body.cap)});
    }
    int tag;
    SiteRecord record;
    CappedBody body;
    curl::FetchJob job;
    std::chrono::milliseconds timeout;
    std::vector<Finished>& finished;
};

SiteChecker::SiteChecker() : m_cap(kAnswerCap) {}

SiteChecker::~SiteChecker() = default;

void SiteChecker::Start(int tag, const SiteRecord& record) {
    auto flight = std::make_unique<Flight>(tag, record, m_cap, m_timeout, m_finished);
    Transfer transfer;
    transfer.SetRequestTimeout(m_timeout);
    transfer.SetCAFile(m_caFile);
    transfer.SetProxy(m_proxy);
    std::string why;
    // The page is asked for as a run sends a link: with spaces and control bytes percent-encoded.
    if (!transfer.SetUpFetch(flight->job, EncodeUnsafeLinkBytes(record.submitpage), why)) {
        m_pool.AddEnded(std::move(flight), curl::RefusedLink(why));
        return;
    }
    m_pool.Add(std::move(flight));
}

std::vector<SiteChecker::Finished> SiteChecker::WaitForFinished() {
    if (m_finished.empty())
        (void)m_pool.RunUntilSomeEnd(); // its transfers' Ended fill m_finished
    std::vector<Finished> finished = std::move(m_finished);
    m_finished.clear();
    return finished;
}

void CheckSites(SiteChecker& checker, const std::vector<SiteRecord>& records, int jobs,
                const std::function<void(std::size_t index, const SiteCheckResult& result)>& finished) {
    const int atOnce = std::max(jobs, 1);
    std::size_t next = 0;
    while (next < records.size() || checker.InFlight() > 0) {
        while (next < records.size() && checker.InFlight() < atOnce) {
            checker.Start(static_cast<int>(next), records[next]);
            ++next;
        }
        for (const SiteChecker::Finished& done : checker.WaitForFinished())
            finished(static_cast<std::size_t>(done.tag), done.result);
    }
}

} // namespace tarvelin
