#include "submission/SiteSubmitter.h"

#include "submission/HTTPClass.h"
#include "submission/Transfer.h"

#include "core/submission/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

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
    std::string Submit(const std::string& link, const std::string& file, const std::string& method) {
        return m_submitter.SubmitSite(link, file, method);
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
        EXPECT_EQ(Submit(server.Base() + "/submit/add.php?pad=p%2Ex&cat=3", File(), c.method), "Successful");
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
            EXPECT_EQ(Submit(server.Base() + "/add?a=1", File(), method), "Successful");
            EXPECT_EQ(test::ReadFile(File()), answer + "\r\n");
        }
    }
}

TEST_F(SiteSubmitterTest, ErrorPagesCountAsAnswers) {
    for (const char* method : {"post", "get"}) {
        SCOPED_TRACE(method);
        RawHttpServer server(Fixed("404 Not Found", "<h1>Not Found</h1>"));
        EXPECT_EQ(Submit(server.Base() + "/missing.php?a=1", File(), method), "Successful");
        EXPECT_EQ(test::ReadFile(File()), "<h1>Not Found</h1>\r\n");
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
    if (fs::exists("/dev/full"))
        files.push_back("/dev/full"); // opens, but every write fails: the disk is full
    RawHttpServer server(Fixed("200 OK", "saved?"));
    for (const auto& file : files) {
        for (const char* method : {"post", "get"}) {
            SCOPED_TRACE(std::string(method) + " '" + file + "'");
            EXPECT_EQ(Submit(server.Base() + "/add?a=1", file, method), "Saving site failed");
        }
    }
    EXPECT_EQ(test::ReadFile(File("plain.txt")), "a file, not a folder");
}

TEST_F(SiteSubmitterTest, AnAnswerLeftUnreadEarlierIsNotMixedIn) {
    RawHttpServer earlier(Fixed("200 OK", "stale"));
    RawHttpServer site(Fixed("200 OK", "fresh"));
    std::string error;
    ASSERT_TRUE(m_transfer.OpenURL(earlier.Base() + "/", error));
    EXPECT_EQ(Submit(site.Base() + "/add?a=1", File(), "post"), "Successful");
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
        EXPECT_EQ(Submit(link, File(), method), "Successful");
        EXPECT_EQ(test::ReadFile(File()), std::string(method) + " 1\r\n");
        fs::remove(File());
    }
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
        EXPECT_EQ(Submit(server.Base() + "/add?a=1", path, "post"), "Successful");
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
