#include "catalogue/CategorySets.h"
#include "catalogue/Scrambler.h"
#include "submission/EncDec.h"
#include "support/DemoFarmProcess.h"
#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <ctime>
#include <regex>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tarvelin {
namespace {

using test::BuiltProgram;
using test::Count;
using test::Lines;
using test::ProcessResult;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;

// Download sites on 127.0.0.1. Each form /site/<n>/add records what it was sent and answers with a page naming
// the site; `beforeAnswer` runs first when set (to act while a site is in flight).
class SiteServer {
public:
    SiteServer() {
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            std::function<void(int)> hook;
            {
                std::lock_guard lock(m_mutex);
                std::string params;
                for (const auto& [name, value] : request.params)
                    params += " " + name + "=" + value;
                m_requests.push_back(request.method + " " + request.path + params);
                hook = beforeAnswer;
            }
            const int number = std::stoi(request.matches[1].str());
            if (hook)
                hook(number);
            response.set_content("<html>answer of site " + std::to_string(number) + "</html>", "text/html");
        };
        m_server.Server().Get(R"(/site/(\d+)/add)", answer);
        m_server.Server().Post(R"(/site/(\d+)/add)", answer);
        // PAD files set by the test; "{self}" in one becomes the address it was fetched under.
        m_server.Server().Get(R"(/pad/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            const auto pad = m_pads.find(request.matches[1].str());
            if (pad == m_pads.end()) {
                response.status = 404;
                return;
            }
            std::string body = pad->second;
            if (const std::size_t self = body.find("{self}"); self != std::string::npos)
                body.replace(self, 6, "http://127.0.0.1:" + std::to_string(Port()) + request.path);
            response.set_content(body, "text/xml");
        });
        m_server.Start();
    }
    // Serves `body` as /pad/`name`; returns its URL.
    std::string SetPad(const std::string& name, const std::string& body) {
        std::lock_guard lock(m_mutex);
        m_pads[name] = body;
        return "http://127.0.0.1:" + std::to_string(Port()) + "/pad/" + name;
    }
    [[nodiscard]] int Port() const { return m_server.Port(); }
    [[nodiscard]] std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    void SetBeforeAnswer(std::function<void(int)> hook) {
        std::lock_guard lock(m_mutex);
        beforeAnswer = std::move(hook);
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::function<void(int)> beforeAnswer;
    std::map<std::string, std::string> m_pads;
    // Last, so that it stops (and no handler runs) before the members the handlers use are gone.
    test::LocalServer<> m_server;
};

struct CatalogueSite {
    CatalogueSite(std::string name, int number, std::vector<std::string> extra = {}, std::string host = "127.0.0.1",
                  std::string action = "add")
        : name(std::move(name)), number(number), extra(std::move(extra)), host(std::move(host)),
          action(std::move(action)) {}
    std::string name;
    int number;
    std::vector<std::string> extra; // further key lines
    std::string host;
    std::string action;
};

// The plain lines of a catalogue whose sites post to `port`: two header lines, then per site "enabled", its name
// (line 4 for the first site), url, submitpage, action, padurl, the extra lines and an empty line.
std::vector<std::string> CatalogueLines(int port, const std::vector<CatalogueSite>& sites) {
    std::vector<std::string> lines = {"Test catalogue", "1.2"};
    for (const auto& site : sites) {
        const std::string base = "http://" + site.host + ":" + std::to_string(port);
        lines.insert(lines.end(), {"enabled", "name=" + site.name, "url=" + base + "/",
                                   "submitpage=" + base + "/site/" + std::to_string(site.number) + "/form.php",
                                   "action=" + site.action, "padurl=pad"});
        lines.insert(lines.end(), site.extra.begin(), site.extra.end());
        lines.push_back("");
    }
    lines.push_back("");
    return lines;
}

// A scrambled catalogue whose sites post to `port`.
std::string WriteCatalogue(const TempDir& dir, int port, const std::vector<CatalogueSite>& sites) {
    return test::WriteScrambledFile(dir.Path() / "projenc.ini", CatalogueLines(port, sites), DataFileKey).string();
}

