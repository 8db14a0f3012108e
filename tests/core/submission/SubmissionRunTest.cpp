#include "submission/SubmissionRun.h"

#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"
#include "support/LocalServers.h"
#include "core/submission/RunRecorders.h"
#include "report/ReportWriter.h"
#include "submission/HTTPClass.h"
#include "submission/SiteSubmitter.h"
#include "submission/SubmissionProfile.h"
#include "submission/Transfer.h"
#include "support/TestSupport.h"
#include "verdict/VerdictRules.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <utility>

namespace tarvelin {
namespace {

using test::BreakableReport;
using test::FakeConnectivity;
using test::NavButton;
using test::ReadFile;
using test::RecordingMessageSink;
using test::RecordingPage;
using test::RecordingStatusList;
using test::ScriptedEvents;
using test::TempDir;

// The text of a row that waits to be sent. It is compared as a whole string, so the two spaces on
// either side of the dashes count.
const std::string kPending = "  ---  ";
// The tail of a recorded request. The address must stay equal to the padUrl that RunHarness puts
// into the profile, and it is in plain form because the servers record the decoded value, not the
// percent-encoded one.
const std::string kPad = " pad=http://127.0.0.1/pad.xml";

// Download sites on 127.0.0.1: every form at /site/<n>/add answers with a small page naming the site, the form of
// site 404 with HTTP 404, and every request is recorded.
class SiteServer {
public:
    SiteServer() {
        // One handler serves GET and POST, so the method at the head of the recorded text is what
        // tells a test how the site was sent. It runs on the server's own threads while the test
        // reads the log, hence the lock around the push.
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            const std::string number = request.matches[1].str();
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request.method + " " + request.path + " pad=" + request.get_param_value("pad"));
            }
            if (number == "404")
                response.status = 404;
            // The number in the body lets a test prove that a saved file holds the answer of its
            // own site and not that of a neighbour. The body is sent with the 404 too.
            response.set_content("<html>answer of site " + number + "</html>", "text/html");
        };
        m_server.Server().Get(R"(/site/(\d+)/add)", answer);
        m_server.Server().Post(R"(/site/(\d+)/add)", answer);
        // The routes are registered before the server starts, so no request can meet a server that
        // lacks them.
        m_server.Start();
    }
    [[nodiscard]] int Port() const { return m_server.Port(); }
    // Returns a copy made under the lock, so the caller can compare it while a handler adds to the
    // original.
    [[nodiscard]] std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    test::LocalServer<> m_server; // last: stopped before the record it writes to goes
};

// Download sites on 127.0.0.1 whose answers the test holds back. /site/<n>/add answers with a small page naming the
// site, with HTTP 200 or the status planned for it, once its hold (if any) lets it go. A site that must hang is given
// HangPort(): a server there takes the request and never answers. Every request is recorded as "METHOD path
// pad=<value>", and so is the most that were in the handlers at once. A handler leaves that count before its answer
// goes out, so a client that has its answer has already left it. The hanging site is not counted: its client gives up
// at its own time-out, a moment the server cannot see.
class HeldSiteServer {
public:
    enum class Hold {
        None,
        UntilOpened,     // until the test calls Open with the site's number
        UntilAllArrived, // until every site of its group has arrived: the whole group is in flight together
    };
    // How one site answers. A site without a plan gets these defaults: HTTP 200, at once.
    struct Plan {
        int status = 200;
        Hold hold = Hold::None;
        // Read only with UntilAllArrived. The group must not be larger than the number of sites
        // the run sends at once, or its members wait for one that cannot start and answer only at
        // the limit. An empty group holds nothing back.
        std::vector<int> group;
    };

    HeldSiteServer() {
        // Enough threads for every site that may be held at once, and more.
        m_server.Server().new_task_queue = [] { return new httplib::ThreadPool(16); };
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            Answer(request, response);
        };
        m_server.Server().Get(R"(/site/(\d+)/add)", answer);
        m_server.Server().Post(R"(/site/(\d+)/add)", answer);
        m_server.Start();
    }
    // The flag is set under the lock and announced before Stop, because a handler still waiting on
    // its hold would otherwise keep its thread until the limit runs out.
    ~HeldSiteServer() {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_changed.notify_all();
        m_server.Stop();
    }
    HeldSiteServer(const HeldSiteServer&) = delete;
    HeldSiteServer& operator=(const HeldSiteServer&) = delete;

    [[nodiscard]] int Port() const { return m_server.Port(); }
    [[nodiscard]] int HangPort() const { return m_hanging.Port(); }

    // A request copies its plan when it arrives, so a plan has to be set before the run sends that
    // site; a later change touches only later requests.
    void SetPlan(int number, Plan plan) {
        std::lock_guard lock(m_mutex);
        m_plans[number] = std::move(plan);
    }
    // Lets a site held until opened answer.
    void Open(int number) {
        {
            std::lock_guard lock(m_mutex);
            // Numbers are never taken out again. Opening a site before its request arrives
            // therefore works as well: the hold finds the number there and lets the answer go at
            // once.
            m_opened.insert(number);
        }
        m_changed.notify_all();
    }

    // Each waits for something that the run under test brings about; false when it has not come after a limit far
    // beyond any correct run.
    bool WaitUntilInFlight(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kLimit, [&] { return m_inFlight >= count; });
    }
    // Counts arrivals since the server was made, so it returns at once for a request that came
    // earlier. It covers the hanging site too, whose arrival is recorded by Hang.
    bool WaitUntilReceived(int number) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kLimit, [&] { return ReceivedLocked(number) > 0; });
    }

    [[nodiscard]] std::vector<std::string> Requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // Site numbers in the order their requests arrived.
    [[nodiscard]] std::vector<int> Arrivals() const {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    [[nodiscard]] int MaxInFlight() const {
        std::lock_guard lock(m_mutex);
        return m_maxInFlight;
    }
    // Sites whose hold was never lifted by the run: they answered at the limit.
    [[nodiscard]] std::vector<int> Overdue() const {
        std::lock_guard lock(m_mutex);
        return m_overdue;
    }

private:
    // Bounds both the test's waits and the holds. A run that never brings about the awaited moment
    // thus ends in a failed expectation instead of a test that hangs.
    static constexpr std::chrono::seconds kLimit{10};

    // Holds the lock from arrival to departure, except while waiting inside wait_for. Arrival,
    // count and highest count therefore change together, and no other thread sees a request that
    // is recorded but not yet counted.
    void Answer(const httplib::Request& request, httplib::Response& response) {
        const int number = std::stoi(request.matches[1].str());
        std::unique_lock lock(m_mutex);
        // The index operator creates a default plan for a number without one. The copy keeps the
        // status readable after the lock has been given up.
        const Plan plan = m_plans[number];
        Arrived(number, request.method + " " + request.path + " pad=" + request.get_param_value("pad"));
        // The request counts itself before the maximum is taken: with three handlers inside, the
        // fourth raises m_inFlight to 4 and compares that 4.
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);
        // Wakes the other members of a group, who wait for this arrival, and a test waiting in
        // WaitUntilInFlight or WaitUntilReceived.
        m_changed.notify_all();
        const auto released = [&] {
            // m_closing comes first so that the destructor lifts every kind of hold.
            if (m_closing || plan.hold == Hold::None)
                return true;
            if (plan.hold == Hold::UntilOpened)
                return m_opened.contains(number);
            // Asks whether each member has ever arrived, not whether it is still inside. The first
            // member to leave lowers m_inFlight, and a test on that count would then keep the rest
            // waiting.
            return std::all_of(plan.group.begin(), plan.group.end(), [&](int n) { return ReceivedLocked(n) > 0; });
        };
        // With a predicate, wait_for returns the predicate's last value, so false means that the
        // limit passed with the hold still in place. The site is noted and answers all the same,
        // which lets the run finish and the test report it.
        if (!m_changed.wait_for(lock, kLimit, released))
            m_overdue.push_back(number);
        --m_inFlight;
        m_changed.notify_all();
        // What follows uses only the copied plan and this request's own response, so other
        // handlers need not wait for it.
        lock.unlock();
        response.status = plan.status;
        response.set_content("<html>answer of site " + std::to_string(number) + "</html>", "text/html");
    }

    // "GET /site/6/add?pad=http%3A%2F%2F... HTTP/1.1": recorded as the handlers record theirs.
    std::string Hang(const std::string& raw) {
        const std::string line = test::ParseRequest(raw).requestLine;
        const auto space = line.find(' ');
        // The target lies between the first and the last space. In "GET /x HTTP/1.1" these are at
        // 3 and 6, which gives 6 - 3 - 1 = 2 characters, "/x".
        const std::string target = line.substr(space + 1, line.rfind(' ') - space - 1);
        const std::string path = target.substr(0, target.find('?'));
        std::string pad;
        if (const auto at = target.find("pad="); at != std::string::npos) {
            // The 4 skips "pad=". Without a following '&', find gives npos, and npos less the
            // offset is still far beyond the end, so substr takes the rest of the target.
            const std::string value = target.substr(at + 4, target.find('&', at) - at - 4);
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Decodes a percent escape only when two more characters follow; a '%' nearer the
                // end is copied as it is. For "%3A" the two digits give 58, a colon, and the index
                // moves on by 2 here and by 1 in the loop head.
                if (value[i] == '%' && i + 2 < value.size()) {
                    pad += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    pad += value[i];
                }
            }
        }
        {
            std::lock_guard lock(m_mutex);
            // The path without its first six characters reads "6/add", and stoi stops at the
            // slash, giving 6.
            Arrived(std::stoi(path.substr(std::string("/site/").size())),
                    line.substr(0, space) + " " + path + " pad=" + pad);
        }
        m_changed.notify_all();
        return {}; // nothing, ever: the connection stays open until the client gives up
    }

    // The caller holds m_mutex. Both lists grow together, so the entry at one index in each
    // belongs to the same request.
    void Arrived(int number, std::string request) {
        m_arrivals.push_back(number);
        m_requests.push_back(std::move(request));
    }
    // The caller holds m_mutex, as the wait predicates do when they are evaluated. Taking the lock
    // here would lock it twice in one thread.
    [[nodiscard]] int ReceivedLocked(int number) const {
        return static_cast<int>(std::count(m_arrivals.begin(), m_arrivals.end(), number));
    }

    // Mutable so that the const accessors can lock it as well.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, Plan> m_plans;
    std::set<int> m_opened;
    std::vector<int> m_arrivals;
    std::vector<std::string> m_requests;
    std::vector<int> m_overdue;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
    bool m_closing = false;
    // Last: stopped before what they write to goes.
    test::RawHttpServer m_hanging{[this](const std::string& raw) { return Hang(raw); }, true};
    test::LocalServer<> m_server;
};

