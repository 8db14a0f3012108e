/*
 * Checks the HTML page that ReportWriter builds on disk, down to single bytes. A report goes
 * through StartReport, AddReportRow for each site and FinishReport; each gives back an empty
 * string or the text of a failure, and IsOpen tells whether rows are still taken. The expected
 * page is put together from kOpening, the row lines and kClosing, joined with CR LF. RowLines does
 * the reverse and cuts one written row out of a page, so that the escaping and link tests can look
 * at cells alone. The last tests make creating, writing or closing the file fail, and check that
 * the writer can start again after a failed write.
 */
#include "report/ReportWriter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using test::ReadFile;
using test::TempDir;

// The page head as the report must start, line by line.
const std::vector<std::string> kOpening = {
    R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN">)",
    "<HTML>",
    "<HEAD>",
    "<TITLE> Report </TITLE>",
    R"(<META NAME="; Generator; " CONTENT="">)",
    R"(<META NAME="Velomir" CONTENT="">)",
    R"(<META NAME="; Keywords; " CONTENT="">)",
    R"(<META NAME="; Description; " CONTENT="">)",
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
    R"(<td width="20%" style="border-left: medium none #111111; border-right-style: solid; border-right-width: 1; border-top-style: none; border-top-width: medium; border-bottom-style: solid; border-bottom-width: 1"><b>Site Name</b>&nbsp;</td>)",
    R"(<td width="40%" style="border-left: medium none #111111; border-right-style: solid; border-right-width: 1; border-top-style: none; border-top-width: medium; border-bottom-style: solid; border-bottom-width: 1"><b>Submit Page</b>&nbsp;</td>)",
    R"(<td width="30%" style="border-left-style: solid; border-left-width: 1; border-right: medium none #111111; border-top-style: none; border-top-width: medium; border-bottom-style: solid; border-bottom-width: 1"><b>Response</b>&nbsp;</td>)",
    "</tr>",
};

// What FinishReport adds after the last row.
const std::vector<std::string> kClosing = {"</table>", "</BODY>", "</HTML>"};

// The last line gets its CR LF too. That makes Join(a) + Join(b) the same as Join(Concat(a, b)),
// which RowLines needs when it measures the opening and the closing separately.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

// Takes `a` by value and extends the copy, so constants such as kOpening can be passed without
// being changed.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both addresses are plain http, so the first two cells are links whatever the test is about. The
// last member is true only for the status "Done".
ReportRow Row(const std::string& name, const std::string& answerFile, const std::string& status,
              const std::string& detail = "") {
    return {name, "http://u.test/", "http://u.test/p", answerFile, status, detail, status == "Done"};
}

