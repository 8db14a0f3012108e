// A program that loads libcurl on demand (as the wizard does) sends and receives exactly what one linked with libcurl
// does, and has not loaded libcurl before its first call into it. This test program is built that way.

#include "submission/AnswerFile.h"
#include "submission/CurlOnDemand.h"
#include "submission/HTTPClass.h"
#include "submission/Transfer.h"
#include "submission/TransferPool.h"

#include "support/LocalServers.h"
#include "support/TestSupport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

bool LibcurlLoaded() {
    return test::LibraryLoaded(curl::kLibcurlSoname);
}

// Answers a POST with what arrived: its length, its type and its body, and a status of the test's choosing.
class EchoServer {
public:
    EchoServer() {
        m_server.Server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.status = 201;
            response.set_content(std::to_string(request.body.size()) + " " + request.get_header_value("Content-Type") +
                                     " " + request.body,
                                 "text/plain");
        });
        m_server.Server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("the page", "text/plain");
        });
        m_server.Start();
    }
    [[nodiscard]] std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_server.Port()); }

private:
    test::LocalServer<> m_server;
};

class Recording final : public PooledTransfer {
public:
    explicit Recording(std::vector<std::string>& told) : m_told(told), m_job(m_body.Sink()) {}
    curl::FetchJob& Job() override { return m_job; }
    void Ended(const curl::FetchResult& fetch) override {
        m_told.push_back(std::to_string(fetch.httpStatus) + " " + m_body.bytes + (fetch.Ok() ? "" : " " + fetch.error));
    }

private:
    std::vector<std::string>& m_told;
    CappedBody m_body;
    curl::FetchJob m_job;
};

// One test, because the order matters: nothing may have touched libcurl before it starts.
TEST(CurlOnDemand, LibcurlIsLoadedAtTheFirstCallAndCarriesEveryKindOfOption) {
    EchoServer server;
    // Making the engine's HTTP client and transfer pool touches no libcurl yet.
    HTTPClass client;
    TransferPool pool;
    EXPECT_FALSE(LibcurlLoaded());

    // A POST sets options of each kind that libcurl takes after the option (a number, a text, a function, a file
    // size) and reads what came back; the server saw the body whole and its length right.
    client.SetTimeout(std::chrono::seconds(60));
    std::string body;
    const curl::FetchResult posted = client.PostOrGetData(server.Base() + "/echo?pad=a%20b&cat=7", "POST",
                                                          [&body](const char* data, std::size_t size) {
                                                              body.append(data, size);
                                                              return true;
                                                          });
    EXPECT_TRUE(LibcurlLoaded());
    EXPECT_TRUE(posted.Ok()) << posted.error;
    EXPECT_EQ(posted.httpStatus, 201);
    EXPECT_EQ(body, "15 application/x-www-form-urlencoded pad=a%20b&cat=7");
    EXPECT_EQ(posted.bodyBytes, body.size());
    EXPECT_EQ(posted.finalUrl, server.Base() + "/echo");

    // Several at once on a multi handle.
    std::vector<std::string> told;
    for (int i = 0; i < 3; ++i) {
        auto transfer = std::make_unique<Recording>(told);
        Transfer setUp;
        setUp.SetRequestTimeout(std::chrono::seconds(60));
        std::string why;
        ASSERT_TRUE(setUp.SetUpFetch(transfer->Job(), server.Base() + "/page", why)) << why;
        pool.Add(std::move(transfer));
    }
    while (pool.Count() > 0)
        pool.RunUntilSomeEnd();
    EXPECT_EQ(told, (std::vector<std::string>(3, "200 the page")));

    // libcurl's own words for its codes come through as well.
    EXPECT_STREQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
    EXPECT_EQ(curl::LoadLibcurl(), "");
}

} // namespace
} // namespace tarvelin