// Turns the first digit of line `number` (from 1) of a scrambled file into "G", which no pair of digits accepts.
void DamageLine(const std::string& path, std::size_t number) {
    std::string text = ReadFile(path);
    std::size_t start = 0;
    for (std::size_t line = 1; line < number; ++line)
        start = text.find("\r\n", start) + 2;
    ASSERT_LT(start, text.size());
    ASSERT_NE(text.compare(start, 2, "\r\n"), 0) << "line " << number << " is empty";
    text[start] = 'G';
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// One site after another, so that the lines come in list order; the run with several sites at once has tests of its
// own below.
// A run history of its own for every run, so that no run skips the sites an earlier test submitted to.
std::string FreshHistory() {
    static TempDir folder;
    static int count = 0;
    return (folder.Path() / ("history-" + std::to_string(++count) + ".sqlite3")).string();
}

ProcessResult RunSubmit(std::vector<std::string> args) {
    args.insert(args.begin(), {"submit", "--jobs", "1", "--no-pad-check", "--history", FreshHistory()});
    return RunProgram(BuiltProgram("tarvelin-cli"), args);
}

class SubmitCommand : public ::testing::Test {
protected:
    ProcessResult Submit(std::vector<std::string> args) { return RunSubmit(std::move(args)); }

    TempDir dir;
    SiteServer server;
};

TEST_F(SubmitCommand, SubmitsTheChosenSitesAndWritesTheReport) {
    const std::string catalogue =
        WriteCatalogue(dir, server.Port(),
                       {{"Alpha", 1, {"method=post", "cattype=3", "cat=category", "regnowid=rn"}},
                        {"Beta", 2, {}},
                        {"Gamma", 3, {"listtype=type", "listtypenew=new", "listtypeupdate=upd"}, "localhost"}});
    const std::string output = (dir.Path() / "out").string();
    const auto result =
        Submit({"--pad", "http://127.0.0.1/pad.xml", "--catalogue", catalogue, "--output", output, "--site", "Alpha",
                "--site", "Gamma", "--cat3", "Business/Finance", "--regnow", "R 1", "--first-time"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"[1/2] Alpha: Done, unknown", "[2/2] Gamma: Done, unknown", "2 done (2 sites)",
                                        "2 sites: 2 unknown", "Report: " + output + "/Report.html"}));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string>{"POST /site/1/add category=3 pad=http://127.0.0.1/pad.xml rn=R 1",
                                        "GET /site/3/add pad=http://127.0.0.1/pad.xml type=new"}));
    const std::string report = ReadFile(dir.Path() / "out" / "Report.html");
    EXPECT_EQ(Count(report, "<tr>"), 3u);
    EXPECT_TRUE(report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n"));
    EXPECT_NE(ReadFile(dir.Path() / "out" / "rs_Alpha.html").find("answer of site 1"), std::string::npos);
    EXPECT_NE(ReadFile(dir.Path() / "out" / "rs_Gamma.html").find("answer of site 3"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out" / "rs_Beta.html"));
}

TEST_F(SubmitCommand, ARelativeOutputFolderStillLinksTheAnswersFromTheReport) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1}});
    const auto relative = std::filesystem::relative(dir.Path() / "out", std::filesystem::current_path());
    ASSERT_TRUE(relative.is_relative());
    const auto result =
        Submit({"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--all", "--output", relative.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string folder = std::filesystem::canonical(dir.Path() / "out").string() + "/";
    EXPECT_NE(result.out.find("Report: " + folder + "Report.html"), std::string::npos) << result.out;
    EXPECT_NE(ReadFile(dir.Path() / "out" / "Report.html").find(R"(<a href=")" + folder + R"(rs_One.html">)"),
              std::string::npos);
}

TEST_F(SubmitCommand, SitesThatFailGiveExitStatusOne) {
    // A port that is bound but never listens refuses every connection.
    const int refusing = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(refusing, reinterpret_cast<sockaddr*>(&address), &length);
    const int deadPort = ntohs(address.sin_port);

    std::vector<std::string> lines = {"Test catalogue",
                                      "1.2",
                                      "enabled",
                                      "name=Live",
                                      "submitpage=http://127.0.0.1:" + std::to_string(server.Port()) + "/site/1/f",
                                      "action=add",
                                      "",
                                      "enabled",
                                      "name=Dead",
                                      "submitpage=http://127.0.0.1:" + std::to_string(deadPort) + "/site/2/f",
                                      "action=add",
                                      "",
                                      "enabled",
                                      "name=Missing",
                                      "submitpage=http://127.0.0.1:" + std::to_string(server.Port()) + "/nowhere/f",
                                      "action=add",
                                      "",
                                      ""};
    const auto catalogue = test::WriteScrambledFile(dir.Path() / "projenc.ini", lines, DataFileKey);
    const auto result = Submit({"--pad", "http://p/pad.xml", "--catalogue", catalogue.string(), "--output",
                                dir.Folder(), "--all", "--timeout", "5"});
    ::close(refusing);

    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"[1/3] Live: Done, unknown", "[2/3] Dead: No response (connection refused)",
                                        "[3/3] Missing: Site error (HTTP 404; empty answer)",
                                        "1 done, 1 no response, 1 site error (3 sites)",
                                        "3 sites: 1 unknown, 2 not done", "Report: " + dir.Folder() + "Report.html"}));
    EXPECT_EQ(result.err, "");
    // An empty error page leaves nothing to look at: no answer file.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "rs_Live.html"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "rs_Dead.html"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "rs_Missing.html"));
}

