#include "submission/RunState.h"

#include "core/submission/RunRecorders.h"
#include "report/ReportWriter.h"
#include "catalogue/SiteRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

using test::ReadFile;
using test::RecordingPage;
using test::TempDir;

TEST(ResetSubmissionPage, ClosesAPausedRunsReportAndClearsTheState) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    ASSERT_EQ(report.StartReport(), "");
    report.AddReportRow("A", dir.Folder() + "rs_A.html", "Successful", SiteRecord{});

    RunFlags flags{true, true, true, true};
    RecordingPage page;
    page.pauseCaption = "&Resume";
    ResetSubmissionPage(flags, report, page);

    EXPECT_FALSE(flags.StopRequested);
    EXPECT_FALSE(flags.PauseRequested);
    EXPECT_FALSE(flags.ResumeRun);
    EXPECT_FALSE(flags.RunActive);
    EXPECT_EQ(page.pauseCaption, "&Pause");
    EXPECT_FALSE(page.pauseEnabled);
    EXPECT_FALSE(page.stopVisible);
    EXPECT_FALSE(page.displayResultEnabled);
    EXPECT_FALSE(report.IsOpen());
    const std::string text = ReadFile(path);
    EXPECT_TRUE(text.ends_with("</tr>\r\n</table>\r\n</BODY>\r\n</HTML>\r\n"));
}

TEST(ResetSubmissionPage, WithNoReportOpenWritesNothing) {
    TempDir dir;
    const auto path = dir.Path() / "Report.html";
    ReportWriter report(path.string());
    RunFlags flags;
    RecordingPage page;
    ResetSubmissionPage(flags, report, page);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(page.stopVisible);
}

} // namespace
} // namespace tarvelin
