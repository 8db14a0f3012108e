// Any bytes as a site data file: the reader must neither crash nor loop, and may only ever hand out enabled
// records with short fields.
#include "MessageSink.h"
#include "catalogue/Scrambler.h"
#include "catalogue/SiteDataFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class CountingMessages final : public tarvelin::MessageSink {
public:
    void ShowMessage(const tarvelin::Message&) override { ++count; }
    int count = 0;
};

const std::string& DataFilePath() {
    static const std::string path = [] {
        // In memory where the system offers it: the file is rewritten for every input, and a disk would make that
        // the whole cost of a run.
        const bool shm = access("/dev/shm", W_OK) == 0;
        std::string folder = shm ? "/dev/shm/tarvelin-fuzz-XXXXXX" : "/tmp/tarvelin-fuzz-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        static std::string made = folder;
        std::atexit([] {
            std::remove((made + "/projenc.ini").c_str());
            rmdir(made.c_str());
        });
        return folder + "/projenc.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(DataFilePath().c_str(), "wb");
    if (file == nullptr)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < size; ++i)
        lineEnds += data[i] == '\r' ? 1 : 0;

    // One reader for the whole run, as the program keeps one for its whole life.
    static CountingMessages messages;
    static tarvelin::SiteDataFile reader(DataFilePath(), messages, tarvelin::DataFileKey);
    messages.count = 0;
    const std::string version = reader.ReadDataFileVersion();
    if (reader.IsOpen())
        std::abort();
    reader.CheckDataFileVersion(version);
    if (reader.OpenDataFile(true)) {
        // Every delivered record uses up at least one line, so more calls than lines means the reader is stuck.
        std::size_t calls = 0;
        for (reader.ReadNextSite(); !reader.Record().name.empty(); reader.ReadNextSite()) {
            if (++calls > lineEnds + 2)
                std::abort();
            const auto& record = reader.Record();
            if (!record.enabled || record.name.size() > tarvelin::kMaxPlainLine ||
                record.url.size() > tarvelin::kMaxPlainLine)
                std::abort();
        }
        reader.CloseDataFile();
    }
    if (reader.IsOpen() || messages.count > 3)
        std::abort();
    return 0;
}
