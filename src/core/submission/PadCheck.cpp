#include "submission/PadCheck.h"

#include "pad/PadReport.h"
#include "pad/PadUrl.h"
#include "submission/AnswerFile.h"
#include "submission/CurlSession.h"
#include "submission/EncDec.h"
#include "submission/SiteSubmitter.h"
#include "submission/Transfer.h"

namespace tarvelin {

namespace {

// The first error as one line, without its "error: " prefix.
std::string FirstError(const PadFile& pad) {
    for (const PadProblem& problem : pad.problems) {
        if (problem.severity == PadSeverity::Error)
            return PadProblemLine(problem).substr(std::string_view("error: ").size());
    }
    return {};
}

PadCheckResult NotFetched(std::string reason, long httpStatus) {
    PadCheckResult result;
    result.reason = reason;
    result.httpStatus = httpStatus;
    result.pad.problems.push_back({PadSeverity::Error, "", 0, std::move(reason)});
    return result;
}

} // namespace

std::string PadFileProblem(std::string_view bytes) {
    return FirstError(ReadPadFile(bytes, {}));
}

PadCheckResult CheckPadFile(Transfer& transfer, const std::string& url) {
    if (const std::string problem = PadUrlProblem(url); !problem.empty())
        return NotFetched(problem, 0);
    CappedBody body;
    // Sent as a run sends a link: spaces and control bytes percent-encoded.
    const curl::FetchResult fetch = transfer.Fetch(EncodeUnsafeLinkBytes(url), body.Sink());
    if (body.capExceeded)
        return NotFetched("larger than 16 MiB", fetch.httpStatus);
    if (!fetch.Ok())
        return NotFetched(fetch.sent ? "no answer: " + FetchFailureReason(fetch, transfer.RequestTimeout())
                                     : fetch.error,
                          fetch.httpStatus);
    if (fetch.httpStatus >= 400)
        return NotFetched("HTTP " + std::to_string(fetch.httpStatus), fetch.httpStatus);
    PadCheckResult result;
    result.fetched = true;
    result.httpStatus = fetch.httpStatus;
    result.pad = ReadPadFile(body.bytes, url);
    result.reason = FirstError(result.pad);
    result.ok = result.reason.empty();
    return result;
}

} // namespace tarvelin
