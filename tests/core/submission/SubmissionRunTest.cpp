#include "submission/SubmissionRun.h"

#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "core/submission/RunRecorders.h"
#include "report/ReportWriter.h"
#include "submission/HTTPClass.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionProfile.h"
#include "submission/Transfer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace tarvelin {
namespace {

using test::FakeConnectivity;
using test::FakeSiteList;
using test::ReadFile;
using test::RecordingMessageSink;
using test::RecordingPage;
using test::RecordingStatusList;
using test::ScriptedEvents;
using test::TempDir;

const std::string kPending = "  ---  ";

// Download sites on 127.0.0.1: every form at /site/<n>/add answers with a small page naming the site, and every
// request is recorded.
class SiteServer {
public:
    SiteServer() {
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request.method + " " + request.path + " pad=" + request.get_param_value("pad"));
            }
            response.set_content("<html>answer of site " + request.matches[1].str() + "</html>", "text/html");
        };
        m_server.Get(R"(/site/(\d+)/add)", answer);
        m_server.Post(R"(/site/(\d+)/add)", answer);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // A stop that comes before the server runs would be lost and leave the thread listening for ever.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SiteServer() {
        m_server.stop();
        m_thread.join();
    }
    [[nodiscard]] int Port() const { return m_port; }
    [[nodiscard]] std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, held until the end of the test.
class RefusingPort {
public:
    RefusingPort() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_socket); }
    [[nodiscard]] int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

struct Site {
    Site(std::string name, int number, int port = 0, bool post = false, std::string url = "")
        : name(std::move(name)), number(number), port(port), post(post), url(std::move(url)) {}
    std::string name;
    int number;      // the form at /site/<number>/add
    int port;        // 0: the test's server
    bool post;       // else get
    std::string url; // the site's own address; "" for the server's root
};

// Everything a run works with, wired as the wizard wires it, over a catalogue written for the test.
class RunHarness {
public:
    explicit RunHarness(const std::vector<Site>& sites, std::string version = "1.2",
                        const std::string& reportName = "Report.html")
        : dataFile((dir.Path() / "projenc.ini").string(), messages, DataFileKey), submitter(http, transfer),
          report(dir.Folder() + reportName),
          run(RunEnvironment{dataFile, list, status, page, messages, connectivity, events, profile, submitter, report,
                             dir.Folder(), std::move(version)}) {
        profile.padUrl = "http://127.0.0.1/pad.xml";
        WriteCatalogue(sites);
    }

    void WriteCatalogue(const std::vector<Site>& sites) {
        std::vector<std::string> lines = {"Test catalogue", "1.2"};
        for (const Site& site : sites) {
            const std::string base = "http://127.0.0.1:" + std::to_string(site.port ? site.port : server.Port());
            lines.insert(lines.end(),
                         {"enabled", "name=" + site.name, "url=" + (site.url.empty() ? base + "/" : site.url),
                          "submitpage=" + base + "/site/" + std::to_string(site.number) + "/form.php", "action=add",
                          std::string("method=") + (site.post ? "post" : "get"), "padurl=pad", ""});
        }
        lines.push_back("");
        test::WriteScrambledFile(dir.Path() / "projenc.ini", lines, DataFileKey);
    }

    // The sites page: load the catalogue, select, leave with Next.
    void Choose(std::initializer_list<int> selection) {
        run.LoadSiteList();
        list.Select(selection);
        run.BuildSelectedSiteTable();
        run.BuildStatusList();
    }

    [[nodiscard]] std::string Report() const { return ReadFile(dir.Path() / "Report.html"); }

    TempDir dir;
    SiteServer server;
    RecordingMessageSink messages;
    SiteDataFile dataFile;
    FakeSiteList list;
    RecordingStatusList status;
    RecordingPage page;
    FakeConnectivity connectivity;
    ScriptedEvents events;
    FixedSubmissionProfile profile;
    HTTPClass http;
    Transfer transfer;
    SiteSubmitter submitter;
    ReportWriter report;
    SubmissionRun run;
};

