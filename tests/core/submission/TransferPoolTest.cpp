#include "submission/TransferPool.h"

#include "submission/AnswerFile.h"
#include "submission/HTTPClass.h"
#include "submission/SiteCheck.h"
#include "submission/SiteSubmitter.h"
#include "submission/Transfer.h"

#include "support/LocalServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

// What one transfer was told when it ended.
struct Told {
    int owner = 0;
    curl::FetchResult fetch;
    std::string body;
};

// A GET whose end is written down in the test's list, under its owner's number.
class RecordingTransfer final : public PooledTransfer {
public:
    RecordingTransfer(int owner, std::vector<Told>& told) : m_owner(owner), m_told(told), m_job(m_body.Sink()) {}
    curl::FetchJob& Job() override { return m_job; }
    void Ended(const curl::FetchResult& fetch) override { m_told.push_back({m_owner, fetch, m_body.bytes}); }

private:
    int m_owner;
    std::vector<Told>& m_told;
    CappedBody m_body;
    curl::FetchJob m_job;
};

// A transfer that names another's request as its own: libcurl refuses to add a handle that a multi handle runs.
class BorrowingTransfer final : public PooledTransfer {
public:
    BorrowingTransfer(int owner, curl::FetchJob& job, std::vector<Told>& told)
        : m_owner(owner), m_job(job), m_told(told) {}
    curl::FetchJob& Job() override { return m_job; }
    void Ended(const curl::FetchResult& fetch) override { m_told.push_back({m_owner, fetch, ""}); }

private:
    int m_owner;
    curl::FetchJob& m_job;
    std::vector<Told>& m_told;
};

std::unique_ptr<RecordingTransfer> Fetching(int owner, const std::string& link, std::vector<Told>& told) {
    auto transfer = std::make_unique<RecordingTransfer>(owner, told);
    Transfer setUp;
    setUp.SetRequestTimeout(std::chrono::seconds(60));
    std::string why;
    EXPECT_TRUE(setUp.SetUpFetch(transfer->Job(), link, why)) << why;
    return transfer;
}

// Pages that answer one at a time in the order the test gives turns; every page answers once the gate is opened.
class TurnGate {
public:
    explicit TurnGate(int first) : m_turn(first) {}
    ~TurnGate() { Open(); }
    TurnGate(const TurnGate&) = delete;
    TurnGate& operator=(const TurnGate&) = delete;

    void WaitForTurn(int page) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open || m_turn == page; });
    }
    void Give(int page) {
        {
            std::lock_guard lock(m_mutex);
            m_turn = page;
        }
        m_changed.notify_all();
    }
    void Open() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_turn;
    bool m_open = false;
};

// Six transfers at once whose pages answer last-added first, each only once the one before it has been told: every
// end reaches the transfer that asked, exactly once, in the order they ended.
TEST(TransferPoolTest, TransfersEndingOutOfOrderEachReachTheirOwnerOnce) {
    constexpr int kTransfers = 6;
    test::LocalServer<> server;
    TurnGate gate(kTransfers - 1);
    // A thread for every page held at once, and more.
    server.Server().new_task_queue = [] { return new httplib::ThreadPool(kTransfers + 2); };
    server.Server().Get(R"(/page/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        const int page = std::stoi(request.matches[1]);
        gate.WaitForTurn(page);
        response.set_content("page " + std::to_string(page), "text/plain");
    });
    server.Start();
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port());

    std::vector<Told> told;
    TransferPool pool;
    for (int owner = 0; owner < kTransfers; ++owner)
        pool.Add(Fetching(owner, root + "/page/" + std::to_string(owner), told));
    EXPECT_EQ(pool.Count(), std::size_t{kTransfers});
    while (pool.Count() > 0) {
        const std::size_t before = told.size();
        EXPECT_EQ(pool.RunUntilSomeEnd(), 1u);
        ASSERT_EQ(told.size(), before + 1);
        gate.Give(told.back().owner - 1);
    }

    ASSERT_EQ(told.size(), std::size_t{kTransfers});
    for (int i = 0; i < kTransfers; ++i) {
        const Told& end = told[static_cast<std::size_t>(i)];
        SCOPED_TRACE("end " + std::to_string(i));
        EXPECT_EQ(end.owner, kTransfers - 1 - i);
        EXPECT_TRUE(end.fetch.Ok()) << end.fetch.error;
        EXPECT_EQ(end.fetch.httpStatus, 200);
        EXPECT_EQ(end.body, "page " + std::to_string(end.owner));
        EXPECT_EQ(end.fetch.finalUrl, root + "/page/" + std::to_string(end.owner));
    }
}

