#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvelin {

// One site's answer on its way to disk. The bytes go into a part file beside the answer file as they arrive
// ("<answer file>.<pid>-<n>.part", created exclusively, so that no two writers ever share one and an existing file or
// link of that name is never followed), and the part file is renamed over the answer file only once the whole answer
// is in: an older answer is never replaced by a fragment, and a fragment never stays behind. At most `cap` bytes are
// taken, so memory and disk stay bounded whatever a site sends.
//   AnswerFile f("/out/rs_A.html", 16 << 20); f.Append("<p>hi</p>", 9); f.Commit();
//     -> /out/rs_A.html holds "<p>hi</p>\r\n"; its part file (/out/rs_A.html.4242-0.part) is gone
//   AnswerFile f("/out/rs_A.html", 4); f.Append("12345", 5)  -> false, CapExceeded(); nothing is written
class AnswerFile {
public:
    AnswerFile(std::string path, std::size_t cap);
    // An answer that was never committed is discarded.
    ~AnswerFile();
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    // Creates the part file now, before the request goes out: a program that dies while the site is in flight leaves
    // it behind, and a run continued later knows from it that the site may have had the request. False when it
    // could not be created; the first bytes then fail as they would have.
    bool Begin() { return m_fd >= 0 || Open(); }
    // Takes the next bytes of the answer; the part file is created with the first of them unless Begin made it. False
    // when they would pass the cap or could not be written: the fetch is to stop then.
    bool Append(const char* data, std::size_t size);
    // Ends the answer with CR LF and moves it into place. False when that failed; the part file is gone either way.
    bool Commit();
    // Drops what was taken; the answer file stays as it was.
    void Discard();

    [[nodiscard]] std::size_t Size() const { return m_size; }
    [[nodiscard]] bool CapExceeded() const { return m_capExceeded; }
    // The system's error number of the failed write, 0 when none failed.
    [[nodiscard]] int WriteError() const { return m_error; }
    [[nodiscard]] const std::string& Path() const { return m_path; }
    // The part file the answer goes into; "" until the first bytes have been taken.
    [[nodiscard]] const std::string& PartPath() const { return m_partPath; }

private:
    bool Open();
    bool WriteAll(const char* data, std::size_t size);
    void CloseAndRemove();

    std::string m_path;
    std::string m_partPath;
    std::size_t m_cap;
    std::size_t m_size = 0;
    int m_fd = -1;
    int m_error = 0;
    bool m_capExceeded = false;
};

// Removes the part files that a run which ended abruptly (killed, a power cut) left in `folder`: "rs_*.part". Only
// to be called while holding the folder's OutputFolderLock, when no other run can be writing one. How many went.
//   "rs_A.html.part", "rs_A.html.4242-0.part" -> removed;  "rs_A.html", "notes.part" -> kept
std::size_t RemoveLeftoverPartFiles(const std::string& folder);

// The answer cap: what a submission answer can reasonably be, and far below what would strain memory or disk.
inline constexpr std::size_t kAnswerCap = std::size_t{16} << 20;

// An answer read rather than saved (a PAD file, a submission page), kept in memory up to the same cap.
//   CappedBody body;  transfer.Fetch(link, body.Sink());  if (body.capExceeded) ...;  Parse(body.bytes);
struct CappedBody {
    explicit CappedBody(std::size_t limit = kAnswerCap) : cap(limit) {}
    // The sink to fetch into; false (the fetch stops) once the answer would pass the cap.
    [[nodiscard]] std::function<bool(const char*, std::size_t)> Sink() {
        return [this](const char* data, std::size_t size) {
            if (bytes.size() + size > cap) {
                capExceeded = true;
                return false;
            }
            bytes.append(data, size);
            return true;
        };
    }
    std::size_t cap;
    std::string bytes;
    bool capExceeded = false;
};

} // namespace tarvelin
