#include "submission/HTTPClass.h"

#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvelin {
namespace {

using test::ParseRequest;
using test::RawHttpServer;

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string HostHeader(const RawHttpServer& server) {
    return "Host: 127.0.0.1:" + std::to_string(server.Port());
}

TEST(HTTPClassTest, WorkedRequestGoesOutAsExactlyThisPost) {
    RawHttpServer server;
    HTTPClass client;
    const std::string body = "pad=http%3A%2F%2Fhost%2Fpad%2Exml&category=3&rn=&type=new&agree=yes&lang=en";
    const std::string link = server.Base() + "/submit/add.php?" + body;

    EXPECT_EQ(client.PostOrGetData(link, "POST"), "ok");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto request = ParseRequest(requests[0]);
    EXPECT_EQ(request.requestLine, "POST /submit/add.php HTTP/1.1");
    EXPECT_EQ(Sorted(request.headers),
              Sorted({HostHeader(server), "User-Agent: HTTP Client", "Accept: */*", "Pragma: no-cache",
                      "Cache-Control: no-cache", "Content-Type: application/x-www-form-urlencoded",
                      "Content-Length: " + std::to_string(body.size())}));
    EXPECT_EQ(request.body, body);
}

TEST(HTTPClassTest, PostWithoutQueryIsABarePost) {
    RawHttpServer server;
    HTTPClass client;

    EXPECT_EQ(client.PostOrGetData(server.Base() + "/submit/add.php", "POST"), "ok");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto request = ParseRequest(requests[0]);
    EXPECT_EQ(request.requestLine, "POST /submit/add.php HTTP/1.1");
    EXPECT_EQ(Sorted(request.headers), Sorted({HostHeader(server), "User-Agent: HTTP Client", "Accept: */*",
                                               "Pragma: no-cache", "Cache-Control: no-cache", "Content-Length: 0"}));
    EXPECT_EQ(request.body, "");
}

TEST(HTTPClassTest, EachPostCarriesOnlyItsOwnFields) {
    RawHttpServer server;
    HTTPClass client;

    client.PostOrGetData(server.Base() + "/first?pad=one&Cat=1&rn=77", "POST");
    client.PostOrGetData(server.Base() + "/second?cat=2&type=new", "POST");
    client.PostOrGetData(server.Base() + "/third", "POST");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(ParseRequest(requests[0]).body, "pad=one&Cat=1&rn=77");
    EXPECT_EQ(ParseRequest(requests[1]).body, "cat=2&type=new");
    EXPECT_EQ(ParseRequest(requests[2]).body, "");
    EXPECT_EQ(client.FieldCount(), 0u);
}

// What a link turns into on the wire: the requested resource and the form body.
struct LinkCase {
    const char* name;
    std::string afterHost; // appended to "127.0.0.1:PORT"
    std::string target;
    std::string body;
};

TEST(HTTPClassTest, LinksAreSplitIntoResourceAndForm) {
    const LinkCase cases[] = {
        {"path and file", "/dir/sub/add.php?a=1&b=2", "/dir/sub/add.php", "a=1&b=2"},
        {"file only", "/add.php?a=1", "/add.php", "a=1"},
        {"folder only", "/?a=1", "/", "a=1"},
        {"nothing after the host", "", "/", ""},
        {"query right after the host", "?a=1", "/", "a=1"},
        {"empty value and trailing &", "/dir/x.cgi?a=&b=2&", "/dir/x.cgi", "a=&b=2"},
        {"slash inside the query", "/x.php?u=a/b", "/x.php", "u=a/b"},
        {"whole address as a value", "/x.php?u=http://h/p?q=1&c=2", "/x.php", "u=http://h/p?q=1&c=2"},
        {"pair without =", "/x?flag&a=1", "/x", "flag=&a=1"},
        {"empty pairs skipped", "/x?a=1&&b=2", "/x", "a=1&b=2"},
        {"only the first = splits", "/x?a=b=c", "/x", "a=b=c"},
        {"empty name kept", "/x?=v", "/x", "=v"},
        {"escapes sent as they stand", "/x?v=%41+%zz%2F", "/x", "v=%41+%zz%2F"},
        {"8-bit bytes sent as they stand", "/x?v=caf\xC3\xA9\xFF", "/x", "v=caf\xC3\xA9\xFF"},
        {"repeated name keeps its place", "/x?b=1&a=2&B=3", "/x", "b=3&a=2"},
        {"names differing in case only", "/x?Cat=1&cat=2&CAT=3", "/x", "Cat=3"},
        {"dot segments kept", "/dir/../x.php?a=1", "/dir/../x.php", "a=1"},
        {"double slash kept", "//x?a=1", "//x", "a=1"},
        {"folder with trailing slash", "/dir/?a=1", "/dir/", "a=1"},
    };
    RawHttpServer server;
    HTTPClass client;
    const std::string prefixes[] = {"http://", "HTTP://", "Http://", ""};
    for (const auto& prefix : prefixes) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " with prefix '" + prefix + "'");
            const auto before = server.Requests().size();
            EXPECT_EQ(client.PostOrGetData(prefix + "127.0.0.1:" + std::to_string(server.Port()) + c.afterHost, "POST"),
                      "ok");
            const auto requests = server.Requests();
            ASSERT_EQ(requests.size(), before + 1);
            const auto request = ParseRequest(requests.back());
            EXPECT_EQ(request.requestLine, "POST " + c.target + " HTTP/1.1");
            EXPECT_EQ(request.body, c.body);
            const bool hasType = std::find(request.headers.begin(), request.headers.end(),
                                           "Content-Type: application/x-www-form-urlencoded") != request.headers.end();
            EXPECT_EQ(hasType, !c.body.empty());
        }
    }
}

