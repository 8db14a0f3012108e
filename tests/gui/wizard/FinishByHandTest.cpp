#include "gui/WidgetTestMain.h"
#include "LocalSites.h"
#include "WizardFixture.h"

#include "history/RunHistory.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QUrl>

#include <string>
#include <vector>

namespace tarvelin::test {
namespace {

// A run over three local sites (the second answers 404, the third's submit page is no web address), then Finish by
// Hand on their rows with the browser replaced by a recorder.
class FinishByHandTest : public WizardTest {
protected:
    // Three sites of the local server; with `fileLink` the third one's submit page is a local file's link.
    void WriteSites(bool fileLink = false) {
        std::vector<std::string> lines = CatalogueLines(3, sites.Root());
        for (std::string& line : lines) {
            if (fileLink && line == "submitpage=" + sites.Root() + "/s3/form.html")
                line = "submitpage=file:///etc/passwd";
        }
        WriteCatalogue(lines);
    }

    bool StartWithRecorder() {
        WizardOptions options;
        options.cataloguePath = QString::fromStdString((folder.Path() / "projenc.ini").string());
        options.outputFolder = QString::fromStdString(folder.Folder() + "out");
        options.historyPath = HistoryPath();
        options.connectivity = &connectivity;
        options.messageBoxes = &boxes;
        options.openReport = [this](const QString& path) { openedReports.push_back(path); };
        options.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        wizard = std::make_unique<frmWizard>(options);
        if (!wizard->Startup())
            return false;
        wizard->show();
        return true;
    }

    QTreeWidget* StatusList() { return Find<QTreeWidget>("lstReport"); }
    QPushButton* FinishByHand() { return Find<QPushButton>("btnFinishByHand"); }
    std::string Status(int row) { return StatusList()->topLevelItem(row)->text(2).toStdString(); }
    void SelectRow(int row) { StatusList()->setCurrentItem(StatusList()->topLevelItem(row)); }

    // To the submission page with every site selected, one site at a time.
    void WalkToSubmission() {
        Click("cmdNav3");
        Find<QLineEdit>("PadUrlVal")->setText(QString::fromStdString(sites.PadUrl()));
        auto* list = Find<QListWidget>("lstLinks");
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(true);
        Click("cmdNav3");
        for (int set = 1; set <= 4; ++set)
            Find<QComboBox>(("Cat" + std::to_string(set)).c_str())->setCurrentIndex(0);
        Click("cmdNav3");
        Click("cmdNav3");
        ASSERT_EQ(wizard->CurrentStep(), WizardStep::Submission);
        Find<QSpinBox>("spnSitesAtOnce")->setValue(1);
        sites.notFoundSite = 2;
    }

    void RunAllSites() {
        WalkToSubmission();
        Click("btnCollect");
        ASSERT_EQ(Status(1), "Site error (HTTP 404)");
    }

    // The last outcome the history holds for `site`.
    LastOutcome Recorded(const std::string& site) {
        RecordingMessageSink quiet;
        RunHistory history(quiet);
        EXPECT_TRUE(history.OpenForReading(HistoryPath().toStdString()));
        for (const LastOutcome& last : history.LastOutcomes(sites.PadUrl())) {
            if (last.site == site)
                return last;
        }
        ADD_FAILURE() << site << " has no outcome";
        return {};
    }

    LocalSites sites;
    std::vector<std::string> opened;
};

TEST_F(FinishByHandTest, TheAuthorsVerdictGoesToTheRowTheHistoryAndTheReport) {
    WriteSites();
    ASSERT_TRUE(StartWithRecorder());
    RunAllSites();
    EXPECT_FALSE(FinishByHand()->isEnabled()); // no row selected
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    SelectRow(1);
    ASSERT_TRUE(FinishByHand()->isEnabled());
    boxes.choices = {0}; // accepted
    Click("btnFinishByHand");

    EXPECT_EQ(opened, std::vector<std::string>{sites.Root() + "/s2/form.html"});
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), sites.PadUrl());
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_NE(boxes.questions[0].text.find("Site 2"), std::string::npos);
    EXPECT_EQ(boxes.questions[0].answers,
              (std::vector<std::string>{"&Accepted", "A&lready listed", "&Refused", "&Not yet"}));
    EXPECT_EQ(boxes.questions[0].defaultAnswer, 3); // Enter commits nothing
    EXPECT_EQ(Status(1), "Done by hand: accepted");
    EXPECT_FALSE(FinishByHand()->isEnabled()); // accepted: nothing left to finish

