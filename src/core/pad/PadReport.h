#pragma once

#include "pad/PadFile.h"

#include <string>
#include <vector>

namespace tarvelin {

// The one form in which every front end tells what a PAD check found.

// One problem on one line.
//   {Error, "Program_Info/Program_Name", 12, "missing"} -> "error: Program_Info/Program_Name (line 12): missing"
//   {Error, "", 3, "not well-formed XML: ..."}          -> "error: line 3: not well-formed XML: ..."
//   {Error, "", 0, "HTTP 404"}                          -> "error: HTTP 404"
[[nodiscard]] std::string PadProblemLine(const PadProblem& problem);

// Every problem, errors first, one line each.
[[nodiscard]] std::vector<std::string> PadProblemLines(const PadFile& pad);

// The program, its version and the tally:
//   "Demo Editor 2.2 (PAD 4.0): no errors, 1 warning"
//   "(no program name) (PAD ?): 2 errors, no warnings"
[[nodiscard]] std::string PadSummaryLine(const PadFile& pad);

} // namespace tarvelin