TEST(HTTPClassTest, LinksThatCannotBePostedSendNothing) {
    RawHttpServer server;
    const std::string port = std::to_string(server.Port());
    const std::string links[] = {
        "ftp://127.0.0.1:" + port + "/x?a=1",
        "file:///etc/passwd",
        "gopher://127.0.0.1:" + port + "/x",
        "https:///x?a=1",
        "http://",
        "",
        "http://user@127.0.0.1:" + port + "/x",
        "http://user:secret@127.0.0.1:" + port + "/x",
        "http://127.0.0.1:99999/x",
        "http://127.0.0.1:0/x",
        "http://127.0.0.1:8o/x",
        "http://127.0.0.1 :" + port + "/x",
        "http://[::1/x",
    };
    HTTPClass client;
    for (const auto& link : links) {
        SCOPED_TRACE(link);
        EXPECT_EQ(client.PostOrGetData(link, "POST"), "");
    }
    EXPECT_TRUE(server.Requests().empty());
}

TEST(HTTPClassTest, ThePortInTheLinkIsUsed) {
    RawHttpServer first([](const std::string&) { return RawHttpServer::Response("200 OK", "first"); });
    RawHttpServer second([](const std::string&) { return RawHttpServer::Response("200 OK", "second"); });
    HTTPClass client;
    EXPECT_EQ(client.PostOrGetData(second.Base() + "/x?a=1", "POST"), "second");
    EXPECT_EQ(client.PostOrGetData(first.Base() + "/x?a=1", "POST"), "first");
    EXPECT_EQ(client.PostOrGetData("http://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/x", "POST"), "");
}