    const LastOutcome site2 = Recorded("Site 2");
    EXPECT_TRUE(site2.outcome.byHand);
    EXPECT_EQ(site2.outcome.status, SiteStatus::Done);
    EXPECT_EQ(site2.outcome.verdict.verdict, Verdict::Accepted);
    EXPECT_TRUE(TookThePadFile(site2.outcome));

    // The run had ended: the report was written again at once, its rows in list order, the verdict marked as given
    // by hand, the verdicts read from answers as they were.
    const std::string report = ReadFile(wizard->ReportFile().toStdString());
    const std::size_t first = report.find("Site 1"), second = report.find("Site 2"), third = report.find("Site 3");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(report.find("accepted by hand", second), std::string::npos);
    EXPECT_LT(report.find("accepted by hand", second), third);
    EXPECT_NE(report.find("unknown", first), std::string::npos);
    EXPECT_NE(report.find("</HTML>"), std::string::npos);

    // "Not yet" on a done row whose answer said nothing known: the author takes it on, to finish later.
    SelectRow(0);
    ASSERT_TRUE(FinishByHand()->isEnabled());
    Click("btnFinishByHand"); // no choice left: the recorder answers with the last button
    EXPECT_EQ(Status(0), "Done: to finish by hand");
    const LastOutcome site1 = Recorded("Site 1");
    EXPECT_TRUE(site1.outcome.byHand);
    EXPECT_EQ(site1.outcome.verdict.verdict, Verdict::NeedsPerson);
    EXPECT_FALSE(TookThePadFile(site1.outcome));
    EXPECT_FALSE(FailedLastTime(site1));
}

TEST_F(FinishByHandTest, OnlyWebPagesAreOpened) {
    WriteSites(true);
    ASSERT_TRUE(StartWithRecorder());
    RunAllSites();
    SelectRow(2);
    ASSERT_TRUE(FinishByHand()->isEnabled());
    Click("btnFinishByHand");
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(boxes.questions.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].text.find("file:///etc/passwd"), std::string::npos);
    EXPECT_EQ(Status(2), "No response"); // its form lies behind the same link
    EXPECT_FALSE(Recorded("Site 3").outcome.byHand);
}

// A verdict given while the run waits paused is on the row at once; the report, still being written, takes it when
// the run ends.
TEST_F(FinishByHandTest, AVerdictGivenDuringARunReachesTheReportAtItsEnd) {
    WriteSites();
    ASSERT_TRUE(StartWithRecorder());
    WalkToSubmission();
    bool responsive = true;
    sites.onRequest = [&](int site) {
        if (site == 2)
            responsive = RunOnWindowThread([&] { Button("btnStop1")->click(); }); // Pause
    };
    Click("btnCollect");
    ASSERT_TRUE(responsive);
    ASSERT_EQ(Status(1), "Site error (HTTP 404)");
    ASSERT_EQ(Button("btnStop1")->text(), QStringLiteral("&Resume"));

    SelectRow(1);
    ASSERT_TRUE(FinishByHand()->isEnabled());
    boxes.choices = {1}; // already listed
    Click("btnFinishByHand");
    EXPECT_EQ(Status(1), "Done by hand: already listed");
    EXPECT_EQ(ReadFile(wizard->ReportFile().toStdString()).find("by hand"), std::string::npos);

    sites.onRequest = nullptr;
    Click("btnStop1"); // Resume
    ASSERT_TRUE(Button("btnDisplayResult")->isEnabled());
    const std::string report = ReadFile(wizard->ReportFile().toStdString());
    const std::size_t second = report.find("Site 2"), third = report.find("Site 3");
    ASSERT_NE(third, std::string::npos);
    EXPECT_LT(report.find("already listed by hand", second), third);
    EXPECT_EQ(Status(1), "Done by hand: already listed");
}

} // namespace
} // namespace tarvelin::test

int main(int argc, char** argv) {
    return tarvelin::test::RunWidgetTests(argc, argv);
}
