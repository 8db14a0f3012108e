#include "submission/AnswerJudging.h"

#include "verdict/VerdictReader.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>
#include <utility>

namespace tarvelin {

namespace {

// How much lower a judging thread runs than the thread that starts it.
constexpr int kJudgingNice = 10;

} // namespace

AnswerJudging::AnswerJudging(const VerdictRules* rules, std::function<void()> judged, std::size_t threads)
    : m_rules(rules), m_judged(std::move(judged)), m_maxThreads(std::max<std::size_t>(threads, 1)) {}

AnswerJudging::~AnswerJudging() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_wanted.notify_all();
    // Each thread empties the queue before it ends: every answer handed over is judged.
    for (std::thread& thread : m_threads)
        thread.join();
}

std::size_t AnswerJudging::DefaultThreads() {
    // One core is the network loop's; a run rarely has answers waiting long enough to want more than a few threads.
    // The cores counted are those this program may run on (a container's share, taskset), asked of the kernel in one
    // call; the machine's own count (from /sys) only where that fails.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0
                               ? static_cast<unsigned>(CPU_COUNT(&allowed))
                               : std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

bool AnswerJudging::Start(std::size_t index, SiteOutcome&& outcome) {
    if (m_rules == nullptr || outcome.status != SiteStatus::Done || outcome.answerFile.empty())
        return false;
    std::string path = outcome.answerFile;
    m_pending.insert_or_assign(index, std::move(outcome));
    bool another = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back({index, std::move(path)});
        ++m_unjudged;
        // A thread of its own only when every thread there is has a job already.
        another = m_idle < m_queue.size() && m_threads.size() < m_maxThreads;
        if (another)
            ++m_idle; // counted idle until it takes its first job, so that a burst starts no more than it needs
    }
    if (!another) {
        m_wanted.notify_one();
        return true;
    }
    try {
        m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No thread to be had: the threads there are take the queue, or, with none, this one judges it now.
        std::unique_lock lock(m_mutex);
        --m_idle;
        if (m_threads.empty())
            JudgeQueued(lock);
        else
            m_wanted.notify_one();
    }
    return true;
}

void AnswerJudging::JudgeNext(std::unique_lock<std::mutex>& lock) {
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    Result result = Judge(job);
    lock.lock();
    m_results.push_back(std::move(result));
    --m_unjudged;
}

void AnswerJudging::JudgeQueued(std::unique_lock<std::mutex>& lock) {
    while (!m_queue.empty())
        JudgeNext(lock);
    m_done.notify_all();
}

void AnswerJudging::Work() {
    // Judging is work in the background: when the processor is busy, the network loop goes first, so that the next
    // requests are not held up by answers that can wait a moment. (On Linux a thread has a nice value of its own.)
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    if (errno == 0)
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), std::min(nice + kJudgingNice, 19));
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wanted.wait(lock, [this] { return m_ending || !m_queue.empty(); });
        if (m_queue.empty())
            return; // ending, and nothing left to judge
        --m_idle;
        JudgeNext(lock);
        ++m_idle;
        const bool dry = m_queue.empty();
        m_done.notify_all();
        if (dry && m_judged) {
            // One wake for a burst of verdicts: the run collects them all at once. The verdicts are in m_results
            // before the run is woken for them.
            lock.unlock();
            m_judged();
            lock.lock();
        }
    }
}

AnswerJudging::Result AnswerJudging::Judge(const Job& job) const {
    try {
        JudgedAnswerFile judged = JudgeAnswerFile(job.path, *m_rules);
        return {job.index, judged.error.empty(), std::move(judged.verdict)};
    } catch (const std::exception&) {
        // Out of memory, say: the site stays done, its answer unread, and the run goes on.
        return {job.index, false, {}};
    }
}

void AnswerJudging::WaitForAll() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_unjudged == 0; });
}

std::size_t AnswerJudging::Collect(std::vector<std::optional<SiteOutcome>>& finished) {
    std::vector<Result> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
    }
    for (Result& result : results) {
        const auto pending = m_pending.find(result.index);
        if (pending == m_pending.end())
            continue;
        SiteOutcome& outcome = pending->second;
        outcome.judged = result.judged;
        outcome.verdict = std::move(result.verdict);
        finished[result.index] = std::move(outcome);
        m_pending.erase(pending);
    }
    return results.size();
}

} // namespace tarvelin
