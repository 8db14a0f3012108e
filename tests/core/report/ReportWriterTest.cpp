#include "report/ReportWriter.h"

#include "catalogue/SiteRecord.h"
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

const std::vector<std::string> kClosing = {"</table>", "</BODY>", "</HTML>"};

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + "\r\n";
    return text;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

SiteRecord Record(const std::string& url, const std::string& submitpage) {
    SiteRecord record;
    record.url = url;
    record.submitpage = submitpage;
    return record;
}

TEST(ReportWriter, ThreeSitesGiveOpeningFifteenRowLinesAndClosing) {
    TempDir dir;
    const std::string folder = dir.Folder();
    ReportWriter report(folder + "Report.html");
    ASSERT_EQ(report.StartReport(), "");
    EXPECT_EQ(report.AddReportRow("Alpha", folder + "rs_Alpha.html", "Successful",
                                  Record("http://alpha.test/", "http://alpha.test/submit.php")),
              "Successful");
    EXPECT_EQ(report.AddReportRow("Beta", folder + "rs_Beta.html", "No response",
                                  Record("http://beta.test/", "http://beta.test/add")),
              "No response");
    EXPECT_EQ(report.AddReportRow("Gamma", folder + "rs_Gamma.html", "Saving site failed",
                                  Record("http://gamma.test/", "http://gamma.test/f.php")),
              "Saving site failed");
    ASSERT_EQ(report.FinishReport(), "");
    EXPECT_FALSE(report.IsOpen());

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
            R"(rs_Gamma.html">rs_Gamma.html&nbsp;</a></font></td>)",
        "</tr>",
    };
    const auto expected = Concat(Concat(kOpening, rows), kClosing);
    ASSERT_EQ(expected.size(), 27u + 15u + 3u);
    EXPECT_EQ(ReadFile(dir.Path() / "Report.html"), Join(expected));
}

// One row's five lines for a given name, record, response path and status.
struct RowCase {
    const char* what;
    std::string name;
    std::string url;
    std::string submitpage;
    std::string response;
    std::string status;
    std::vector<std::string> lines;
};

TEST(ReportWriter, RowLinesEscapeOutsideTextAndQuoteEveryLink) {
    const std::vector<RowCase> cases = {
        {"markup in the site name and url is shown as text",
         R"(A&B <b>"x"</b>)",
         R"(http://h/?a=1&b=2"><script>)",
         "http://h/s",
         "/t/rs_A&B <b>_x_<_b>.html",
         "Successful",
         {"<tr>",
          R"(<td width="20%"><font face=verdana size=3><a href="http://h/?a=1&amp;b=2&quot;&gt;&lt;script&gt;">A&amp;B &lt;b&gt;&quot;x&quot;&lt;/b&gt;&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="http://h/s">http://h/s&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_A&amp;B &lt;b&gt;_x_&lt;_b&gt;.html">rs_A&amp;B &lt;b&gt;_x_&lt;_b&gt;.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"a submit page with spaces and quotes stays inside its quoted link",
         "S",
         "u",
         R"(http://h/a b" onclick="x)",
         "/t/rs_S.html",
         "Successful",
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="u">S&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="http://h/a b&quot; onclick=&quot;x">http://h/a b&quot; onclick=&quot;x&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_S.html">rs_S.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"a response path without a folder links to itself",
         "N",
         "",
         "",
         "rs_N.html",
         "Successful",
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="">N&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="">&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="rs_N.html">rs_N.html&nbsp;</a></font></td>)", "</tr>"}},
        {"an empty status still links the answer",
         "N",
         "u",
         "p",
         "/t/rs_N.html",
         "",
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="u">N&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="p">p&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_N.html">rs_N.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"only the exact text No response drops the link",
         "N",
         "u",
         "p",
         "/t/rs_N.html",
         "no response",
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="u">N&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="p">p&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/rs_N.html">rs_N.html&nbsp;</a></font></td>)",
          "</tr>"}},
        {"a fragment or escape sign in the answer's path does not break its link",
         "N",
         "u",
         "p",
         "/t/100%#1/rs_N#2.html",
         "Successful",
         {"<tr>", R"(<td width="20%"><font face=verdana size=3><a href="u">N&nbsp;</a></font></td>)",
          R"(<td width="40%"><font face=verdana size=3><a href="p">p&nbsp;</a></font></td>)",
          R"(<td width="30%"><font face=verdana size=3><a href="/t/100%25%231/rs_N%232.html">rs_N#2.html&nbsp;</a></font></td>)",
          "</tr>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ReportWriter report(dir.Folder() + "Report.html");
        ASSERT_EQ(report.StartReport(), "");
        EXPECT_EQ(report.AddReportRow(c.name, c.response, c.status, Record(c.url, c.submitpage)), c.status);
        ASSERT_EQ(report.FinishReport(), "");
        EXPECT_EQ(ReadFile(dir.Path() / "Report.html"), Join(Concat(Concat(kOpening, c.lines), kClosing)));
    }
}

TEST(ReportWriter, SecondStartKeepsTheOpenReportAndItsRows) {
    TempDir dir;
    ReportWriter report(dir.Folder() + "Report.html");
    ASSERT_EQ(report.StartReport(), "");
    report.AddReportRow("A", "/t/rs_A.html", "No response", Record("u", "p"));
    // A resumed run opens the report again: no second heading, the first row kept.
    ASSERT_EQ(report.StartReport(), "");
    report.AddReportRow("B", "/t/rs_B.html", "No response", Record("u", "p"));
    ASSERT_EQ(report.FinishReport(), "");
    const std::string text = ReadFile(dir.Path() / "Report.html");
    EXPECT_EQ(text.find("<HTML>"), text.rfind("<HTML>"));
    EXPECT_NE(text.find(">A&nbsp;"), std::string::npos);
    EXPECT_NE(text.find(">B&nbsp;"), std::string::npos);
}

TEST(ReportWriter, WithoutAnOpenReportNothingIsWritten) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    EXPECT_EQ(report.AddReportRow("A", "/t/rs_A.html", "Saving site failed", Record("u", "p")), "Saving site failed");
    EXPECT_EQ(report.FinishReport(), "");
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_EQ(report.StartReport(), "");
    ASSERT_EQ(report.FinishReport(), "");
    const std::string closed = ReadFile(path);
    EXPECT_EQ(report.AddReportRow("A", "/t/rs_A.html", "Successful", Record("u", "p")), "Successful");
    EXPECT_EQ(report.FinishReport(), "");
    EXPECT_EQ(ReadFile(path), closed);
}

