#pragma once

#include "DemoSite.h"
#include "FormFields.h"
#include "SubmissionLog.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarvelin::demo {

// The HTML of the farm's pages. Every text that comes from a request or the log is escaped.

// The farm's front page: every site with its submission page, and where the log and the sample PAD file are.
[[nodiscard]] std::string IndexPage(const std::vector<DemoSite>& sites, int generatedCount);

// A site's home page and its submission form (fields named as in its catalogue record, unless the site renamed
// one; an absolute action under `root`, "http://127.0.0.1:PORT").
[[nodiscard]] std::string HomePage(const DemoSite& site);
[[nodiscard]] std::string FormPage(const DemoSite& site, const std::string& root);

// The thank-you page of a submission the site took, in the site's language, naming what arrived.
[[nodiscard]] std::string ThankYouPage(const DemoSite& site, const FormFields& fields, std::uint64_t number);
// What the site answers to a submission whose fields are right: its thank-you page, or its "already listed" page,
// its script alert, its form again asking for a captcha, or its login page (SiteAnswer).
[[nodiscard]] std::string AnswerPage(const DemoSite& site, const FormFields& fields, std::uint64_t number);
// The answer to a rejected submission, naming each problem.
[[nodiscard]] std::string ErrorPage(const DemoSite& site, const std::vector<std::string>& problems);
// The thank-you page a redirecting site sends the browser on to; `entry` is the submission it refers to, if still
// logged.
[[nodiscard]] std::string RedirectThanksPage(const DemoSite& site, const std::optional<LogEntry>& entry);

[[nodiscard]] std::string NotFoundPage(const std::string& path);

[[nodiscard]] std::string LogPage(const std::vector<LogEntry>& entries);

// A PAD file of a fictional product, its addresses under `root` ("http://127.0.0.1:8777").
[[nodiscard]] std::string SamplePad(const std::string& root);
// Broken PAD files for checks of a PAD file: one that is not well-formed XML, and one of well-formed XML whose root
// element is not XML_DIZ_INFO.
[[nodiscard]] std::string NotXmlPad();
[[nodiscard]] std::string WrongRootPad(const std::string& root);

} // namespace tarvelin::demo