TEST_F(SubmitCommand, BadUsageNamesTheOptionAndSendsNothing) {
    const std::string catalogue = WriteCatalogue(
        dir, server.Port(), {{"Alpha", 1, {"cattype=2", "cat=c"}}, {"Beta", 2, {"cattype=4", "cat=c"}}, {"Gamma", 3}});
    const auto set4 = CategorySet(4);
    std::string ambiguous;
    for (std::size_t i = 0; i < set4.size() && ambiguous.empty(); ++i) {
        for (std::size_t j = i + 1; j < set4.size(); ++j) {
            if (set4[i].text == set4[j].text)
                ambiguous = std::string(set4[i].text);
        }
    }
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string named; // must appear in the one line on standard error
    };
    std::vector<Case> cases = {
        {"no PAD URL", {"--catalogue", catalogue, "--all", "--cat2", "0", "--cat4", "0"}, "--pad"},
        {"an empty PAD URL", {"--pad", "", "--catalogue", catalogue, "--site", "Gamma"}, "--pad"},
        {"a PAD URL without its scheme",
         {"--pad", "127.0.0.1/pad.xml", "--catalogue", catalogue, "--site", "Gamma"},
         "--pad: Enter the full address of your PAD file, starting with http:// or https://"},
        {"a PAD URL of \"http://\" alone",
         {"--pad", " http:// ", "--catalogue", catalogue, "--site", "Gamma"},
         "starting with http:// or https://"},
        {"no sites chosen", {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue}, "--site"},
        {"an unknown site",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--site", "Delta"},
         "Delta"},
        {"a site name is matched exactly",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "gamma"},
         "gamma"},
        {"--site together with --all",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--all"},
         "--all"},
        {"a needed category set left out",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--all", "--cat4", "0"},
         "--cat2"},
        {"a category text that is no entry",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Alpha", "--cat2", "No Such Category"},
         "--cat2"},
        {"a position beyond the set",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Alpha", "--cat2", "100000"},
         "--cat2"},
        {"a negative position",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Alpha", "--cat2", "-1"},
         "--cat2"},
        {"a bad category for a set no site uses",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--cat1", "nothing like it"},
         "--cat1"},
        {"a time-out of zero",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--timeout", "0"},
         "--timeout"},
        {"a time-out beyond a day",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--timeout", "1e30"},
         "--timeout"},
        // NaN passes any range check that only compares.
        {"a time-out that is no number",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--timeout", "nan"},
         "--timeout"},
        {"an endless time-out",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--timeout", "inf"},
         "--timeout"},
        {"an empty output folder",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--output", ""},
         "--output"},
        {"a catalogue that does not exist",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", dir.Folder() + "none.ini", "--site", "Gamma"},
         "--catalogue"},
        {"an unknown option",
         {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Gamma", "--colour"},
         "--colour"},
    };
    if (!ambiguous.empty()) {
        cases.push_back(
            {"a set 4 text that fits several entries",
             {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--site", "Beta", "--cat4", ambiguous},
             "--cat4"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto args = c.args;
        if (std::find(args.begin(), args.end(), "--output") == args.end())
            args.insert(args.end(), {"--output", dir.Folder() + "out"});
        const auto result = Submit(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(Count(result.err, "\n"), 1u) << result.err;
        EXPECT_TRUE(result.err.starts_with("tarvelin-cli: ")) << result.err;
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out" / "Report.html"));
}

TEST_F(SubmitCommand, DryRunPrintsEveryRequestAndTouchesNothing) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(),
                                                 {{"Alpha", 1, {"method=POST", "cattype=3", "cat=category"}},
                                                  {"Beta", 2, {"submitname=agree", "submitvalue=yes"}},
                                                  {"Gamma", 3}});
    const std::string output = dir.Folder() + "never";
    const auto result = Submit({"--pad", "http://h/p a.xml", "--catalogue", catalogue, "--output", output, "--all",
                                "--cat3", "Business/Finance", "--dry-run"});
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{
                  "[1/3] Alpha: POST " + base + "/site/1/add?pad=http%3A%2F%2Fh%2Fp%20a%2Exml&category=3",
                  "[2/3] Beta: GET " + base + "/site/2/add?pad=http%3A%2F%2Fh%2Fp%20a%2Exml&agree=yes",
                  "[3/3] Gamma: GET " + base + "/site/3/add?pad=http%3A%2F%2Fh%2Fp%20a%2Exml"}));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(SubmitCommand, CategoriesByPositionOrTextWithOrWithoutTheIndent) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"Four", 1, {"cattype=4", "cat=c"}}});
    // An indented entry of set 4 whose text without the indent belongs to no other entry.
    const auto set4 = CategorySet(4);
    int unique = -1;
    for (std::size_t i = 0; i < set4.size() && unique < 0; ++i) {
        const std::string_view text = set4[i].text;
        if (!text.starts_with("     "))
            continue;
        const auto bare = text.substr(text.find_first_not_of(' '));
        int same = 0;
        for (const auto& entry : set4)
            same += entry.text.substr(std::min(entry.text.find_first_not_of(' '), entry.text.size())) == bare ? 1 : 0;
        if (same == 1)
            unique = static_cast<int>(i);
    }
    ASSERT_GE(unique, 0);
    const std::string indented(set4[static_cast<std::size_t>(unique)].text);
    const std::string bare = indented.substr(indented.find_first_not_of(' '));
    const std::string value(set4[static_cast<std::size_t>(unique)].value);

    const std::vector<std::pair<const char*, std::string>> forms = {
        {"the position", std::to_string(unique)},
        {"the text with its indent", indented},
        {"the text without its indent", bare},
    };
    for (const auto& [what, given] : forms) {
        SCOPED_TRACE(what);
        const auto result = Submit({"--pad", "http://127.0.0.1/p.xml", "--catalogue", catalogue, "--site", "Four",
                                    "--cat4", given, "--dry-run"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        ASSERT_FALSE(Lines(result.out).empty());
        EXPECT_TRUE(Lines(result.out)[0].ends_with("&c=" + EncodeLinkText(value, false))) << result.out;
    }
}

TEST_F(SubmitCommand, InterruptStopsAfterTheSiteInFlightAndClosesTheReport) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1}, {"Two", 2}, {"Three", 3}});
    const auto outPath = dir.Path() / "stdout.txt";
    const auto errPath = dir.Path() / "stderr.txt";
    const std::string program = BuiltProgram("tarvelin-cli");
    const std::vector<std::string> args = {
        program, "submit",           "--jobs", "1",           "--no-pad-check", "--history", FreshHistory(),
        "--pad", "http://p/pad.xml", "--all",  "--catalogue", catalogue,        "--output",  dir.Folder()};
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // Ctrl-C arrives while the second site is being answered.
    std::atomic<pid_t> child{0};
    server.SetBeforeAnswer([&child](int site) {
        while (child.load() == 0)
            std::this_thread::yield();
        if (site == 2)
            ::kill(child.load(), SIGINT);
    });
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    child.store(pid);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);

    EXPECT_EQ(Lines(ReadFile(outPath)),
              (std::vector<std::string>{"[1/3] One: Done, unknown", "[2/3] Two: Done, unknown",
                                        "2 done, 1 not submitted (3 sites)", "3 sites: 2 unknown, 1 not done",
                                        "Report: " + dir.Folder() + "Report.html"}));
    EXPECT_NE(ReadFile(errPath).find("Interrupted"), std::string::npos);
    EXPECT_EQ(server.Requests().size(), 2u);
    const std::string report = ReadFile(dir.Path() / "Report.html");
    EXPECT_EQ(Count(report, "<tr>"), 3u);
    EXPECT_TRUE(report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n"));
}

TEST_F(SubmitCommand, ControlCharactersInANameDoNotReachTheTerminal) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(),
                                                 {{"Bell\x07"
                                                   "Clear\x1b"
                                                   "[2J",
                                                   1}});
    const auto result =
        Submit({"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--all", "--output", dir.Folder()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_FALSE(Lines(result.out).empty());
    EXPECT_EQ(Lines(result.out)[0], "[1/1] Bell?Clear?[2J: Done, unknown");
}

TEST_F(SubmitCommand, AnUnsupportedCatalogueIsRefused) {
    const auto catalogue = test::WriteScrambledFile(
        dir.Path() / "projenc.ini", {"Test catalogue", "1.3", "enabled", "name=A", "", ""}, DataFileKey);
    const auto result = Submit(
        {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue.string(), "--all", "--output", dir.Folder()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("This Data File is not supported."), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Report.html"));
}

TEST_F(SubmitCommand, AReportThatCannotBeCreatedEndsTheRunBeforeAnySite) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1}});
    std::filesystem::create_directory(dir.Path() / "Report.html");
    const auto result =
        Submit({"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--all", "--output", dir.Folder()});
    EXPECT_EQ(result.exitCode, 1);
    // The cause is named, and the last line does not speak of an incomplete report where none was ever written.
    const std::string cause = "Report failed: cannot create " + dir.Folder() + "Report.html: Is a directory";
    EXPECT_NE(result.err.find("Error: " + cause + "\n"), std::string::npos) << result.err;
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"0 done, 1 not submitted (1 site)", "No report was written (" + cause + ")"}));
}

TEST_F(SubmitCommand, AnOutputFolderThatCannotBeMadeIsBadUsage) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1}});
    // The output folder is a file: nothing can be created in it.
    const auto blocker = dir.Write("blocker", "x");
    const auto result = Submit(
        {"--pad", "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--all", "--output", (blocker / "sub").string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("--output"), std::string::npos) << result.err;
    EXPECT_TRUE(server.Requests().empty());
}

// A catalogue scrambled with another key still unscrambles, line by line, into text that holds no site. That is an
// error, never an empty success, for a dry run as well.
TEST_F(SubmitCommand, ACatalogueWrittenWithAnotherKeyIsAnErrorNotAnEmptySuccess) {
    std::string plain;
    for (const auto& line : CatalogueLines(server.Port(), {{"Alpha", 1}, {"Beta", 2}}))
        plain += line + "\r\n";
    const auto plainPath = dir.Write("proj.ini", plain);
    const std::string catalogue = dir.Folder() + "projenc.ini";
    const int otherKey = DataFileKey == 7 ? 8 : 7;
    const auto encoded = RunProgram(BuiltProgram("tarvelin-cli"),
                                    {"encode", "--key", std::to_string(otherKey), plainPath.string(), catalogue});
    ASSERT_EQ(encoded.exitCode, 0) << encoded.err;

    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        std::vector<std::string> args = {"--pad",    "http://127.0.0.1/u.xml", "--catalogue", catalogue, "--all",
                                         "--output", dir.Folder() + "out"};
        if (dryRun)
            args.push_back("--dry-run");
        const auto result = Submit(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "no usable site in " + catalogue + " (written with another key?)\n");
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out" / "Report.html"));
}