// One catalogue entry, and at the same time the key to what the server should receive. The
// constructor's order allows short lists: {"Site Two", 2, 0, true} is site 2 on the harness's own
// server, sent by POST.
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
    // The written catalogue says "1.2" in its second line whatever is passed here, so another
    // version yields the mismatch that the unsupported case needs. A report name with a folder
    // that does not exist makes opening the report fail. Rules are needed only by a test that
    // looks at verdicts.
    explicit RunHarness(const std::vector<Site>& sites, std::string version = "1.2",
                        const std::string& reportName = "Report.html", const VerdictRules* rules = nullptr)
        : dataFile((dir.Path() / "projenc.ini").string(), messages, DataFileKey), submitter(http, transfer),
          report(dir.Folder() + reportName),
          run(RunEnvironment{dataFile, status, messages, connectivity, events, profile, submitter, report, dir.Folder(),
                             std::move(version), rules}) {
        profile.padUrl = "http://127.0.0.1/pad.xml";
        run.AddObserver(page);
        // Comes last because the entries hold the server's port. dataFile was given the path
        // before the file existed, so the catalogue has to be written before Choose loads it.
        WriteCatalogue(sites);
    }

    // Replaces the whole file, so a test can call it again after Choose to change the catalogue
    // beneath a selection already made.
    void WriteCatalogue(const std::vector<Site>& sites) {
        std::vector<std::string> lines = {"Test catalogue", "1.2"};
        for (const Site& site : sites) {
            // Each site is a block of seven lines closed by a blank one. The submission page ends
            // in form.php and the action is the relative "add", so site 2 is expected at
            // /site/2/add; the servers answer that address and not form.php.
            lines.insert(lines.end(),
                         {"enabled", "name=" + site.name, "url=" + (site.url.empty() ? Base(site) + "/" : site.url),
                          "submitpage=" + SubmitPage(site), "action=add",
                          std::string("method=") + (site.post ? "post" : "get"), "padurl=pad", ""});
        }
        lines.push_back("");
        test::WriteScrambledFile(dir.Path() / "projenc.ini", lines, DataFileKey);
    }

    [[nodiscard]] std::string Base(const Site& site) const {
        // Port 0 stands for the harness's own server, whose port is known only once it runs.
        return "http://127.0.0.1:" + std::to_string(site.port ? site.port : server.Port());
    }
    [[nodiscard]] std::string SubmitPage(const Site& site) const {
        return Base(site) + "/site/" + std::to_string(site.number) + "/form.php";
    }

    // The sites page: load the catalogue, select, leave with Next.
    void Choose(const std::vector<int>& selection) {
        // The order matters: the selection is a list of zero-based positions in the site list,
        // which has to be loaded first. Choose({1, 2, 4}) over FiveSites takes sites Two, Three
        // and Five into status rows 0, 1 and 2.
        run.LoadSiteList();
        run.BuildSelectedSiteTable(selection);
    }

    // Reads from disk while the report may still be open, so a test can see what has been written
    // so far. It looks for the default name whatever name the harness was given.
    [[nodiscard]] std::string Report() const { return ReadFile(dir.Path() / "Report.html"); }

    // The report's link to an answer file in the test's folder, as a row shows it.
    [[nodiscard]] std::string AnswerLink(const std::string& file) const {
        // Folder() is joined without a separator, so it brings its own. Nothing is escaped here,
        // so this fits only names that HTML leaves unchanged.
        return R"(<a href=")" + dir.Folder() + file + R"(">)" + file + "&nbsp;</a>";
    }

    // The order of these members is the order of construction. The folder, the server and the
    // collaborators come before the run that refers to them, and since destruction goes the other
    // way, the run is gone before they are.
    TempDir dir;
    SiteServer server;
    RecordingMessageSink messages;
    SiteDataFile dataFile;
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

// A site's number is its position plus one: position 1 is Site Two with /site/2/add. Two and Five
// use POST, the others GET, so most selections here cover both methods.
std::vector<Site> FiveSites() {
    return {{"Site One", 1}, {"Site Two", 2, 0, true}, {"Site Three", 3}, {"Site Four", 4}, {"Site Five", 5, 0, true}};
}

// Counts occurrences that do not overlap, because the search goes on behind each match. The part
// must not be empty, or the position would never advance.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The site rows of a report, each from its "<tr>" to its "</tr>"; the heading row is left out.
std::vector<std::string> ReportRows(const std::string& report) {
    std::vector<std::string> rows;
    // Moves on by the four characters of "<tr>", and each row includes the five of "</tr>". A row
    // without its end runs to the end of the text, so a report still being written can be read
    // too.
    for (auto at = report.find("<tr>"); at != std::string::npos; at = report.find("<tr>", at + 4)) {
        const auto end = report.find("</tr>", at);
        rows.push_back(report.substr(at, end == std::string::npos ? std::string::npos : end + 5 - at));
    }
    if (!rows.empty())
        rows.erase(rows.begin());
    return rows;
}

std::size_t SiteRows(const std::string& report) {
    return ReportRows(report).size();
}

bool Closed(const std::string& report) {
    // Compares the exact ending with its CRLF line ends. It holds only after the report has been
    // finished; a paused run's report fails it.
    return report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n");
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The status list shows, row for row, what the engine holds.
void ExpectListShowsTheEngine(const RunHarness& h) {
    // Comes first because the loop indexes both sides by row. A failed ASSERT leaves this helper
    // only, and the calling test goes on.
    ASSERT_EQ(h.status.RowCount(), h.run.RowCount());
    for (int row = 0; row < h.run.RowCount(); ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        EXPECT_EQ(h.status.Status(row), StatusText(h.run.Outcome(row)));
        EXPECT_EQ(h.status.rows[static_cast<std::size_t>(row)].detail, h.run.Outcome(row).detail);
    }
}

// Statuses not named stay 0, so comparing the whole array also catches a row counted under a
// status the test did not expect.
std::array<int, kSiteStatusCount> Counts(std::initializer_list<std::pair<SiteStatus, int>> counts) {
    std::array<int, kSiteStatusCount> out{};
    for (const auto& [status, count] : counts)
        out[static_cast<std::size_t>(status)] = count;
    return out;
}

TEST(SubmissionRun, SubmitsTheSelectedSitesIntoTheirRows) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    ASSERT_EQ(h.status.RowCount(), 3);
    EXPECT_EQ(h.status.rows[0].name, "Site Two");
    EXPECT_EQ(h.status.rows[2].url, "http://127.0.0.1:" + std::to_string(h.server.Port()) + "/");
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>(3, kPending)));

    h.run.RunSubmission();

    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", "Done"}));
    EXPECT_EQ(h.status.Details(), (std::vector<std::string>(3, "")));
    // The strict alternation shows that, without a call to SetSitesAtOnce, a site is finished
    // before the next one starts.
    EXPECT_EQ(h.status.changes,
              (std::vector<std::string>{"0:Submitting", "0:Done", "1:Submitting", "1:Done", "2:Submitting", "2:Done"}));
    ExpectListShowsTheEngine(h);
    EXPECT_TRUE(h.run.Summary().AllDone());
    // The requests come in the order of the rows, each with the site's own method.
    EXPECT_EQ(h.server.Requests(), (std::vector<std::string>{"POST /site/2/add" + kPad, "GET /site/3/add" + kPad,
                                                             "POST /site/5/add" + kPad}));
    EXPECT_TRUE(Contains(ReadFile(h.dir.Path() / "rs_Site Two.html"), "<html>answer of site 2</html>"));
    EXPECT_TRUE(Contains(ReadFile(h.dir.Path() / "rs_Site Five.html"), "answer of site 5"));
    EXPECT_EQ(h.run.Outcome(1).answerFile, h.dir.Folder() + "rs_Site Three.html");
    // Site One was in the catalogue but not selected, so it leaves no file.
    EXPECT_FALSE(std::filesystem::exists(h.dir.Path() / "rs_Site One.html"));

    const std::string report = h.Report();
    EXPECT_EQ(SiteRows(report), 3u);
    EXPECT_TRUE(Closed(report));
    EXPECT_TRUE(Contains(report, h.AnswerLink("rs_Site Three.html")));

    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.page.nav[NavButton::Back]);
    EXPECT_TRUE(h.page.nav[NavButton::Cancel]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_FALSE(h.run.Flags().RunActive);
    EXPECT_FALSE(h.run.ReportIncomplete());
    EXPECT_TRUE(h.messages.messages.empty());
}