// The lines of one report holding only `row`, checked to sit between the opening and the closing lines.
std::vector<std::string> RowLines(const ReportRow& row) {
    // These are EXPECT and not ASSERT, because ASSERT cannot return from a function with a result.
    // Should one of them fail, the check of the page below still decides what is handed back.
    TempDir dir;
    // Folder() has to end in a separator, since the name is appended directly and the file is then
    // read back through Path().
    ReportWriter report(dir.Folder() + "Report.html");
    EXPECT_EQ(report.StartReport(), "");
    EXPECT_EQ(report.AddReportRow(row), "");
    EXPECT_EQ(report.FinishReport(), "");
    const std::string text = ReadFile(dir.Path() / "Report.html");
    const std::string opening = Join(kOpening);
    const std::string closing = Join(kClosing);
    // The size is tested first: on a shorter text the subtraction for the closing part would wrap
    // around, and the opening and closing could also overlap and both seem present.
    if (text.size() < opening.size() + closing.size() || text.compare(0, opening.size(), opening) != 0 ||
        text.compare(text.size() - closing.size(), closing.size(), closing) != 0) {
        ADD_FAILURE() << "not a report of one row:\n" << text;
        // An empty list makes the callers stop at their size check instead of indexing lines that
        // are not there.
        return {};
    }
    std::vector<std::string> lines;
    const std::string rows = text.substr(opening.size(), text.size() - opening.size() - closing.size());
    // Each round takes the text up to the next CR LF and steps over those two bytes. With
    // "<tr>\r\n</tr>\r\n" the ends are found at 4 and 11, start goes from 0 to 6 to 13, and 13 is
    // the size, so the loop stops with two lines.
    for (std::size_t start = 0; start < rows.size();) {
        const auto end = rows.find("\r\n", start);
        // A lone LF or an unfinished last line ends up here, so a row written with the wrong line
        // end is a failure and is not silently accepted.
        if (end == std::string::npos) {
            ADD_FAILURE() << "a row line without CR LF: " << rows.substr(start);
            break;
        }
        lines.push_back(rows.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The three sites cover the three shapes of the response cell: a link alone, a text alone, and a
// link followed by a text.
TEST(ReportWriter, ThreeSitesGiveOpeningFifteenRowLinesAndClosing) {
    TempDir dir;
    const std::string folder = dir.Folder();
    ReportWriter report(folder + "Report.html");
    ASSERT_EQ(report.StartReport(), "");
    EXPECT_EQ(report.AddReportRow({"Alpha", "http://alpha.test/", "http://alpha.test/submit.php",
                                   folder + "rs_Alpha.html", "Done", "", true}),
              "");
    // Without an answer file there is nothing to link to, so the status stands alone in the cell.
    // The final flag is left off here and for Gamma.
    EXPECT_EQ(report.AddReportRow({"Beta", "http://beta.test/", "http://beta.test/add", "", "No response", ""}), "");
    EXPECT_EQ(report.AddReportRow({"Gamma", "http://gamma.test/", "http://gamma.test/f.php", folder + "rs_Gamma.html",
                                   "Saving site failed", ""}),
              "");
    ASSERT_EQ(report.FinishReport(), "");
    EXPECT_FALSE(report.IsOpen());

    // The link to an answer holds the full path, while the text shown is just the part after the
    // last slash. "Done" is not written out, but another status follows the link after a space.
    const std::vector<std::string> rows = {
        "<tr>",
        R"(<td width="20%"><font face=verdana size=3><a href="http://alpha.test/">Alpha&nbsp;</a></font></td>)",
        R"(<td width="40%"><font face=verdana size=3><a href="http://alpha.test/submit.php">http://alpha.test/submit.php&nbsp;</a></font></td>)",
        R"(<td width="30%"><font face=verdana size=3><a href=")" + folder +
            R"(rs_Alpha.html">rs_Alpha.html&nbsp;</a></font></td>)",
        "</tr>",
        "<tr>",
        R"(<td width="20%"><font face=verdana size=3><a href="http://beta.test/">Beta&nbsp;</a></font></td>)",
        R"(<td width="40%"><font face=verdana size=3><a href="http://beta.test/add">http://beta.test/add&nbsp;</a></font></td>)",
        R"(<td width="30%"><font face=verdana size=3>No response</font></td>)",
        "</tr>",
        "<tr>",
        R"(<td width="20%"><font face=verdana size=3><a href="http://gamma.test/">Gamma&nbsp;</a></font></td>)",
        R"(<td width="40%"><font face=verdana size=3><a href="http://gamma.test/f.php">http://gamma.test/f.php&nbsp;</a></font></td>)",
        R"(<td width="30%"><font face=verdana size=3><a href=")" + folder +
            R"(rs_Gamma.html">rs_Gamma.html&nbsp;</a> Saving site failed</font></td>)",
        "</tr>",
    };
    const auto expected = Concat(Concat(kOpening, rows), kClosing);
    // Checks the expected page itself before it is compared: 28 opening lines, five lines for each
    // of three rows, and 3 closing lines. A line lost from one of the lists shows up here as a
    // count and not as a long difference between two pages.
    ASSERT_EQ(expected.size(), 28u + 15u + 3u);
    EXPECT_EQ(ReadFile(dir.Path() / "Report.html"), Join(expected));
}

TEST(ReportWriter, TheDocumentedRowIsWrittenByteForByte) {
    // The ampersand must be escaped both inside the href and in the text shown. The path
    // "/t/rs_A&B.html" thus gives "/t/rs_A&amp;B.html" in the link and "rs_A&amp;B.html" after it.
    EXPECT_EQ(
        RowLines({"A&B", "http://a/", "http://a/s", "/t/rs_A&B.html", "Done", "", true}),
        (std::vector<std::string>{
            "<tr>",
            R"(<td width="20%"><font face=verdana size=3><a href="http://a/">A&amp;B&nbsp;</a></font></td>)",
            R"(<td width="40%"><font face=verdana size=3><a href="http://a/s">http://a/s&nbsp;</a></font></td>)",
            R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A&amp;B.html">rs_A&amp;B.html&nbsp;</a></font></td>)",
            "</tr>",
        }));
}

