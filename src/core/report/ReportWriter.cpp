#include "report/ReportWriter.h"

#include "catalogue/SiteRecord.h"

#include <array>
#include <string_view>

namespace tarvelin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The page head and the table's heading row, written when a report is opened.
constexpr std::array<std::string_view, 27> kOpeningLines = {
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">)",
    "<HTML>",
    "<HEAD>",
    "<TITLE> Report </TITLE>",
    R"(<META NAME="; Generator; " CONTENT="">)",
    R"(<META NAME="Velomir" CONTENT="">)",
    R"(<META NAME="; Keywords; " CONTENT="">)",
    R"(<META NAME="; Description; " CONTENT="">)",
    "</HEAD>",
    "<BODY>",
    "<font size=6 face=verdana>Tarvelin</font>",
    "<br>",
    "<br>",
    "<font size=5 face=verdana>Submission Report</font>",
    "<br>",
    "<br>",
    "<font size=3 face=verdana>Click on each of the filenames to",
    "see the responses from the corresponding software download",
    "sites</font>",
    "<br>",
    "<br>",
    R"(<table border="0" cellpadding="2" cellspacing="2"> )",
    "<tr>",
    R"(<td width="20%" style="border-left: medium none #111111; border-right-style: solid; border-right-width: 1; )"
    R"(border-top-style: none; border-top-width: medium; border-bottom-style: solid; border-bottom-width: 1">)"
    R"(<b>Site Name</b>&nbsp;</td>)",
    R"(<td width="40%" style="border-left: medium none #111111; border-right-style: solid; border-right-width: 1; )"
    R"(border-top-style: none; border-top-width: medium; border-bottom-style: solid; border-bottom-width: 1">)"
    R"(<b>Submit Page</b>&nbsp;</td>)",
    R"(<td width="30%" style="border-left-style: solid; border-left-width: 1; border-right: medium none #111111; )"
    R"(border-top-style: none; border-top-width: medium; border-bottom-style: solid; border-bottom-width: 1">)"
    R"(<b>Response</b>&nbsp;</td>)",
    "</tr>",
};

constexpr std::string_view kNoResponse = "No response";

// Texts from the catalogue, the sites' answers and paths may hold markup; they are shown as text.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The answer file's link is a file path read by the viewer as a URL relative to the report. "%" and "#" (and "?")
// are legal in a file name but would start an escape, a fragment or a query there, so they are percent-encoded
// to keep the link pointing at the file.
std::string PathAsLinkTarget(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        switch (c) {
        case '%':
            out += "%25";
            break;
        case '#':
            out += "%23";
            break;
        case '?':
            out += "%3F";
            break;
        default:
            out += c;
        }
    }
    return EscapeHtml(out);
}

std::string_view FileNamePart(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

ReportWriter::ReportWriter(std::string reportFile) : m_reportFile(std::move(reportFile)) {}

ReportWriter::~ReportWriter() = default;

std::string ReportWriter::StartReport() {
    if (m_stream)
        return "";
    m_stream = std::make_unique<std::ofstream>(m_reportFile, std::ios::binary | std::ios::trunc);
    if (m_stream->is_open()) {
        for (const auto line : kOpeningLines)
            *m_stream << line << kLineEnd;
        m_stream->flush();
    }
    if (!*m_stream || !m_stream->is_open()) {
        (void)FinishReport();
        m_stream.reset();
        return kReportFailed;
    }
    return "";
}

std::string ReportWriter::AddReportRow(const std::string& SiteName, const std::string& ResponseFile,
                                       const std::string& Status, const SiteRecord& record) {
    if (!m_stream)
        return Status;
    std::ofstream& out = *m_stream;
    out << "<tr>" << kLineEnd;
    out << R"(<td width="20%"><font face=verdana size=3><a href=")" << EscapeHtml(record.url) << R"(">)"
        << EscapeHtml(SiteName) << "&nbsp;</a></font></td>" << kLineEnd;
    out << R"(<td width="40%"><font face=verdana size=3><a href=")" << EscapeHtml(record.submitpage) << R"(">)"
        << EscapeHtml(record.submitpage) << "&nbsp;</a></font></td>" << kLineEnd;
    if (Status == kNoResponse) {
        out << R"(<td width="30%"><font face=verdana size=3>)" << EscapeHtml(Status) << "</font></td>" << kLineEnd;
    } else {
        out << R"(<td width="30%"><font face=verdana size=3><a href=")" << PathAsLinkTarget(ResponseFile) << R"(">)"
            << EscapeHtml(FileNamePart(ResponseFile)) << "&nbsp;</a></font></td>" << kLineEnd;
    }
    out << "</tr>" << kLineEnd;
    out.flush();
    if (!out) {
        (void)FinishReport();
        m_stream.reset();
        return kReportFailed;
    }
    return Status;
}

std::string ReportWriter::FinishReport() {
    if (!m_stream)
        return "";
    *m_stream << "</table>" << kLineEnd << "</BODY>" << kLineEnd << "</HTML>" << kLineEnd;
    m_stream->close();
    const bool failed = m_stream->fail();
    // A stream that failed once fails for good: keeping it would leave the report "open" for ever, so that no
    // later run could create a new one. It is let go either way and the failure is reported.
    m_stream.reset();
    return failed ? kReportFailed : "";
}

} // namespace tarvelin
