#pragma once

#include <string>

namespace tarvelin {

// One run at a time in an output folder. Report.html and the answer files have fixed names, so a second run writing
// there at the same time would overwrite the first run's report and claim its answer files as its own. A run holds
// an advisory lock (flock) on a small file in the folder for as long as it writes there; the lock goes with the
// process however it ends, so a killed run never leaves the folder locked.
//   OutputFolderLock lock; lock.Acquire("/out/")          -> "" (held until Release or the end of `lock`)
//   then in another process: Acquire("/out/")              -> "the output folder /out/ is in use by another run
//                                                              (process 4242); wait for it to end or choose another
//                                                              folder"
//   Acquire("/read-only/")                                 -> "cannot lock the output folder /read-only/: Permission
//                                                              denied"
class OutputFolderLock {
public:
    // The lock file's name inside the folder; it stays there between runs (removing it could let two runs each lock
    // a file of their own).
    static constexpr const char* kFileName = ".tarvelin-run.lock";

    OutputFolderLock() = default;
    ~OutputFolderLock();
    OutputFolderLock(const OutputFolderLock&) = delete;
    OutputFolderLock& operator=(const OutputFolderLock&) = delete;

    // Takes the lock on `folder` (ending with "/" or not) without waiting. "" when it is held now (or already was),
    // else why not, naming the folder. On a file system that has no locks at all the run goes on without one.
    [[nodiscard]] std::string Acquire(const std::string& folder);
    void Release();
    [[nodiscard]] bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace tarvelin
