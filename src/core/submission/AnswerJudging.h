#pragma once

#include "submission/SiteStatus.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tarvelin {

class VerdictRules;

// Done sites' answers, judged on a few threads of the run's own so that reading an answer never holds up the
// network. The engine's thread hands over each done site as its transfer ends and collects, in any order, the sites
// whose verdict is known; an outcome is handed back only with its verdict in it, so a site is never told as done
// before its answer has been read.
//
// The threads are few and kept for the whole run: a queue feeds them, and a thread is started only when an answer
// waits and every thread started is busy, up to `threads` (by default the machine's cores less the one the network
// loop works on, at least one). They run at a lower priority than the network loop (nice 10 more), which goes first
// when the processor is busy. The destructor judges what is still queued and ends the threads.
//   Start(0, done site, answer "rs_a.html")  -> true; Pending() 1
//   Start(1, a site that failed)             -> false; the outcome stays with the caller
//   ... judged() is called ...
//   Collect(finished)                        -> 1; finished[0] is the done site with `judged` and its verdict
class AnswerJudging {
public:
    // `judged` is called on a judging thread after verdicts are known, once the queue has run dry: the run may be
    // waiting on the network. Null `rules`: nothing is judged (Start always says false).
    AnswerJudging(const VerdictRules* rules, std::function<void()> judged, std::size_t threads = DefaultThreads());
    ~AnswerJudging();
    AnswerJudging(const AnswerJudging&) = delete;
    AnswerJudging& operator=(const AnswerJudging&) = delete;

    // Queues a done site's answer to be judged; false (and `outcome` untouched) when there is nothing to read: no
    // rules, another status, or no answer file.
    bool Start(std::size_t index, SiteOutcome&& outcome);
    // Sites handed over and not yet collected.
    [[nodiscard]] std::size_t Pending() const { return m_pending.size(); }
    // Returns once every site handed over has its verdict.
    void WaitForAll();
    // Moves every outcome whose verdict is known into `finished` at its index; how many.
    std::size_t Collect(std::vector<std::optional<SiteOutcome>>& finished);
    // How many judging threads have been started so far.
    [[nodiscard]] std::size_t ThreadsStarted() const { return m_threads.size(); }

    [[nodiscard]] static std::size_t DefaultThreads();

private:
    struct Job {
        std::size_t index;
        std::string path;
    };
    struct Result {
        std::size_t index;
        bool judged;
        AnswerVerdict verdict;
    };

    void Work();
    [[nodiscard]] Result Judge(const Job& job) const;
    // Takes the first queued answer and judges it with the lock let go meanwhile; its verdict joins the results
    // (`lock` held on entry and on return, the queue not empty).
    void JudgeNext(std::unique_lock<std::mutex>& lock);
    // Judges every queued answer on the calling thread (`lock` held on entry and on return).
    void JudgeQueued(std::unique_lock<std::mutex>& lock);

    const VerdictRules* m_rules;
    std::function<void()> m_judged;
    std::size_t m_maxThreads;
    // The engine's thread's: outcomes handed over, by index, until their verdict is collected.
    std::unordered_map<std::size_t, SiteOutcome> m_pending;
    std::vector<std::thread> m_threads;

    std::mutex m_mutex;               // guards everything below
    std::condition_variable m_wanted; // a job was queued, or the threads are to end
    std::condition_variable m_done;   // a verdict is known
    std::deque<Job> m_queue;
    std::vector<Result> m_results; // known, not yet collected
    std::size_t m_idle = 0;        // threads waiting for a job
    std::size_t m_unjudged = 0;    // jobs queued or being judged
    bool m_ending = false;
};

} // namespace tarvelin
