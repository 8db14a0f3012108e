/*
 * Turns the result of a PAD check into plain text: one line per problem, and a single line that
 * names the program and tallies errors and warnings.
 */
#include "pad/PadReport.h"

namespace tarvelin {

namespace {

// The plural only adds "s", so `one` must be a regular noun: 0 gives "no errors", 2 gives "2
// errors".
std::string Counted(int count, const char* one) {
    if (count == 0)
        return std::string("no ") + one + "s";
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

} // namespace

std::string PadProblemLine(const PadProblem& problem) {
    std::string line = problem.severity == PadSeverity::Error ? "error: " : "warning: ";
    const std::string where = problem.line > 0 ? "line " + std::to_string(problem.line) : "";
    if (!problem.path.empty())
        line += problem.path + (where.empty() ? "" : " (" + where + ")") + ": ";
    else if (!where.empty())
        line += where + ": ";
    return line + problem.text;
}

std::vector<std::string> PadProblemLines(const PadFile& pad) {
    std::vector<std::string> lines;
    // One pass per severity puts errors first even if `problems` is unsorted, and keeps the order
    // within each group.
    for (const PadSeverity severity : {PadSeverity::Error, PadSeverity::Warning}) {
        for (const PadProblem& problem : pad.problems) {
            if (problem.severity == severity)
                lines.push_back(PadProblemLine(problem));
        }
    }
    return lines;
}

std::string PadSummaryLine(const PadFile& pad) {
    std::string program = pad.programName.empty() ? "(no program name)" : pad.programName;
    // The version is shown even without a name: "(no program name) 2.2 (PAD ?)".
    if (!pad.programVersion.empty())
        program += " " + pad.programVersion;
    return program + " (PAD " + (pad.padVersion.empty() ? "?" : pad.padVersion) +
           "): " + Counted(pad.Count(PadSeverity::Error), "error") + ", " +
           Counted(pad.Count(PadSeverity::Warning), "warning");
}

} // namespace tarvelin