TEST(SubmissionRun, NavigationIsLockedWhileSitesAreFetched) {
    RunHarness h(FiveSites());
    h.Choose({0, 3});
    std::vector<std::string> seen;
    // Takes a picture of the page during each fetch. A button that is off gives a dash, so "---
    // stop pause active" means Cancel, Back and Next locked, Stop shown, Pause usable and the run
    // active. Two sites give two pictures.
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
    // Gives a port where connections are refused. It stays in scope for the whole test so that the
    // port remains closed throughout the run.
    test::HeldClosedPort refusing;
    RunHarness h({{"Reached", 1},
                  {"Missing form", 404},
                  {"Refused", 2, refusing.Port()},
                  {"Refused post", 3, refusing.Port(), true}});
    h.Choose({0, 1, 2, 3});
    h.run.RunSubmission();

    EXPECT_EQ(h.status.Statuses(),
              (std::vector<std::string>{"Done", "Site error (HTTP 404)", "No response", "No response"}));
    ExpectListShowsTheEngine(h);
    EXPECT_EQ(h.run.Outcome(1).httpStatus, 404);
    // A site that answered with an error still has its answer saved and linked, the error named beside it.
    EXPECT_TRUE(Contains(ReadFile(h.dir.Path() / "rs_Missing form.html"), "answer of site 404"));
    // Refused connections say why, and nothing is saved for them.
    for (const int row : {2, 3}) {
        // The wording of the reason is left open here and only has to be there. The report rows
        // below must then carry the same text in brackets.
        EXPECT_NE(h.status.rows[static_cast<std::size_t>(row)].detail, "") << row;
        EXPECT_EQ(h.run.Outcome(row).answerFile, "") << row;
    }
    EXPECT_FALSE(std::filesystem::exists(h.dir.Path() / "rs_Refused.html"));

    const std::vector<std::string> rows = ReportRows(h.Report());
    ASSERT_EQ(rows.size(), 4u);
    // The closing font tag directly behind the link proves that a site without an error has no
    // remark beside its answer.
    EXPECT_TRUE(Contains(rows[0], h.AnswerLink("rs_Reached.html") + "</font>"));
    EXPECT_TRUE(Contains(rows[1], h.AnswerLink("rs_Missing form.html") + " Site error (HTTP 404)</font>"));
    EXPECT_TRUE(Contains(rows[2], "<font face=verdana size=3>No response (" + h.run.Outcome(2).detail + ")</font>"));
    EXPECT_TRUE(Contains(rows[3], "<font face=verdana size=3>No response (" + h.run.Outcome(3).detail + ")</font>"));
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_FALSE(h.run.Summary().AllDone());
}

TEST(SubmissionRun, PauseThenResumeFinishesThePendingRowsIntoTheSameReport) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    h.events.duringFetch = [&] {
        // PauseOrResume is a toggle, so the IsPaused check keeps a second call from taking the
        // pause back.
        if (h.status.Status(1) == "Submitting" && !h.run.IsPaused())
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();

    // The pause came while row 1 was being fetched. That site is still finished and gets its
    // status and report row, and only row 2 is left waiting.
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", kPending}));
    EXPECT_TRUE(h.report.IsOpen());
    // The report stays open during a pause so that the resumed run can add to it, yet the rows
    // written so far can already be read from the file.
    EXPECT_FALSE(Closed(h.Report()));
    EXPECT_EQ(SiteRows(h.Report()), 2u);
    EXPECT_TRUE(h.run.IsPaused());
    EXPECT_EQ(h.page.pauseCaption, "&Resume");
    EXPECT_TRUE(h.page.pauseEnabled);
    EXPECT_TRUE(h.page.stopVisible);
    EXPECT_FALSE(h.page.displayResultEnabled);
    EXPECT_FALSE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.page.nav[NavButton::Back]);
    EXPECT_FALSE(h.run.Flags().RunActive);
    // The request is used up once the run has halted; from then on IsPaused tells the state.
    EXPECT_FALSE(h.run.Flags().PauseRequested);

    h.events.duringFetch = nullptr;
    // The rest of the run takes place inside this call, so the checks can follow directly.
    h.run.PauseOrResume();

    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", "Done"}));
    // Three requests over both parts of the run: the two finished rows were not sent again.
    EXPECT_EQ(h.server.Requests().size(), 3u);
    EXPECT_EQ(h.server.Requests().back(), "POST /site/5/add" + kPad);
    const std::string report = h.Report();
    EXPECT_EQ(SiteRows(report), 3u);
    // A single opening tag shows that the resumed run continued the document and did not begin
    // another one inside it.
    EXPECT_EQ(Count(report, "<HTML>"), 1u);
    EXPECT_TRUE(Closed(report));
    EXPECT_FALSE(h.run.IsPaused());
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_TRUE(h.messages.messages.empty());
}

TEST(SubmissionRun, StopWhileSubmittingFinishesThatSiteAndClosesTheReport) {
    RunHarness h(FiveSites());
    h.Choose({1, 2, 4});
    h.events.duringFetch = [&] {
        if (h.status.Status(1) == "Submitting")
            h.run.Stop();
    };
    h.run.RunSubmission();

    // The row never sent reads so, and counts as not done.
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", "Not submitted"}));
    // Finished counts rows that have a final status, including the one never sent, which is why it
    // is 3 while done is 2.
    EXPECT_EQ(h.run.Progress().finished, 3);
    EXPECT_EQ(h.run.Progress().done, 2);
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
    // The request stays set after a run that was stopped while working. A stop given during a
    // pause leaves it clear, as the next test checks.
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

    // No run is working at this point, so Stop itself has to mark the two waiting rows, close the
    // report and free the page before it returns.
    h.run.Stop();

    EXPECT_EQ(h.server.Requests().size(), 1u);
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Not submitted", "Not submitted"}));
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_EQ(SiteRows(h.Report()), 1u);
    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_TRUE(h.page.nav[NavButton::Next]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_FALSE(h.run.IsPaused());
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_FALSE(h.run.Flags().StopRequested);
}

TEST(SubmissionRun, PauseSeenBetweenSitesStopsBeforeTheNextOne) {
    RunHarness h(FiveSites());
    h.Choose({0, 1, 2, 3, 4});
    // The user presses Pause in a turn of the event loop between two sites, once two rows are done.
    h.events.script = [&] {
        if (h.status.Status(1) == "Done" && !h.run.IsPaused())
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done", kPending, kPending, kPending}));
    EXPECT_EQ(h.server.Requests().size(), 2u);
    // Submitting again while paused starts a fresh run into the report that is still open.
    h.events.script = nullptr;
    // Starts anew where PauseOrResume would have continued: all five sites are sent again. That
    // makes 2 + 5 = 7 requests, and as the open report keeps its first two rows, 7 report rows
    // too.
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

    // Pause, then Resume, with no row left pending.
    h.run.PauseOrResume();
    ASSERT_TRUE(h.run.IsPaused());
    h.run.PauseOrResume();

    // No row goes back to the pending text first, so each keeps its old status until its own turn
    // comes.
    EXPECT_EQ(h.status.changes, (std::vector<std::string>{"0:Submitting", "0:Done", "1:Submitting", "1:Done"}));
    EXPECT_EQ(h.server.Requests().size(), 4u);
    // The first run had closed its report, so this one starts a new file. It has two rows,
    // although four requests were made in all.
    EXPECT_EQ(SiteRows(h.Report()), 2u);
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_FALSE(h.run.IsPaused());
}

TEST(SubmissionRun, UnsupportedVersionOrNoConnectionChangesNothing) {
    struct Case {
        const char* what;
        std::string version;
        bool connected;
        std::string message;
        MessageIcon icon;
        bool pausedRunFirst; // a catalogue of an unsupported version never lets a run start
    };
    const Case cases[] = {
        {"unsupported data file", "1.3", true, "This Data File is not supported.\r\n\r\nPlease visit the website.",
         MessageIcon::None, false},
        {"no connection", "1.2", false,
         "This application requires you to be connected to the internet.\r\nYou are not connected to internet. "
         "Please check.",
         MessageIcon::Information, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness h(FiveSites(), c.version);
        h.Choose({1, 2, 4});
        // Both cases need an open report, to prove that the refused start leaves it alone. The
        // second gets one by pausing a run after its first site; in the first no run can start, so
        // the report is opened directly.
        if (c.pausedRunFirst) {
            h.events.duringFetch = [&] {
                if (!h.run.IsPaused())
                    h.run.PauseOrResume();
            };
            h.run.RunSubmission();
            ASSERT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending, kPending}));
        } else {
            ASSERT_EQ(h.report.StartReport(), "");
        }
        // Changed only now, since the paused run before it needed the connection. The recorders
        // are emptied next, so that what they hold afterwards comes from the refused start alone.
        h.connectivity.connected = c.connected;
        h.status.changes.clear();
        h.messages.messages.clear();
        const std::vector<std::string> statuses = h.status.Statuses();
        const std::size_t requests = h.server.Requests().size();
        const std::string before = h.Report();

        h.run.RunSubmission();

        // The refused start must come before any row is reset, so not even a change back to
        // pending is recorded.
        EXPECT_TRUE(h.status.changes.empty());
        EXPECT_EQ(h.status.Statuses(), statuses);
        EXPECT_EQ(h.server.Requests().size(), requests);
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
    // The folder "missing" is never created, so the report file cannot be either. The report is
    // opened before any site is sent, which is why the server sees nothing and the row stays
    // pending.
    RunHarness h(FiveSites(), "1.2", "missing/Report.html");
    h.Choose({0});
    h.run.RunSubmission();
    EXPECT_TRUE(h.server.Requests().empty());
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{kPending}));
    ASSERT_EQ(h.messages.messages.size(), 1u);
    EXPECT_EQ(h.messages.messages[0].title, "Error");
    EXPECT_EQ(h.messages.messages[0].text,
              "Report failed: cannot create " + h.dir.Folder() + "missing/Report.html: No such file or directory");
    EXPECT_FALSE(h.run.Flags().RunActive);
}

