#include "submission/SiteSubmitter.h"

#include "submission/HTTPClass.h"
#include "submission/Transfer.h"

#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

namespace tarvelin {
namespace {

namespace fs = std::filesystem;
using test::ParseRequest;
using test::RawHttpServer;

// Answers with the request line and the body it received, so a saved file shows how the site was asked.
RawHttpServer::Responder Echo() {
    return [](const std::string& raw) {
        const auto request = ParseRequest(raw);
        return RawHttpServer::Response("200 OK", request.requestLine + "|" + request.body);
    };
}

RawHttpServer::Responder Fixed(std::string status, std::string body) {
    return [status, body](const std::string&) { return RawHttpServer::Response(status, body); };
}

class SiteSubmitterTest : public ::testing::Test {
protected:
    // The status as the status list shows it.
    std::string Submit(const std::string& link, const std::string& file, const std::string& method) {
        return StatusText(m_submitter.SubmitSite(link, file, method));
    }
    // Names of the files in the test's folder that a fetch left behind.
    [[nodiscard]] std::vector<std::string> PartFiles() const {
        std::vector<std::string> parts;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path())) {
            if (entry.path().extension() == ".part")
                parts.push_back(entry.path().filename().string());
        }
        return parts;
    }
    [[nodiscard]] std::string File(const std::string& name = "rs_site.html") const {
        return (m_dir.Path() / name).string();
    }

    test::TempDir m_dir;
    HTTPClass m_http;
    Transfer m_transfer;
    SiteSubmitter m_submitter{m_http, m_transfer};
};

TEST_F(SiteSubmitterTest, OnlyPostInAnyLetterCaseTakesThePostPath) {
    struct Case {
        std::string method;
        bool post;
    };
    const Case cases[] = {{"POST", true}, {"Post", true},   {"post", true},    {"pOsT", true},   {"get", false},
                          {"GET", false}, {"", false},      {"post ", false},  {" post", false}, {"posts", false},
                          {"PUT", false}, {"p ost", false}, {"post\r", false}, {"head", false}};
    RawHttpServer server(Echo());
    for (const auto& c : cases) {
        SCOPED_TRACE("method '" + c.method + "'");
        EXPECT_EQ(Submit(server.Base() + "/submit/add.php?pad=p%2Ex&cat=3", File(), c.method), "Done");
        EXPECT_EQ(test::ReadFile(File()), c.post ? "POST /submit/add.php HTTP/1.1|pad=p%2Ex&cat=3\r\n"
                                                 : "GET /submit/add.php?pad=p%2Ex&cat=3 HTTP/1.1|\r\n");
    }
}

TEST_F(SiteSubmitterTest, AnswerIsSavedByteForByteFollowedByCrLf) {
    std::string binary;
    for (int i = 0; i < 10000; ++i)
        binary += static_cast<char>((i * 31) % 256);
    const std::string answers[] = {"x", "<html>ok</html>", "ends with a line\r\n", "\n", binary};
    for (const auto& answer : answers) {
        for (const char* method : {"post", "get"}) {
            SCOPED_TRACE(std::string(method) + " " + answer.substr(0, 20));
            RawHttpServer server(Fixed("200 OK", answer));
            m_dir.Write("rs_site.html", std::string(20000, 'o'));
            EXPECT_EQ(Submit(server.Base() + "/add?a=1", File(), method), "Done");
            EXPECT_EQ(test::ReadFile(File()), answer + "\r\n");
        }
    }
}

TEST_F(SiteSubmitterTest, NoAnswerIsNoResponseAndLeavesAnOlderFileAlone) {
    test::SilentServer silent;
    RawHttpServer empty(Fixed("200 OK", ""));
    RawHttpServer redirector(test::Redirector());
    const std::string links[] = {
        empty.Base() + "/add?a=1",
        "http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/add?a=1",
        "http://127.0.0.1:" + std::to_string(silent.Port()) + "/add?a=1",
        "ftp://127.0.0.1:" + std::to_string(empty.Port()) + "/add?a=1",
        redirector.Base() + "/away/ftp://127.0.0.1/x?a=1",
        redirector.Base() + "/hop/6?a=1",
        "http://127.0.0.1:99999/add?a=1",
        "",
    };
    m_submitter.SetTimeout(std::chrono::seconds(1));
    for (const auto& link : links) {
        for (const char* method : {"post", "get"}) {
            SCOPED_TRACE(std::string(method) + " " + link);
            m_dir.Write("rs_old.html", "from an earlier run\r\n");
            EXPECT_EQ(Submit(link, File("rs_old.html"), method), "No response");
            EXPECT_EQ(test::ReadFile(File("rs_old.html")), "from an earlier run\r\n");
            EXPECT_EQ(Submit(link, File("rs_new.html"), method), "No response");
            EXPECT_FALSE(fs::exists(File("rs_new.html")));
            EXPECT_EQ(PartFiles(), std::vector<std::string>{});
        }
    }
}

