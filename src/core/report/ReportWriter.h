#pragma once

#include <fstream>
#include <memory>
#include <string>

namespace tarvelin {

struct SiteRecord;

inline constexpr const char* kReportFailed = "Report failed";

// Writes Report.html line by line while a run goes on, CR LF after every line. Texts from the catalogue, the
// answers and paths are escaped for HTML and every link target is quoted.
class ReportWriter {
public:
    explicit ReportWriter(std::string reportFile);
    ~ReportWriter();

    // "" on success, also when a report is already open; "Report failed" on error.
    std::string StartReport();
    // `Status` back on success and when no report is open; "Report failed" on error (the report is then closed).
    std::string AddReportRow(const std::string& SiteName, const std::string& ResponseFile, const std::string& Status,
                             const SiteRecord& record);
    // "" on success and when no report is open; "Report failed" on error (the report then counts as open).
    std::string FinishReport();

    [[nodiscard]] bool IsOpen() const { return m_stream != nullptr; }
    [[nodiscard]] const std::string& Path() const { return m_reportFile; }

private:
    std::string m_reportFile;
    std::unique_ptr<std::ofstream> m_stream;
};

} // namespace tarvelin