// One bad digit in a name line loses that record only, said once, although the run reads the catalogue again.
TEST_F(SubmitCommand, ARecordWithADamagedNameLineIsSkippedAndTheOtherSitesAreSubmitted) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"Alpha", 1}, {"Beta", 2}, {"Gamma", 3}});
    // Alpha's record is lines 3 to 9; Beta's name is the second line of the next one.
    DamageLine(catalogue, 11);
    const auto result =
        Submit({"--pad", "http://127.0.0.1/pad.xml", "--catalogue", catalogue, "--all", "--output", dir.Folder()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "The site record at line 11 of " + catalogue + " is damaged and was skipped.\n");
    EXPECT_EQ(Lines(result.out),
              (std::vector<std::string>{"[1/2] Alpha: Done, unknown", "[2/2] Gamma: Done, unknown", "2 done (2 sites)",
                                        "2 sites: 2 unknown", "Report: " + dir.Folder() + "Report.html"}));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /site/1/add pad=http://127.0.0.1/pad.xml",
                                                           "GET /site/3/add pad=http://127.0.0.1/pad.xml"}));
}

// Only regular files are read as catalogues: a device or a FIFO would keep the reader busy for ever, so the path is
// refused before anything reads from it.
TEST_F(SubmitCommand, ACatalogueThatIsNoRegularFileIsRefusedBeforeReading) {
    const auto fifo = dir.Path() / "pipe.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"an endless device", "/dev/zero"},
        {"a FIFO that nobody writes to", fifo.string()},
        {"a folder", (dir.Path() / "folder.ini").string()},
    };
    for (const auto& [what, path] : cases) {
        SCOPED_TRACE(what);
        const auto result =
            Submit({"--pad", "http://127.0.0.1/u.xml", "--catalogue", path, "--all", "--output", dir.Folder() + "out"});
        EXPECT_TRUE(result.exitCode == 1 || result.exitCode == 2) << result.exitCode;
        EXPECT_EQ(Count(result.err, "\n"), 1u) << result.err;
        EXPECT_NE(result.err.find(path), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    EXPECT_TRUE(server.Requests().empty());
}

// What each fault of a site comes to on the terminal, in the answer files and in the report, the same on the POST
// path and the GET path. Each case runs the program on a catalogue of two sites, "Post" and "Get", that one server
// answers alike; both already have an answer file from an earlier run.
TEST(SubmitCommandSiteFaults, EachFaultComesOutAlikeOnBothPaths) {
    enum class Server { Answering, Silent };
    struct Case {
        const char* what = "";
        Server server = Server::Answering;
        std::string answer{};       // what the answering server sends back, byte for byte
        std::string action = "add"; // as the catalogue has it
        std::vector<std::string> args{};
        std::string status{}; // on both sites' lines, after "Name: "
        std::string summary{};
        int exitCode = 1;
        std::string saved{};            // the answer file's new content before its CR LF; "" when the older one stays
        std::string sentAction = "add"; // the action as the site receives it
        std::string verdicts{};         // the line that counts what the sites said; "" when no answer was read
        std::string verdictCell{};      // what a done row's report cell says of its answer, after the link
    };
    const std::string errorPage = "<html>no such form</html>";
    const std::string thanks = "<html>thanks</html>";
    const std::vector<Case> cases = {
        {.what = "a 404 with a page",
         .answer = test::RawHttpServer::Response("404 Not Found", errorPage),
         .status = "Site error (HTTP 404)",
         .summary = "0 done, 2 site error (2 sites)",
         .saved = errorPage},
        {.what = "a body shorter than its Content-Length, then the connection closed",
         .answer = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789",
         .status = "Incomplete answer (the site closed the connection after 10 bytes)",
         .summary = "0 done, 2 incomplete answer (2 sites)"},
        {.what = "an answer larger than the cap",
         .answer = test::RawHttpServer::Response("200 OK", std::string((std::size_t{16} << 20) + 1, 'x')),
         .status = "Incomplete answer (larger than 16 MiB)",
         .summary = "0 done, 2 incomplete answer (2 sites)"},
        {.what = "a site that takes the request and never answers",
         .server = Server::Silent,
         .args = {"--timeout", "0.5"},
         .status = "No response (timed out after 0.5 s)",
         .summary = "0 done, 2 no response (2 sites)"},
        {.what = "a space in the action",
         .answer = test::RawHttpServer::Response("200 OK", thanks),
         .action = "add me",
         .status = "Done, accepted (\"thanks\")",
         .summary = "2 done (2 sites)",
         .exitCode = 0,
         .saved = thanks,
         .sentAction = "add%20me",
         .verdicts = "2 sites: 2 accepted",
         .verdictCell = " accepted (&quot;thanks&quot;)"},
    };
    const std::string older = "<html>older answer</html>\r\n";
    const std::string pad = "pad=http%3A%2F%2F127%2E0%2E0%2E1%2Fpad%2Exml";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::unique_ptr<test::RawHttpServer> answering;
        std::unique_ptr<test::SilentServer> silent;
        int port = 0;
        if (c.server == Server::Silent) {
            silent = std::make_unique<test::SilentServer>();
            port = silent->Port();
        } else {
            answering = std::make_unique<test::RawHttpServer>([&c](const std::string&) { return c.answer; });
            port = answering->Port();
        }
        const std::string catalogue = WriteCatalogue(
            dir, port, {{"Post", 1, {"method=post"}, "127.0.0.1", c.action}, {"Get", 2, {}, "127.0.0.1", c.action}});
        const auto outPath = dir.Path() / "out";
        const std::string out = outPath.string() + "/";
        std::filesystem::create_directory(outPath);
        for (const char* file : {"rs_Post.html", "rs_Get.html"})
            std::ofstream(outPath / file, std::ios::binary) << older;

        std::vector<std::string> args = {"--pad", "http://127.0.0.1/pad.xml", "--catalogue", catalogue, "--output", out,
                                         "--all"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto result = RunSubmit(args);

        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> expected = {"[1/2] Post: " + c.status, "[2/2] Get: " + c.status, c.summary};
        if (!c.verdicts.empty())
            expected.push_back(c.verdicts);
        expected.push_back("Report: " + out + "Report.html");
        EXPECT_EQ(Lines(result.out), expected);
        // No part file is left behind; the folder's lock file stays for the next run.
        std::set<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(outPath))
            files.insert(entry.path().filename().string());
        EXPECT_EQ(files, (std::set<std::string>{".tarvelin-run.lock", "Report.html", "rs_Get.html", "rs_Post.html"}));
        const std::string report = ReadFile(outPath / "Report.html");
        EXPECT_TRUE(report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n"));
        for (const std::string name : {"Post", "Get"}) {
            SCOPED_TRACE(name);
            const std::string file = "rs_" + name + ".html";
            const std::string content = ReadFile(outPath / file);
            EXPECT_TRUE(content == (c.saved.empty() ? older : c.saved + "\r\n"))
                << content.size() << " bytes: " << content.substr(0, 200);
            // A saved answer is linked, followed by the status unless it is "Done"; an older answer is not linked.
            const std::string link = "<a href=\"" + out + file + "\">" + file + "&nbsp;</a>";
            const std::string cell =
                c.saved.empty() ? c.status : link + (c.status.starts_with("Done") ? c.verdictCell : " " + c.status);
            EXPECT_NE(report.find(R"(<td width="30%"><font face=verdana size=3>)" + cell + "</font></td>"),
                      std::string::npos)
                << report;
        }
        if (answering) {
            // Each site is sent exactly once, whatever became of its answer.
            const auto requests = answering->Requests();
            ASSERT_EQ(requests.size(), 2u);
            const auto post = test::ParseRequest(requests[0]);
            EXPECT_EQ(post.requestLine, "POST /site/1/" + c.sentAction + " HTTP/1.1");
            EXPECT_EQ(post.body, pad);
            EXPECT_EQ(test::ParseRequest(requests[1]).requestLine,
                      "GET /site/2/" + c.sentAction + "?" + pad + " HTTP/1.1");
        }
    }
}

// The farm's sites in catalogue order, as `tarvelin-cli sites` lists them.
std::vector<std::string> FarmSiteNames(const test::DemoFarmProcess& farm) {
    const auto listed = RunProgram(BuiltProgram("tarvelin-cli"), {"sites", "--catalogue", farm.Catalogue()});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::string> names;
    for (const auto& line : Lines(listed.out))
        names.push_back(line.substr(0, line.find('\t')));
    return names;
}

// `submit --all` over the farm's catalogue into `out`, with a history of its own and every category set chosen as
// the farm's sites take them, and `extra` arguments after.
test::ProcessResult SubmitToFarm(const test::DemoFarmProcess& farm, const TempDir& out,
                                 const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"submit",
                                     "--no-pad-check",
                                     "--history",
                                     FreshHistory(),
                                     "--pad",
                                     "http://127.0.0.1/pad/sample.xml",
                                     "--all",
                                     "--catalogue",
                                     farm.Catalogue(),
                                     "--output",
                                     out.Folder(),
                                     "--cat1",
                                     "0",
                                     "--cat2",
                                     "0",
                                     "--cat3",
                                     "Business/Finance",
                                     "--cat4",
                                     "1",
                                     "--first-time"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(BuiltProgram("tarvelin-cli"), args);
}

TEST(SubmitCommandOnTheDemoFarm, EverySiteIsSubmittedOnceInCatalogueOrder) {
    const test::DemoFarmProcess farm({"--sites", "6"});
    ASSERT_TRUE(farm.Ready());
    TempDir out;
    const std::vector<std::string> names = FarmSiteNames(farm);
    const auto result = SubmitToFarm(farm, out, {"--jobs", "1", "--regnow", "12345"});
    const auto lines = Lines(result.out);
    // A line a site, the summary, what the sites said, the sites that need a person, the report.
    ASSERT_EQ(lines.size(), names.size() + 4) << result.out << result.err;
    // The farm's sites that misbehave on purpose, and those whose answers say something else than "accepted"; every
    // other site takes what it is sent and says so.
    const std::map<std::string, std::string> special = {
        {"Golf Program Library", "No response (empty answer, HTTP 200)"},
        {"Hotel Software Depot", "Site error (HTTP 404)"},
        {"Juliett Download Center", "No response (the site closed the connection without answering)"},
        {"www.charlie-shareware.test", "Done, already listed ("},
        {"Oscar Freeware Corner", "Done, refused ("},
        {"Papa Software Portal", "Done, needs a person (captcha)"},
        {"Quebec Members Downloads", "Done, needs a person (login)"},
    };
    std::size_t foundSpecial = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        const auto known = special.find(names[k]);
        foundSpecial += known != special.end() ? 1 : 0;
        const std::string prefix = "[" + std::to_string(k + 1) + "/" + std::to_string(names.size()) + "] " + names[k] +
                                   ": " + (known != special.end() ? known->second : "Done, accepted (\"");
        EXPECT_TRUE(lines[k].starts_with(prefix)) << lines[k];
    }
    ASSERT_EQ(foundSpecial, special.size());
    EXPECT_EQ(lines[names.size()], std::to_string(names.size() - 3) + " done, 2 no response, 1 site error (" +
                                       std::to_string(names.size()) + " sites)");
    EXPECT_EQ(lines[names.size() + 1], std::to_string(names.size()) + " sites: " + std::to_string(names.size() - 7) +
                                           " accepted, 1 already listed, 1 refused, 2 need a person, 3 not done");
    EXPECT_EQ(lines[names.size() + 2],
              "2 sites need a person: Papa Software Portal (captcha), Quebec Members Downloads (login)");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(lines.back(), "Report: " + out.Folder() + "Report.html");

    // The farm saw the sites in catalogue order, each exactly once (also the one that hangs up without answering),
    // and took every generated site's fields as right.
    std::vector<std::string> logged;
    for (const auto& line : Lines(farm.Log())) {
        const auto at = line.find("\"site\":\"");
        if (at == std::string::npos)
            continue;
        const auto start = at + 8;
        const std::string site = line.substr(start, line.find('"', start) - start);
        logged.push_back(site);
        if (site.starts_with("Generated Site ")) {
            EXPECT_NE(line.find("\"outcome\":\"accepted\""), std::string::npos) << line;
        }
    }
    EXPECT_EQ(logged, names);

    const std::string report = ReadFile(out.Path() / "Report.html");
    EXPECT_EQ(Count(report, "<tr>"), names.size() + 1);
    EXPECT_TRUE(report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n"));
}

// Every done site's answer is read: its JSON line carries what the site said, in the site's own words.
TEST(SubmitCommandOnTheDemoFarm, JsonLinesCarryEachSitesVerdict) {
    const test::DemoFarmProcess farm(std::vector<std::string>{});
    ASSERT_TRUE(farm.Ready());
    TempDir out;
    const auto result = SubmitToFarm(farm, out, {"--json"});
    const std::map<std::string, std::string> expected = {
        {"Alpha Downloads", R"("verdict":"accepted","kind":"",)"},
        {"Bravo Soft Archive", R"("verdict":"accepted","kind":"",)"},
        {"www.charlie-shareware.test", R"("verdict":"already listed","kind":"",)"},
        {"Delta Freeware Hub", R"("verdict":"accepted","kind":"",)"},
        {"Golf Program Library", R"("verdict":"","kind":"","evidence":""})"},
        {"Oscar Freeware Corner", R"("verdict":"refused","kind":"",)"},
        {"Papa Software Portal", R"("verdict":"needs a person","kind":"captcha",)"},
        {"Quebec Members Downloads", R"("verdict":"needs a person","kind":"login",)"},
    };
    std::size_t seen = 0;
    for (const auto& line : Lines(result.out)) {
        for (const auto& [site, verdict] : expected) {
            if (line.find(R"("site":")" + site + "\"") == std::string::npos)
                continue;
            ++seen;
            EXPECT_NE(line.find(verdict), std::string::npos) << line;
            // A judged answer names the sentence that decided it.
            if (verdict.find(R"("verdict":"")") == std::string::npos) {
                EXPECT_EQ(line.find(R"("evidence":"")"), std::string::npos) << line;
            }
        }
    }
    EXPECT_EQ(seen, expected.size()) << result.out << result.err;
    EXPECT_NE(Lines(result.out).back().find(R"("refused":1,"needs a person":2})"), std::string::npos) << result.out;
}

