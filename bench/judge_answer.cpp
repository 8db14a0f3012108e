// Time and peak memory of judging one answer, for a 16 MiB answer of the ordinary kind and for hostile ones. Each
// case runs in a child process of its own, so that its peak memory is its own: the child builds the answer, judges
// it `runs` times and reports the median wall and processor time (on a busy machine the processor time is the one
// to read); the parent reads the child's peak resident memory from wait4. Figures include building nothing: the
// answer is made before the clock starts.
// Usage: judge_answer [RULES] [runs]   (RULES default: verdict-rules.txt beside the programs, ../bin/ from here)
#include "verdict/VerdictReader.h"
#include "verdict/VerdictRules.h"

#include <sys/resource.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace tarvelin;

constexpr std::size_t kMiB = 1024 * 1024;

// A download site's thank-you page that goes on and on: the message near the top, then a table of 16 MiB of the
// site's listing, as a portal that shows its catalogue under every answer would send.
std::string BigOrdinaryPage() {
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Thank you - Big Portal</title>"
                       "<style>td{padding:2px}</style><script>var x = 1;</script></head><body><nav><a>Sign in</a> "
                       "<a>My account</a></nav><h2>Thank you!</h2><p>Your PAD file has been received and will be "
                       "reviewed shortly.</p><table>\n";
    for (int row = 0; page.size() < 16 * kMiB - 200; ++row)
        page += "<tr><td><a href=\"/program/" + std::to_string(row) + "\">Program " + std::to_string(row) +
                "</a></td><td>A useful tool that does one thing well, version 1." + std::to_string(row % 10) +
                "</td><td>Freeware</td></tr>\n";
    return page + "</table><footer>Copyright 2024 Big Portal</footer></body></html>";
}

std::string Nested() {
    std::string page;
    for (int i = 0; i < 100000; ++i)
        page += "<div>";
    page += "<p class=error>Invalid PAD file.</p>";
    for (int i = 0; i < 100000; ++i)
        page += "</div>";
    return page;
}

std::string NestedUnclosed() {
    std::string page;
    for (int i = 0; i < 100000; ++i)
        page += i % 2 == 0 ? "<b>" : "<span>";
    return page + "Thank you!";
}

std::string SingleLineText() {
    std::string page = "<p>";
    page.append(16 * kMiB - 8, 'a');
    return page + "</p>";
}

std::string SingleLineWords() {
    std::string page = "<p class=notice>";
    while (page.size() < 16 * kMiB - 8)
        page += "your submission was not accepted because ";
    return page;
}

std::string RandomBytes(unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(16 * kMiB, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Valid-looking HTML with every third byte a broken UTF-8 lead.
std::string BrokenUtf8() {
    std::string page = "<meta charset=utf-8><h1>Thank you\xC3</h1><p>";
    while (page.size() < 16 * kMiB)
        page += "Danke f\xFC\xE9r \xE2\x82 Ihre \xF0\x9F Eintragung. ";
    return page;
}

std::string OneHugeAttribute() {
    std::string page = "<div class=\"";
    page.append(16 * kMiB - 32, 'x');
    return page + "\">Thank you!</div>";
}

std::string ManyAlerts() {
    std::string page = "<script>";
    while (page.size() < 16 * kMiB)
        page += "alert('Error: invalid PAD file, try again later please'); ";
    return page + "</script>";
}

struct Case {
    const char* name;
    std::function<std::string()> make;
    const char* contentType;
};

// The process's processor time: on a shared machine the wall time also holds the time other processes ran.
double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double MedianMs(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void RunCase(const Case& c, const VerdictRules& rules, int runs) {
    const std::string answer = c.make();
    std::vector<double> times;
    std::vector<double> cpuTimes;
    AnswerVerdict verdict;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuMs();
        verdict = JudgeAnswer(answer, c.contentType, rules);
        cpuTimes.push_back(CpuMs() - cpuStart);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%-34s %5.1f MiB  wall %7.1f ms (max %7.1f)  cpu %7.1f ms  %s", c.name,
                static_cast<double>(answer.size()) / kMiB, MedianMs(times),
                *std::max_element(times.begin(), times.end()), MedianMs(cpuTimes),
                std::string(VerdictName(verdict.verdict)).c_str());
    if (!verdict.evidence.empty())
        std::printf(" (\"%s\")", verdict.evidence.substr(0, 40).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string rulesPath = argc > 1 ? argv[1] : self + "/../bin/verdict-rules.txt";
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const LoadedVerdictRules loaded = LoadVerdictRules(rulesPath, "", false);
    if (loaded.error) {
        std::fprintf(stderr, "judge_answer: %s\n", loaded.error->Text().c_str());
        return 1;
    }
    const Case cases[] = {
        {"ordinary page, 16 MiB", BigOrdinaryPage, "text/html; charset=utf-8"},
        {"100,000 nested elements", Nested, ""},
        {"100,000 unclosed inline elements", NestedUnclosed, ""},
        {"16 MiB single line of one letter", SingleLineText, ""},
        {"16 MiB single line of words", SingleLineWords, ""},
        {"16 MiB random bytes as UTF-8", [] { return RandomBytes(1); }, "text/html; charset=utf-8"},
        {"16 MiB random bytes as cp1251", [] { return RandomBytes(2); }, "text/html; charset=windows-1251"},
        {"16 MiB random bytes as UTF-16", [] { return RandomBytes(3); }, "text/html; charset=utf-16"},
        {"16 MiB broken UTF-8", BrokenUtf8, ""},
        {"16 MiB attribute", OneHugeAttribute, ""},
        {"16 MiB of alert() calls", ManyAlerts, ""},
    };
    std::printf("judging with %s, %d runs a case\n", rulesPath.c_str(), runs);
    for (const Case& c : cases) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            RunCase(c, loaded.rules, runs);
            std::_Exit(0);
        }
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("%s: the child failed\n", c.name);
            return 1;
        }
        std::printf("  peak %ld MiB\n", usage.ru_maxrss / 1024);
    }
    return 0;
}