// The report is a pipe that the test breaks at a given turn between two sites; the first site's form answers 404.
TEST(SubmissionRun, AReportThatStopsTakingWritesIsToldAndEverySiteKeepsItsOwnOutcome) {
    struct Case {
        const char* what;
        // Turn 1 lies behind the report's opening lines but before any row; turn 2 comes when the
        // first row has been written. That is why rowsWritten is 0 in the first case and 1 in the
        // second.
        int breakAtTurn; // the turn of the event loop before the site of that number (from 1)
        bool stopThere;
        std::vector<std::string> statuses;
        std::vector<std::string> details;
        std::string title, text;
        MessageIcon icon;
        bool displayResult;
        std::size_t requests;
        std::size_t rowsWritten;
        // A site left unsent by a stop is not among them, so the second case lists row 0 alone.
        std::vector<std::string> told; // the final outcomes observers hear: never one that the report row undid
    };
    const Case cases[] = {
        // The site's own outcome moves into the detail. The report was closed by the failed row: the next site is
        // still posted, and the run ends saying where the incomplete report is.
        {"the first row cannot be written",
         1,
         false,
         {"Report failed", "Done"},
         {"Site error (HTTP 404)", ""},
         "Error",
         "Report incomplete: REPORT (Report failed: cannot write REPORT: Broken pipe)",
         MessageIcon::Warning,
         true,
         2,
         0,
         {"0:Report failed", "1:Done"}},
        {"the report's end cannot be written",
         2,
         true,
         {"Site error (HTTP 404)", "Not submitted"},
         {"", ""},
         "Error",
         "Report failed: cannot write REPORT: Broken pipe",
         MessageIcon::None,
         false,
         1,
         1,
         {"0:Site error (HTTP 404)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness h({{"Missing form", 404}, {"Site Two", 2}});
        h.Choose({0, 1});
        const auto reportPath = h.dir.Path() / "Report.html";
        std::string written;
        {
            // The pipe lives only in this block. The script refers to it and is therefore cleared
            // before the block ends.
            BreakableReport pipe(reportPath);
            ASSERT_TRUE(pipe.Ready());
            h.events.script = [&] {
                // Compares for equality, so the pipe is broken once and later turns pass by.
                if (h.events.turns != c.breakAtTurn)
                    return;
                // Keeps what had reached the pipe up to the break, since it cannot be read from
                // the report's path afterwards as from an ordinary file.
                written = pipe.Break();
                if (c.stopThere)
                    h.run.Stop();
            };
            h.run.RunSubmission();
            h.events.script = nullptr;
        }

        EXPECT_EQ(h.status.Statuses(), c.statuses);
        EXPECT_EQ(h.status.Details(), c.details);
        EXPECT_EQ(h.page.finished, c.told);
        ExpectListShowsTheEngine(h);
        // The failed report row replaces the status shown, but the HTTP status and the answer file
        // of the site remain.
        EXPECT_EQ(h.run.Outcome(0).httpStatus, 404);
        EXPECT_EQ(h.run.Outcome(0).answerFile, h.dir.Folder() + "rs_Missing form.html");
        EXPECT_TRUE(Contains(ReadFile(h.dir.Path() / "rs_Missing form.html"), "answer of site 404"));
        EXPECT_EQ(h.server.Requests().size(), c.requests);
        EXPECT_TRUE(h.run.ReportIncomplete());
        EXPECT_FALSE(h.report.IsOpen());
        ASSERT_EQ(h.messages.messages.size(), 1u);
        EXPECT_EQ(h.messages.messages[0].title, c.title);
        std::string text = c.text;
        // Puts the real path in place of the marker, which the first case holds twice. The search
        // heeds case, so the words "Report failed" and the file name Report.html are left as they
        // are.
        for (auto at = text.find("REPORT"); at != std::string::npos; at = text.find("REPORT"))
            text.replace(at, 6, reportPath.string());
        EXPECT_EQ(h.messages.messages[0].text, text);
        EXPECT_EQ(h.messages.messages[0].icon, c.icon);
        EXPECT_EQ(h.page.displayResultEnabled, c.displayResult);
        EXPECT_TRUE(h.page.nav[NavButton::Next]);
        EXPECT_FALSE(h.page.stopVisible);
        // What reached the report before it broke: the opening lines, and the rows written until then.
        EXPECT_TRUE(written.starts_with("<!DOCTYPE"));
        EXPECT_EQ(SiteRows(written), c.rowsWritten);
        if (c.rowsWritten > 0) {
            EXPECT_TRUE(Contains(written, h.AnswerLink("rs_Missing form.html") + " Site error (HTTP 404)"));
        }

        // The next run writes a whole report again and says nothing of the last one.
        std::filesystem::remove(reportPath);
        h.messages.messages.clear();
        h.run.RunSubmission();
        EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Site error (HTTP 404)", "Done"}));
        EXPECT_FALSE(h.run.ReportIncomplete());
        EXPECT_TRUE(h.messages.messages.empty());
        EXPECT_EQ(SiteRows(h.Report()), 2u);
        EXPECT_TRUE(Closed(h.Report()));
    }
}

TEST(SubmissionRun, ASecondRunNeverStartsWhileOneIsActive) {
    RunHarness h(FiveSites());
    h.Choose({0, 1});
    int attempts = 0;
    // Calls, from inside a fetch, everything that would start a run or change the list and page
    // beneath it. Each call has to return without effect while the run is active.
    h.events.duringFetch = [&] {
        ++attempts;
        h.run.RunSubmission();
        h.run.LoadSiteList();
        h.run.BuildSelectedSiteTable({0, 1, 2});
        h.run.ResetSubmissionPage();
    };
    h.run.RunSubmission();
    // One attempt per fetch, two in all: had a nested call started a run, its fetches would have
    // added more.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(h.server.Requests().size(), 2u);
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done"}));
    EXPECT_EQ(SiteRows(h.Report()), 2u);
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_EQ(h.run.LoadedSiteCount(), 5);
}

TEST(SubmissionRun, OnlySitesWithAStatusRowAreSubmitted) {
    RunHarness h(FiveSites());
    h.Choose({1});
    h.run.RunSubmission();
    EXPECT_EQ(h.server.Requests(), (std::vector<std::string>{"POST /site/2/add" + kPad}));
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done"}));
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_TRUE(h.messages.messages.empty());
}

TEST(SubmissionRun, AnEmptyStatusListSubmitsNothingAndClosesTheReport) {
    RunHarness h(FiveSites());
    // No rows, but still a run: the report is opened and closed with its heading alone, which
    // ReportRows leaves out.
    h.Choose({});
    h.run.RunSubmission();
    EXPECT_TRUE(h.server.Requests().empty());
    EXPECT_EQ(SiteRows(h.Report()), 0u);
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_TRUE(h.page.displayResultEnabled);
}

// The catalogue is rewritten between leaving the sites page and Submit.
TEST(SubmissionRun, ASelectedSiteFoundByNameIsPostedWhereverTheCatalogueNowHasIt) {
    struct Case {
        const char* what;
        std::vector<Site> before;
        std::vector<int> selection;
        std::vector<Site> after;
        std::vector<std::string> requests;
    };
    std::vector<Site> inserted = FiveSites();
    // Site Three moves from position 2 to 3. A run going by the old position would post Site Two
    // instead.
    inserted.insert(inserted.begin(), Site("New Site", 9));
    const Case cases[] = {
        {"a site inserted before the selected one", FiveSites(), {2}, inserted, {"GET /site/3/add" + kPad}},
        {"sites removed and the rest reordered",
         FiveSites(),
         {1, 3},
         {{"Site Five", 5, 0, true}, {"Site Four", 4}, {"Site Two", 2, 0, true}},
         {"POST /site/2/add" + kPad, "GET /site/4/add" + kPad}},
        // The second site of a name stays the second of that name.
        {"the second of two sites with one name",
         {{"Twin", 1}, {"Twin", 2}, {"Other", 3}},
         {1},
         {{"New Site", 9}, {"Twin", 1}, {"Other", 3}, {"Twin", 2}},
         {"GET /site/2/add" + kPad}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness h(c.before);
        h.Choose(c.selection);
        // The selection was made from the old catalogue; the run reads the new one when it starts.
        // In the second case Two and Four now stand in reverse order, yet the requests follow the
        // rows, Two first.
        h.WriteCatalogue(c.after);

        h.run.RunSubmission();

        EXPECT_EQ(h.server.Requests(), c.requests);
        EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>(c.selection.size(), "Done")));
        EXPECT_TRUE(h.messages.messages.empty());
        // Each report row names the selected site and the submission page of the record that was posted.
        const std::vector<std::string> rows = ReportRows(h.Report());
        ASSERT_EQ(rows.size(), c.selection.size());
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // The selection holds positions in the old list, so the site the user chose is looked
            // up there. Its number gives the submission page expected in the report, wherever the
            // new catalogue has it.
            const Site& site = c.before[static_cast<std::size_t>(c.selection[row])];
            EXPECT_TRUE(Contains(rows[row], ">" + site.name + "&nbsp;</a>")) << rows[row];
            EXPECT_TRUE(Contains(rows[row], ">" + h.SubmitPage(site) + "&nbsp;</a>")) << rows[row];
        }
    }
}