TEST(HTTPClassTest, AnswerBodyComesBackByteForByteWhateverTheStatus) {
    std::string binary;
    for (int i = 0; i < 20000; ++i)
        binary += static_cast<char>((i * 7) % 256);
    struct Case {
        const char* name;
        std::string response;
        std::string answer;
    };
    const Case cases[] = {
        {"binary body of many pieces", RawHttpServer::Response("200 OK", binary), binary},
        {"not found page", RawHttpServer::Response("404 Not Found", "<h1>gone</h1>"), "<h1>gone</h1>"},
        {"server error page", RawHttpServer::Response("500 Internal Server Error", "oops"), "oops"},
        {"empty body", RawHttpServer::Response("200 OK", ""), ""},
        {"chunked body",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n3\r\nabc\r\n2\r\n\r\n\r\n0\r\n\r\n",
         "abc\r\n"},
        {"body until the connection closes", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nno length", "no length"},
        {"no answer at all", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server([&](const std::string&) { return c.response; });
        HTTPClass client;
        EXPECT_EQ(client.PostOrGetData(server.Base() + "/x?a=1", "POST"), c.answer);
    }
}

TEST(HTTPClassTest, LargeFormsAreSentWithoutWaitingForContinue) {
    for (const std::size_t size : {2000u, 2u * 1024 * 1024}) {
        SCOPED_TRACE(size);
        RawHttpServer server;
        HTTPClass client;
        const std::string body = "big=" + std::string(size, 'x');
        EXPECT_EQ(client.PostOrGetData(server.Base() + "/x?" + body, "POST"), "ok");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto request = ParseRequest(requests[0]);
        EXPECT_EQ(request.body, body);
        for (auto header : request.headers) {
            std::transform(header.begin(), header.end(), header.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            EXPECT_NE(header.rfind("expect", 0), 0u) << header;
        }
    }
}

// The environment's proxies count by default (ProxySettingTest); "no proxy" shuts out every one of them.
TEST(HTTPClassTest, WithNoProxyTheEnvironmentsProxiesAreIgnored) {
    RawHttpServer server;
    const int deadProxy = test::ClosedPort();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(deadProxy);
    const char* variables[] = {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"};
    for (const char* variable : variables)
        ::setenv(variable, proxy.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    HTTPClass client;
    client.SetProxy({ProxySetting::Mode::None, ""});
    const std::string answer = client.PostOrGetData(server.Base() + "/x?a=1", "POST");
    for (const char* variable : variables)
        ::unsetenv(variable);
    EXPECT_EQ(answer, "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ParseRequest(server.Requests()[0]).requestLine, "POST /x HTTP/1.1");
}

TEST(HTTPClassTest, HttpsWorksWithATrustedCertificateOnly) {
    test::TempDir dir;
    const auto trusted = test::MakeSelfSignedCertificate(dir.Path(), "server");
    const auto stranger = test::MakeSelfSignedCertificate(dir.Path(), "stranger");
    test::LocalServer<httplib::SSLServer> server(trusted.certificate.c_str(), trusted.key.c_str());
    server.Server().Post(".*", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("secure " + request.path + " " + request.body, "text/html");
    });
    server.Start();
    const std::string link = "https://127.0.0.1:" + std::to_string(server.Port()) + "/add.php?a=1&b=2";
    struct Case {
        const char* name;
        std::string caFile;
        std::string answer;
    };
    const Case cases[] = {
        {"trusted", trusted.certificate.string(), "secure /add.php a=1&b=2"},
        {"system store", "", ""},
        {"another authority", stranger.certificate.string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPClass client;
        client.SetCAFile(c.caFile);
        EXPECT_EQ(client.PostOrGetData(link, "POST"), c.answer);
    }
}

TEST(HTTPClassTest, TimeOutEndsAHangingExchange) {
    test::SilentServer server;
    HTTPClass client;
    client.SetTimeout(std::chrono::seconds(1));
    EXPECT_EQ(client.PostOrGetData("http://127.0.0.1:" + std::to_string(server.Port()) + "/x?a=1", "POST"), "");
}

TEST(HTTPClassTest, RedirectsAreFollowedAFewTimesAndOnlyToTheWeb) {
    RawHttpServer server(test::Redirector());
    const std::string port = std::to_string(server.Port());
    struct Case {
        std::string path;
        std::string answer;
    };
    const Case cases[] = {
        {"/hop/1?a=1", "arrived by GET "},
        {"/hop/5?a=1", "arrived by GET "},
        {"/hop/6?a=1", ""},
        {"/away/ftp://127.0.0.1:" + port + "/hop/0?a=1", ""},
        {"/away/file:///etc/hostname?a=1", ""},
        {"/away/http://127.0.0.1:" + port + "/hop/0?a=1", "arrived by GET "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        HTTPClass client;
        EXPECT_EQ(client.PostOrGetData(server.Base() + c.path, "POST"), c.answer);
    }
}

// A redirect that turns the POST into a GET sends neither the form nor a form Content-Type after it.
TEST(HTTPClassTest, APostRedirectedToAGetCarriesNoFormContentType) {
    RawHttpServer server(test::Redirector());
    HTTPClass client;
    EXPECT_EQ(client.PostOrGetData(server.Base() + "/hop/1?a=1", "POST"), "arrived by GET ");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto post = test::ParseRequest(requests[0]);
    const auto get = test::ParseRequest(requests[1]);
    EXPECT_EQ(post.requestLine, "POST /hop/1 HTTP/1.1");
    EXPECT_NE(std::find(post.headers.begin(), post.headers.end(), "Content-Type: application/x-www-form-urlencoded"),
              post.headers.end());
    EXPECT_EQ(get.requestLine, "GET /hop/0 HTTP/1.1");
    for (const auto& header : get.headers) {
        EXPECT_EQ(header.rfind("Content-Type", 0), std::string::npos) << header;
        EXPECT_EQ(header.rfind("Content-Length", 0), std::string::npos) << header;
    }
    EXPECT_EQ(get.body, "");
}

TEST(HTTPClassTest, SendRequestUsesTheFormAsQueryForOtherMethods) {
    RawHttpServer server;
    HTTPClass client;
    ASSERT_TRUE(client.OpenHTTP("127.0.0.1", server.Port(), "", ""));
    client.SetField("a", "1");
    client.SetField("b", "x/y");
    std::string method = "get";
    EXPECT_EQ(client.SendRequest("dir/page.php", method, "http://referrer/", true), "ok");
    EXPECT_EQ(method, "GET");
    std::string badMethod = "PO ST";
    EXPECT_EQ(client.SendRequest("dir/page.php", badMethod, "", true), "");
    std::string post = "Post";
    EXPECT_EQ(client.SendRequest("form", post, "", false), "ok");
    EXPECT_EQ(post, "POST");
    client.CloseHTTP();
    std::string again = "POST";
    EXPECT_EQ(client.SendRequest("form", again, "", true), "");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto get = ParseRequest(requests[0]);
    EXPECT_EQ(get.requestLine, "GET /dir/page.php?a=1&b=x/y HTTP/1.1");
    EXPECT_EQ(Sorted(get.headers), Sorted({HostHeader(server), "User-Agent: HTTP Client", "Accept: */*",
                                           "Pragma: no-cache", "Cache-Control: no-cache"}));
    EXPECT_EQ(get.body, "");
    const auto withoutReload = ParseRequest(requests[1]);
    EXPECT_EQ(withoutReload.requestLine, "POST /form HTTP/1.1");
    EXPECT_EQ(Sorted(withoutReload.headers),
              Sorted({HostHeader(server), "User-Agent: HTTP Client", "Accept: */*",
                      "Content-Type: application/x-www-form-urlencoded", "Content-Length: 9"}));
    EXPECT_EQ(withoutReload.body, "a=1&b=x/y");
}

TEST(HTTPClassTest, OpenHTTPRefusesWhatCannotBeAServer) {
    struct Case {
        std::string server;
        long port;
        bool opens;
    };
    const Case cases[] = {
        {"127.0.0.1", 8080, true}, {"www.example-site.test", 80, true},
        {"[::1]", 81, true},       {"", 80, false},
        {"user@host", 80, false},  {"host name", 80, false},
        {"host/x", 80, false},     {"host", 70000, false},
    };
    HTTPClass client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server + ":" + std::to_string(c.port));
        EXPECT_EQ(client.OpenHTTP(c.server, c.port, "", ""), c.opens);
    }
}

TEST(HTTPClassTest, FieldNamesAreUniqueIgnoringCaseAndKeepTheirFirstSpelling) {
    HTTPClass client;
    client.SetField("Cat", "1");
    client.SetField("pad", "p");
    client.SetField("cat", "2");
    client.SetField("CAT", "3");
    client.SetField("", "empty name");
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {{"Cat", "3"},       {"cat", "3"},  {"cAT", "3"}, {"PAD", "p"},
                          {"", "empty name"}, {"never", ""}, {"Ca", ""},   {"cats", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client.Field(c.name), c.value);
    }
    EXPECT_EQ(client.FieldCount(), 3u);

    // The form keeps the first spelling and the first position.
    RawHttpServer server;
    ASSERT_TRUE(client.OpenHTTP("127.0.0.1", server.Port(), "", ""));
    std::string method = "POST";
    client.SendRequest("f", method, "", true);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(ParseRequest(server.Requests()[0]).body, "Cat=3&pad=p&=empty name");
}

} // namespace
} // namespace tarvelin