// Several sites at once: every site is still sent exactly once, each line names its own list position, the report's
// rows stay in list order.
TEST(SubmitCommandOnTheDemoFarm, SitesAtOnceSendEachSiteOnceAndKeepTheReportInListOrder) {
    const test::DemoFarmProcess farm({"--sites", "40"});
    ASSERT_TRUE(farm.Ready());
    TempDir out;
    const std::vector<std::string> names = FarmSiteNames(farm);
    // The default is 8 at once.
    const auto result = SubmitToFarm(farm, out, {});
    auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), names.size() + 4) << result.out << result.err;
    // Lines come as outcomes become final, after their report rows: in list order, however the sites finished.
    for (std::size_t k = 0; k < names.size(); ++k) {
        const std::string prefix =
            "[" + std::to_string(k + 1) + "/" + std::to_string(names.size()) + "] " + names[k] + ": ";
        EXPECT_TRUE(lines[k].starts_with(prefix)) << lines[k] << " / " << prefix;
    }
    EXPECT_EQ(lines[names.size()], std::to_string(names.size() - 3) + " done, 2 no response, 1 site error (" +
                                       std::to_string(names.size()) + " sites)");

    std::multiset<std::string> logged;
    for (const auto& line : Lines(farm.Log())) {
        const auto at = line.find("\"site\":\"");
        if (at != std::string::npos)
            logged.insert(line.substr(at + 8, line.find('"', at + 8) - at - 8));
    }
    EXPECT_EQ(logged, std::multiset<std::string>(names.begin(), names.end()));

    // Rows in list order: each site's name comes after the one before it.
    const std::string report = ReadFile(out.Path() / "Report.html");
    std::size_t at = 0;
    for (const auto& name : names) {
        const auto found = report.find(">" + name + "&nbsp;<", at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found;
    }
    EXPECT_TRUE(report.ends_with("</table>\r\n</BODY>\r\n</HTML>\r\n"));
}

