#pragma once

#include "submission/PadCheck.h"

#include <cstdio>
#include <string>

namespace tarvelin::cli {

// What a PAD check found, as check-pad and submit print it: errors, then warnings, one a line, then the summary
// line with the program's name and version (when the file could be read).
//   error: Program_Info/Program_Name (line 12): missing
//   warning: Program_Descriptions/English/Char_Desc_45 (line 30): longer than 45 characters (52)
//   (no program name) 2.2 (PAD 4.0): 1 error, 1 warning
void PrintPadReport(std::FILE* out, const PadCheckResult& result);

// The same as one JSON object on one line:
//   {"url":"...","ok":false,"program":"","version":"2.2","pad_version":"4.0","category":"...",
//    "errors":[{"path":"Program_Info/Program_Name","line":12,"text":"missing"}],"warnings":[]}
[[nodiscard]] std::string PadReportJson(const std::string& url, const PadCheckResult& result);

} // namespace tarvelin::cli
