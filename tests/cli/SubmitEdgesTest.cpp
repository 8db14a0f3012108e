// The command line at its edges: two runs into one output folder, proxies, and the small faults of paths, pages
// and reports, each as the author meets them (a real tarvelin-cli against servers on 127.0.0.1).

#include "catalogue/Scrambler.h"
#include "submission/OutputFolderLock.h"
#include "support/ForwardingProxy.h"
#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;
using test::BuiltProgram;
using test::Lines;
using test::PartFiles;
using test::ProcessResult;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;

// Download sites on 127.0.0.1: /site/<n>/add takes a submission (any method) and answers naming the site, after
// `beforeAnswer` when set; /page/<name> serves a page set by the test; a request for /deep answers with a 1 MiB
// header line.
class Sites {
public:
    Sites() {
        const auto answer = [this](const httplib::Request& request, httplib::Response& response) {
            std::function<void(int)> hook;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request.method + " " + request.path);
                hook = m_beforeAnswer;
            }
            const int number = std::stoi(request.matches[1].str());
            if (hook)
                hook(number);
            response.set_content("<html>answer of site " + std::to_string(number) + "</html>", "text/html");
        };
        m_server.Server().Get(R"(/site/(\d+)/add)", answer);
        m_server.Server().Post(R"(/site/(\d+)/add)", answer);
        m_server.Server().Get(R"(/page/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request.method + " " + request.path);
            const auto page = m_pages.find(request.matches[1].str());
            if (page == m_pages.end()) {
                response.status = 404;
                return;
            }
            response.set_content(page->second, "text/html");
        });
        m_server.Start();
    }
    [[nodiscard]] int Port() const { return m_server.Port(); }
    [[nodiscard]] std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }
    std::string SetPage(const std::string& name, const std::string& html) {
        std::lock_guard lock(m_mutex);
        m_pages[name] = html;
        return Base() + "/page/" + name;
    }
    void SetBeforeAnswer(std::function<void(int)> hook) {
        std::lock_guard lock(m_mutex);
        m_beforeAnswer = std::move(hook);
    }
    [[nodiscard]] std::vector<std::string> Requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::map<std::string, std::string> m_pages;
    std::function<void(int)> m_beforeAnswer;
    test::LocalServer<> m_server; // last: it stops before the members its handlers use are gone
};

// A scrambled catalogue of sites named in `names`, site k (from 1) posting its PAD URL to /site/k/add of `base`
// and showing /page/form<k> as its submission page.
std::string WriteCatalogue(const TempDir& dir, const std::string& base, const std::vector<std::string>& names) {
    std::vector<std::string> lines = {"Test catalogue", "1.2"};
    for (std::size_t k = 1; k <= names.size(); ++k) {
        const std::string n = std::to_string(k);
        lines.insert(lines.end(),
                     {"enabled", "name=" + names[k - 1], "url=" + base + "/", "submitpage=" + base + "/page/form" + n,
                      "action=" + base + "/site/" + n + "/add", "method=post", "padurl=pad", ""});
    }
    lines.push_back("");
    return test::WriteScrambledFile(dir.Path() / "projenc.ini", lines, DataFileKey).string();
}

ProcessResult Cli(const std::vector<std::string>& args) {
    return RunProgram(BuiltProgram("tarvelin-cli"), args);
}

// tarvelin-cli with variables added to its environment.
ProcessResult CliWith(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
    std::vector<std::string> all = environment;
    all.push_back(BuiltProgram("tarvelin-cli"));
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/env", all);
}

