#include "report/ReportWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvelin {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The page head and the table's heading row, written when a report is opened.
constexpr std::array<std::string_view, 28> kOpeningLines = {
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">)",
    "<HTML>",
    "<HEAD>",
    "<TITLE> Report </TITLE>",
    R"(<META NAME="; Generator; " CONTENT="">)",
    R"(<META NAME="Velomir" CONTENT="">)",
    R"(<META NAME="; Keywords; " CONTENT="">)",
    R"(<META NAME="; Description; " CONTENT="">)",
    // A site's name or address without spaces (200 characters, say) breaks where it must rather than pushing the
    // answers' links off the window.
    "<STYLE>td { overflow-wrap: anywhere; }</STYLE>",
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

constexpr std::string_view kCellStart = R"(<font face=verdana size=3>)";
constexpr std::string_view kCellEnd = "</font></td>";

// Texts from the catalogue, the sites' answers and paths may hold markup; they are shown as text. Control bytes
// have no place in a page (a NUL ends some readers' text, others show boxes): line breaks and tabs become spaces,
// the rest are dropped.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\r' || c == '\n') {
            out += ' ';
            continue;
        }
        if (byte < 0x20 || byte == 0x7F)
            continue;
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

// A verdict's evidence is UTF-8 (the reader decoded the answer to it), while the report's other texts are the
// catalogue's bytes and the page names no charset: its non-ASCII characters go out as character references, which
// read the same whatever charset a viewer assumes.
//   "Déjà listé" -> "D&#233;j&#224; list&#233;";  "Спасибо" -> "&#1057;&#1087;..."
std::string EscapeUtf8Html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 1 || length == 0 || i + length > text.size()) {
            // ASCII, or a byte that starts no whole sequence (never in a decoded text): shown as plain text is.
            out += EscapeHtml(text.substr(i, 1));
            ++i;
            continue;
        }
        std::uint32_t code = lead & (0x7F >> length);
        bool whole = true;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            whole = whole && (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!whole) {
            ++i;
            continue;
        }
        out += "&#" + std::to_string(code) + ";";
        i += length;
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

// `text` with its "&nbsp;", as a link to `address` when that is a web address, else as plain text.
std::string AddressCell(std::string_view address, std::string_view text) {
    const std::string shown = EscapeHtml(text) + "&nbsp;";
    if (!IsWebAddress(address))
        return shown;
    return R"(<a href=")" + EscapeHtml(address) + R"(">)" + shown + "</a>";
}

// The status, then its detail in parentheses: "Site error (HTTP 404)", "No response (timed out after 30 s)".
std::string StatusAndDetail(const ReportRow& row) {
    std::string text = row.status;
    if (!row.detail.empty()) {
        if (!text.empty())
            text += ' ';
        text += "(" + row.detail + ")";
    }
    return EscapeHtml(text);
}

// The saved answer as a link, followed by what went wrong unless the site answered "Done"; without an answer file,
// only the status and its detail.
std::string ResponseCell(const ReportRow& row) {
    if (row.answerFile.empty())
        return StatusAndDetail(row);
    std::string cell = R"(<a href=")" + PathAsLinkTarget(row.answerFile) + R"(">)" +
                       EscapeHtml(FileNamePart(row.answerFile)) + "&nbsp;</a>";
    if (!row.done) {
        const std::string status = StatusAndDetail(row);
        if (!status.empty())
            cell += " " + status;
    }
    // What the site said, in its own words: `accepted ("Thank you!")`.
    if (!row.verdict.empty()) {
        cell += " " + EscapeHtml(row.verdict);
        if (!row.evidence.empty())
            cell += " (&quot;" + EscapeUtf8Html(row.evidence) + "&quot;)";
    }
    return cell;
}

} // namespace

bool IsWebAddress(std::string_view address) {
    auto startsWith = [address](std::string_view scheme) {
        if (address.size() < scheme.size())
            return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(address[i])) != scheme[i])
                return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

ReportWriter::ReportWriter(std::string reportFile) : m_reportFile(std::move(reportFile)) {}

ReportWriter::~ReportWriter() {
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string ReportWriter::Fail(const char* doing, int error) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_lastError = std::string(kReportFailed) + ": cannot " + doing + " " + m_reportFile + ": " + std::strerror(error);
    return m_lastError;
}

std::string ReportWriter::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return Fail("write", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::string ReportWriter::StartReport() {
    if (m_fd >= 0)
        return "";
    m_fd = ::open(m_reportFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (m_fd < 0)
        return Fail("create", errno);
    m_everStarted = true;
    m_lastError.clear();
    std::string opening;
    for (const auto line : kOpeningLines) {
        opening += line;
        opening += kLineEnd;
    }
    return Write(opening);
}

std::string ReportWriter::AddReportRow(const ReportRow& row) {
    if (m_fd < 0)
        return "";
    std::string out;
    out.append("<tr>").append(kLineEnd);
    const auto cell = [&out](std::string_view width, const std::string& content) {
        out.append(R"(<td width=")").append(width).append(R"(">)").append(kCellStart).append(content);
        out.append(kCellEnd).append(kLineEnd);
    };
    cell("20%", AddressCell(row.siteUrl, row.siteName));
    cell("40%", AddressCell(row.submitPage, row.submitPage));
    cell("30%", ResponseCell(row));
    out.append("</tr>").append(kLineEnd);
    return Write(out);
}

std::string ReportWriter::FinishReport() {
    if (m_fd < 0)
        return "";
    std::string closing;
    for (const std::string_view line : {"</table>", "</BODY>", "</HTML>"}) {
        closing += line;
        closing += kLineEnd;
    }
    if (std::string failed = Write(closing); !failed.empty())
        return failed;
    // A file that failed once fails for good: it is let go either way, so that a later run can start a new report.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return Fail("close", errno);
    return "";
}

} // namespace tarvelin