std::vector<Site> FiveSites() {
    return {{"Site One", 1}, {"Site Two", 2, 0, true}, {"Site Three", 3}, {"Site Four", 4}, {"Site Five", 5, 0, true}};
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Site rows in the report: every <tr> but the heading's.
std::size_t SiteRows(const std::string& report) {
    return Count(report, "<tr>") - 1;
}

bool Closed(const std::string& report) {
    return report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n");
}

TEST(SubmissionRun, SubmitsTheSelectedSitesIntoTheirRows) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    ASSERT_EQ(h.status.RowCount(), 3);
    EXPECT_EQ(h.status.rows[0].name, "Site Two");
    EXPECT_EQ(h.status.rows[2].url, "http://127.0.0.1:" + std::to_string(h.server.Port()) + "/");

    h.run.RunSubmission();

    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", "Done"}));
    EXPECT_EQ(h.status.changes,
              (std::vector<std::string>{"0:  ---  ", "1:  ---  ", "2:  ---  ", "0:Submitting", "0:Done", "1:Submitting",
                                        "1:Done", "2:Submitting", "2:Done"}));
    EXPECT_EQ(h.status.visible, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(h.server.Requests(), (std::vector<std::string>{"POST /site/2/add pad=http://127.0.0.1/pad.xml",
                                                             "GET /site/3/add pad=http://127.0.0.1/pad.xml",
                                                             "POST /site/5/add pad=http://127.0.0.1/pad.xml"}));
    EXPECT_NE(ReadFile(h.dir.Path() / "rs_Site Two.html").find("<html>answer of site 2</html>"), std::string::npos);
    EXPECT_NE(ReadFile(h.dir.Path() / "rs_Site Five.html").find("answer of site 5"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(h.dir.Path() / "rs_Site One.html"));

    const std::string report = h.Report();
    EXPECT_EQ(SiteRows(report), 3u);
    EXPECT_TRUE(Closed(report));
    EXPECT_NE(report.find(R"(<a href=")" + h.dir.Folder() + R"(rs_Site Three.html">rs_Site Three.html&nbsp;</a>)"),
              std::string::npos);

    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.page.nav[NavButton::Back]);
    EXPECT_TRUE(h.page.nav[NavButton::Cancel]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_FALSE(h.run.Flags().RunActive);
    EXPECT_TRUE(h.messages.messages.empty());
}

TEST(SubmissionRun, NavigationIsLockedWhileSitesAreFetched) {
    RunHarness h(FiveSites());
    h.Choose({0, 3});
    std::vector<std::string> seen;
    h.events.duringFetch = [&] {
        seen.push_back(std::string(h.page.nav[NavButton::Cancel] ? "C" : "-") +
                       (h.page.nav[NavButton::Back] ? "B" : "-") + (h.page.nav[NavButton::Next] ? "N" : "-") +
                       (h.page.stopVisible ? " stop" : "") + (h.page.pauseEnabled ? " pause" : "") +
                       (h.page.displayResultEnabled ? " result" : "") + (h.run.Flags().RunActive ? " active" : ""));
    };
    h.run.RunSubmission();
    EXPECT_EQ(seen, (std::vector<std::string>{"--- stop pause active", "--- stop pause active"}));
}

TEST(SubmissionRun, EachSiteShowsWhatBecameOfIt) {
    RefusingPort refusing;
    RunHarness h({{"Reached", 1}, {"Refused", 2, refusing.Port()}, {"Refused post", 3, refusing.Port(), true}});
    h.Choose({0, 1, 2});
    h.run.RunSubmission();
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "No response", "No response"}));
    const std::string report = h.Report();
    EXPECT_EQ(Count(report, "<font face=verdana size=3>No response</font>"), 2u);
    EXPECT_TRUE(Closed(report));
}