// A handle libcurl will not add (it is on a multi handle already) ends that transfer with libcurl's reason on the
// next wait, which returns instead of waiting for an end that would never come. The transfer that owns the handle
// keeps it and is told its own end.
TEST(TransferPoolTest, AFailedAddEndsThatTransferAtOnceWithLibcurlsReason) {
    test::RawHttpServer server;
    std::vector<Told> told;
    TransferPool running;
    auto owner = Fetching(0, server.Base() + "/mine", told);
    curl::FetchJob& ownersJob = owner->Job();
    running.Add(std::move(owner)); // nothing is sent before the pool's next wait

    {
        SCOPED_TRACE("the only transfer of its pool");
        TransferPool alone;
        alone.Add(std::make_unique<BorrowingTransfer>(1, ownersJob, told));
        EXPECT_EQ(alone.Count(), 1u);
        EXPECT_EQ(alone.RunUntilSomeEnd(), 1u);
        EXPECT_EQ(alone.Count(), 0u);
        EXPECT_EQ(alone.RunUntilSomeEnd(), 0u);
    }
    {
        SCOPED_TRACE("beside the transfer that owns the handle");
        running.Add(std::make_unique<BorrowingTransfer>(2, ownersJob, told));
        EXPECT_EQ(running.Count(), 2u);
        EXPECT_EQ(running.RunUntilSomeEnd(), 1u);
        EXPECT_EQ(running.Count(), 1u);
    }
    ASSERT_EQ(told.size(), 2u);
    for (const Told& end : told) {
        SCOPED_TRACE("owner " + std::to_string(end.owner));
        EXPECT_FALSE(end.fetch.sent);
        EXPECT_EQ(end.fetch.error,
                  "libcurl could not start the transfer: The easy handle is already added to a multi handle");
    }
    EXPECT_EQ(told[0].owner, 1);
    EXPECT_EQ(told[1].owner, 2);

    EXPECT_EQ(running.RunUntilSomeEnd(), 1u);
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2].owner, 0);
    EXPECT_TRUE(told[2].fetch.Ok()) << told[2].fetch.error;
    EXPECT_EQ(told[2].body, "ok");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A link refused before anything was sent is told at the next wait, ahead of transfers still running.
TEST(TransferPoolTest, ALinkRefusedBeforeSendingIsToldAtTheNextWait) {
    const test::SilentServer silent;
    std::vector<Told> told;
    TransferPool pool;
    pool.Add(Fetching(0, "http://127.0.0.1:" + std::to_string(silent.Port()) + "/never", told));
    pool.AddEnded(std::make_unique<RecordingTransfer>(1, told), curl::RefusedLink("only http and https"));
    EXPECT_EQ(pool.Count(), 2u);
    EXPECT_EQ(pool.RunUntilSomeEnd(), 1u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].owner, 1);
    EXPECT_EQ(told[0].fetch.error, "only http and https");
    EXPECT_EQ(pool.Count(), 1u);
}

// Nothing in flight: every owner of a pool comes straight back with nothing, before and after transfers ran.
TEST(TransferPoolTest, AWaitWithNothingInFlightReturnsAtOnce) {
    test::RawHttpServer server;
    std::vector<Told> told;
    TransferPool pool;
    EXPECT_EQ(pool.RunUntilSomeEnd(), 0u);
    pool.Add(Fetching(0, server.Base() + "/", told));
    EXPECT_EQ(pool.RunUntilSomeEnd(), 1u);
    EXPECT_EQ(pool.RunUntilSomeEnd(), 0u);

    HTTPClass http;
    Transfer transfer;
    SiteSubmitter submitter(http, transfer);
    EXPECT_TRUE(submitter.WaitForFinished().empty());
    EXPECT_EQ(submitter.InFlight(), 0);

    SiteChecker checker;
    EXPECT_TRUE(checker.WaitForFinished().empty());
    EXPECT_EQ(checker.InFlight(), 0);
}

} // namespace
} // namespace tarvelin
