/*
 * Gives tests their scratch folders, child processes with captured output, small text helpers and
 * scrambled catalogue bytes. A TempDir owns its folder from constructor to destructor, so files
 * written through it go with it. RunProgram starts a program directly, drains both output streams
 * together and only then collects the exit code. The scrambling helpers go through ScrambleLine
 * and end their lines with CR LF, putting an empty text where it yields no value.
 */
#include "support/TestSupport.h"

#include "catalogue/Scrambler.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace tarvelin::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    // create_directory returns false when the folder already exists, so the loop draws another
    // name until this very call has made the folder; one left over from an earlier run is not
    // taken over. Other failures throw and so end the loop.
    for (;;) {
        auto candidate = base / ("tarvelin-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                                 std::to_string(random() % 100000));
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            break;
        }
    }
}

TempDir::~TempDir() {
    // The calls below report failure here instead of throwing, since an exception leaving a
    // destructor would end the whole test process.
    std::error_code error;
    // A test may have made a folder read-only; give the owner its rights back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    auto path = m_path / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // After a final '\n' start equals the size, so no empty line is added: "a\n" gives one line,
    // while "a\n\nb" gives three with an empty one in the middle.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes behind the whole match, so "aaa" holds "aa" once. An empty part must not
    // be passed: it would match at the same place without end.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::vector<std::string> PartFiles(const std::filesystem::path& folder) {
    std::vector<std::string> parts;
    // The iterator gives entries in no fixed order, so a test expecting several names must not
    // rely on their sequence.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".part")
            parts.push_back(entry.path().filename().string());
    }
    return parts;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        // execv needs a null pointer after the last argument and the program's own name first.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    ProcessResult result;
    // Both pipes are watched together, because a child blocked on a full error pipe would never
    // finish the output being read. End of file can arrive only because the parent has closed its
    // own write ends above.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and retires
            // that end.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores entries with a negative descriptor, so the other pipe can be waited
                // for alone.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by signal 9 gives 137, as in a shell; a program that could not be started
    // gives the 127 from above.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string BuiltProgram(const std::string& name) {
    return std::string(TARVELIN_BIN_DIR) + "/" + name;
}

bool LibraryLoaded(const char* soname) {
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does
    // not load it.
    void* library = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr)
        dlclose(library); // only drops the reference RTLD_NOLOAD took
    return library != nullptr;
}

std::filesystem::path WriteScrambledFile(const std::filesystem::path& path, const std::vector<std::string>& plainLines,
                                         unsigned key) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const auto& line : plainLines) {
        // Only the low eight bits of key count: 0x1FF scrambles like 0xFF.
        const auto scrambled = ScrambleLine(line, static_cast<std::uint8_t>(key));
        out << scrambled.value_or(std::string{}) << "\r\n";
    }
    return path;
}

std::string ScrambledLines(const std::vector<std::string>& plainLines, unsigned key) {
    std::string bytes;
    for (const auto& line : plainLines)
        bytes += ScrambleLine(line, static_cast<std::uint8_t>(key)).value_or(std::string{}) + "\r\n";
    return bytes;
}

std::string DamagedScrambledLine(const std::string& plain, unsigned key) {
    std::string line = ScrambleLine(plain, static_cast<std::uint8_t>(key)).value_or(std::string{});
    // A scrambled text of two characters or fewer has no second pair and comes back undamaged.
    if (line.size() > 2)
        line[2] = 'G';
    return line + "\r\n";
}

} // namespace tarvelin::test