TEST(SubmissionRun, PauseThenResumeFinishesThePendingRowsIntoTheSameReport) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    h.events.duringFetch = [&] {
        if (h.status.Status(1) == "Submitting" && h.page.PauseCaption() == "&Pause")
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();

    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", kPending}));
    EXPECT_TRUE(h.report.IsOpen());
    EXPECT_FALSE(Closed(h.Report()));
    EXPECT_EQ(SiteRows(h.Report()), 2u);
    EXPECT_EQ(h.page.pauseCaption, "&Resume");
    EXPECT_TRUE(h.page.pauseEnabled);
    EXPECT_TRUE(h.page.stopVisible);
    EXPECT_FALSE(h.page.displayResultEnabled);
    EXPECT_FALSE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.page.nav[NavButton::Back]);
    EXPECT_FALSE(h.run.Flags().RunActive);
    EXPECT_FALSE(h.run.Flags().PauseRequested);

    h.events.duringFetch = nullptr;
    h.run.PauseOrResume();

    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", "Done"}));
    EXPECT_EQ(h.server.Requests().size(), 3u);
    EXPECT_EQ(h.server.Requests().back(), "POST /site/5/add pad=http://127.0.0.1/pad.xml");
    const std::string report = h.Report();
    EXPECT_EQ(SiteRows(report), 3u);
    EXPECT_EQ(Count(report, "<HTML>"), 1u);
    EXPECT_TRUE(Closed(report));
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.messages.messages.empty());
}

TEST(SubmissionRun, StopWhileSubmittingFinishesThatSiteAndClosesTheReport) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    h.page.submitVisible = false;
    h.events.duringFetch = [&] {
        if (h.status.Status(1) == "Submitting")
            h.run.Stop();
    };
    h.run.RunSubmission();

    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", kPending}));
    EXPECT_EQ(h.server.Requests().size(), 2u);
    const std::string report = h.Report();
    EXPECT_EQ(SiteRows(report), 2u);
    EXPECT_TRUE(Closed(report));
    EXPECT_FALSE(h.report.IsOpen());
    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_TRUE(h.page.submitVisible);
    EXPECT_TRUE(h.run.Flags().StopRequested);
    EXPECT_FALSE(h.run.Flags().RunActive);
}

TEST(SubmissionRun, StopWhilePausedPostsNothingAndClosesTheReport) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    h.events.duringFetch = [&] {
        if (h.status.Status(0) == "Submitting")
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();
    ASSERT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending, kPending}));
    ASSERT_TRUE(h.report.IsOpen());

    h.run.Stop();

    EXPECT_EQ(h.server.Requests().size(), 1u);
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending, kPending}));
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_EQ(SiteRows(h.Report()), 1u);
    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_FALSE(h.run.Flags().StopRequested);
}

TEST(SubmissionRun, PauseSeenBetweenSitesStopsBeforeTheNextOne) {
    RunHarness h(FiveSites());
    h.Choose({0, 1, 2, 3, 4});
    // The user presses Pause in a turn of the event loop between two sites, once two rows are done.
    h.events.script = [&] {
        if (h.status.Status(1) == "Done" && h.page.PauseCaption() == "&Pause")
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", kPending, kPending, kPending}));
    EXPECT_EQ(h.server.Requests().size(), 2u);
    // Submitting again while paused starts a fresh run into the report that is still open.
    h.events.script = nullptr;
    h.run.RunSubmission();
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>(5, "Done")));
    EXPECT_EQ(h.server.Requests().size(), 7u);
    EXPECT_EQ(SiteRows(h.Report()), 7u);
    EXPECT_EQ(Count(h.Report(), "<HTML>"), 1u);
}

TEST(SubmissionRun, ResumeWithNoRowPendingRedoesEveryRowKeepingOldStatusesMeanwhile) {
    RunHarness h(FiveSites());
    h.Choose({0, 2});
    h.run.RunSubmission();
    ASSERT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done"}));
    h.status.changes.clear();

    h.page.pauseCaption = "&Resume";
    h.run.PauseOrResume();

    EXPECT_EQ(h.status.changes, (std::vector<std::string>{"0:Submitting", "0:Done", "1:Submitting", "1:Done"}));
    EXPECT_EQ(h.server.Requests().size(), 4u);
    EXPECT_EQ(SiteRows(h.Report()), 2u);
    EXPECT_TRUE(Closed(h.Report()));
}