TEST(SubmitCommandJobs, OutsideOneToSixtyFourIsBadUsage) {
    for (const char* jobs : {"0", "65", "-1", "x", "1.5"}) {
        SCOPED_TRACE(jobs);
        const auto result = RunProgram(BuiltProgram("tarvelin-cli"),
                                       {"submit", "--pad", "http://p/", "--all", "--jobs", jobs, "--dry-run"});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("--jobs"), std::string::npos) << result.err;
    }
}

// Today's date as the history writes it, read before and after a run (a run may cross midnight).
std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

class SubmitWithHistory : public SubmitCommand {
protected:
    SubmitWithHistory() {
        catalogue =
            WriteCatalogue(dir, server.Port(), {{"One", 1}, {"Two", 2}, {"Gone", 3, {}, "127.0.0.1", "../../x"}});
        history = (dir.Path() / "history.sqlite3").string();
    }
    ProcessResult Run(std::vector<std::string> args) {
        std::vector<std::string> all = {"submit", "--jobs", "1",        "--no-pad-check", "--history",   history,
                                        "--pad",  kPad,     "--output", dir.Folder(),     "--catalogue", catalogue};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram(BuiltProgram("tarvelin-cli"), all);
    }
    [[nodiscard]] std::size_t RequestsFor(const std::string& path) {
        std::size_t count = 0;
        for (const auto& request : server.Requests())
            count += request.find(" " + path + " ") != std::string::npos ? 1 : 0;
        return count;
    }

    static constexpr const char* kPad = "http://127.0.0.1/pad.xml";
    std::string catalogue;
    std::string history;
};