class SubmitEdges : public ::testing::Test {
protected:
    // A submission of every site of `catalogue` into `output`, with a history of its own in the test's folder.
    std::vector<std::string> SubmitArgs(const std::string& catalogue, const std::string& output,
                                        std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"submit", "--no-pad-check", "--pad",   "http://127.0.0.1/pad.xml",
                                         "--all",  "--catalogue",    catalogue, "--output",
                                         output,   "--history",      History()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    [[nodiscard]] std::string History() const { return (dir.Path() / "history.sqlite3").string(); }

    TempDir dir;
    Sites sites;
};

// The second run into a folder that a run is writing is refused, naming the folder and the run that holds it; the
// first run's answers and report stay its own, its leftovers of an earlier killed run are cleared, and once it has
// ended the folder takes the next run.
TEST_F(SubmitEdges, ASecondRunIntoABusyOutputFolderIsRefusedAndTheFirstKeepsItsAnswers) {
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One", "Two"});
    TempDir out;
    // What a run killed in the middle of a site left there.
    out.Write("rs_One.html.31337-0.part", "half an ans");

    std::mutex mutex;
    std::condition_variable changed;
    bool inFlight = false, release = false;
    sites.SetBeforeAnswer([&](int) {
        std::unique_lock lock(mutex);
        inFlight = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    auto first = std::async(std::launch::async, [&] {
        return Cli(SubmitArgs(catalogue, out.Folder(), {"--jobs", "1"}));
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return inFlight; }));
    }

    TempDir secondHistory;
    const ProcessResult second =
        Cli({"submit", "--no-pad-check", "--pad", "http://127.0.0.1/other.xml", "--all", "--catalogue", catalogue,
             "--output", out.Folder(), "--history", (secondHistory.Path() / "h.sqlite3").string()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("tarvelin-cli: submit: the output folder " + out.Folder() +
                              " is in use by another run (process "),
              std::string::npos)
        << second.err;
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();

    const ProcessResult result = first.get();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(sites.Requests(), (std::vector<std::string>{"POST /site/1/add", "POST /site/2/add"}));
    EXPECT_EQ(ReadFile(out.Path() / "rs_One.html"), "<html>answer of site 1</html>\r\n");
    EXPECT_EQ(ReadFile(out.Path() / "rs_Two.html"), "<html>answer of site 2</html>\r\n");
    EXPECT_EQ(PartFiles(out.Path()), std::vector<std::string>{});

    sites.SetBeforeAnswer({});
    const ProcessResult next = Cli(SubmitArgs(catalogue, out.Folder(), {"--resubmit"}));
    EXPECT_EQ(next.exitCode, 0) << next.err;
}

// A folder held by a run that is not a submission of this program at all (a lock taken here) refuses the same way,
// and a dry run, which writes nothing, is not held up.
TEST_F(SubmitEdges, AHeldOutputFolderRefusesARunButNotADryRun) {
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One"});
    TempDir out;
    OutputFolderLock held;
    ASSERT_EQ(held.Acquire(out.Folder()), "");
    const ProcessResult refused = Cli(SubmitArgs(catalogue, out.Folder()));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the output folder " + out.Folder() + " is in use by another run (process " +
                               std::to_string(::getpid()) + "); wait for it to end or choose another folder"),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(sites.Requests().empty());
    const ProcessResult dry = Cli(SubmitArgs(catalogue, out.Folder(), {"--dry-run"}));
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
}

// Every command that fetches goes through the proxy the options or the environment choose. Credentials in the
// proxy's address reach the proxy, and nothing the program prints or keeps.
TEST_F(SubmitEdges, EveryCommandThatFetchesGoesThroughTheProxy) {
    test::ForwardingProxy proxy;
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One", "Two"});
    const std::string form = "<form method=post action='" + sites.Base() + "/site/1/add'><input name=pad></form>";
    sites.SetPage("form1", form);
    sites.SetPage("form2", "<form method=post action='" + sites.Base() + "/site/2/add'><input name=pad></form>");
    const std::string pad = sites.SetPage("pad.xml", "<XML_DIZ_INFO></XML_DIZ_INFO>");
    const std::string withCredentials = proxy.Url("ann:s3cret");
    const std::string proxyEnvironment = "http_proxy=" + withCredentials;
    TempDir out;

    struct Case {
        const char* what;
        std::vector<std::string> environment;
        std::vector<std::string> args;
        std::size_t throughProxy; // requests the proxy passed on
    };
    const Case cases[] = {
        {"submit with --proxy", {}, SubmitArgs(catalogue, out.Folder(), {"--proxy", withCredentials, "--json"}), 2},
        {"submit with http_proxy", {proxyEnvironment}, SubmitArgs(catalogue, out.Folder(), {"--resubmit"}), 2},
        {"submit with http_proxy and --no-proxy",
         {proxyEnvironment},
         SubmitArgs(catalogue, out.Folder(), {"--resubmit", "--no-proxy"}),
         0},
        {"submit with http_proxy and no_proxy naming the host",
         {proxyEnvironment, "no_proxy=127.0.0.1"},
         SubmitArgs(catalogue, out.Folder(), {"--resubmit"}),
         0},
        {"check", {}, {"check", "--catalogue", catalogue, "--proxy", withCredentials}, 2},
        {"learn", {}, {"learn", sites.Base() + "/page/form1", "--proxy", withCredentials}, 1},
        {"check-pad", {}, {"check-pad", pad, "--proxy", withCredentials}, 1},
        {"submit's check of the PAD file",
         {proxyEnvironment},
         {"submit", "--pad", pad, "--all", "--catalogue", catalogue, "--output", out.Folder(), "--history", History(),
          "--dry-run"},
         1},
    };
    std::size_t passed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = c.environment.empty() ? Cli(c.args) : CliWith(c.environment, c.args);
        passed += c.throughProxy;
        EXPECT_EQ(proxy.Requests().size(), passed) << result.err;
        for (const std::string& text : {result.out, result.err})
            EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    }
    for (const auto& seen : proxy.Requests())
        EXPECT_EQ(seen.proxyAuthorization, "Basic YW5uOnMzY3JldA==") << seen.requestLine; // ann:s3cret
    // Nothing written to disk holds the credentials either.
    for (const fs::path& folder : {dir.Path(), out.Path()}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                EXPECT_EQ(ReadFile(entry.path()).find("s3cret"), std::string::npos) << entry.path();
            }
        }
    }
}