TEST(SubmissionRun, SelectedSitesThatLeftTheCatalogueAreOutOfSyncAndNotPosted) {
    struct Case {
        const char* what;
        std::vector<int> selection;
        std::vector<Site> after;
        std::vector<std::string> statuses;
        std::vector<std::string> requests;
        // "Out of Sync" for a site missing from the catalogue's middle, as the run meets it; "Out of sync at the end"
        // once the run ends, for rows whose place lies beyond the catalogue's last site.
        std::vector<std::string> messages;
    };
    std::vector<Site> renamed = FiveSites();
    renamed[1].name = "Site Two renamed";
    renamed[3].name = "Site Four renamed";
    std::vector<Site> shorter = FiveSites();
    // Leaves sites One to Three, so that Site Five, chosen at position 4, lies beyond the new end.
    shorter.erase(shorter.begin() + 3, shorter.end());
    const Case cases[] = {
        {"two renamed around one that stayed",
         {1, 2, 3},
         renamed,
         {"Out of sync", "Done", "Out of sync"},
         {"GET /site/3/add" + kPad},
         {"Out of Sync"}},
        {"the catalogue ends early",
         {1, 4},
         shorter,
         {"Done", "Out of sync"},
         {"POST /site/2/add" + kPad},
         {"Out of sync at the end"}},
        {"every selected site gone",
         {0, 1},
         {{"Other", 7}},
         {"Out of sync", "Out of sync"},
         {},
         {"Out of Sync", "Out of sync at the end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness h(FiveSites());
        h.Choose(c.selection);
        // In the last case the new catalogue has one site. The row chosen at position 0 lies
        // within it and brings "Out of Sync"; the one at position 1 lies beyond it and brings the
        // message at the end.
        h.WriteCatalogue(c.after);

        h.run.RunSubmission();

        EXPECT_EQ(h.status.Statuses(), c.statuses);
        ExpectListShowsTheEngine(h);
        EXPECT_EQ(h.server.Requests(), c.requests);
        std::vector<std::string> texts;
        for (const Message& message : h.messages.messages) {
            texts.push_back(message.text);
            EXPECT_EQ(message.title, "");
        }
        // Two renamed sites bring one message, not two: each kind of message is given at most once
        // in a run.
        EXPECT_EQ(texts, c.messages);
        const std::vector<std::string> rows = ReportRows(h.Report());
        // Rows that were not sent still appear in the report, with the reason in place of a link.
        ASSERT_EQ(rows.size(), c.selection.size());
        for (int row = 0; row < h.run.RowCount(); ++row) {
            if (h.run.Outcome(row).status != SiteStatus::OutOfSync)
                continue;
            SCOPED_TRACE("row " + std::to_string(row));
            EXPECT_EQ(h.run.Outcome(row).detail, "no longer in the catalogue; not sent");
            EXPECT_EQ(h.run.Outcome(row).answerFile, "");
            EXPECT_TRUE(
                Contains(rows[static_cast<std::size_t>(row)],
                         "<font face=verdana size=3>Out of sync (no longer in the catalogue; not sent)</font>"));
        }
        EXPECT_TRUE(Closed(h.Report()));
        EXPECT_FALSE(h.report.IsOpen());
        EXPECT_TRUE(h.page.displayResultEnabled);
        EXPECT_TRUE(h.page.nav[NavButton::Next]);

        // The messages come once per run.
        h.run.RunSubmission();
        // The second run finds the same gaps and tells them again, so the recorder holds twice the
        // number.
        EXPECT_EQ(h.messages.messages.size(), 2 * c.messages.size());
        EXPECT_EQ(h.status.Statuses(), c.statuses);
    }
}

TEST(SubmissionRun, SitesWhoseAnswerFileNamesCollideEachKeepTheirOwnAnswer) {
    struct Case {
        const char* what;
        std::string first, second;
        std::string firstFile, secondFile;
        bool pauseBetween; // the second site is posted by Resume
    };
    // Characters that would not do in a file name become underscores, so "a.b" and "a_b" both lead
    // to rs_a_b.html and the second gets " (2)". Names are compared without regard to case, but
    // each keeps its own letters, as in "rs_A_B (2).html".
    const Case cases[] = {
        {"dot and underscore", "a.b", "a_b", "rs_a_b.html", "rs_a_b (2).html", false},
        {"slash and colon", "A/B", "A:B", "rs_A_B.html", "rs_A_B (2).html", false},
        {"letter case only", "a.b", "A.B", "rs_a_b.html", "rs_A_B (2).html", false},
        {"paused between the two", "a.b", "a_b", "rs_a_b.html", "rs_a_b (2).html", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunHarness h({{c.first, 1}, {c.second, 2}});
        h.Choose({0, 1});
        if (c.pauseBetween) {
            h.events.duringFetch = [&] {
                if (h.events.fetches == 1)
                    h.run.PauseOrResume();
            };
        }
        h.run.RunSubmission();
        if (c.pauseBetween) {
            ASSERT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending}));
            // The resumed run must still know the name taken before the pause, or the second
            // answer would replace the first.
            h.run.PauseOrResume();
        }

        EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", "Done"}));
        EXPECT_EQ(h.run.Outcome(0).answerFile, h.dir.Folder() + c.firstFile);
        EXPECT_EQ(h.run.Outcome(1).answerFile, h.dir.Folder() + c.secondFile);
        // The server sends no line end; the saved file has one CRLF behind the answer.
        EXPECT_EQ(ReadFile(h.dir.Path() / c.firstFile), "<html>answer of site 1</html>\r\n");
        EXPECT_EQ(ReadFile(h.dir.Path() / c.secondFile), "<html>answer of site 2</html>\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.dir.Path()), {}), 4); // and catalogue, report

        const std::vector<std::string> rows = ReportRows(h.Report());
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_TRUE(Contains(rows[0], ">" + c.first + "&nbsp;</a>"));
        EXPECT_TRUE(Contains(rows[0], h.AnswerLink(c.firstFile)));
        EXPECT_TRUE(Contains(rows[1], ">" + c.second + "&nbsp;</a>"));
        EXPECT_TRUE(Contains(rows[1], h.AnswerLink(c.secondFile)));
    }
}

TEST(SubmissionRun, SummaryAndPauseFollowTheRun) {
    test::HeldClosedPort refusing;
    RunHarness h({{"One", 1}, {"Missing form", 404}, {"Refused", 3, refusing.Port()}, {"Four", 4}, {"Five", 5}});
    h.Choose({0, 1, 2, 3, 4});
    EXPECT_EQ(h.run.Summary().total, 5);
    EXPECT_EQ(h.run.Summary().counts, Counts({{SiteStatus::Pending, 5}}));
    EXPECT_FALSE(h.run.Summary().AllDone());
    EXPECT_FALSE(h.run.IsPaused());

    // "f<fetch>:<paused>" at the points where the user acts, as the run sees it.
    std::vector<std::string> seen;
    // Records the fetch number, what was done and whether the run counts as paused right after,
    // for example "f2 pause:paused". The fetch numbers show in which site's turn each press fell.
    const auto note = [&](const std::string& what) {
        seen.push_back("f" + std::to_string(h.events.fetches) + " " + what + ":" + (h.run.IsPaused() ? "paused" : "-"));
    };
    // Pause while the second site is fetched: that site is finished, then the run waits.
    h.events.duringFetch = [&] {
        if (h.events.fetches == 2) {
            h.run.PauseOrResume();
            note("pause");
        }
    };
    h.run.RunSubmission();
    EXPECT_TRUE(h.run.IsPaused());
    EXPECT_EQ(h.run.Summary().counts,
              Counts({{SiteStatus::Done, 1}, {SiteStatus::SiteError, 1}, {SiteStatus::Pending, 3}}));

    // Resume; while the fourth site is fetched Pause is pressed and taken back, then pressed again and Stop follows.
    h.events.duringFetch = [&] {
        note("fetch");
        if (h.events.fetches != 4)
            return;
        // Within one fetch the state goes to paused, back, and to paused again, and then Stop
        // takes it away. The last note therefore reads "-": a stop overrides a pause that has not
        // yet taken effect.
        h.run.PauseOrResume();
        note("pause");
        h.run.PauseOrResume();
        note("resume");
        h.run.PauseOrResume();
        h.run.Stop();
        note("stop");
    };
    h.run.PauseOrResume();
    EXPECT_EQ(seen, (std::vector<std::string>{"f2 pause:paused", "f3 fetch:-", "f4 fetch:-", "f4 pause:paused",
                                              "f4 resume:-", "f4 stop:-"}));
    EXPECT_FALSE(h.run.IsPaused());
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    // One and Four are done, the missing form and the refused site keep their own results, and
    // Five was never sent. Together that is 2 + 1 + 1 + 1, the total of 5.
    EXPECT_EQ(h.run.Summary().counts, Counts({{SiteStatus::Done, 2},
                                              {SiteStatus::SiteError, 1},
                                              {SiteStatus::NoResponse, 1},
                                              {SiteStatus::NotSubmitted, 1}}));
    EXPECT_EQ(h.server.Requests().size(), 3u); // the refused site never reached it
    ExpectListShowsTheEngine(h);

    // A fresh Submit starts every row again.
    h.events.duringFetch = nullptr;
    h.run.RunSubmission();
    const RunSummary summary = h.run.Summary();
    EXPECT_EQ(summary.total, 5);
    EXPECT_EQ(summary.counts, Counts({{SiteStatus::Done, 3}, {SiteStatus::SiteError, 1}, {SiteStatus::NoResponse, 1}}));
    EXPECT_FALSE(summary.AllDone());
    EXPECT_FALSE(h.run.IsPaused());
    ExpectListShowsTheEngine(h);
}

TEST(SubmissionRun, HostileSiteNamesAndUrlsStayInTheirFolderAndTheReportStaysWellFormed) {
    // The names try to climb out of the folder, to add a subfolder, to end an attribute and to
    // name a drive. The last entry puts markup into the site's own address; its submission page
    // still points to the test's server, so it is answered like the rest.
    RunHarness h({{"../../escape", 1},
                  {"a/b\\c", 2},
                  {R"(x"><script>alert(1)</script>)", 3, 0, true},
                  {"C:\\Windows\\evil.exe", 4},
                  {"pipe|star*q?.name", 5, 0, false, R"(http://x/"><img src=x onerror=alert(1)>)"}});
    h.Choose({0, 1, 2, 3, 4});
    h.run.RunSubmission();
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>(5, "Done")));

    std::vector<std::string> files;
    // Goes into subfolders as well, so an answer saved below the folder would show by its parent
    // path. One saved two levels above is looked for separately.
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
    // One heading row and five site rows. Markup from a name that got through unescaped would
    // change such counts.
    EXPECT_EQ(Count(report, "<tr>"), 6u);
    EXPECT_EQ(Count(report, "</tr>"), 6u);
    // Three links in each of the five rows: the site, its submission page and its answer.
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
    // Switched on by hand, because a paused run leaves it off and the check below could not tell
    // whether loading had disabled it.
    h.page.nav[NavButton::Next] = true;

    EXPECT_EQ(h.run.LoadSiteList(), 5);

    EXPECT_FALSE(h.report.IsOpen());
    // Loading ends the paused run in good order: its report gets its closing lines and is not left
    // cut off.
    EXPECT_TRUE(Closed(h.Report()));
    EXPECT_FALSE(h.page.nav[NavButton::Next]);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_FALSE(h.run.IsPaused());
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_FALSE(h.run.Flags().ResumeRun);
    ASSERT_EQ(h.run.Sites().size(), 5u);
    EXPECT_EQ(h.run.Sites()[4].name, "Site Five");
    // The status list is the submission page's; a reload leaves it alone.
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending}));

    // A fresh Submit after the reset starts a new report and resets every status.
    h.events.duringFetch = nullptr;
    h.status.changes.clear();
    h.run.RunSubmission();
    // The first change puts row 0 back to pending. A resumed run would have begun with
    // "Submitting", so this shows that the pause was forgotten.
    EXPECT_EQ(h.status.changes.front(), "0:  ---  ");
    EXPECT_EQ(SiteRows(h.Report()), 2u);
}