TEST_F(SubmitWithHistory, ASecondRunSkipsWhatWasDoneRetryAndResubmitSendAgain) {
    const auto first = Run({"--all"});
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_EQ(Lines(first.out)[2], "[3/3] Gone: Site error (HTTP 404; empty answer)");
    // The server records the requests of its two sites; the third answers 404 from elsewhere.
    ASSERT_EQ(server.Requests().size(), 2u);

    // The two sites that took the PAD file are not sent it again; the one that failed is.
    const std::string before = Today();
    const auto second = Run({"--all"});
    const std::string after = Today();
    EXPECT_EQ(second.exitCode, 1) << second.err;
    const auto lines = Lines(second.out);
    ASSERT_EQ(lines.size(), 5u) << second.out;
    for (const auto& [k, name] : std::map<int, std::string>{{0, "[1/3] One"}, {1, "[2/3] Two"}}) {
        EXPECT_TRUE(lines[k] == name + ": Skipped (done on " + before + ")" ||
                    lines[k] == name + ": Skipped (done on " + after + ")")
            << lines[k];
    }
    EXPECT_EQ(lines[3], "0 done, 1 site error, 2 skipped (3 sites)");
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(RequestsFor("/site/1/add"), 1u);
    EXPECT_NE(ReadFile(dir.Path() / "Report.html").find("Skipped (done on "), std::string::npos);
    // The JSON summary counts the skipped sites as done, as the exit status does.
    const auto json = Run({"--all", "--json"});
    EXPECT_NE(Lines(json.out).back().find(R"("sites":3,"done":2,"not_done":1,)"), std::string::npos) << json.out;
    EXPECT_EQ(server.Requests().size(), 2u);

    // Only the failed site is retried.
    const auto retry = Run({"--retry-failed"});
    EXPECT_EQ(Lines(retry.out)[0], "[1/1] Gone: Site error (HTTP 404; empty answer)") << retry.out;
    EXPECT_EQ(server.Requests().size(), 2u);

    // --resubmit sends to every site again.
    const auto again = Run({"--all", "--resubmit"});
    EXPECT_EQ(Lines(again.out)[3], "2 done, 1 site error (3 sites)") << again.out;
    EXPECT_EQ(RequestsFor("/site/1/add"), 2u);
    EXPECT_EQ(RequestsFor("/site/2/add"), 2u);

    // With every failed site done, there is nothing to retry.
    const auto listing =
        RunProgram(BuiltProgram("tarvelin-cli"), {"history", "--history", history, "--pad", kPad, "--sites"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("Gone"), std::string::npos) << listing.out;
}

TEST_F(SubmitWithHistory, JsonLinesCarryWhatThePlainLinesSay) {
    const auto plain = Run({"--all", "--resubmit"});
    const auto json = Run({"--all", "--resubmit", "--json"});
    EXPECT_EQ(plain.exitCode, json.exitCode);
    const std::regex seconds(R"("seconds":[0-9]+\.[0-9]{3})");
    std::vector<std::string> lines;
    for (const auto& line : Lines(json.out))
        lines.push_back(std::regex_replace(line, seconds, R"("seconds":S)"));
    const std::string answers = dir.Folder();
    const std::vector<std::string> expected = {
        R"({"position":1,"of":3,"site":"One","status":"Done","detail":"","http_status":200,"answer_file":")" + answers +
            R"(rs_One.html","seconds":S,"verdict":"unknown","kind":"","evidence":""})",
        R"({"position":2,"of":3,"site":"Two","status":"Done","detail":"","http_status":200,"answer_file":")" + answers +
            R"(rs_Two.html","seconds":S,"verdict":"unknown","kind":"","evidence":""})",
        R"j({"position":3,"of":3,"site":"Gone","status":"Site error (HTTP 404)","detail":"empty answer",)j"
        R"j("http_status":404,"answer_file":"","seconds":S,"verdict":"","kind":"","evidence":""})j",
        R"({"summary":{"sites":3,"done":2,"not_done":1,"counts":{"Done":2,"Site error":1},"verdicts":{"unknown":2},)"
        R"("report":")" +
            answers + R"(Report.html","report_complete":true,"history_recorded":true}})"};
    EXPECT_EQ(lines, expected) << json.out;
    // A page that says nothing the rules know is "unknown", never taken for an acceptance.
    EXPECT_EQ(Lines(plain.out)[0], "[1/3] One: Done, unknown");
}