TEST(SubmissionRun, UnsupportedVersionOrNoConnectionChangesNothing) {
    struct Case {
        const char* what;
        std::string version;
        bool connected;
        std::string message;
        MessageIcon icon;
    };
    const Case cases[] = {
        {"unsupported data file", "1.3", true, "This Data File is not supported.\r\n\r\nPlease visit the website.",
         MessageIcon::None},
        {"no connection", "1.2", false,
         "This application requires you to be connected to the internet.\r\nYou are not connected to internet. "
         "Please check.",
         MessageIcon::Information},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness h(FiveSites(), c.version);
        h.Choose({1, 2, 4});
        h.connectivity.connected = c.connected;
        h.status.SetStatus(0, "Done");
        h.status.changes.clear();
        ASSERT_EQ(h.report.StartReport(), "");
        const std::string before = h.Report();

        h.run.RunSubmission();

        EXPECT_TRUE(h.status.changes.empty());
        EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending, kPending}));
        EXPECT_TRUE(h.server.Requests().empty());
        EXPECT_TRUE(h.report.IsOpen());
        EXPECT_EQ(h.Report(), before);
        ASSERT_EQ(h.messages.messages.size(), 1u);
        EXPECT_EQ(h.messages.messages[0].text, c.message);
        EXPECT_EQ(h.messages.messages[0].title, "");
        EXPECT_EQ(h.messages.messages[0].icon, c.icon);
        EXPECT_FALSE(h.run.Flags().RunActive);
    }
}

TEST(SubmissionRun, AReportThatCannotBeOpenedStopsTheRunWithAMessage) {
    RunHarness h(FiveSites(), "1.2", "missing/Report.html");
    h.Choose({0});
    h.run.RunSubmission();
    EXPECT_TRUE(h.server.Requests().empty());
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{kPending}));
    ASSERT_EQ(h.messages.messages.size(), 1u);
    EXPECT_EQ(h.messages.messages[0].title, "Error");
    EXPECT_EQ(h.messages.messages[0].text, " Error:Report failed !");
    EXPECT_FALSE(h.run.Flags().RunActive);
}

TEST(SubmissionRun, ASecondRunNeverStartsWhileOneIsActive) {
    RunHarness h(FiveSites());
    h.Choose({0, 1});
    int attempts = 0;
    h.events.duringFetch = [&] {
        ++attempts;
        h.run.RunSubmission();
        h.run.LoadSiteList();
        h.run.BuildStatusList();
        h.run.ResetSubmissionPage();
    };
    h.run.RunSubmission();
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(h.server.Requests().size(), 2u);
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done"}));
    EXPECT_EQ(SiteRows(h.Report()), 2u);
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_EQ(h.list.Count(), 5);
}

TEST(SubmissionRun, OnlySitesWithAStatusRowAreSubmitted) {
    RunHarness h(FiveSites());
    h.Choose({1});
    // The author's selection grows without the status list being rebuilt.
    h.list.Select({0, 3, 4});
    h.run.RunSubmission();
    EXPECT_EQ(h.server.Requests(), (std::vector<std::string>{"GET /site/1/add pad=http://127.0.0.1/pad.xml"}));
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done"}));
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_TRUE(h.messages.messages.empty());
}

TEST(SubmissionRun, AnEmptyStatusListSubmitsNothingAndClosesTheReport) {
    RunHarness h(FiveSites());
    h.Choose({});
    h.run.RunSubmission();
    EXPECT_TRUE(h.server.Requests().empty());
    EXPECT_EQ(SiteRows(h.Report()), 0u);
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_TRUE(h.page.displayResultEnabled);
}

TEST(SubmissionRun, ANameThatDiffersFromTheListIsReportedAndSubmitted) {
    RunHarness h(FiveSites());
    h.Choose({1, 2});
    h.list.entries[2] = "Renamed";
    h.run.RunSubmission();
    ASSERT_EQ(h.messages.messages.size(), 1u);
    EXPECT_EQ(h.messages.messages[0].text, "Out of Sync");
    EXPECT_EQ(h.messages.messages[0].title, "");
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done"}));
}