TEST_F(SiteSubmitterTest, AFileThatCannotBeWrittenIsSavingSiteFailed) {
    m_dir.Write("plain.txt", "a file, not a folder");
    fs::create_directory(m_dir.Path() / "rs_folder.html");
    std::vector<std::string> files = {
        File("plain.txt") + "/rs_site.html", // its folder is a regular file
        File("rs_folder.html"),              // a folder stands where the file should be
        File("missing") + "/rs_site.html",   // its folder does not exist
        "",
    };
    RawHttpServer server(Fixed("200 OK", "saved?"));
    for (const auto& file : files) {
        for (const char* method : {"post", "get"}) {
            SCOPED_TRACE(std::string(method) + " '" + file + "'");
            const SiteOutcome outcome = m_submitter.SubmitSite(server.Base() + "/add?a=1", file, method);
            EXPECT_EQ(StatusText(outcome), "Saving site failed");
            EXPECT_FALSE(outcome.detail.empty());
            EXPECT_EQ(outcome.answerFile, "");
        }
    }
    EXPECT_EQ(test::ReadFile(File("plain.txt")), "a file, not a folder");
}

TEST_F(SiteSubmitterTest, AnAnswerLeftUnreadEarlierIsNotMixedIn) {
    RawHttpServer earlier(Fixed("200 OK", "stale"));
    RawHttpServer site(Fixed("200 OK", "fresh"));
    std::string error;
    ASSERT_TRUE(m_transfer.OpenURL(earlier.Base() + "/", error));
    EXPECT_EQ(Submit(site.Base() + "/add?a=1", File(), "post"), "Done");
    EXPECT_EQ(test::ReadFile(File()), "fresh\r\n");
}

TEST_F(SiteSubmitterTest, HttpsSitesWorkOnBothPathsWhenTrusted) {
    const auto certificate = test::MakeSelfSignedCertificate(m_dir.Path(), "server");
    test::LocalServer<httplib::SSLServer> server(certificate.certificate.c_str(), certificate.key.c_str());
    const auto answer = [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.method + " " + request.get_param_value("a"), "text/html");
    };
    server.Server().Get(".*", answer);
    server.Server().Post(".*", answer);
    server.Start();
    const std::string link = "https://127.0.0.1:" + std::to_string(server.Port()) + "/add?a=1";
    for (const char* method : {"POST", "GET"}) {
        SCOPED_TRACE(method);
        m_http.SetCAFile("");
        m_transfer.SetCAFile("");
        EXPECT_EQ(Submit(link, File(), method), "No response");
        EXPECT_FALSE(fs::exists(File()));
        m_http.SetCAFile(certificate.certificate.string());
        m_transfer.SetCAFile(certificate.certificate.string());
        EXPECT_EQ(Submit(link, File(), method), "Done");
        EXPECT_EQ(test::ReadFile(File()), std::string(method) + " 1\r\n");
        fs::remove(File());
    }
}

