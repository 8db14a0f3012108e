#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// Only web addresses become links or are opened. A catalogue line such as "javascript:..." or "file:///..." would
// otherwise run script or open local files when clicked; such an address, or one with no scheme, is shown as text.
// The scheme must open the text: leading spaces are not skipped (a browser skips them), so " javascript:" is text.
//   "HTTPS://a/" -> true;  "ftp://a/", " http://a/", "javascript:x" -> false
[[nodiscard]] bool IsWebAddress(std::string_view address);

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
// answers and paths are escaped for HTML and every link target is quoted; control bytes (NUL included) never reach
// the page: tab, CR and LF become spaces, the others are dropped. Only http and https addresses and the answer files
// become links, any other address is shown as text. Each operation is written at its end, so the file grows with
// the run and a write error is seen, with its cause, by the operation that caused it.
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

    // The failures below say what failed and why, the path and the system's words:
    //   "Report failed: cannot create /out/Report.html: Is a directory"
    //   "Report failed: cannot write /out/Report.html: No space left on device"

    // "" on success, also when a report is already open; the failure otherwise.
    std::string StartReport();
    // "" on success and when no report is open; the failure otherwise (the report is then closed).
    std::string AddReportRow(const ReportRow& row);
    // "" on success and when no report is open; the failure otherwise. Either way the report is closed after it: a
    // file that failed once would fail every later write, and a new run must be able to start a new report.
    std::string FinishReport();

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    [[nodiscard]] const std::string& Path() const { return m_reportFile; }
    // Whether a report was ever started by this writer: false when the run never got as far as a report.
    [[nodiscard]] bool EverStarted() const { return m_everStarted; }
    // The last failure as the operations return it; "" when none failed since the report was last started.
    [[nodiscard]] const std::string& LastError() const { return m_lastError; }

private:
    // Writes all of `bytes`; on failure closes the report and returns the failure.
    std::string Write(std::string_view bytes);
    std::string Fail(const char* doing, int error);

    std::string m_reportFile;
    int m_fd = -1;
    bool m_everStarted = false;
    std::string m_lastError;
};

} // namespace tarvelin