TEST(SubmissionRun, ACatalogueThatEndsEarlyIsReportedAndKeepsTheReportOpen) {
    RunHarness h(FiveSites());
    h.Choose({1, 4});
    auto shorter = FiveSites();
    shorter.erase(shorter.begin() + 3, shorter.end());
    h.WriteCatalogue(shorter);
    h.run.RunSubmission();
    ASSERT_EQ(h.messages.messages.size(), 1u);
    EXPECT_EQ(h.messages.messages[0].text, "Out of sync at the end");
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending}));
    EXPECT_TRUE(h.report.IsOpen());
    EXPECT_FALSE(h.page.displayResultEnabled);
    EXPECT_FALSE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.page.nav[NavButton::Back]);
}

TEST(SubmissionRun, HostileSiteNamesAndUrlsStayInTheirFolderAndTheReportStaysWellFormed) {
    RunHarness h({{"../../escape", 1},
                  {"a/b\\c", 2},
                  {R"(x"><script>alert(1)</script>)", 3, 0, true},
                  {"C:\\Windows\\evil.exe", 4},
                  {"pipe|star*q?.name", 5, 0, false, R"(http://x/"><img src=x onerror=alert(1)>)"}});
    h.Choose({0, 1, 2, 3, 4});
    h.run.RunSubmission();
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>(5, "Done")));

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(h.dir.Path())) {
        EXPECT_EQ(entry.path().parent_path(), h.dir.Path()) << entry.path();
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files.size(), 2u + 5u); // the catalogue, the report and five answers
    EXPECT_FALSE(std::filesystem::exists(h.dir.Path().parent_path().parent_path() / "escape.html"));

    const std::string report = h.Report();
    EXPECT_EQ(report.find("<script>"), std::string::npos);
    EXPECT_EQ(report.find("<img"), std::string::npos);
    EXPECT_NE(report.find(R"(<a href="http://x/&quot;&gt;&lt;img src=x onerror=alert(1)&gt;">)"), std::string::npos);
    EXPECT_EQ(Count(report, "<tr>"), 6u);
    EXPECT_EQ(Count(report, "</tr>"), 6u);
    EXPECT_EQ(Count(report, "<a href=\""), 15u);
    EXPECT_NE(report.find("x&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&nbsp;</a>"), std::string::npos);
    EXPECT_TRUE(Closed(report));
}

TEST(SubmissionRun, LoadingTheSiteListResetsThePageAndLeavesNextDisabled) {
    RunHarness h(FiveSites());
    h.Choose({0, 1});
    h.events.duringFetch = [&] {
        if (h.status.Status(0) == "Submitting")
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();
    ASSERT_TRUE(h.report.IsOpen());
    h.page.nav[NavButton::Next] = true;

    EXPECT_EQ(h.run.LoadSiteList(), 5);

    EXPECT_FALSE(h.report.IsOpen());
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_FALSE(h.page.nav[NavButton::Next]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_FALSE(h.run.Flags().ResumeRun);
    EXPECT_EQ(h.list.entries,
              (std::vector<std::string>{"Site One", "Site Two", "Site Three", "Site Four", "Site Five"}));
    EXPECT_EQ(h.run.Sites().size(), 5u);
    // The status list is the submission page's; a reload leaves it alone.
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending}));

    // A fresh Submit after the reset starts a new report and resets every status.
    h.events.duringFetch = nullptr;
    h.list.Select({0, 1});
    h.status.changes.clear();
    h.run.RunSubmission();
    EXPECT_EQ(h.status.changes.front(), "0:  ---  ");
    EXPECT_EQ(SiteRows(h.Report()), 2u);
}

TEST(SubmissionRun, DotsInANameBecomeUnderscoresInItsAnswerFile) {
    RunHarness h({{"www.example.com download", 1}});
    h.Choose({0});
    h.run.RunSubmission();
    EXPECT_TRUE(std::filesystem::exists(h.dir.Path() / "rs_www_example_com download.html"));
}

} // namespace
} // namespace tarvelin