TEST_F(SubmitWithHistory, ADamagedHistoryIsToldOnceAndTheRunGoesOn) {
    std::ofstream(history, std::ios::binary) << std::string(8192, '\x5a');
    const auto result = Run({"--all"});
    EXPECT_EQ(Lines(result.out)[0], "[1/3] One: Done, unknown") << result.out;
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find(history), std::string::npos) << result.err;
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(SubmitCommand, APadUrlThatGivesNoPadFileIsNotSubmitted) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1}});
    const std::string pad = "http://127.0.0.1:" + std::to_string(server.Port()) + "/site/1/add";
    const auto result =
        RunProgram(BuiltProgram("tarvelin-cli"), {"submit", "--history", FreshHistory(), "--pad", pad, "--catalogue",
                                                  catalogue, "--output", dir.Folder(), "--all"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("the root element is html, not XML_DIZ_INFO"), std::string::npos) << result.err;
    // The check itself asked for the PAD file; no site was sent anything.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(SubmitCommand, CheckPadNamesWhyAUrlGivesNoPadFile) {
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    const auto html = RunProgram(BuiltProgram("tarvelin-cli"), {"check-pad", base + "/site/1/add"});
    EXPECT_EQ(html.exitCode, 1);
    EXPECT_EQ(html.out, "error: line 1: the root element is html, not XML_DIZ_INFO\n");
    const auto missing = RunProgram(BuiltProgram("tarvelin-cli"), {"check-pad", base + "/pad.xml"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "error: HTTP 404\n");
}

std::string PadFixture(const std::string& name) {
    return ReadFile(std::string(TARVELIN_FIXTURES_DIR) + "/pad/" + name);
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// pad4.xml published under the address it is fetched from.
std::string OwnPad(const std::string& version = "2.2") {
    return Replaced(Replaced(PadFixture("pad4.xml"), "https://www.example.com/ledger/pad.xml", "{self}"),
                    "<Program_Version>2.2<", "<Program_Version>" + version + "<");
}

// check-pad prints errors, then warnings, one a line with the element's path and line, then the program; exit 0
// without errors, 1 with errors, 2 on bad usage.
TEST_F(SubmitCommand, CheckPadPrintsErrorsThenWarningsWithTheirLines) {
    struct Case {
        const char* name;
        std::string body;
        int exitCode;
        std::string out; // "URL" stands for the file's address
    };
    const Case cases[] = {
        {"a complete PAD file at its own address", OwnPad(), 0, "Ledger Lite 2.2 (PAD 4.0): no errors, no warnings\n"},
        {"published elsewhere than it says", PadFixture("pad4.xml"), 0,
         "warning: Web_Info/Application_URLs/Application_XML_File_URL (line 50): is "
         "\"https://www.example.com/ledger/pad.xml\", not the address submitted, \"URL\"; sites check it\n"
         "Ledger Lite 2.2 (PAD 4.0): no errors, 1 warning\n"},
        {"no program name, and a download URL that is none",
         Replaced(Replaced(OwnPad(), "<Program_Name>Ledger Lite<", "<Program_Name><"),
                  ">https://www.example.com/ledger/ledger-2.2.zip<", ">ledger-2.2.zip<"),
         1,
         "error: Program_Info/Program_Name (line 20): empty\n"
         "error: Web_Info/Download_URLs/Primary_Download_URL (line 53): not an http, https or ftp URL: "
         "\"ledger-2.2.zip\"\n"
         "(no program name) 2.2 (PAD 4.0): 2 errors, no warnings\n"},
        {"not XML: the first fault", Replaced(OwnPad(), "</Company_Name>", "</Company>"), 1,
         "error: line 9: not well-formed XML: Opening and ending tag mismatch: Company_Name line 9 and Company\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = server.SetPad("pad.xml", c.body);
        const auto result = RunProgram(BuiltProgram("tarvelin-cli"), {"check-pad", url});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        std::string expected = c.out;
        if (const std::size_t at = expected.find("\"URL\""); at != std::string::npos)
            expected.replace(at + 1, 3, url);
        EXPECT_EQ(result.out, expected);
    }

    const std::string url = server.SetPad("bom.xml", PadFixture("bom-no-name.xml"));
    const auto json = RunProgram(BuiltProgram("tarvelin-cli"), {"check-pad", "--json", url});
    EXPECT_EQ(json.exitCode, 1);
    EXPECT_NE(json.out.find(R"("ok":false,"http_status":200,"program":"","version":"2.2","pad_version":"4.0",)"
                            R"("category":"Business::Accounting & Finance",)"
                            R"("errors":[{"path":"Program_Info/Program_Name","line":19,"text":"missing"}],)"),
              std::string::npos)
        << json.out;

    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{"check-pad", "127.0.0.1/pad/pad.xml"}, {"check-pad", "http://"}, {"check-pad"}}) {
        const auto bad = RunProgram(BuiltProgram("tarvelin-cli"), usage);
        EXPECT_EQ(bad.exitCode, 2) << usage.back();
        EXPECT_EQ(bad.out, "");
    }
}

// Submit checks the PAD file first: errors stop it (nothing is sent), warnings are shown and it goes on.
TEST_F(SubmitCommand, SubmitStopsOnPadErrorsAndGoesOnAfterWarnings) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1}});
    const auto submit = [&](const std::string& pad, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"submit",      "--history", FreshHistory(), "--pad",    pad,
                                         "--catalogue", catalogue,   "--all",        "--output", dir.Folder()};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(BuiltProgram("tarvelin-cli"), args);
    };
    const std::string broken =
        server.SetPad("broken.xml", Replaced(OwnPad(), "<Program_Type>Shareware<", "<Program_Type><"));
    const auto refused = submit(broken);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("error: Program_Info/Program_Type (line 26): empty\n"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--no-pad-check sends it anyway"), std::string::npos) << refused.err;
    EXPECT_TRUE(server.Requests().empty());

    const auto anyway = submit(broken, {"--no-pad-check"});
    EXPECT_EQ(anyway.exitCode, 0) << anyway.err;
    EXPECT_EQ(server.Requests().size(), 1u);

    const std::string elsewhere = server.SetPad("elsewhere.xml", PadFixture("pad4.xml"));
    const auto warned = submit(elsewhere);
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: Web_Info/Application_URLs/Application_XML_File_URL (line 50): "),
              std::string::npos)
        << warned.err;
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Without --cat1, set 1 is the PAD file's Program_Category_Class where set 1 holds it; --cat1 always wins.
TEST_F(SubmitCommand, SetOneComesFromThePadFileUnlessGiven) {
    const std::string catalogue = WriteCatalogue(dir, server.Port(), {{"One", 1, {"cattype=1", "cat=c"}}});
    const std::string pad = server.SetPad("pad.xml", Replaced(OwnPad(), "&amp;", "&#38;"));
    const auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"submit",      "--history", FreshHistory(), "--pad",    pad,
                                         "--catalogue", catalogue,   "--all",        "--output", dir.Folder()};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(BuiltProgram("tarvelin-cli"), args);
    };
    int position = -1;
    for (std::size_t i = 0; i < CategorySet(1).size(); ++i) {
        if (CategorySet(1)[i].text == "Business::Accounting & Finance")
            position = static_cast<int>(i);
    }
    ASSERT_GE(position, 0);

    const auto fromPad = run({});
    EXPECT_EQ(fromPad.exitCode, 0) << fromPad.err;
    EXPECT_NE(fromPad.err.find("Category set 1 from the PAD file: Business::Accounting & Finance (position " +
                               std::to_string(position) + "; --cat1 chooses another)"),
              std::string::npos)
        << fromPad.err;
    const auto given = run({"--cat1", "0"});
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_EQ(given.err.find("from the PAD file"), std::string::npos) << given.err;
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string>{"GET /site/1/add c=Business::Accounting & Finance pad=" + pad,
                                        "GET /site/1/add c=" + std::string(CategorySet(1)[0].value) + " pad=" + pad}));

    // A class that set 1 does not hold leaves --cat1 needed.
    server.SetPad("pad.xml", Replaced(OwnPad(), "Business::Accounting &amp; Finance", "Business::Ledgers"));
    const auto unknown = run({});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("--cat1 is needed"), std::string::npos) << unknown.err;
}

// The guard goes by the program's version: a new version under the same PAD URL goes out as an update (the update
// listing type even with --first-time) and says so; the same version again is skipped; without the PAD file read
// (--no-pad-check) the URL alone decides.
TEST_F(SubmitCommand, ANewVersionGoesOutAsAnUpdateAndTheSameOneIsSkipped) {
    const std::string catalogue =
        WriteCatalogue(dir, server.Port(),
                       {{"One", 1, {"listtype=type", "listtypenew=new", "listtypeupdate=upd"}},
                        {"Two", 2, {"listtype=type", "listtypenew=new", "listtypeupdate=upd"}}});
    const std::string history = (dir.Path() / "history.sqlite3").string();
    const std::string pad = server.SetPad("pad.xml", OwnPad("2.1"));
    const auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"submit", "--jobs",      "1",       "--history", history,      "--pad",
                                         pad,      "--catalogue", catalogue, "--output",  dir.Folder(), "--first-time"};
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(BuiltProgram("tarvelin-cli"), args);
    };
    const auto first = run({"--site", "One"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string day = Today();

    server.SetPad("pad.xml", OwnPad("2.2"));
    const auto update = run({"--all"});
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_NE(update.err.find("[1/2] One: version 2.1 was sent on " + day + "; sending 2.2 as an update\n"),
              std::string::npos)
        << update.err;
    EXPECT_EQ(update.err.find("Two:"), std::string::npos) << update.err;
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /site/1/add pad=" + pad + " type=new",
                                                           "GET /site/1/add pad=" + pad + " type=upd",
                                                           "GET /site/2/add pad=" + pad + " type=new"}));

    const auto same = run({"--all"});
    EXPECT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(Lines(same.out)[0], "[1/2] One: Skipped (done on " + day + ")") << same.out;
    EXPECT_EQ(server.Requests().size(), 3u);

    server.SetPad("pad.xml", OwnPad("2.3"));
    const auto unread = run({"--all", "--no-pad-check"});
    EXPECT_EQ(Lines(unread.out)[1], "[2/2] Two: Skipped (done on " + day + ")") << unread.out;
    EXPECT_EQ(server.Requests().size(), 3u);
}

} // namespace
} // namespace tarvelin