// A proxy that cannot be used is bad usage, named without its credentials; one that does not answer leaves every
// site "No response" saying so.
TEST_F(SubmitEdges, AProxyThatCannotBeUsedIsNamedWithoutItsCredentials) {
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One"});
    TempDir out;
    const ProcessResult bad = Cli(SubmitArgs(catalogue, out.Folder(), {"--proxy", "ftp://ann:s3cret@127.0.0.1:21"}));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, "tarvelin-cli: submit: --proxy: ftp://***@127.0.0.1:21: a proxy is reached over http, https, "
                       "socks4, socks4a, socks5 or socks5h\n");

    test::HeldClosedPort closed;
    const ProcessResult silent = Cli(SubmitArgs(
        catalogue, out.Folder(), {"--proxy", "http://ann:s3cret@127.0.0.1:" + std::to_string(closed.Port())}));
    EXPECT_EQ(silent.exitCode, 1);
    ASSERT_FALSE(Lines(silent.out).empty());
    EXPECT_EQ(Lines(silent.out)[0].rfind("[1/1] One: No response (", 0), 0u) << silent.out;
    EXPECT_EQ(silent.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(silent.err.find("s3cret"), std::string::npos);
    EXPECT_TRUE(sites.Requests().empty());
}

// Verdict rules that cannot be used stop a run before its first request, naming the file and line; the same run with
// the rules mended goes out, its answers judged by them.
TEST_F(SubmitEdges, VerdictRulesThatCannotBeUsedStopTheRunBeforeItsFirstRequest) {
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One", "Two"});
    TempDir out;
    const auto rules = dir.Write("mine.txt", "[refused, en]\nre: answer of (site\n");
    const ProcessResult refused = Cli(SubmitArgs(catalogue, out.Folder(), {"--verdict-rules", rules.string()}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("The verdict rules cannot be used (" + rules.string() +
                               ":2: bad pattern: missing closing parenthesis at offset 15); answers are not judged."),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(sites.Requests().empty());

    dir.Write("mine.txt", "[refused, en]\nre: answer of (site)\n");
    const ProcessResult mended = Cli(SubmitArgs(catalogue, out.Folder(), {"--verdict-rules", rules.string()}));
    EXPECT_EQ(mended.exitCode, 0) << mended.err;
    EXPECT_EQ(sites.Requests().size(), 2U);
    EXPECT_NE(mended.out.find("2 sites: 2 refused"), std::string::npos) << mended.out;
}

// The smaller faults, one command line each: what the author typed, the exit status, and the line that says why.
TEST_F(SubmitEdges, SmallFaultsGetAClearMessageOrTheSoundBehaviour) {
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One"});
    TempDir out;
    const std::string folder = dir.Folder() + "a-folder";
    fs::create_directory(folder);
    const std::string fifo = dir.Folder() + "a-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A page whose form lies 300 elements deep.
    std::string deep = "<html><body>";
    for (int i = 0; i < 300; ++i)
        deep += "<div>";
    deep += "<title>Deep</title><form method=post action='" + sites.Base() + "/site/1/add'><input name=pad></form>";
    const std::string deepPage = sites.SetPage("form1", deep);
    // A server whose answer has a 1 MiB header line.
    test::RawHttpServer giant([](const std::string&) {
        return test::RawHttpServer::Response("200 OK", "<html>hi</html>",
                                             "X-Giant: " + std::string(1 << 20, 'g') + "\r\n");
    });
    const std::string giantCatalogue =
        test::WriteScrambledFile(dir.Path() / "giant.ini",
                                 {"Test catalogue", "1.2", "enabled", "name=Giant", "url=" + giant.Base() + "/",
                                  "submitpage=" + giant.Base() + "/form", "action=" + giant.Base() + "/add",
                                  "padurl=pad", "", ""},
                                 DataFileKey)
            .string();
    const std::string headerTooLong = "a header line of the answer is longer than libcurl takes (100 KiB)";

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string said; // a part of standard error, or of standard output when `onOut`
        bool onOut = false;
    };
    const Case cases[] = {
        {"an empty catalogue path", SubmitArgs("", out.Folder()), 2,
         "tarvelin-cli: submit: --catalogue: the file name must not be empty\n"},
        {"an empty history path",
         {"submit", "--pad", "http://127.0.0.1/p.xml", "--all", "--history", ""},
         2,
         "tarvelin-cli: submit: --history: the file name must not be empty\n"},
        {"an empty output folder", SubmitArgs(catalogue, ""), 2,
         "tarvelin-cli: submit: --output: the folder must not be empty\n"},
        {"a catalogue that is a folder", SubmitArgs(folder, out.Folder()), 2,
         "tarvelin-cli: submit: --catalogue: " + folder + " is a folder, not a catalogue file\n"},
        {"a catalogue that is a FIFO", SubmitArgs(fifo, out.Folder()), 2,
         "tarvelin-cli: submit: --catalogue: " + fifo + " is a FIFO (named pipe), not a catalogue file\n"},
        {"a catalogue that is missing", SubmitArgs(dir.Folder() + "none.ini", out.Folder()), 2,
         "tarvelin-cli: submit: --catalogue: no such file: " + dir.Folder() + "none.ini\n"},
        {"check with an empty catalogue path",
         {"check", "--catalogue", ""},
         2,
         "tarvelin-cli: check: --catalogue: the file name must not be empty\n"},
        {"check with a catalogue that is a FIFO",
         {"check", "--catalogue", fifo},
         2,
         "tarvelin-cli: check: --catalogue: " + fifo + " is a FIFO (named pipe), not a catalogue file\n"},
        {"history with an empty path",
         {"history", "--history", ""},
         2,
         "tarvelin-cli: history: --history: the file name must not be empty\n"},
        {"sites with an empty catalogue path",
         {"sites", "--catalogue", ""},
         2,
         "tarvelin-cli: sites: --catalogue: the file name must not be empty\n"},
        {"a misspelt command",
         {"sumbit", "--pad", "x"},
         2,
         "tarvelin-cli: unknown command \"sumbit\" (did you mean \"submit\"?); `tarvelin-cli --help` lists the "
         "commands\n"},
        {"an unknown command",
         {"frobnicate"},
         2,
         "tarvelin-cli: unknown command \"frobnicate\"; `tarvelin-cli --help` lists the commands\n"},
        {"learn of a form nested 300 deep", {"learn", deepPage, "--name", "Deep"}, 0, "padurl=pad", true},
        {"check of a form nested 300 deep", {"check", "--catalogue", catalogue}, 0, "1 ok (1 site)\n", true},
        {"learn of a page with a 1 MiB header line", {"learn", giant.Base() + "/form"}, 1, headerTooLong},
        {"check-pad of a file with a 1 MiB header line",
         {"check-pad", giant.Base() + "/pad.xml"},
         1,
         headerTooLong,
         true},
        {"submit to a site with a 1 MiB header line", SubmitArgs(giantCatalogue, out.Folder()), 1,
         "[1/1] Giant: Incomplete answer (" + headerTooLong + ")\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult result = Cli(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        const std::string& text = c.onOut ? result.out : result.err;
        EXPECT_NE(text.find(c.said), std::string::npos) << "out: " << result.out << "\nerr: " << result.err;
    }
}

// Control bytes and NUL in a catalogue's names never reach the report; the terminal shows them as "?".
TEST_F(SubmitEdges, ControlBytesFromTheCatalogueNeverReachTheReport) {
    const std::string name = std::string("Bell\x07Nul") + '\0' + "Esc\x1b[2JTab\tEnd";
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {name});
    TempDir out;
    const ProcessResult result = Cli(SubmitArgs(catalogue, out.Folder()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string report = ReadFile(out.Path() / "Report.html");
    EXPECT_NE(report.find("BellNulEsc[2JTab End&nbsp;"), std::string::npos) << report;
    for (const char c : report) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_FALSE((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F) << static_cast<int>(byte);
    }
}

// A disk that fills while the report is written (a file size limit on the program) closes the report with the
// cause, and every site's line is printed once: the site whose row was lost reads "Report failed".
TEST_F(SubmitEdges, AReportThatFillsTheDiskSaysWhyAndWhereItStopped) {
    const std::string catalogue = WriteCatalogue(dir, sites.Base(), {"One", "Two", "Three"});
    TempDir out;
    const std::vector<std::string> args = SubmitArgs(catalogue, out.Folder(), {"--resubmit", "--jobs", "1"});
    // A whole run first, to learn where the report's second row starts in this folder.
    ASSERT_EQ(Cli(args).exitCode, 0);
    const std::string whole = ReadFile(out.Path() / "Report.html");
    const auto secondRow = whole.find("<tr>", whole.find("<tr>", whole.find("</tr>")) + 1);
    ASSERT_NE(secondRow, std::string::npos);

    // The same run again, with the disk full a few bytes into the second row. The limit holds for every file the
    // program writes, a history's too: the history's part of a broken report is shown by RunHistoryEngine's test.
    std::vector<std::string> limited = {"--fsize=" + std::to_string(secondRow + 10), BuiltProgram("tarvelin-cli")};
    limited.insert(limited.end(), args.begin(), args.end());
    const ProcessResult result = RunProgram("/usr/bin/prlimit", limited);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const std::string cause = "Report failed: cannot write " + out.Folder() + "Report.html: File too large";
    // The history cannot grow past the limit either, and the last line says so.
    std::vector<std::string> lines = Lines(result.out);
    ASSERT_EQ(lines.size(), 7u) << result.out;
    EXPECT_EQ(lines.back().rfind("Outcomes not recorded: the run history ", 0), 0u) << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, (std::vector<std::string>{"[1/3] One: Done, unknown", "[2/3] Two: Report failed (Done), unknown",
                                               "[3/3] Three: Done, unknown", "2 done, 1 report failed (3 sites)",
                                               "3 sites: 2 unknown, 1 not done",
                                               "Report incomplete: " + out.Folder() + "Report.html (" + cause + ")"}));
    EXPECT_NE(result.err.find(cause), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(out.Path() / "Report.html"), whole.substr(0, secondRow + 10));
}

} // namespace
} // namespace tarvelin