TEST(ReportWriter, AnEarlierReportIsReplaced) {
    TempDir dir;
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
    EXPECT_EQ(ReadFile(path), Join(kOpening));
    report.AddReportRow("A", "/t/rs_A.html", "No response", Record("u", "p"));
    EXPECT_NE(ReadFile(path).find(">A&nbsp;"), std::string::npos);
    ASSERT_EQ(report.FinishReport(), "");
}

TEST(ReportWriter, AReportThatCannotBeCreatedFails) {
    TempDir dir;
    const std::vector<std::pair<const char*, std::string>> places = {
        {"a folder that does not exist", dir.Folder() + "missing/Report.html"},
        {"a path that is a folder", dir.Folder()},
        {"a device that is always full", "/dev/full"},
    };
    for (const auto& [what, place] : places) {
        SCOPED_TRACE(what);
        ReportWriter report(place);
        EXPECT_EQ(report.StartReport(), "Report failed");
        EXPECT_FALSE(report.IsOpen());
        EXPECT_EQ(report.AddReportRow("A", "rs_A.html", "Successful", Record("u", "p")), "Successful");
        EXPECT_EQ(report.FinishReport(), "");
    }
}

// Limits how large a file this process may write, so a write to the report fails part-way as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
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
    const auto opened = std::filesystem::file_size(path);
    {
        FileSizeLimit limit(opened + 40);
        EXPECT_EQ(report.AddReportRow("A", "/t/rs_A.html", "Successful", Record("u", "p")), "Report failed");
        EXPECT_FALSE(report.IsOpen());
        // Later rows of the run only hand their status back.
        EXPECT_EQ(report.AddReportRow("B", "/t/rs_B.html", "No response", Record("u", "p")), "No response");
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
        FileSizeLimit limit(std::filesystem::file_size(path) + 5);
        EXPECT_EQ(report.FinishReport(), "Report failed");
    }
    EXPECT_FALSE(report.IsOpen());
    EXPECT_EQ(report.StartReport(), "");
    EXPECT_EQ(report.FinishReport(), "");
}

} // namespace
} // namespace tarvelin
