// Reads a scrambled catalogue of many sites with ReadNextSite and compares the time with `cat FILE > /dev/null`
// on the same file in the same run. Usage: bench_read_catalogue [sites] [repetitions]
#include "MessageSink.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class SilentMessages final : public tarvelin::MessageSink {
public:
    void ShowMessage(const tarvelin::Message& message) override {
        std::fprintf(stderr, "message: %s\n", message.text.c_str());
    }
};

// A record shaped like the shipped catalogue's: every field set, as a real site entry would have them.
std::vector<std::string> SiteLines(int index) {
    const std::string n = std::to_string(index);
    return {"enabled",
            "name=Download Site " + n,
            "url=http://site" + n + ".example.com/",
            "submitpage=http://site" + n + ".example.com/submit/pad.php?lang=en",
            "action=submit_pad.php",
            "method=post",
            "cattype=" + std::to_string(index % 5),
            "cat=category",
            "padurl=pad_url",
            "regnowid=regnow_affiliate",
            "shareitid=shareit_affiliate",
            "sellsharewareid=sellshareware_affiliate",
            "esellerateid=esellerate_affiliate",
            "bmtmicroid=bmtmicro_affiliate",
            "plimusid=plimus_affiliate",
            "submitname=submit",
            "submitvalue=Submit PAD",
            "listtype=listing",
            "listtypenew=new",
            "listtypeupdate=update",
            ""};
}

std::uintmax_t WriteCatalogue(const std::filesystem::path& path, int sites) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    auto write = [&](const std::string& plain) {
        out << tarvelin::ScrambleLine(plain, tarvelin::DataFileKey).value() << "\r\n";
    };
    write("Tarvelin site catalogue");
    write("1.2");
    write("");
    for (int i = 0; i < sites; ++i) {
        for (const auto& line : SiteLines(i))
            write(line);
    }
    out.close();
    return std::filesystem::file_size(path);
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The goal is set in processor time (user + system), which waiting for a processor on a shared machine does not
// disturb; wall time is reported beside it.
struct Timing {
    double wall = 0;
    double cpu = 0;
};

double CpuSeconds(const timeval& user, const timeval& system) {
    return static_cast<double>(user.tv_sec + system.tv_sec) + static_cast<double>(user.tv_usec + system.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `cat file > /dev/null` as its own process, the way a shell would, and returns its times.
Timing TimeCat(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "cat";
    std::vector<char*> argv{program.data(), const_cast<char*>(file.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawnp cat");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = Seconds(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);
    return {seconds, CpuSeconds(usage.ru_utime, usage.ru_stime)};
}

Timing TimeReader(const std::string& file, int expectedSites) {
    SilentMessages messages;
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    tarvelin::SiteDataFile reader(file, messages, tarvelin::DataFileKey);
    int count = 0;
    if (reader.OpenDataFile(true)) {
        for (reader.ReadNextSite(); !reader.Record().name.empty(); reader.ReadNextSite())
            ++count;
        reader.CloseDataFile();
    }
    const double seconds = Seconds(Clock::now() - start);
    const double cpu = ProcessCpuSeconds() - cpuStart;
    // Four in five records have a cattype of 0 to 4; every fifth has 4 and is still enabled, none is skipped.
    if (count != expectedSites) {
        std::fprintf(stderr, "read %d sites, expected %d\n", count, expectedSites);
        std::exit(1);
    }
    return {seconds, cpu};
}

Timing Median(const std::vector<Timing>& timings) {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (const auto& timing : timings) {
        walls.push_back(timing.wall);
        cpus.push_back(timing.cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    const int sites = argc > 1 ? std::atoi(argv[1]) : 32767;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const auto folder = std::filesystem::temp_directory_path() / ("tarvelin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "projenc.ini";
    const auto bytes = WriteCatalogue(path, sites);
    const long peakBeforeReading = PeakKilobytes();

    // One pass of each first, so that both read from the page cache.
    TimeCat(path.string());
    TimeReader(path.string(), sites);

    std::vector<Timing> catTimes;
    std::vector<Timing> readerTimes;
    for (int i = 0; i < repetitions; ++i) {
        catTimes.push_back(TimeCat(path.string()));
        readerTimes.push_back(TimeReader(path.string(), sites));
    }
    const Timing cat = Median(catTimes);
    const Timing reader = Median(readerTimes);
    const long peak = PeakKilobytes();
    std::filesystem::remove_all(folder);

    std::printf("catalogue: %d sites, %ju bytes\n", sites, static_cast<std::uintmax_t>(bytes));
    std::printf("cat FILE > /dev/null (a process of its own): median %.2f ms wall, %.2f ms processor, %d runs\n",
                cat.wall * 1e3, cat.cpu * 1e3, repetitions);
    std::printf("ReadNextSite to the end: median %.2f ms wall, %.2f ms processor, %d runs (%.0f MB/s)\n",
                reader.wall * 1e3, reader.cpu * 1e3, repetitions, static_cast<double>(bytes) / reader.wall / 1e6);
    const double cpuRatio = reader.cpu / cat.cpu;
    std::printf("ratio reader / cat: %.2f wall, %.2f processor (goal <= 3 in processor time, which sets the exit "
                "status)\n",
                reader.wall / cat.wall, cpuRatio);
    std::printf("peak memory (max RSS): %ld KiB before reading, %ld KiB after\n", peakBeforeReading, peak);
    return cpuRatio <= 3.0 ? 0 : 3;
}