// Each fault a site can show, on both paths, against a raw server: what the author is told, and what happens to an
// answer file of the same name that an earlier run left.
TEST_F(SiteSubmitterTest, EachFaultHasItsOwnStatusAndReasonAndLosesNoOlderAnswer) {
    using Response = RawHttpServer;
    struct Case {
        std::string name;
        RawHttpServer::Responder responder;
        bool holdOpen;
        std::string status;
        long httpStatus;
        std::string detailPart; // a part of the detail; "" when there must be none
        std::string saved;      // the answer file afterwards; "older" when it must be left as it was
    };
    const std::string older = "older answer\r\n";
    const auto fixed = [](std::string raw) { return [raw](const std::string&) { return raw; }; };
    const Case cases[] = {
        {"200 complete", fixed(Response::Response("200 OK", "<p>thanks</p>")), false, "Done", 200, "",
         "<p>thanks</p>\r\n"},
        {"404 with a body", fixed(Response::Response("404 Not Found", "<h1>gone</h1>")), false, "Site error (HTTP 404)",
         404, "", "<h1>gone</h1>\r\n"},
        {"500 with a body", fixed(Response::Response("500 Internal Server Error", "oops")), false,
         "Site error (HTTP 500)", 500, "", "oops\r\n"},
        {"503 without a body", fixed(Response::Response("503 Service Unavailable", "")), false, "Site error (HTTP 503)",
         503, "empty answer", older},
        {"200 without a body", fixed(Response::Response("200 OK", "")), false, "No response", 200, "empty answer",
         older},
        {"Content-Length larger than the body, then close",
         fixed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten b"), false,
         "Incomplete answer", 200, "closed the connection after 10 bytes", older},
        {"a drip cut by the time-out",
         fixed("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst part"), true,
         "Incomplete answer", 200, "timed out after 0.5 s", older},
        {"broken chunked encoding",
         fixed("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\nhello\r\nZZ\r\n"), false,
         "Incomplete answer", 200, "", older},
        {"an answer over the cap", fixed(Response::Response("200 OK", std::string(5000, 'x'))), false,
         "Incomplete answer", 200, "larger than", older},
        {"an answer over the cap without a length",
         fixed("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(5000, 'y')), false, "Incomplete answer",
         200, "larger than", older},
        {"a site that closes without answering", fixed(""), false, "No response", 0, "without answering", older},
        {"a site that never answers", fixed(""), true, "No response", 0, "timed out after 0.5 s", older},
    };
    m_submitter.SetTimeout(std::chrono::milliseconds(500));
    m_submitter.SetAnswerCap(4096);
    for (const auto& c : cases) {
        for (const char* method : {"post", "get"}) {
            SCOPED_TRACE(c.name + " (" + method + ")");
            RawHttpServer server(c.responder, c.holdOpen);
            m_dir.Write("rs_site.html", older);
            const SiteOutcome outcome = m_submitter.SubmitSite(server.Base() + "/add?a=1", File(), method);
            EXPECT_EQ(StatusText(outcome), c.status);
            EXPECT_EQ(outcome.httpStatus, c.httpStatus);
            if (c.detailPart.empty() && c.status != "Incomplete answer")
                EXPECT_EQ(outcome.detail, "");
            else
                EXPECT_NE(outcome.detail.find(c.detailPart), std::string::npos) << outcome.detail;
            const bool replaced = c.saved != older;
            EXPECT_EQ(outcome.answerFile, replaced ? File() : "");
            EXPECT_EQ(test::ReadFile(File()), c.saved);
            EXPECT_EQ(PartFiles(), std::vector<std::string>{});
        }
    }
}

// Reasons that name what went wrong before any answer could arrive.
TEST_F(SiteSubmitterTest, NoResponseNamesItsReason) {
    RawHttpServer redirector(test::Redirector());
    struct Case {
        std::string link;
        std::string detail;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/add?a=1", "connection refused"},
        {redirector.Base() + "/away/ftp://127.0.0.1/x?a=1", "redirect to ftp refused"},
        {redirector.Base() + "/hop/6?a=1", "too many redirects"},
        {"ftp://127.0.0.1/x?a=1", "only http and https links can be"},
    };
    for (const auto& c : cases) {
        for (const char* method : {"post", "get"}) {
            SCOPED_TRACE(c.link + " (" + method + ")");
            const SiteOutcome outcome = m_submitter.SubmitSite(c.link, File(), method);
            EXPECT_EQ(StatusText(outcome), "No response");
            EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
        }
    }
}

// Limits how large a file this process may write, so that a write fails part-way as on a full disk.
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
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

// A disk that fills while the answer is written, without a mount: the process may write no more than 4 bytes.
TEST_F(SiteSubmitterTest, AFullDiskIsSavingFailedAndKeepsTheOlderAnswer) {
    RawHttpServer server(Fixed("200 OK", "a new answer"));
    for (const char* method : {"post", "get"}) {
        SCOPED_TRACE(method);
        m_dir.Write("rs_site.html", "older answer\r\n");
        SiteOutcome outcome;
        {
            FileSizeLimit limit(4);
            outcome = m_submitter.SubmitSite(server.Base() + "/add?a=1", File(), method);
        }
        EXPECT_EQ(StatusText(outcome), "Saving site failed");
        EXPECT_EQ(outcome.detail, std::strerror(EFBIG));
        EXPECT_EQ(test::ReadFile(File()), "older answer\r\n");
        EXPECT_EQ(PartFiles(), std::vector<std::string>{});
    }
}

// Whatever waits under the old fixed part file name (a link to a file elsewhere, a stale fragment) is neither
// written through nor taken for the answer: every answer goes into a part file of its own, made on the spot.
TEST_F(SiteSubmitterTest, APartFileLeftUnderTheAnswersNameIsNeitherFollowedNorUsed) {
    RawHttpServer server(Fixed("200 OK", "a new answer"));
    const auto elsewhere = m_dir.Write("elsewhere.txt", "not to be touched");
    fs::create_symlink(elsewhere, File("rs_site.html.part"));
    EXPECT_EQ(Submit(server.Base() + "/add?a=1", File(), "get"), "Done");
    EXPECT_EQ(test::ReadFile(File()), "a new answer\r\n");
    EXPECT_EQ(test::ReadFile(elsewhere), "not to be touched");
    EXPECT_EQ(PartFiles(), std::vector<std::string>{"rs_site.html.part"});
}

// A link is sent with its spaces and control bytes percent-encoded, on both paths.
TEST_F(SiteSubmitterTest, SpacesAndControlBytesInALinkAreEncodedBeforeSending) {
    RawHttpServer server(Echo());
    for (const char* method : {"post", "get"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(Submit(server.Base() + "/my add.php?pad=a b&x=\t1", File(), method), "Done");
        EXPECT_EQ(test::ReadFile(File()), std::string(method) == std::string("post")
                                              ? "POST /my%20add.php HTTP/1.1|pad=a%20b&x=%091\r\n"
                                              : "GET /my%20add.php?pad=a%20b&x=%091 HTTP/1.1|\r\n");
    }
}

TEST(AnswerFileNamesTest, EveryRowOfARunGetsItsOwnFile) {
    struct Case {
        std::vector<std::string> sites;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"a.b", "a_b"}, {"/o/rs_a_b.html", "/o/rs_a_b (2).html"}},
        {{"A/B", "A:B", "a?b"}, {"/o/rs_A_B.html", "/o/rs_A_B (2).html", "/o/rs_a_b (3).html"}},
        {{"x", "y", "x"}, {"/o/rs_x.html", "/o/rs_y.html", "/o/rs_x (2).html"}},
        {{"x", "x (2)", "x"}, {"/o/rs_x.html", "/o/rs_x (2).html", "/o/rs_x (3).html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sites.front());
        AnswerFileNames names("/o/");
        std::vector<std::string> files;
        for (const auto& site : c.sites)
            files.push_back(names.Next(site));
        EXPECT_EQ(files, c.files);
    }
}

TEST(ResponseFilePathTest, ANameTooLongForTheFileSystemIsShortened) {
    const std::string name = std::string(198, 'n') + "\xC3\xA9\xC3\xA9";
    const std::string path = ResponseFilePath("/o/", name);
    const std::string file = path.substr(3);
    // With a " (NN)" suffix and the part file's ".<pid>-<counter>.part" (process ids reach 4194304 on Linux).
    EXPECT_LE(file.size() + std::string(" (9999).4194304-4294967295.part").size(), 255u);
    // Cut before a whole character, never inside one.
    EXPECT_EQ(file, "rs_" + std::string(198, 'n') + "\xC3\xA9.html");
}

TEST(ResponseFilePathTest, SiteNamesBecomeFileNamesInsideTheFolder) {
    struct Case {
        std::string folder;
        std::string site;
        std::string path;
    };
    const Case cases[] = {
        {"/opt/t/", "www.a.com", "/opt/t/rs_www_a_com.html"},
        {"/opt/t/", "Alpha Downloads", "/opt/t/rs_Alpha Downloads.html"},
        {"/opt/t/", "../x", "/opt/t/rs____x.html"},
        {"/opt/t/", "..\\..\\x", "/opt/t/rs_______x.html"},
        {"/opt/t/", "/etc/passwd", "/opt/t/rs__etc_passwd.html"},
        {"/opt/t/", "a\\b/c:d*e?f\"g<h>i|j", "/opt/t/rs_a_b_c_d_e_f_g_h_i_j.html"},
        {"/opt/t/", "tab\there\x7f\x01", "/opt/t/rs_tab_here__.html"},
        {"/opt/t/", "caf\xC3\xA9", "/opt/t/rs_caf\xC3\xA9.html"},
        {"/opt/t/", "", "/opt/t/rs_.html"},
        {"/opt/t", "x", "/opt/t/rs_x.html"},
        {"C:\\t\\", "x", "C:\\t\\rs_x.html"},
        {"", "x", "rs_x.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + " + " + c.site);
        EXPECT_EQ(ResponseFilePath(c.folder, c.site), c.path);
    }
}

TEST_F(SiteSubmitterTest, HostileSiteNamesCannotWriteOutsideTheFolder) {
    const fs::path folder = m_dir.Path() / "app";
    fs::create_directory(folder);
    const std::string names[] = {"../evil",        "../../evil",      "..",      "/tmp/evil",
                                 "sub/../../evil", "a\\..\\..\\evil", "nul\x01", "x:y"};
    RawHttpServer server(Fixed("200 OK", "answer"));
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string path = ResponseFilePath(folder.string() + "/", name);
        EXPECT_EQ(Submit(server.Base() + "/add?a=1", path, "post"), "Done");
        EXPECT_EQ(fs::canonical(path).parent_path(), fs::canonical(folder));
        EXPECT_EQ(test::ReadFile(path), "answer\r\n");
        fs::remove(path);
    }
    // Nothing landed beside the folder or anywhere under it.
    EXPECT_TRUE(fs::is_empty(folder));
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(m_dir.Path()))
        beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<fs::path>{"app"});
}

} // namespace
} // namespace tarvelin
