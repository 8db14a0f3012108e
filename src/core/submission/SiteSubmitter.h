#pragma once

#include "submission/SiteStatus.h"
#include "submission/TransferPool.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarvelin {

class HTTPClass;
class Transfer;
namespace curl {
struct FetchResult;
}

// Sends one site's request and saves the whole answer byte for byte, followed by CR LF, and says what came of it:
//   a complete answer, HTTP status below 400         -> Done, the answer saved in place of any older one
//   a complete answer, HTTP 400 or above            -> SiteError with the code, the answer saved (when not empty)
//   cut off (closed early, time-out in the middle,
//   broken chunks, more than the cap)                -> IncompleteAnswer; nothing saved, an older answer stays
//   nothing arrived, or an empty answer             -> NoResponse; nothing saved
//   the answer could not be written                 -> SavingFailed; an older answer stays, no fragment is left
// The detail names the reason: "timed out after 30 s", "could not resolve host", "redirect to ftp refused"; when
// libcurl itself fails (it cannot start the transfer, or its multi handle fails under it), libcurl's own words.
// Sites can also be posted several at once: StartSite sets a site's request going in a TransferPool, and
// WaitForFinished runs them all until at least one has ended. Each runs on a connection of its own, with its own
// time-out and answer cap, exactly as SubmitSite posts one. StartSite and WaitForFinished may be called from
// different threads, never at the same time.
class SiteSubmitter {
public:
    SiteSubmitter(HTTPClass& http, Transfer& transfer);
    ~SiteSubmitter();
    SiteSubmitter(const SiteSubmitter&) = delete;
    SiteSubmitter& operator=(const SiteSubmitter&) = delete;

    // "post" in any letter case takes the POST path, everything else the GET path. Spaces and control bytes in the
    // link are percent-encoded before it is sent.
    [[nodiscard]] SiteOutcome SubmitSite(const std::string& link, const std::string& ResponseFile,
                                         const std::string& method);

    struct Finished {
        int tag = 0;
        SiteOutcome outcome;
    };
    // Sets one site going; `tag` comes back with its outcome.
    void StartSite(int tag, const std::string& link, const std::string& ResponseFile, const std::string& method);
    [[nodiscard]] int InFlight() const { return static_cast<int>(m_pool.Count() + m_finished.size()); }
    // Waits until at least one started site has ended (at once when none is in flight); those that ended, in the
    // order they ended.
    [[nodiscard]] std::vector<Finished> WaitForFinished();

    // The longest one site may take, on either path (30 s unless changed).
    void SetTimeout(std::chrono::milliseconds timeout);
    // Makes a WaitForFinished under way return (perhaps with nothing), so that its caller can see to something
    // else. Safe from any thread.
    void Wake() { m_pool.Wake(); }
    // Once `stop` reads true, sites still in flight get `grace` to end; then each is cut off and ends Stopped (the
    // site may or may not have received its request). Null: sites always run to their own end or time-out.
    void CutAfterStop(const std::atomic<bool>* stop, std::chrono::milliseconds grace) {
        m_pool.CutAfterStop(stop, grace);
    }
    // The most bytes of an answer that are taken (16 MiB unless changed).
    void SetAnswerCap(std::size_t bytes) { m_answerCap = bytes; }

private:
    struct Flight;

    HTTPClass& m_http;
    Transfer& m_transfer;
    std::chrono::milliseconds m_timeout{30000};
    std::size_t m_answerCap;
    std::vector<Finished> m_finished; // ended, not yet handed out
    TransferPool m_pool;
};

// Why a fetch failed, in the few words the statuses use: "timed out after 30 s", "connection refused", "could not
// resolve host", "redirect to ftp refused", "the site closed the connection after 10 bytes", or libcurl's own words
// for anything rarer.
[[nodiscard]] std::string FetchFailureReason(const curl::FetchResult& fetch, std::chrono::milliseconds timeout);

// True for "post" in any letter case and nothing else ("post " with a space is a GET).
[[nodiscard]] bool IsPostMethod(std::string_view method);

// appPath + "rs_" + name + ".html" (appPath ends with "/"). In the name "." and every character that could
// leave the folder or is not allowed in a file name (\ / : * ? " < > | and control characters) become "_".
//   ResponseFilePath("/opt/t/", "www.a.com") -> "/opt/t/rs_www_a_com.html"
//   ResponseFilePath("/opt/t/", "../x")      -> "/opt/t/rs____x.html"
// A name too long for a file name is shortened (at a character boundary of UTF-8), so that the file, its
// " (NN)" suffix and its ".part" companion still fit.
[[nodiscard]] std::string ResponseFilePath(const std::string& appPath, const std::string& siteName);

// The answer files of one run: the k-th name that an earlier row already has gets " (k)" before ".html", the
// names compared ignoring ASCII case (folders on some file systems do):
//   "a.b", "a_b", "A_B"  -> "rs_a_b.html", "rs_a_b (2).html", "rs_A_B (3).html"
class AnswerFileNames {
public:
    explicit AnswerFileNames(std::string appPath) : m_appPath(std::move(appPath)) {}
    [[nodiscard]] std::string Next(const std::string& siteName);

private:
    std::string m_appPath;
    std::unordered_set<std::string> m_taken; // lower-cased paths
};

} // namespace tarvelin
