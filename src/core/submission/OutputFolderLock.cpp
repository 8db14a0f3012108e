#include "submission/OutputFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvelin {

namespace {

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The process id the holder wrote into the lock file: " (process 4242)", or "" when it cannot be read.
std::string Holder(int fd) {
    char text[24] = {};
    const ssize_t read = ::pread(fd, text, sizeof text - 1, 0);
    if (read <= 0)
        return {};
    std::string pid(text, static_cast<std::size_t>(read));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r'))
        pid.pop_back();
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
        return {};
    return " (process " + pid + ")";
}

} // namespace

OutputFolderLock::~OutputFolderLock() {
    Release();
}

std::string OutputFolderLock::Acquire(const std::string& folder) {
    if (m_fd >= 0)
        return {};
    const std::string shown = WithSlash(folder);
    const std::string path = shown + kFileName;
    // O_NOFOLLOW: a link planted under the lock file's name is not followed into a file elsewhere.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
    if (fd < 0)
        return "cannot lock the output folder " + shown + ": " + std::strerror(errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const std::string holder = Holder(fd);
            ::close(fd);
            return "the output folder " + shown + " is in use by another run" + holder +
                   "; wait for it to end or choose another folder";
        }
        ::close(fd);
        // A file system without locks (some network mounts) cannot tell two runs apart; refusing every run there
        // would leave the author nothing to run at all.
        if (error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS)
            return {};
        return "cannot lock the output folder " + shown + ": " + std::strerror(error);
    }
    // Who holds it, for the message the next run shows; a failure here costs only that detail.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    m_fd = fd;
    return {};
}

void OutputFolderLock::Release() {
    if (m_fd < 0)
        return;
    // Closing the last descriptor of the open file lets go of the lock.
    ::close(m_fd);
    m_fd = -1;
}

} // namespace tarvelin
