#pragma once

#include "MessageSink.h"
#include "catalogue/Scrambler.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvelin::test {

// Records every message instead of showing it.
class RecordingMessageSink final : public MessageSink {
public:
    void ShowMessage(const Message& message) override { messages.push_back(message); }
    std::vector<Message> messages;
};

// A fresh folder under the system's temporary folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_path; }
    // The folder as a text ending with "/", as the core takes folders.
    [[nodiscard]] std::string Folder() const { return m_path.string() + "/"; }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

[[nodiscard]] std::string ReadFile(const std::filesystem::path& path);

// The lines of `text` without their '\n'; a last line without one counts too.
[[nodiscard]] std::vector<std::string> Lines(const std::string& text);
// How often `part` stands in `text`, not overlapping.
[[nodiscard]] std::size_t Count(const std::string& text, const std::string& part);
// The names of the part files ("*.part") that answers being written leave in `folder`.
[[nodiscard]] std::vector<std::string> PartFiles(const std::filesystem::path& folder);

// Runs a program with its arguments (no shell), capturing standard output and error.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
[[nodiscard]] ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// Path of one of the built programs (tarvelin-cli, tarvelin-demo-sites).
[[nodiscard]] std::string BuiltProgram(const std::string& name);

// Whether the library `soname` is loaded in this process (for the libraries the programs load on demand).
[[nodiscard]] bool LibraryLoaded(const char* soname);

// Writes `plainLines` scrambled with `key`, one per line, each ended by CR LF: a catalogue file for tests.
std::filesystem::path WriteScrambledFile(const std::filesystem::path& path, const std::vector<std::string>& plainLines,
                                         unsigned key);

// `plainLines` scrambled with `key`, each ended by CR LF: the bytes of a catalogue (or of a part of one).
[[nodiscard]] std::string ScrambledLines(const std::vector<std::string>& plainLines, unsigned key = DataFileKey);

// One line scrambled with `key`, then the first digit of its second pair made one that no pair may start with, so
// that the line no longer unscrambles; ended by CR LF.
[[nodiscard]] std::string DamagedScrambledLine(const std::string& plain, unsigned key = DataFileKey);

} // namespace tarvelin::test
