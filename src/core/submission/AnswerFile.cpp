#include "submission/AnswerFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace tarvelin {

AnswerFile::AnswerFile(std::string path, std::size_t cap) : m_path(std::move(path)), m_cap(cap) {}

AnswerFile::~AnswerFile() {
    Discard();
}

bool AnswerFile::Open() {
    // A part file of its own for every answer: two runs (or two rows) writing beside the same answer file never
    // write into one file, and O_EXCL never opens what is already there, be it another writer's file or a link
    // planted under the name. The process id and a counter make a clash unlikely; the loop settles the rest.
    static std::atomic<unsigned> counter{0};
    const std::string prefix = m_path + "." + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_partPath = prefix + std::to_string(counter.fetch_add(1)) + ".part";
        m_fd = ::open(m_partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (m_fd >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    m_error = errno;
    m_partPath.clear();
    return false;
}

bool AnswerFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AnswerFile::Append(const char* data, std::size_t size) {
    if (m_error != 0 || m_capExceeded)
        return false;
    if (size > m_cap - m_size) {
        m_capExceeded = true;
        CloseAndRemove();
        return false;
    }
    if (size == 0)
        return true;
    if (m_fd < 0 && !Open())
        return false;
    if (!WriteAll(data, size)) {
        CloseAndRemove();
        return false;
    }
    m_size += size;
    return true;
}

bool AnswerFile::Commit() {
    if (m_error != 0 || m_capExceeded)
        return false;
    if (m_fd < 0 && !Open())
        return false;
    // The answer's bytes unchanged, then one CR LF.
    bool ok = WriteAll("\r\n", 2);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok) {
        m_error = errno;
        ok = false;
    }
    if (ok && std::rename(m_partPath.c_str(), m_path.c_str()) != 0) {
        m_error = errno;
        ok = false;
    }
    if (!ok)
        ::unlink(m_partPath.c_str());
    m_partPath.clear();
    return ok;
}

void AnswerFile::Discard() {
    CloseAndRemove();
}

void AnswerFile::CloseAndRemove() {
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    ::unlink(m_partPath.c_str());
    m_partPath.clear();
}

std::size_t RemoveLeftoverPartFiles(const std::string& folder) {
    // opendir and readdir rather than std::filesystem's iterator, which asks for the folder's flags twice more: this
    // runs before a run's first request.
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with("rs_") || !name.ends_with(".part"))
            continue;
        // Only files (or links) are a writer's leftovers; a folder of that name is the author's.
        bool folderOfThatName = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            folderOfThatName = ::fstatat(::dirfd(listing), entry->d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        }
        if (!folderOfThatName && ::unlinkat(::dirfd(listing), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

} // namespace tarvelin
