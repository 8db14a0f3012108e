// A program that loads libcurl on demand, on a machine where libcurl cannot be loaded: every fetch ends refused with
// the reason, nothing crashes, and nothing waits. This test program is built that way and names a library that is
// not there before anything else touches libcurl.

#include "submission/AnswerFile.h"
#include "submission/CurlOnDemand.h"
#include "submission/HTTPClass.h"
#include "submission/Transfer.h"
#include "submission/TransferPool.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

class Recording final : public PooledTransfer {
public:
    explicit Recording(std::vector<curl::FetchResult>& told) : m_told(told), m_job(m_body.Sink()) {}
    curl::FetchJob& Job() override { return m_job; }
    void Ended(const curl::FetchResult& fetch) override { m_told.push_back(fetch); }

private:
    std::vector<curl::FetchResult>& m_told;
    CappedBody m_body;
    curl::FetchJob m_job;
};

TEST(CurlOnDemand, WithoutLibcurlEveryFetchIsRefusedWithTheReason) {
    const std::string why = curl::LoadLibcurl("libcurl-not-installed.so.4");
    EXPECT_NE(why.find("libcurl-not-installed.so.4"), std::string::npos) << why;
    // Loading is tried once: later calls do not retry another name.
    EXPECT_EQ(curl::LoadLibcurl(), why);

    // One at a time. The port is never reached: nothing is sent.
    HTTPClass client;
    const curl::FetchResult fetched =
        client.PostOrGetData("http://127.0.0.1:9/x?a=1", "POST", [](const char*, std::size_t) { return true; });
    EXPECT_FALSE(fetched.sent);
    EXPECT_EQ(fetched.error, "the HTTP layer could not be set up");

    // Several at once: the transfer ends at once, refused.
    TransferPool pool;
    std::vector<curl::FetchResult> told;
    auto transfer = std::make_unique<Recording>(told);
    Transfer setUp;
    std::string refused;
    setUp.SetUpFetch(transfer->Job(), "http://127.0.0.1:9/page", refused);
    pool.Add(std::move(transfer));
    EXPECT_EQ(pool.RunUntilSomeEnd(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_FALSE(told[0].sent);
    EXPECT_EQ(told[0].error, "the HTTP layer could not be set up");

    EXPECT_STREQ(curl_easy_strerror(CURLE_COULDNT_CONNECT), "libcurl could not be loaded");
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_FAILED_INIT);
}

} // namespace
} // namespace tarvelin