TEST(SubmissionRun, ResetSubmissionPageEndsAPausedRunAndClosesItsReport) {
    RunHarness h(FiveSites());
    h.Choose({1, 2});
    h.events.duringFetch = [&] {
        if (h.events.fetches == 1)
            h.run.PauseOrResume();
    };
    h.run.RunSubmission();
    ASSERT_TRUE(h.run.IsPaused());
    ASSERT_TRUE(h.report.IsOpen());
    // Switched on by hand so that the reset has something to switch off.
    h.page.displayResultEnabled = true;

    h.run.ResetSubmissionPage();

    EXPECT_FALSE(h.run.Flags().StopRequested);
    EXPECT_FALSE(h.run.Flags().PauseRequested);
    EXPECT_FALSE(h.run.Flags().ResumeRun);
    EXPECT_FALSE(h.run.Flags().RunActive);
    EXPECT_FALSE(h.run.IsPaused());
    EXPECT_EQ(h.page.pauseCaption, "&Pause");
    EXPECT_FALSE(h.page.pauseEnabled);
    EXPECT_FALSE(h.page.stopVisible);
    EXPECT_FALSE(h.page.displayResultEnabled);
    EXPECT_FALSE(h.report.IsOpen());
    const std::string report = h.Report();
    // The closing lines follow directly behind the last row, once, with nothing between them.
    EXPECT_TRUE(report.ends_with("</tr>\r\n</table>\r\n</BODY>\r\n</HTML>\r\n"));
    EXPECT_EQ(SiteRows(report), 1u);
    EXPECT_EQ(h.status.Statuses(), (std::vector<std::string>{"Done", kPending}));

    // The paused run is over: the button pauses now, it does not resume it.
    h.events.duringFetch = nullptr;
    // With the resume forgotten, the button only sets the paused state again. The request count
    // stays at 1, so the pending row was not sent.
    h.run.PauseOrResume();
    EXPECT_TRUE(h.run.IsPaused());
    EXPECT_EQ(h.server.Requests().size(), 1u);
}

TEST(SubmissionRun, ResetSubmissionPageWithNoReportOpenWritesNothing) {
    for (const bool runFirst : {false, true}) {
        SCOPED_TRACE(runFirst ? "after a finished run" : "before any run");
        RunHarness h(FiveSites());
        h.Choose({0});
        if (runFirst)
            h.run.RunSubmission();
        const auto path = h.dir.Path() / "Report.html";
        const std::string before = runFirst ? h.Report() : "";

        h.run.ResetSubmissionPage();

        // Before any run the reset must not create a report, and after a finished one it must not
        // add a second ending.
        EXPECT_EQ(std::filesystem::exists(path), runFirst);
        if (runFirst) {
            EXPECT_EQ(h.Report(), before);
        }
        EXPECT_FALSE(h.page.stopVisible);
        EXPECT_FALSE(h.page.displayResultEnabled);
    }
}

TEST(SubmissionRun, DotsInANameBecomeUnderscoresInItsAnswerFile) {
    // Only the dots change; the space in the name stays in the file name.
    RunHarness h({{"www.example.com download", 1}});
    h.Choose({0});
    h.run.RunSubmission();
    EXPECT_TRUE(std::filesystem::exists(h.dir.Path() / "rs_www_example_com download.html"));
}

// For comparing lists whose order depends on the timing of threads. Doubles are kept, so a site
// sent twice still makes the lists differ.
template <typename T> std::vector<T> Sorted(std::vector<T> items) {
    std::sort(items.begin(), items.end());
    return items;
}

// The row of a status change ("3:Done" -> 3).
int ChangedRow(const std::string& change) {
    return std::stoi(change.substr(0, change.find(':')));
}