// One row's five lines for a given row.
struct RowCase {
    // Shown through SCOPED_TRACE when the case fails, as the table rows have no other name.
    const char* what;
    ReportRow row;
    std::vector<std::string> lines;
};

TEST(ReportWriter, RowLinesEscapeOutsideTextAndQuoteEveryLink) {
    const std::vector<RowCase> cases = {
        {"markup in the site name and url is shown as text",
         {R"(A&B <b>"x"</b>)", R"(http://h/?a=1&b=2"><script>)", "http://h/s", "/t/rs_A&B <b>_x_<_b>.html", "Done", "",
          true},
         {"<tr>",
          R"(<td width="20%"><font face=verdana size=3><a href="http://h/?a=1&amp;b=2&quot;&gt;&lt;script&gt;">A&amp;B &lt;b&gt;&quot;x&quot;&lt;/b&gt;&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="http://h/s">http://h/s&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A&amp;B &lt;b&gt;_x_&lt;_b&gt;.html">rs_A&amp;B &lt;b&gt;_x_&lt;_b&gt;.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"a submit page with spaces and quotes stays inside its quoted link",
         {"S", "http://u/", R"(http://h/a b" onclick="x)", "/t/rs_S.html", "Done", "", true},
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="http://u/">S&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="http://h/a b&quot; onclick=&quot;x">http://h/a b&quot; onclick=&quot;x&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_S.html">rs_S.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"empty addresses and a response path without a folder",
         {"N", "", "", "rs_N.html", "Done", "", true},
         {"<tr>", R"(<td width="20%"><font face=verdana size=3>N&nbsp;</font></td>)",
          R"(<td width="40%"><font face=verdana size=3>&nbsp;</font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="rs_N.html">rs_N.html&nbsp;</a></font></td>)", "</tr>"}},
        {"a fragment or escape sign in the answer's path does not break its link",
         {"N", "http://u/", "http://p/", "/t/100%#1/rs_N#2.html", "Done", "", true},
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="http://u/">N&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="http://p/">http://p/&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/100%25%231/rs_N%232.html">rs_N#2.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"control bytes and NUL never reach the page: line breaks and tabs become spaces, the rest go",
         {std::string("Bell\x07Nul") + '\0' + "Esc\x1b[2J\x7F", "http://u/\x01", "http://p/\r\nx", "", "No response",
          "line\none\ttab", false},
         {"<tr>",
          R"(<td width="20%"><font face=verdana size=3><a href="http://u/">BellNulEsc[2J&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="http://p/  x">http://p/  x&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3>No response (line one tab)</font></td>)", "</tr>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares all five lines at once, which also catches a row that has gained or lost a
        // line.
        EXPECT_EQ(RowLines(c.row), c.lines);
    }
}

TEST(ReportWriter, OnlyHttpAndHttpsAddressesBecomeLinks) {
    struct AddressCase {
        const char* what;
        std::string address;
        // Shows the site's name whether or not it is linked, so an address that is refused is not
        // visible in this cell.
        std::string siteCell;   // the first cell, for a site named "S" at `address`
        // Shows the address itself, as escaped text when it may not be a link.
        std::string submitCell; // the second cell, for `address` as the submit page
    };
    const std::vector<AddressCase> cases = {
        {"http", "http://h/a?b=1&c=2",
         R"(<td width="20%"><font face=verdana size=3><a href="http://h/a?b=1&amp;c=2">S&nbsp;</a></font></td>)",
         R"(<td width="40%"><font face=verdana size=3><a href="http://h/a?b=1&amp;c=2">http://h/a?b=1&amp;c=2&nbsp;</a></font></td>)"},
        {"https in upper case", "HTTPS://H/",
         R"(<td width="20%"><font face=verdana size=3><a href="HTTPS://H/">S&nbsp;</a></font></td>)",
         R"(<td width="40%"><font face=verdana size=3><a href="HTTPS://H/">HTTPS://H/&nbsp;</a></font></td>)"},
        {"javascript", R"(javascript:alert("x"))", R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3>javascript:alert(&quot;x&quot;)&nbsp;</font></td>)"},
        {"file", "file:///etc/passwd", R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3>file:///etc/passwd&nbsp;</font></td>)"},
        {"data", "data:text/html,<b>x</b>", R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3>data:text/html,&lt;b&gt;x&lt;/b&gt;&nbsp;</font></td>)"},
        {"no scheme", "www.h.test/submit", R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3>www.h.test/submit&nbsp;</font></td>)"},
        {"a scheme that only starts like http", "httpx://h/",
         R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3>httpx://h/&nbsp;</font></td>)"},
        {"a leading space before http", " http://h/",
         R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3> http://h/&nbsp;</font></td>)"},
        {"a leading space before javascript", " javascript:x()",
         R"(<td width="20%"><font face=verdana size=3>S&nbsp;</font></td>)",
         R"(<td width="40%"><font face=verdana size=3> javascript:x()&nbsp;</font></td>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same address serves as site address and submit page, so one row tests the rule in
        // both cells.
        const auto lines = RowLines({"S", c.address, c.address, "/t/rs_S.html", "Done", "", true});
        // Stops before the indexing below, since RowLines gives back an empty list when the page
        // is not as expected.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[1], c.siteCell);
        EXPECT_EQ(lines[2], c.submitCell);
        // The answer file is always a link, whatever the addresses.
        EXPECT_EQ(
            lines[3],
            R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_S.html">rs_S.html&nbsp;</a></font></td>)");
    }
}

// Works on its own copy of the row and fills the two members that Row leaves unset, so it can be
// wrapped around a call to Row inside a table.
ReportRow WithVerdict(ReportRow row, std::string verdict, std::string evidence) {
    row.verdict = std::move(verdict);
    row.evidence = std::move(evidence);
    return row;
}

TEST(ReportWriter, TheResponseCellLinksTheAnswerAndTellsWhatWentWrong) {
    struct ResponseCase {
        const char* what;
        ReportRow row;
        std::string cell;
    };
    // The cell is built in order: the link if there is an answer file, then the status unless it
    // is empty or "Done", then the detail in brackets. In the last case the verdict takes that
    // place although the status is "Done", and its evidence follows in quotes. Characters beyond
    // ASCII are written as decimal references, one for each character and not for each byte: the
    // bytes C3 A9 give 233, and the four bytes F0 9F 98 80 give the single reference 128512.
    const std::vector<ResponseCase> cases = {
        {"done with an answer file", Row("A", "/t/rs_A.html", "Done"),
         R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A.html">rs_A.html&nbsp;</a></font></td>)"},
        {"a site error with its answer file", Row("A", "/t/rs_A.html", "Site error (HTTP 404)"),
         R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A.html">rs_A.html&nbsp;</a> Site error (HTTP 404)</font></td>)"},
        {"an incomplete answer with its file and detail",
         Row("A", "/t/rs_A.html", "Incomplete answer", "connection closed after 512 bytes"),
         R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A.html">rs_A.html&nbsp;</a> Incomplete answer (connection closed after 512 bytes)</font></td>)"},
        {"an answer file with no status adds nothing after the link", Row("A", "/t/rs_A.html", ""),
         R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A.html">rs_A.html&nbsp;</a></font></td>)"},
        {"no response without a detail", Row("A", "", "No response"),
         R"(<td width="30%"><font face=verdana size=3>No response</font></td>)"},
        {"no response with a detail", Row("A", "", "No response", "timed out after 30 s"),
         R"(<td width="30%"><font face=verdana size=3>No response (timed out after 30 s)</font></td>)"},
        {"markup in the status and detail is shown as text",
         Row("A", "/t/rs_A.html", "Site error <b>", R"(<script>alert("&")</script>)"),
         R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A.html">rs_A.html&nbsp;</a> Site error &lt;b&gt; (&lt;script&gt;alert(&quot;&amp;&quot;)&lt;/script&gt;)</font></td>)"},
        {"markup in the detail without an answer file", Row("A", "", "No response", "<i>a & b</i>"),
         R"(<td width="30%"><font face=verdana size=3>No response (&lt;i&gt;a &amp; b&lt;/i&gt;)</font></td>)"},
        {"a verdict's evidence in any language reads the same whatever charset the viewer assumes",
         WithVerdict(Row("A", "/t/rs_A.html", "Done"), "already listed", "D\xC3\xA9j\xC3\xA0 <list\xC3\xA9>; \xD0\x94\xF0\x9F\x98\x80"),
         R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A.html">rs_A.html&nbsp;</a> already listed (&quot;D&#233;j&#224; &lt;list&#233;&gt;; &#1044;&#128512;&quot;)</font></td>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lines = RowLines(c.row);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], "<tr>");
        // Index 3 is the response cell; 0 and 4 are the row's own tags, and the two address cells
        // between them are left to other tests.
        EXPECT_EQ(lines[3], c.cell);
        EXPECT_EQ(lines[4], "</tr>");
    }
}

// Starting an open report has to succeed without doing anything. Creating the file again at that
// point would lose the rows already written.
TEST(ReportWriter, SecondStartKeepsTheOpenReportAndItsRows) {
    TempDir dir;
    ReportWriter report(dir.Folder() + "Report.html");
    ASSERT_EQ(report.StartReport(), "");
    report.AddReportRow(Row("A", "", "No response"));
    // A resumed run opens the report again: no second heading, the first row kept.
    ASSERT_EQ(report.StartReport(), "");
    report.AddReportRow(Row("B", "", "No response"));
    ASSERT_EQ(report.FinishReport(), "");
    const std::string text = ReadFile(dir.Path() / "Report.html");
    // The first and the last place of the tag are the same, so the second start wrote no second
    // heading.
    EXPECT_EQ(text.find("<HTML>"), text.rfind("<HTML>"));
    EXPECT_NE(text.find(">A&nbsp;"), std::string::npos);
    EXPECT_NE(text.find(">B&nbsp;"), std::string::npos);
}

// Covers both times when no report is open, before the first start and after the finish. In each,
// adding and finishing return an empty string, so a caller need not ask IsOpen first.
TEST(ReportWriter, WithoutAnOpenReportNothingIsWritten) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    EXPECT_EQ(report.AddReportRow(Row("A", "/t/rs_A.html", "Saving site failed")), "");
    EXPECT_EQ(report.FinishReport(), "");
    // Neither the constructor nor the two calls may create the file; that is left to StartReport.
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_EQ(report.StartReport(), "");
    ASSERT_EQ(report.FinishReport(), "");
    // Taken after the closing lines are written, so that a row added behind </HTML> would show as
    // a difference.
    const std::string closed = ReadFile(path);
    EXPECT_EQ(report.AddReportRow(Row("A", "/t/rs_A.html", "Done")), "");
    EXPECT_EQ(report.FinishReport(), "");
    EXPECT_EQ(ReadFile(path), closed);
}

TEST(ReportWriter, AnEarlierReportIsReplaced) {
    TempDir dir;
    // The 5000 bytes are longer than a page without rows. If the old file were overwritten without
    // being cut to zero length, the rest of the x characters would follow the closing lines.
    const auto path = dir.Write("Report.html", std::string(5000, 'x'));
    ReportWriter report(path.string());
    ASSERT_EQ(report.StartReport(), "");
    ASSERT_EQ(report.FinishReport(), "");
    EXPECT_EQ(ReadFile(path), Join(Concat(kOpening, kClosing)));
}

TEST(ReportWriter, ThePageGrowsOnDiskWithEveryRow) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    ASSERT_EQ(report.StartReport(), "");
    // Read while the report is still open, so the writer has to hand its buffer to the system
    // before StartReport returns. A run that breaks off then leaves the rows so far on disk.
    EXPECT_EQ(ReadFile(path), Join(kOpening));
    report.AddReportRow(Row("A", "", "No response"));
    // The closing lines are not there yet, hence a search for the row and no comparison of the
    // whole page.
    EXPECT_NE(ReadFile(path).find(">A&nbsp;"), std::string::npos);
    ASSERT_EQ(report.FinishReport(), "");
}

TEST(ReportWriter, AReportThatCannotBeCreatedFails) {
    TempDir dir;
    struct Place {
        const char* what;
        std::string path;
        std::string failure; // names the path and the system's cause
    };
    // The first two places fail when the file is opened and say "cannot create". /dev/full, a
    // Linux device, can be opened but refuses each write for lack of space, so it says "cannot
    // write". That failure can only be seen in StartReport if the opening lines are really written
    // out there and not left in a buffer.
    const Place places[] = {
        {"a folder that does not exist", dir.Folder() + "missing/Report.html",
         "Report failed: cannot create " + dir.Folder() + "missing/Report.html: No such file or directory"},
        {"a path that is a folder", dir.Folder(), "Report failed: cannot create " + dir.Folder() + ": Is a directory"},
        {"a device that is always full", "/dev/full", "Report failed: cannot write /dev/full: No space left on device"},
    };
    for (const auto& [what, place, failure] : places) {
        SCOPED_TRACE(what);
        ReportWriter report(place);
        EXPECT_EQ(report.StartReport(), failure);
        // The text returned is also kept, so it can be asked for later.
        EXPECT_EQ(report.LastError(), failure);
        EXPECT_FALSE(report.IsOpen());
        // The failed start left nothing open, so these calls have nothing to do and do not repeat
        // the failure.
        EXPECT_EQ(report.AddReportRow(Row("A", "rs_A.html", "Done")), "");
        EXPECT_EQ(report.FinishReport(), "");
    }
}

// Limits how large a file this process may write, so a write to the report fails part-way as on a full disk.
class FileSizeLimit {
public:
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails instead with "File too large", which is the cause the tests look
    // for. It is ignored before the limit is lowered, so there is no moment when the signal could
    // strike.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Lowers the soft limit alone. The hard limit stays as it was, because a process without
        // special rights could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undoes the two steps in reverse, the limit before the signal. Both hold for the whole
    // process and any file it writes, so an object of this class should live in a small block
    // around the calls under test.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(ReportWriter, ARowThatCannotBeWrittenClosesTheReport) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    ASSERT_EQ(report.StartReport(), "");
    // The size is right while the report is open, because StartReport has already written the
    // opening lines out.
    const auto opened = std::filesystem::file_size(path);
    {
        // Leaves room for 40 bytes of the row. "<tr>" with its line end takes 6, and the first
        // cell is longer than the 34 that remain, so the write breaks off inside the row.
        FileSizeLimit limit(opened + 40);
        EXPECT_EQ(report.AddReportRow(Row("A", "/t/rs_A.html", "Done")),
                  "Report failed: cannot write " + path.string() + ": File too large");
        // The writer gives the report up by itself, without waiting for FinishReport.
        EXPECT_FALSE(report.IsOpen());
        // Later rows of the run write nothing and are not failures of their own.
        EXPECT_EQ(report.AddReportRow(Row("B", "", "No response")), "");
        EXPECT_EQ(report.FinishReport(), "");
    }
    // The next run starts a new report instead of finding a broken one still "open".
    ASSERT_EQ(report.StartReport(), "");
    ASSERT_EQ(report.FinishReport(), "");
    EXPECT_EQ(ReadFile(path), Join(Concat(kOpening, kClosing)));
}

TEST(ReportWriter, AReportThatCannotBeClosedFailsAndIsLetGo) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    ASSERT_EQ(report.StartReport(), "");
    {
        // The closing lines take 28 bytes with their line ends, so 5 more than the present size is
        // enough to begin them but not to finish. The size is read before the limit takes effect.
        FileSizeLimit limit(std::filesystem::file_size(path) + 5);
        EXPECT_EQ(report.FinishReport(), "Report failed: cannot write " + path.string() + ": File too large");
    }
    // Even a finish that failed has to let go of the file. Otherwise the next StartReport would
    // take the report for an open one and add no new heading.
    EXPECT_FALSE(report.IsOpen());
    // The earlier failure must not stick: with the limit lifted, a new start and finish both
    // succeed.
    EXPECT_EQ(report.StartReport(), "");
    EXPECT_EQ(report.FinishReport(), "");
}

} // namespace
} // namespace tarvelin
