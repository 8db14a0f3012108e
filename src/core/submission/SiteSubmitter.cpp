#include "submission/SiteSubmitter.h"

#include "submission/CurlSession.h"
#include "submission/HTTPClass.h"
#include "submission/Transfer.h"

#include <fstream>
#include <string_view>

namespace tarvelin {

SiteSubmitter::SiteSubmitter(HTTPClass& http, Transfer& transfer) : m_http(http), m_transfer(transfer) {}

void SiteSubmitter::SetTimeout(std::chrono::milliseconds timeout) {
    m_timeout = timeout;
}

bool IsPostMethod(std::string_view method) {
    return curl::AsciiLower(method) == "post";
}

std::string SiteSubmitter::SubmitSite(const std::string& link, const std::string& ResponseFile,
                                      const std::string& method) {
    m_transfer.Cancel();
    m_transfer.SetRequestTimeout(m_timeout);
    m_http.SetTimeout(m_timeout);

    std::string answer;
    if (IsPostMethod(method)) {
        answer = m_http.PostOrGetData(link, "POST");
    } else {
        std::string error;
        if (!m_transfer.OpenURL(link, error))
            return kStatusNoResponse;
    }
    for (std::string chunk = m_transfer.GetChunk(4096); !chunk.empty(); chunk = m_transfer.GetChunk(4096))
        answer += chunk;
    if (answer.empty())
        return kStatusNoResponse;

    // The answer's bytes unchanged, then one CR LF; a file left from an earlier run is replaced.
    std::ofstream file(ResponseFile, std::ios::binary | std::ios::trunc);
    if (!file)
        return kStatusSavingFailed;
    file.write(answer.data(), static_cast<std::streamsize>(answer.size()));
    file.write("\r\n", 2);
    file.close();
    return file ? kStatusSuccessful : kStatusSavingFailed;
}

std::string ResponseFilePath(const std::string& appPath, const std::string& siteName) {
    constexpr std::string_view kReplaced = ".\\/:*?\"<>|";
    std::string name = siteName;
    for (char& ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || kReplaced.find(ch) != std::string_view::npos)
            ch = '_';
    }
    std::string folder = appPath;
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder + "rs_" + name + ".html";
}

} // namespace tarvelin