// Twelve sites, four at once: some answer at once, the first is held until a later one has finished, four are held
// until all four are in flight, one hangs to its time-out, one is refused, one answers 500. They finish out of list
// order.
TEST(SubmissionRun, FourAtOnceSendEverySiteOnceWithItsOwnOutcomeAndReportRowsInListOrder) {
    using Hold = HeldSiteServer::Hold;
    // Made before the harness because the sites need its port and its hang port, and so that it
    // outlives the run that talks to it.
    HeldSiteServer server;
    test::HeldClosedPort refusing;
    constexpr int kHangRow = 5;
    constexpr int kOpenerRow = 6; // when its status shows, the test lets the first site answer
    struct Planned {
        Site site;
        HeldSiteServer::Plan plan;
        std::string status, detail;
    };
    // Site numbers, not rows. Four members with four sites at once means that the group is
    // released only if the run fills all its places; with fewer it would show up in Overdue.
    const std::vector<int> group = {8, 9, 10, 11};
    const int port = server.Port();
    const std::vector<Planned> planned = {
        {{"Held first", 1, port}, {200, Hold::UntilOpened, {}}, "Done", ""},
        {{"Quick", 2, port}, {}, "Done", ""},
        {{"Server error", 3, port, true}, {500, Hold::None, {}}, "Site error (HTTP 500)", ""},
        {{"Refused", 4, refusing.Port()}, {}, "No response", "connection refused"},
        {{"Quick post", 5, port, true}, {}, "Done", ""},
        {{"Hangs", 6, server.HangPort()}, {}, "No response", "timed out after 0.3 s"},
        {{"Opener", 7, port}, {}, "Done", ""},
        {{"Group a", 8, port}, {200, Hold::UntilAllArrived, group}, "Done", ""},
        {{"Group b", 9, port, true}, {200, Hold::UntilAllArrived, group}, "Done", ""},
        {{"Group c", 10, port}, {200, Hold::UntilAllArrived, group}, "Done", ""},
        {{"Group d", 11, port}, {200, Hold::UntilAllArrived, group}, "Done", ""},
        {{"Last", 12, port, true}, {}, "Done", ""},
    };
    std::vector<Site> sites;
    std::vector<std::string> statuses, details, expectedRequests;
    for (const Planned& p : planned) {
        sites.push_back(p.site);
        statuses.push_back(p.status);
        details.push_back(p.detail);
        server.SetPlan(p.site.number, p.plan);
        // The refused site reaches no server, so it is left out. The hanging one is kept, since
        // its request is received although it is never answered.
        if (p.site.port != refusing.Port()) {
            expectedRequests.push_back(std::string(p.site.post ? "POST" : "GET") + " /site/" +
                                       std::to_string(p.site.number) + "/add" + kPad);
        }
    }
    RunHarness h(sites);
    h.Choose({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    h.run.SetSitesAtOnce(4);

    int mostSubmitting = 0;
    std::vector<std::string> reportFaults;
    // Empty until the opener ends, so that "no rows written yet" can be told from "this moment
    // never came".
    std::optional<std::size_t> rowsWhenOpenerEnded;
    // Called when a row's status is shown. It looks at the whole list and the report at that
    // moment, which catches faults that would have evened out by the end of the run.
    h.status.onShow = [&](int row) {
        const std::vector<std::string> shown = h.status.Statuses();
        mostSubmitting =
            std::max(mostSubmitting, static_cast<int>(std::count(shown.begin(), shown.end(), "Submitting")));
        if (shown[static_cast<std::size_t>(row)] == "Submitting") {
            // The site is sent right after its row says so: only the one that hangs gets the short time-out.
            h.submitter.SetTimeout(row == kHangRow ? std::chrono::milliseconds(300) : std::chrono::milliseconds(30000));
            return;
        }
        // At every moment the report holds rows only of finished sites, from the top and in list order.
        std::size_t finishedFromTop = 0;
        // Counts the unbroken stretch of finished rows at the top. With row 0 still submitting and
        // rows 1 and 2 done it is 0, so the report may not hold a row yet.
        while (finishedFromTop < shown.size() && shown[finishedFromTop] != kPending &&
               shown[finishedFromTop] != "Submitting")
            ++finishedFromTop;
        const std::vector<std::string> written = ReportRows(h.Report());
        // Fewer rows than finished sites are allowed, since the report may follow a little later;
        // more would mean that a row was written ahead of its turn.
        if (written.size() > finishedFromTop)
            reportFaults.push_back(std::to_string(written.size()) + " rows written, " +
                                   std::to_string(finishedFromTop) + " sites finished from the top");
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (!Contains(written[i], ">" + sites[i].name + "&nbsp;</a>"))
                reportFaults.push_back("report row " + std::to_string(i) + " is not " + sites[i].name);
        }
        if (row == kOpenerRow) {
            rowsWhenOpenerEnded = written.size();
            // The first site answers only now. A run that waited for it before sending the seventh
            // would leave it held until the limit and be found in Overdue.
            server.Open(planned[0].site.number);
        }
    };

    h.run.RunSubmission();

    EXPECT_EQ(h.status.Statuses(), statuses);
    EXPECT_EQ(h.status.Details(), details);
    ExpectListShowsTheEngine(h);
    EXPECT_TRUE(h.messages.messages.empty());

    // Every site reached the server exactly once, with its own request; never more than four were there at once,
    // and four were.
    // The hanging site's server may record its request only after the run has ended.
    ASSERT_TRUE(server.WaitUntilReceived(planned[kHangRow].site.number));
    // Sorted on both sides, because requests in flight together arrive in no fixed order.
    EXPECT_EQ(Sorted(server.Requests()), Sorted(expectedRequests));
    EXPECT_EQ(server.MaxInFlight(), 4);
    EXPECT_EQ(mostSubmitting, 4);
    EXPECT_TRUE(server.Overdue().empty()) << ::testing::PrintToString(server.Overdue());

    // The sites behind the held first one went on, and its row waited for it.
    const auto& changes = h.status.changes;
    const auto at = [&](const std::string& change) {
        // A change that never came gets the position behind the last entry, so a missing "6:Done"
        // fails the comparison below.
        return std::find(changes.begin(), changes.end(), change) - changes.begin();
    };
    EXPECT_LT(at("6:Done"), at("0:Done"));
    // Sites further down had finished by then, but row 0 was still held, so no row could be
    // written.
    EXPECT_EQ(rowsWhenOpenerEnded, std::optional<std::size_t>(0));
    EXPECT_TRUE(reportFaults.empty()) << ::testing::PrintToString(reportFaults);

    // Each site's answer is its own, and nothing is saved for the sites that did not answer.
    for (std::size_t row = 0; row < planned.size(); ++row) {
        SCOPED_TRACE(sites[row].name);
        const auto file = h.dir.Path() / ("rs_" + sites[row].name + ".html");
        if (statuses[row] == "No response") {
            EXPECT_FALSE(std::filesystem::exists(file));
        } else {
            EXPECT_EQ(ReadFile(file), "<html>answer of site " + std::to_string(sites[row].number) + "</html>\r\n");
        }
    }

    const std::string report = h.Report();
    const std::vector<std::string> rows = ReportRows(report);
    ASSERT_EQ(rows.size(), planned.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        SCOPED_TRACE(sites[row].name);
        EXPECT_TRUE(Contains(rows[row], ">" + sites[row].name + "&nbsp;</a>")) << rows[row];
        const std::string answer = h.AnswerLink("rs_" + sites[row].name + ".html");
        // A done site has its link alone, one without an answer has the reason in brackets and no
        // link, and one that answered with an error has the link followed by its status.
        const std::string expected = statuses[row] == "Done"          ? answer + "</font>"
                                     : statuses[row] == "No response" ? "No response (" + details[row] + ")</font>"
                                                                      : answer + " " + statuses[row] + "</font>";
        EXPECT_TRUE(Contains(rows[row], expected)) << rows[row];
    }
    EXPECT_TRUE(Closed(report));
    EXPECT_TRUE(h.page.displayResultEnabled);
    EXPECT_FALSE(h.run.IsActive());
}

// Pause or Stop is pressed while four sites are in flight, all four held at the server; the test lets them answer
// right after the press.
TEST(SubmissionRun, PauseOrStopWithFourSitesInFlightLetsThemFinishAndStartsNoOther) {
    struct Case {
        const char* what;
        bool stop;
    };
    const Case cases[] = {{"pause, then resume", false}, {"stop", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldSiteServer server;
        std::vector<Site> sites;
        std::vector<std::string> finalStatuses;
        for (int number = 1; number <= 10; ++number) {
            // Numbers 2, 5 and 8 use POST, so both methods occur among the four sent first and
            // among those that follow.
            sites.emplace_back("Site " + std::to_string(number), number, server.Port(), number % 3 == 2);
            finalStatuses.push_back(number == 3 ? "Site error (HTTP 500)" : "Done");
            if (number <= 4)
                server.SetPlan(number, {number == 3 ? 500 : 200, HeldSiteServer::Hold::UntilOpened, {}});
        }
        RunHarness h(sites);
        h.Choose({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        h.run.SetSitesAtOnce(4);

        bool pressed = false;
        bool fourInFlight = false;
        std::size_t changesAtPress = 0;
        h.events.whileWorking = [&] {
            // The callback can come many times in a run; the press must happen once, above all
            // because a second PauseOrResume would take the first back.
            if (pressed)
                return;
            pressed = true;
            // Waits until all four are inside the handlers before the press. Otherwise some might
            // not have been sent yet, and how many finish would depend on chance.
            fourInFlight = server.WaitUntilInFlight(4);
            if (c.stop)
                h.run.Stop();
            else
                h.run.PauseOrResume();
            // Taken while all four are still held, so none can have finished. Whatever is recorded
            // from here on was caused by the press or by the answers released below.
            changesAtPress = h.status.changes.size();
            for (int number = 1; number <= 4; ++number)
                server.Open(number);
        };
        h.run.RunSubmission();
        h.events.whileWorking = nullptr;

        ASSERT_TRUE(pressed);
        EXPECT_TRUE(fourInFlight);
        EXPECT_TRUE(server.Overdue().empty()) << ::testing::PrintToString(server.Overdue());
        // Only the four in flight at the press reached the server, once each, and each got its status; no row
        // started after the press.
        EXPECT_EQ(Sorted(server.Arrivals()), (std::vector<int>{1, 2, 3, 4}));
        // The rows a stop leaves unsent read so; a paused run's wait to be sent.
        std::vector<std::string> statuses(10, c.stop ? "Not submitted" : kPending);
        std::copy_n(finalStatuses.begin(), 4, statuses.begin());
        EXPECT_EQ(h.status.Statuses(), statuses);
        ExpectListShowsTheEngine(h);
        // Rows have one digit here, so sorting the texts also sorts the rows, and the list can be
        // written in that order.
        std::vector<std::string> changes = {"0:Done", "1:Done", "2:Site error (HTTP 500)", "3:Done"};
        for (int row = 4; c.stop && row < 10; ++row)
            changes.push_back(std::to_string(row) + ":Not submitted");
        EXPECT_EQ(Sorted(std::vector<std::string>(h.status.changes.begin() + static_cast<long>(changesAtPress),
                                                  h.status.changes.end())),
                  changes);
        EXPECT_FALSE(h.run.IsActive());

        std::vector<std::string> rows = ReportRows(h.Report());
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t row = 0; row < rows.size(); ++row)
            EXPECT_TRUE(Contains(rows[row], ">" + sites[row].name + "&nbsp;</a>")) << rows[row];
        // A stop closes the report behind its four rows, while a pause leaves it open for the six
        // still to come.
        EXPECT_EQ(Closed(h.Report()), c.stop);
        EXPECT_EQ(h.report.IsOpen(), !c.stop);
        EXPECT_EQ(h.run.IsPaused(), !c.stop);
        EXPECT_EQ(h.page.pauseCaption, c.stop ? "&Pause" : "&Resume");
        EXPECT_EQ(h.page.pauseEnabled, !c.stop);
        EXPECT_EQ(h.page.stopVisible, !c.stop);
        EXPECT_EQ(h.page.displayResultEnabled, c.stop);
        EXPECT_EQ(h.page.nav[NavButton::Next], c.stop);
        if (c.stop)
            continue;

        // Resume sends exactly the pending rows, into the same report.
        const std::size_t changesBefore = h.status.changes.size();
        h.run.PauseOrResume();

        EXPECT_EQ(h.status.Statuses(), finalStatuses);
        ExpectListShowsTheEngine(h);
        const std::vector<int> arrivals = server.Arrivals();
        ASSERT_EQ(arrivals.size(), 10u);
        // The first four arrivals belong to the part before the pause. The rest must be exactly
        // the six pending sites, in whatever order they came.
        EXPECT_EQ(Sorted(std::vector<int>(arrivals.begin() + 4, arrivals.end())),
                  (std::vector<int>{5, 6, 7, 8, 9, 10}));
        // Looks only at changes made since the resume: a finished row, 0 to 3, must not be touched
        // again, not even to show the same status.
        for (auto change = h.status.changes.begin() + static_cast<long>(changesBefore);
             change != h.status.changes.end(); ++change)
            EXPECT_GE(ChangedRow(*change), 4) << *change;
        // The limit of four holds over both parts of the run.
        EXPECT_EQ(server.MaxInFlight(), 4);
        for (const Site& site : sites) {
            EXPECT_EQ(ReadFile(h.dir.Path() / ("rs_" + site.name + ".html")),
                      "<html>answer of site " + std::to_string(site.number) + "</html>\r\n");
        }
        const std::string report = h.Report();
        rows = ReportRows(report);
        ASSERT_EQ(rows.size(), 10u);
        for (std::size_t row = 0; row < rows.size(); ++row)
            EXPECT_TRUE(Contains(rows[row], ">" + sites[row].name + "&nbsp;</a>")) << rows[row];
        EXPECT_EQ(Count(report, "<HTML>"), 1u);
        EXPECT_TRUE(Closed(report));
        EXPECT_FALSE(h.run.IsPaused());
        EXPECT_TRUE(h.page.displayResultEnabled);
    }
}

// Done sites' answers are read on the judging threads while other sites are in flight. Each site is told as done
// only with its verdict, and a run that is stopped with answers still being read ends once they all are.
TEST(SubmissionRun, EveryDoneSiteIsToldWithItsVerdictAndAStoppedRunWaitsForTheAnswersBeingRead) {
    // The test server's answers read "answer of site N".
    VerdictRules rules;
    // A falsy result means that the layer was accepted. Its phrase occurs in each answer of the
    // test server, so an answer that is read gets the verdict accepted.
    ASSERT_FALSE(rules.AddLayer("[accepted, en]\nanswer of site\n", "test-rules.txt"));
    // Notes row, status and verdict at the moment a site is told as finished. A verdict that
    // arrived only later would leave "unread" in the text, as in "0:Done:unread".
    struct Told final : RunObserver {
        void SiteFinished(const FinishedSite& site) override {
            sites.push_back(std::to_string(site.row) + ":" + StatusText(site.outcome) + ":" +
                            (site.outcome.judged ? std::string(VerdictName(site.outcome.verdict.verdict)) : "unread"));
        }
        std::vector<std::string> sites;
    };
    const struct {
        const char* what;
        bool stop;
    } cases[] = {{"to the end", false}, {"stopped with four in flight", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeldSiteServer server;
        std::vector<Site> sites;
        // Many more sites than the four sent at once, so that answers are read while further sites
        // are still on their way.
        constexpr int kSites = 24;
        for (int number = 1; number <= kSites; ++number) {
            sites.emplace_back("Site " + std::to_string(number), number, server.Port(), number % 2 == 0);
            if (number <= 4)
                server.SetPlan(number, {number == 3 ? 500 : 200, HeldSiteServer::Hold::UntilOpened, {}});
        }
        // Declared before the harness because the run keeps it as an observer; it must not go
        // before the run does.
        Told told;
        RunHarness h(sites, "1.2", "Report.html", &rules);
        h.run.AddObserver(told);
        std::vector<int> all(kSites);
        std::iota(all.begin(), all.end(), 0);
        h.Choose(all);
        h.run.SetSitesAtOnce(4);
        bool pressed = false;
        h.events.whileWorking = [&] {
            if (pressed)
                return;
            pressed = true;
            // A failed ASSERT leaves only this callback. The held sites then answer at the limit,
            // and the run still comes to its end.
            ASSERT_TRUE(server.WaitUntilInFlight(4));
            if (c.stop)
                h.run.Stop();
            // With a stop, the four answers are let go only after the press. All of them therefore
            // come in, and are read, while the run is already ending.
            for (int number = 1; number <= 4; ++number)
                server.Open(number);
        };
        h.run.RunSubmission();
        h.events.whileWorking = nullptr;

        // The four in flight finish in spite of the stop, and nothing else is sent.
        const int ran = c.stop ? 4 : kSites;
        std::vector<std::string> expected;
        for (int row = 0; row < ran; ++row)
            expected.push_back(std::to_string(row) + (row == 2 ? ":Site error (HTTP 500):unread" : ":Done:accepted"));
        // Compared without sorting: the sites are told in list order although four are in flight
        // at once and their answers may come in another order.
        EXPECT_EQ(told.sites, expected);
        for (int row = 0; row < kSites; ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const SiteOutcome& outcome = h.run.Outcome(row);
            // Row 2 answered with HTTP 500, and only done sites are judged. Rows never sent have
            // no answer to read.
            EXPECT_EQ(outcome.judged, row < ran && row != 2);
            if (outcome.judged) {
                EXPECT_EQ(outcome.verdict.verdict, Verdict::Accepted);
            }
        }
        // All that ran except row 2: 3 after the stop, 23 for the full run.
        EXPECT_EQ(h.run.Summary().Verdicts(Verdict::Accepted), ran - 1);
        EXPECT_EQ(SiteRows(h.Report()), static_cast<std::size_t>(ran));
        EXPECT_TRUE(Closed(h.Report()));
        EXPECT_FALSE(h.run.IsActive());
    }
}

} // namespace
} // namespace tarvelin
