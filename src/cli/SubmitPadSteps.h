#pragma once

#include "history/RunHistory.h"
#include "submission/PadCheck.h"
#include "submission/ProxySetting.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarvelin {
class SubmissionRun;
}

namespace tarvelin::cli {

// The PAD file's part in `submit`, kept apart from the command's flow so that each step is one call there.

// Fetches and checks the PAD file before a run, printing its errors and warnings on `err`. False when it has errors:
// the run does not start (the caller says how to send it anyway).
bool CheckPadBeforeRun(const std::string& url, std::chrono::milliseconds timeout, const ProxySetting& proxy,
                       PadFile& pad, std::FILE* err);

// Category set 1's position named by the PAD file's Program_Category_Class, told on `err`; -1 when set 1 has no
// such entry (nothing is told).
int Set1FromPad(const PadFile& pad, std::FILE* err);

// The resubmission guard for a run: the rows to skip (same program and version taken lately, or by the URL alone
// when the PAD file was not read), and the sites that get this version as an update, each told on `err` with its
// row: "[2/3] Beta: version 2.1 was sent on 2026-12-02; sending 2.2 as an update".
struct GuardedRows {
    std::map<int, std::string> skipped;
    std::set<std::string> updateSites;
};
[[nodiscard]] GuardedRows GuardRows(const std::vector<LastOutcome>& last, const SubmissionRun& run,
                                    const ProgramVersion& program, bool resubmit, std::FILE* err);

} // namespace tarvelin::cli
