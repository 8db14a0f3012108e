#pragma once

#include <fstream>
#include <memory>
#include <string>

namespace tarvelin {

inline constexpr const char* kReportFailed = "Report failed";

// One site's row of the report: what the run knows of the site once it has been posted.
struct ReportRow {
    std::string siteName;
    std::string siteUrl;    // the site's home page
    std::string submitPage; // its submission page
    std::string answerFile; // the saved answer; "" when nothing was saved
    std::string status;     // the status text: "Done", "No response", "Site error (HTTP 404)", ...
    std::string detail;     // why, in a few words; "" when there is nothing to add
    bool done = false;      // the site took the submission: the answer's link says all
    std::string verdict{};  // what the answer says ("accepted", "needs a person (captcha)"); "" when not judged
    std::string evidence{}; // the answer's own sentence that decided it; "" when none
};

// Writes Report.html line by line while a run goes on, CR LF after every line. Texts from the catalogue, the
// answers and paths are escaped for HTML and every link target is quoted; only http and https addresses and the
// answer files become links, any other address is shown as text. Each operation is flushed at its end, so the
// file grows with the run and a write error is seen by the operation that caused it.
//   AddReportRow({"A&B", "http://a/", "http://a/s", "/t/rs_A&B.html", "Done", "", true}) writes
//     <tr>
//     <td width="20%"><font face=verdana size=3><a href="http://a/">A&amp;B&nbsp;</a></font></td>
//     <td width="40%"><font face=verdana size=3><a href="http://a/s">http://a/s&nbsp;</a></font></td>
//     <td width="30%"><font face=verdana size=3><a href="/t/rs_A&amp;B.html">rs_A&amp;B.html&nbsp;</a></font></td>
//     </tr>
class ReportWriter {
public:
    explicit ReportWriter(std::string reportFile);
    ~ReportWriter();

    // "" on success, also when a report is already open; "Report failed" on error.
    std::string StartReport();
    // "" on success and when no report is open; "Report failed" on error (the report is then closed).
    std::string AddReportRow(const ReportRow& row);
    // "" on success and when no report is open; "Report failed" on error. Either way the report is closed after it:
    // a stream that failed once would fail every later write, and a new run must be able to start a new report.
    std::string FinishReport();

    [[nodiscard]] bool IsOpen() const { return m_stream != nullptr; }
    [[nodiscard]] const std::string& Path() const { return m_reportFile; }

private:
    std::string m_reportFile;
    std::unique_ptr<std::ofstream> m_stream;
};

} // namespace tarvelin
