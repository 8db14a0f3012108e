#pragma once

#include "catalogue/SiteRecord.h"
#include "submission/ProxySetting.h"
#include "submission/TransferPool.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvelin {

struct HtmlPage;
namespace curl {
struct FetchResult;
}

// Whether a site's submission form is still what its catalogue record says. The submission page is fetched with a
// GET under the rules of a run (its time-out, the answer cap, redirects, http and https only); nothing is submitted.
//   the form is there with the record's method and every field it names        -> Ok
//   no form sends to the record's action, another method, a field missing, a
//   drop-down without the record's category set or listing values, the extra
//   field with another fixed value                                               -> FormChanged, naming each
//   the page was redirected elsewhere                                            -> Moved, the final address
//   HTTP 404 or 410, the host not found                                          -> Gone
//   time-out, refused, cut off, any other HTTP error, an empty or oversized page -> NoAnswer, the reason
enum class CheckVerdict { Ok, FormChanged, Moved, Gone, NoAnswer };
inline constexpr int kCheckVerdictCount = 5;

// "ok", "form changed", "moved", "gone", "no answer"
[[nodiscard]] const char* VerdictText(CheckVerdict verdict);

struct SiteCheckResult {
    CheckVerdict verdict = CheckVerdict::NoAnswer;
    std::string detail;   // what is missing or different, the final address, or the reason; "" when ok
    long httpStatus = 0;  // of the last answer, 0 when none arrived
    std::string finalUrl; // where the page was read in the end
};

// One line for the terminal: the verdict, and the detail in parentheses.
//   "ok", "form changed (no field \"pad\" for the PAD URL)", "moved (to http://h/new.html)", "gone (HTTP 404)"
[[nodiscard]] std::string CheckLine(const SiteCheckResult& result);

// An action made absolute exactly as the request builder makes it, against the record's submission page:
//   ("http://h/d/f.html?x=1", "add.php") -> "http://h/d/add.php";   ("http://h/d/f.html", "/a") -> "http://h/a"
[[nodiscard]] std::string ResolvedAction(const std::string& submitpage, const std::string& action);

// What differs between the record and the page's form that sends to the record's action (resolved as above on
// both sides); empty when nothing does. Where several forms send there, the one with the fewest differences counts.
//   record {action "add.php", method "post", padurl "pad", cattype 3, cat "category"} and a page whose form posts
//   to add.php with a field "pad_link" and a drop-down "category" of set 3
//     -> {"no field \"pad\" for the PAD URL"}
[[nodiscard]] std::vector<std::string> FormDifferences(const SiteRecord& record, const HtmlPage& page);

// The verdict on one fetched submission page.
[[nodiscard]] SiteCheckResult JudgeCheck(const SiteRecord& record, const curl::FetchResult& fetch,
                                         const std::string& body, bool capExceeded, std::chrono::milliseconds timeout,
                                         std::size_t cap);

// Checks sites, several at once: Start sets a site's GET going in a TransferPool (as a run sends its sites),
// WaitForFinished runs them all until at least one has ended. Each has a connection of its own, as in a run.
class SiteChecker {
public:
    SiteChecker();
    ~SiteChecker();
    SiteChecker(const SiteChecker&) = delete;
    SiteChecker& operator=(const SiteChecker&) = delete;

    // The longest one page may take (30 s unless changed).
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // The most bytes of a page that are read (16 MiB unless changed).
    void SetAnswerCap(std::size_t bytes) { m_cap = bytes; }
    // PEM file of the certificates to trust for https; "" (the default) trusts the system's.
    void SetCAFile(const std::string& path) { m_caFile = path; }
    // The proxy the pages are fetched through (by default the one the environment names, as curl would).
    void SetProxy(const ProxySetting& proxy) { m_proxy = proxy; }

    struct Finished {
        int tag = 0;
        SiteCheckResult result;
    };
    // Sets one site's check going; `tag` comes back with its result.
    void Start(int tag, const SiteRecord& record);
    [[nodiscard]] int InFlight() const { return static_cast<int>(m_pool.Count() + m_finished.size()); }
    // Waits until at least one started check has ended (at once when none is in flight); those that ended, in the
    // order they ended.
    [[nodiscard]] std::vector<Finished> WaitForFinished();

private:
    struct Flight;

    std::chrono::milliseconds m_timeout{30000};
    std::size_t m_cap;
    std::string m_caFile;
    ProxySetting m_proxy;
    std::vector<Finished> m_finished; // ended, not yet handed out
    TransferPool m_pool;
};

// Checks every record with up to `jobs` at once, telling `finished` the record's index and its result as each
// ends (in the order they end).
void CheckSites(SiteChecker& checker, const std::vector<SiteRecord>& records, int jobs,
                const std::function<void(std::size_t index, const SiteCheckResult& result)>& finished);

} // namespace tarvelin
